// The optimizer's entry routine: passes, then the output forms.

#include "svg/optimizer/optimizer.hpp"

#include <algorithm>
#include <utility>

namespace tarnel {

namespace {

// Most decimals optimize_svg lets plugins write.
constexpr std::uint64_t PYTHON_MAX_PRECISION = 20;

}  // namespace

std::string optimize_svg_core(std::string_view svg_text, OptimizeOptionsCore options) {
    std::string current = optimize_once(svg_text, options);
    // Later passes run only when the first one shrank the text. Each result replaces the current
    // one only if strictly shorter, so a pass that ties or grows ends the loop and is discarded.
    // For example, sizes 100, 80, 80 keep the 80 from the first pass.
    if (options.multipass && current.size() < svg_text.size()) {
        for (int pass = 2; pass <= MAX_PASSES; ++pass) {
            std::string next = optimize_once(current, options);
            if (next.size() >= current.size()) break;
            current = std::move(next);
        }
    }
    // Output forms are applied once, after the passes, so they never enter the size comparisons.
    return apply_output_forms(std::move(current), options);
}

std::string optimize_svg_value(std::string_view svg_text,
                               std::optional<std::string_view> options_json) {
    OptimizeOptionsCore options = read_optimize_options(options_json);
    // A requested precision of 30 becomes 20, while an absent one stays absent.
    if (options.float_precision) {
        options.float_precision = std::min(*options.float_precision, PYTHON_MAX_PRECISION);
    }
    return optimize_svg_core(svg_text, std::move(options));
}

}  // namespace tarnel
