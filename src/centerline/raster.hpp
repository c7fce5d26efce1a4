#pragma once
// Placement of a flattened outline on a pixel raster, and its even-odd scanline fill.

#include <cstdint>
#include <vector>

#include "centerline/flatten.hpp"
#include "centerline/options.hpp"

namespace tarnel {

// Largest working raster, in pixels; a larger one is refused before memory is taken.
inline constexpr std::uint64_t MAX_RASTER_PIXELS = std::uint64_t{1} << 28;

// Most edge-row crossings one fill may compute; more is refused as too complex.
inline constexpr std::uint64_t MAX_SCANLINE_CROSSINGS = std::uint64_t{1} << 31;

// Flag bits of one raster cell.
inline constexpr std::uint8_t MASK_BIT = 1;      // inside the filled outline
inline constexpr std::uint8_t SKELETON_BIT = 2;  // still present after thinning

// A dense raster of flag bytes, row-major; pixel (row r, column c) is cells[r * width + c].
struct PixelGrid {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::uint8_t> cells;

    // An all-clear grid; throws the raster size error for more than MAX_RASTER_PIXELS.
    static PixelGrid blank(std::uint64_t width, std::uint64_t height);
    bool has(std::uint64_t row, std::uint64_t column, std::uint8_t bit) const {
        return (cells[row * width + column] & bit) != 0;
    }
};

// The raster context of an outline and its polylines in raster coordinates.
struct Placement {
    RasterContext ctx;
    std::vector<std::vector<Point>> polylines;  // subpaths of 2 or more points, in order
};

// Throws "Centerline raster is too large: ..." when width × height exceeds MAX_RASTER_PIXELS.
void check_raster_size(std::uint64_t width, std::uint64_t height);

// Places the outline: bounding box, effective scale under max_size (0: no cap), margin
// max(ceil(8 s), 8), raster size. Throws "--scale must be greater than zero" and the raster
// size error.
Placement place_raster(const std::vector<FlatSubpath>& subpaths, double scale,
                       std::uint64_t max_size);

// Fills the polylines (no closing edges added) by the even-odd rule, sampling pixel centres:
// the result has MASK_BIT set on every filled pixel. Throws "Rasterization produced an empty
// mask", the raster size error, and "Outline is too complex to rasterize: ..." past
// MAX_SCANLINE_CROSSINGS.
PixelGrid rasterize_evenodd(const std::vector<std::vector<Point>>& polylines, std::uint64_t width,
                            std::uint64_t height);

}  // namespace tarnel
