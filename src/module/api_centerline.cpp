// Python functions of centerline reconstruction.

#include "centerline/centerline_options.hpp"
#include "centerline/document.hpp"
#include "centerline/pipeline.hpp"
#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"

namespace tarnel::py {
namespace {

// Reads the outline's path data and the optional options text, parses the options, reconstructs
// the centre lines and returns the result object written as JSON text.
PyObject* centerline_path_data_json(Args& args) {
    auto path_data = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] {
        // The options are parsed inside the lambda, so a bad option is raised through the same
        // unlocked call as a failure of the reconstruction itself.
        CenterlineOptionsCore options = parse_center_options(options_json);
        return write_json(
            centerline_result_value(centerline_path_data_core(path_data, std::move(options))));
    }));
}

// Unlike the path-data function, the core already returns finished SVG text, so no JSON is written
// here.
PyObject* centerline_svg_text(Args& args) {
    auto svg_text = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] {
        CenterlineOptionsCore options = parse_center_options(options_json);
        return centerline_svg_text_core(svg_text, std::move(options));
    }));
}

}  // namespace

std::span<const Function> centerline_functions() {
    // Static storage keeps the table alive after the function returns; each entry pairs a function
    // with its signature text and docstring.
    static const Function table[] = {
        TARNEL_FUNCTION(
            centerline_path_data_json, "(path_data, options_json)",
            "Reconstructs the centre line of a filled outline.\n\n"
            "Args:\n    path_data: SVG path data of the outline (filled by the even-odd "
            "rule).\n" CENTER_OPTIONS_ARG "\n"
            "Returns:\n    Compact JSON text {\"ctx\": the working raster {\"height\", \"min_x\", "
            "\"min_y\",\n"
            "    \"pad\", \"scale\", \"width\"}, \"d\": path data of the centre lines,\n"
            "    \"stroke_width\": float, in user units}.\n\n"
            "Raises:\n"
            "    ValueError: bad options (\"mode must be longest or all\", ...), path data that\n"
            "        does not parse, or no centre line left."),
        TARNEL_FUNCTION(
            centerline_svg_text, "(svg_text, options_json)",
            "Reconstructs the centre lines of every path of an SVG document.\n\n"
            "Args:\n    svg_text: SVG markup.\n" CENTER_OPTIONS_ARG "\n"
            "Returns:\n    A new SVG document with one stroked path per outline.\n\n"
            "Raises:\n    ValueError: bad options, a document that does not parse, or an outline\n"
            "        that fails (unless keep_failed is set)."),
    };
    // The array converts to a span over both entries, valid for the whole program.
    return table;
}

}  // namespace tarnel::py
