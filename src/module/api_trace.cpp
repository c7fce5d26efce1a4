// Python functions of raster tracing: image JSON or PNG file in, traced SVG or the components
// report out, and the entry that takes VTracer's option names. A failure about a file's content
// names the file first.

#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
#include "trace/image.hpp"
#include "trace/options.hpp"
#include "trace/trace.hpp"

namespace tarnel::py {
namespace {

// Both arguments are read before any work starts. options_json goes through opt_text, unlike
// image_json, which goes through text.
PyObject* trace_image(Args& args) {
    auto image_json = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] {
        // The image is parsed before the options, so when both are malformed the image's error is
        // the one raised.
        const ImageCore image = parse_image_json(image_json);
        // parse_trace_options runs inside the same lambda, so its errors come out of unlocked
        // rather than out of argument reading.
        return trace_image_core(image, parse_trace_options(options_json));
    }));
}

// Unlike trace_image, this function does not parse the options; the raw text goes to
// trace_png_file along with the path.
PyObject* trace_png(Args& args) {
    auto path = args.path(0);
    auto options_json = args.opt_text(1);
    // TraceOutput::svg picks the traced document. trace_png_components_json calls the same
    // function with TraceOutput::components, so the two PNG entries differ only in this value.
    return to_py(unlocked([&] { return trace_png_file(path, options_json, TraceOutput::svg); }));
}

// Reads its arguments and parses in the same order as trace_image; only the final call differs,
// giving the components JSON instead of an SVG document.
PyObject* trace_image_components_json(Args& args) {
    auto image_json = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] {
        const ImageCore image = parse_image_json(image_json);
        return trace_components_json(image, parse_trace_options(options_json));
    }));
}

PyObject* trace_png_components_json(Args& args) {
    auto path = args.path(0);
    auto options_json = args.opt_text(1);
    return to_py(
        unlocked([&] { return trace_png_file(path, options_json, TraceOutput::components); }));
}

// Takes a file path like trace_png but hands the options to trace_png_vtracer, which per the
// docstring takes VTracer's key names.
PyObject* trace_image_vtracer(Args& args) {
    auto path = args.path(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] { return trace_png_vtracer(path, options_json); }));
}

}  // namespace

// Lists the five tracing functions. The first four docstrings are assembled from the shared
// IMAGE_ARG or PNG_ARG, TRACE_OPTIONS_ARG, COMPONENTS_RESULT and TRACE_RAISES pieces. The last
// spells out its own options and errors.
std::span<const Function> trace_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(
            trace_image, "(image_json, options_json)",
            "Traces a raster image given as JSON into SVG paths, one per colour.\n\n"
            "Args:\n" IMAGE_ARG TRACE_OPTIONS_ARG "\n"
            "Returns:\n"
            "    An SVG document with one even-odd filled path per colour, following the\n"
            "    pixel edges exactly.\n\n" TRACE_RAISES),
        TARNEL_FUNCTION(trace_png, "(path, options_json)",
                        "Traces a PNG file into SVG paths, one per colour.\n\n"
                        "Args:\n" PNG_ARG TRACE_OPTIONS_ARG "\n"
                        "Returns:\n    An SVG document with one even-odd filled path per colour.\n"
                        "\n" TRACE_RAISES),
        TARNEL_FUNCTION(trace_image_components_json, "(image_json, options_json)",
                        "Traces a raster image given as JSON, one path per "
                        "component.\n\n"
                        "Args:\n" IMAGE_ARG TRACE_OPTIONS_ARG "\n" COMPONENTS_RESULT
                        "\n" TRACE_RAISES),
        TARNEL_FUNCTION(trace_png_components_json, "(path, options_json)",
                        "Traces a PNG file, one path per 4-connected component.\n\n"
                        "Args:\n" PNG_ARG TRACE_OPTIONS_ARG "\n" COMPONENTS_RESULT
                        "\n" TRACE_RAISES),
        TARNEL_FUNCTION(
            trace_image_vtracer, "(path, options_json)",
            "Traces a PNG file, taking the option names of the VTracer tracer.\n\n"
            "Args:\n" PNG_ARG
            "    options_json: a JSON object with the keys color_mode (\"color\" or \"binary\"),\n"
            "        hierarchical, color_precision (1-8), "
            "gradient_step, filter_speckle, curve_mode,\n"
            "        corner_threshold, segment_length (> 0), max_iterations, splice_threshold,\n"
            "        path_precision (see the README), or None or blank for the defaults. Must be\n"
            "        passed.\n\n"
            "Returns:\n    An SVG document with one even-odd filled path per colour.\n\n"
            "Raises:\n"
            "    ValueError: bad options (\"color_precision must be between 1 and 8\", ...), a\n"
            "        file that cannot be read or decoded "
            "(\"icon.png: Input is not a PNG file\"), or\n"
            "        no component of filter_speckle pixels or more."),
    };
    // Static storage keeps the returned span valid after the function returns.
    return table;
}

}  // namespace tarnel::py
