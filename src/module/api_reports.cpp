// Python functions of the SVG reports: validation, information and document geometry. Their
// input is markup or a file's path as a str, or any os.PathLike object, always a file's path.

#include "measure/measure.hpp"
#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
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

PyObject* svg_metrics_json(Args& args) {
    const ReportInput input(args, 0);
    auto decimals = args.opt_count(1);
    auto error = args.opt_number(2).value_or(DEFAULT_MEASURE_TOLERANCE);
    return to_py(
        unlocked([&] { return write_json(svg_metrics_value(input.read(), decimals, error)); }));
}

PyObject* validate_svg_json(Args& args) {
    const ReportInput input(args, 0);
    auto strict = args.flag(1);
    return to_py(unlocked([&] { return write_json(validate_svg_value(input.read(), strict)); }));
}

PyObject* get_svg_info_json(Args& args) {
    const ReportInput input(args, 0);
    return to_py(unlocked([&] { return write_json(get_svg_info_value(input.read())); }));
}

}  // namespace

// The geometry of a document, which the module lists with the measures of path data.
std::span<const Function> document_measure_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(
            svg_metrics_json, "(svg_input, decimals, error)",
            "Measures every drawn element of an SVG document.\n\n"
            "Args:\n" SVG_INPUT_ARG
            "    decimals: round the values at this many decimals (int >= 0), or None. Must be\n"
            "        passed.\n" TOLERANCE_ARG "\n"
            "Returns:\n    Compact JSON text {\"bbox\", \"length\", \"path_count\", \"paths\", "
            "\"source\",\n"
            "    \"warnings\"}; each item of \"paths\" has \"bbox\", \"d\", \"element\", \"id\", "
            "\"index\",\n"
            "    \"length\" and \"segments\". A file that "
            "cannot be read or a document that does not\n"
            "    parse gives {\"error\": message, \"source\": ...} instead of raising.\n\n"
            "Raises:\n    ValueError: only decimals above 65535."),
    };
    return table;
}

std::span<const Function> report_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(
            validate_svg_json, "(svg_input, strict)",
            "Checks an SVG document for structural and safety problems.\n\n"
            "Args:\n" SVG_INPUT_ARG
            "    strict: whether warnings make the document invalid too (no default).\n\n"
            "Returns:\n"
            "    Compact JSON text {\"error\": null or message, \"issues\": [{\"level\":\n"
            "    \"error\"|\"warning\", \"reason\": text}], "
            "\"source\": file path or null, \"valid\":\n"
            "    bool}. Read and parse failures come back in the report, never raised."),
        TARNEL_FUNCTION(
            get_svg_info_json, "(svg_input)",
            "Describes an SVG document: its elements, size and fonts.\n\n"
            "Args:\n" SVG_INPUT_ARG "\n"
            "Returns:\n"
            "    Compact JSON text {\"bytes\", \"element_counts\", \"elements\", \"fonts\",\n"
            "    \"height\", \"images\", \"paths\", \"shapes\", \"source\", \"text\", \"viewBox\", "
            "\"width\"},\n"
            "    or {\"error\": message} when the input cannot be read or parsed (never raised)."),
    };
    return table;
}

}  // namespace tarnel::py
