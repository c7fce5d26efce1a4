// Python functions of raster tracing: image JSON or PNG file in, traced SVG or the components
// report out, and the entry that takes VTracer's option names. A failure about a file's content
// names the file first.

#include "module/binding.hpp"
#include "trace/image.hpp"
#include "trace/options.hpp"
#include "trace/trace.hpp"

namespace tarnel::py {

TARNEL_FUNCTION(trace_image, "trace_image(image_json, options_json)") {
    auto image_json = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] {
        const ImageCore image = parse_image_json(image_json);
        return trace_image_core(image, parse_trace_options(options_json));
    }));
}

TARNEL_FUNCTION(trace_png, "trace_png(path, options_json)") {
    auto path = args.path(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] { return trace_png_file(path, options_json, TraceOutput::svg); }));
}

TARNEL_FUNCTION(trace_image_components_json, "trace_image_components_json(image_json, options_json)") {
    auto image_json = args.text(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] {
        const ImageCore image = parse_image_json(image_json);
        return trace_components_json(image, parse_trace_options(options_json));
    }));
}

TARNEL_FUNCTION(trace_png_components_json, "trace_png_components_json(path, options_json)") {
    auto path = args.path(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked(
        [&] { return trace_png_file(path, options_json, TraceOutput::components); }));
}

TARNEL_FUNCTION(trace_image_vtracer, "trace_image_vtracer(path, options_json)") {
    auto path = args.path(0);
    auto options_json = args.opt_text(1);
    return to_py(unlocked([&] { return trace_png_vtracer(path, options_json); }));
}

}  // namespace tarnel::py
