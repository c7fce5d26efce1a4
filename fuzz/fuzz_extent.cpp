// libFuzzer target for the drawn extent that fit_viewbox_svg measures. Built and run by
// fuzz/run.sh. Any document must measure or fail with a TarnelError within the step budget the
// fit gives it, whatever its use elements, markers and filters refer to; a box that comes back
// has finite sides, its minimum at or before its maximum.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "svg/reports/extent.hpp"
#include "svg/xml/xml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SvgElement root;
    try {
        root = parse_svg_element(text);
    } catch (const TarnelError&) {
        return 0;
    }
    std::optional<Bounds> box;
    try {
        // The budget fit_viewbox_svg gives a document of this size.
        box = drawn_extent(root, (std::size_t{1} << 20) + 64 * size);
    } catch (const TarnelError&) {
        return 0;
    }
    if (box &&
        (!std::isfinite(box->min_x) || !std::isfinite(box->max_x) || !std::isfinite(box->min_y) ||
         !std::isfinite(box->max_y) || box->min_x > box->max_x || box->min_y > box->max_y)) {
        __builtin_trap();
    }
    return 0;
}
