// Reading the centerline option JSON and writing the raster context.

#include "centerline/centerline_options.hpp"

#include <cmath>

#include "common/json_reader.hpp"
#include "common/numbers.hpp"

namespace tarnel {

namespace {

using C = CenterlineOptionsCore;

// The fields in declared order; the array form reads the first sixteen in this order too.
const JsonRecord<C>& center_options_record() {
    // Built once on first use and shared by every call. The trailing 16 lets the array form fill
    // emit through bridge_gap by position, so max_pixels, the seventeenth field, can only be set
    // by name.
    static const JsonRecord<C> record{
        "struct CenterlineOptionsCore",
        {json_field("emit", &C::emit), json_field("mode", &C::mode), json_field("scale", &C::scale),
         json_field("max_size", &C::max_size), json_field("curve_samples", &C::curve_samples),
         json_field("simplify", &C::simplify), json_field("min_length", &C::min_length),
         json_field("stroke_width", &C::stroke_width), json_field("linecap", &C::linecap),
         json_field("linejoin", &C::linejoin), json_field("decimals", &C::decimals),
         json_field("polyline", &C::polyline), json_field("fill_rule", &C::fill_rule),
         json_field("svg_paths", &C::svg_paths), json_field("keep_failed", &C::keep_failed),
         json_field("bridge_gap", &C::bridge_gap), json_field("max_pixels", &C::max_pixels)},
        16};
    return record;
}

}  // namespace

CenterlineOptionsCore parse_center_options(std::optional<std::string_view> options_json) {
    // The prefix goes before the reader's own message when reading fails.
    return read_option_text(options_json, center_options_record(),
                            "Invalid centerline options JSON: ");
}

void check_center_decimals(const CenterlineOptionsCore& options) {
    // decimals is unsigned, so only the upper bound needs checking.
    if (options.decimals > MAX_DECIMALS) throw TarnelError("Formatting argument out of range");
}

void check_center_numbers(const CenterlineOptionsCore& options) {
    // curve_samples is unsigned, so zero is the only value below 1.
    if (options.curve_samples == 0) {
        throw OptionError::named("--curve-samples", "curve_samples", " must be at least 1");
    }
    // Only NaN is refused here: infinities and negative values pass, and the steps that use
    // simplify and min_length must take them.
    if (std::isnan(options.simplify)) {
        throw OptionError::named("--simplify", "simplify", " must be a number");
    }
    if (std::isnan(options.min_length)) {
        throw OptionError::named("--min-length", "min_length", " must be a number");
    }
    // bridge_gap is checked more strictly than simplify, refusing both NaN and ±infinity, but a
    // negative finite gap still passes.
    if (!std::isfinite(options.bridge_gap)) {
        throw OptionError::named("--bridge-gap", "bridge_gap", " must be a finite number");
    }
}

JsonValue RasterContext::serialize() const {
    return JsonObject{{"min_x", min_x}, {"min_y", min_y}, {"scale", scale},
                      {"pad", pad},     {"width", width}, {"height", height}};
}

}  // namespace tarnel
