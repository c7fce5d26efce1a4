// Python functions of the SVG reports: validation, information and document geometry. Their
// input is markup or a file's path as a str, or any os.PathLike object, always a file's path.

#include "measure/measure.hpp"
#include "module/binding.hpp"
#include "svg/reports/info.hpp"
#include "svg/reports/metrics.hpp"
#include "svg/reports/validate.hpp"

namespace tarnel::py {
namespace {

// A report's svg_input argument, read only once every argument is converted.
struct ReportInput {
    std::string_view given;
    bool text = true;  // a str: markup or a path, told apart by its text

    ReportInput(Args& args, std::size_t i) : text(args.is_str(i)) { given = args.path(i); }
    SvgInput read() const { return text ? read_svg_text(given) : read_svg_file(given); }
};

}  // namespace

TARNEL_FUNCTION(svg_metrics_json, "svg_metrics_json(svg_input, decimals, error)") {
    const ReportInput input(args, 0);
    auto decimals = args.opt_count(1);
    auto error = args.opt_number(2).value_or(DEFAULT_MEASURE_TOLERANCE);
    return to_py(
        unlocked([&] { return write_json(svg_metrics_value(input.read(), decimals, error)); }));
}

TARNEL_FUNCTION(validate_svg_json, "validate_svg_json(svg_input, strict)") {
    const ReportInput input(args, 0);
    auto strict = args.flag(1);
    return to_py(unlocked([&] { return write_json(validate_svg_value(input.read(), strict)); }));
}

TARNEL_FUNCTION(get_svg_info_json, "get_svg_info_json(svg_input)") {
    const ReportInput input(args, 0);
    return to_py(unlocked([&] { return write_json(get_svg_info_value(input.read())); }));
}

}  // namespace tarnel::py
