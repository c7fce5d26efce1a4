// Writes the filled rasters of the centerline pipeline, so that other thinning code can be timed
// on exactly the same pixels. Reads one path-data text per line from standard input; writes, per
// line, a little-endian u32 width and u32 height followed by width × height bytes (1 inside,
// 0 outside), or a width and height of 0 when the outline cannot be rasterised.
// Usage: center_masks SCALE < paths.txt > masks.bin

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "centerline/centerline_options.hpp"
#include "centerline/flatten.hpp"
#include "centerline/raster.hpp"
#include "common/error.hpp"

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 2.0;
    const tarnel::CenterlineOptionsCore defaults;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::uint32_t size[2] = {0, 0};
        tarnel::PixelGrid grid;
        try {
            const auto subpaths = tarnel::flatten_outline(line, defaults.curve_samples);
            const auto placement = tarnel::place_raster(subpaths, scale, defaults.max_size);
            grid = tarnel::rasterize_evenodd(placement.polylines, placement.ctx.width,
                                             placement.ctx.height);
            size[0] = static_cast<std::uint32_t>(grid.width);
            size[1] = static_cast<std::uint32_t>(grid.height);
        } catch (const tarnel::TarnelError&) {
        }
        std::fwrite(size, sizeof size, 1, stdout);
        for (auto& cell : grid.cells) cell = cell & tarnel::MASK_BIT;
        std::fwrite(grid.cells.data(), 1, grid.cells.size(), stdout);
    }
    return 0;
}
