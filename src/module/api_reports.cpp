// Python functions of the SVG reports: validation, information and document geometry.

#include "measure/measure.hpp"
#include "module/binding.hpp"
#include "svg/info.hpp"
#include "svg/metrics.hpp"
#include "svg/validate.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(svg_metrics_json, "svg_metrics_json(svg_input, decimals, error)") {
    auto input = args.text(0);
    auto decimals = args.opt_count(1);
    auto error = args.opt_number(2).value_or(DEFAULT_MEASURE_TOLERANCE);
    return to_py(unlocked([&] { return write_json(svg_metrics_value(input, decimals, error)); }));
}

TARNEL_FUNCTION(validate_svg_json, "validate_svg_json(svg_input, strict)") {
    auto input = args.text(0);
    auto strict = args.flag(1);
    return to_py(unlocked([&] { return write_json(validate_svg_value(input, strict)); }));
}

TARNEL_FUNCTION(get_svg_info_json, "get_svg_info_json(svg_input)") {
    auto input = args.text(0);
    return to_py(unlocked([&] { return write_json(get_svg_info_value(input)); }));
}

}  // namespace tarnel::py
