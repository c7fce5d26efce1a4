// libFuzzer target for the PNG reader (not built by default). From the root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/fuzz_png.cpp
//       build/libtarnel_core.a -lz -o fuzz_png && ./fuzz_png
// Any bytes must decode or fail with a TarnelError, a decoded image holds exactly width × height
// pixels, and tracing it must not crash either. The size reckoned before tracing is never below
// what tracing writes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "trace/group.hpp"
#include "trace/image.hpp"
#include "trace/outline.hpp"
#include "trace/trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const tarnel::ImageCore image = tarnel::decode_png(bytes);
        if (image.pixels.size() != image.width * image.height) __builtin_trap();
        // Huge but valid images only slow the search down; the reader has been exercised.
        if (image.pixels.size() > (1u << 20)) return 0;
        tarnel::TraceOptionsCore options;
        options.min_area = 1;
        (void)tarnel::trace_components_json(image, options);

        tarnel::ColorGroups groups = tarnel::group_pixels(image, options);
        const tarnel::ComponentMap map = tarnel::find_components(groups);
        std::vector<std::uint32_t> owner_of(map.list.size());
        for (std::size_t k = 0; k < map.list.size(); ++k) owner_of[k] = map.list[k].group;
        const tarnel::CoordinateTexts coordinates(std::max(image.width, image.height) + 1,
                                                  options.scale, options.decimals);
        const tarnel::OutlineBound bound =
            tarnel::outline_text_bound(map, owner_of, coordinates);
        const tarnel::Outlines paths =
            tarnel::trace_outlines(map, owner_of, groups.colors.size(), coordinates);
        std::string written;
        for (std::size_t g = 0; g < groups.colors.size(); ++g) paths.append(written, g);
        if (paths.loops.size() > bound.loops || written.size() > bound.bytes) __builtin_trap();
    } catch (const tarnel::TarnelError&) {
    }
    return 0;
}
