// Time of each raster-tracing stage on PNG files, to see where trace_png spends its time:
//   cmake --build <build> --target trace_stages && <build>/trace_stages file.png ...
// Prints milliseconds per image for decoding, grouping, components, outlines and the whole
// traced SVG, each the best of several runs; then the whole of trace_png_bytes (decoding and
// grouping together) for the SVG and the report.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "common/file.hpp"
#include "trace/group.hpp"
#include "trace/image.hpp"
#include "trace/outline.hpp"
#include "trace/trace.hpp"

namespace {

template <class F>
double best_ms(F&& run) {
    double best = 1e30;
    for (int i = 0; i < 15; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnel;
    std::printf("%-40s %8s %8s %8s %8s %8s %8s %8s %8s\n", "file", "decode", "group", "comps",
                "outline", "svg", "json", "png-svg", "png-json");
    for (int i = 1; i < argc; ++i) {
        const std::string bytes = read_file_bytes(argv[i]);
        const ImageCore image = decode_png(bytes);
        const TraceOptionsCore options;
        const double decode = best_ms([&] { decode_png(bytes); });
        const double group = best_ms([&] { group_pixels(image, options); });
        const double comps = best_ms([&] {
            ColorGroups groups = group_pixels(image, options);
            find_components(groups);
        });
        const double outline = best_ms([&] {
            ColorGroups groups = group_pixels(image, options);
            const ComponentMap map = find_components(groups);
            std::vector<std::uint32_t> owner(map.list.size());
            for (std::size_t k = 0; k < owner.size(); ++k) owner[k] = map.list[k].group;
            const CoordinateTexts coordinates(std::max(image.width, image.height) + 1, 1.0, 3);
            trace_outlines(map, owner, groups.colors.size(), coordinates);
        });
        const double svg = best_ms([&] { trace_image_core(image, options); });
        const double json = best_ms([&] { trace_components_json(image, options); });
        const double png_svg = best_ms([&] { trace_png_bytes(bytes, options, TraceOutput::svg); });
        const double png_json =
            best_ms([&] { trace_png_bytes(bytes, options, TraceOutput::components); });
        std::printf("%-40s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", argv[i], decode,
                    group, comps - group, outline - comps, svg, json, png_svg, png_json);
    }
    return 0;
}
