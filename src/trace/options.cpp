// Option records of the raster tracer and their JSON forms.

#include "trace/options.hpp"

#include <algorithm>

#include "common/error.hpp"
#include "common/json_reader.hpp"

namespace tarnel {

namespace {

// Built once, on the first call, as a function-local static; each entry ties a JSON key to the
// TraceOptionsCore member of the same name, in the struct's order.
const JsonRecord<TraceOptionsCore>& trace_options_record() {
    using R = TraceOptionsCore;
    static const JsonRecord<R> record{
        "struct TraceOptionsCore",
        {json_field("mode", &R::mode), json_field("alpha_threshold", &R::alpha_threshold),
         json_field("white_threshold", &R::white_threshold),
         json_field("drop_white", &R::drop_white), json_field("quantize", &R::quantize),
         json_field("max_colors", &R::max_colors), json_field("min_area", &R::min_area),
         json_field("scale", &R::scale), json_field("decimals", &R::decimals),
         json_field("title", &R::title), json_field("curve_mode", &R::curve_mode),
         json_field("palette", &R::palette)}};
    return record;
}

const JsonRecord<VTracerOptionsCore>& vtracer_options_record() {
    using R = VTracerOptionsCore;
    static const JsonRecord<R> record{
        "struct VTracerOptionsCore",
        {json_field("color_mode", &R::color_mode), json_field("hierarchical", &R::hierarchical),
         json_field("color_precision", &R::color_precision),
         json_field("gradient_step", &R::gradient_step),
         json_field("filter_speckle", &R::filter_speckle), json_field("curve_mode", &R::curve_mode),
         json_field("corner_threshold", &R::corner_threshold),
         json_field("segment_length", &R::segment_length),
         json_field("max_iterations", &R::max_iterations),
         json_field("splice_threshold", &R::splice_threshold),
         json_field("path_precision", &R::path_precision)}};
    return record;
}

}  // namespace

TraceOptionsCore parse_trace_options(std::optional<std::string_view> text) {
    return read_option_text(text, trace_options_record(), "Invalid trace options JSON: ");
}

VTracerOptionsCore parse_vtracer_options(std::optional<std::string_view> text) {
    VTracerOptionsCore options =
        read_option_text(text, vtracer_options_record(), "Invalid VTracer options JSON: ");
    // The checks run in this order, and only the first one that fails is thrown; the names given
    // are the command-line flag and the JSON key.
    if (options.color_mode != "color" && options.color_mode != "binary") {
        throw OptionError::named("--color-mode", "color_mode", " must be color or binary");
    }
    if (options.hierarchical != "stacked" && options.hierarchical != "cutout") {
        throw OptionError::named("--hierarchical", "hierarchical", " must be stacked or cutout");
    }
    const std::string& curve = options.curve_mode;
    if (curve != "pixel" && curve != "polygon" && curve != "spline") {
        throw OptionError::named("--curve-mode", "curve_mode",
                                 " must be pixel, polygon, or spline");
    }
    if (options.color_precision < 1 || options.color_precision > 8) {
        throw OptionError::named("--color-precision", "color_precision",
                                 " must be between 1 and 8");
    }
    // Written as a negated comparison so that NaN fails as well as zero and negatives.
    if (!(options.segment_length > 0.0)) {
        throw OptionError::named("--segment-length", "segment_length",
                                 " must be greater than zero");
    }
    return options;
}

TraceOptionsCore vtracer_trace_options(const VTracerOptionsCore& options) {
    TraceOptionsCore out;
    // Any colour mode other than "binary" maps to palette; after parse_vtracer_options that can
    // only be "color".
    out.mode = options.color_mode == "binary" ? "alpha" : "palette";
    // VTracer's curve_mode is only checked, so the tracer always gets pixel outlines. Fields not
    // set here keep TraceOptionsCore's defaults.
    out.curve_mode = "pixel";
    const std::uint64_t precision = options.color_precision;
    // The exponent is capped at 4, so max_colors is 2 to 16: precision 2 gives 4, and precision 6
    // or more gives 16.
    out.max_colors = std::uint64_t{1} << std::min<std::uint64_t>(precision, 4);
    // Higher precision means a finer channel step: precision 1 gives 128, 6 gives 4 and 8 gives 1,
    // so precision 1 to 8 always fits in a byte.
    out.quantize = static_cast<std::uint8_t>(256u >> std::min<std::uint64_t>(precision, 8));
    // A speckle filter of 0 keeps every component, which min_area 1 does.
    out.min_area = options.filter_speckle == 0 ? 1 : options.filter_speckle;
    out.decimals = options.path_precision;
    return out;
}

}  // namespace tarnel
