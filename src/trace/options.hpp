#pragma once
// The raster tracer's option records: the tracer's own and the one named after VTracer's
// options, their JSON readers and the mapping of the second onto the first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// Default of TraceOptionsCore::curve_mode.
inline constexpr std::string_view trace_default_curve_mode = "pixel";
// Default of VTracerOptionsCore::curve_mode.
inline constexpr std::string_view vtracer_default_curve_mode = "spline";

// Options of the raster tracer; the JSON keys are the field names, the array form their order.
struct TraceOptionsCore {
    std::string mode = "palette";        // "palette", "alpha" or "exact"
    std::uint8_t alpha_threshold = 16;   // visible from this alpha on
    std::uint8_t white_threshold = 250;  // near-white from this value on (with drop_white)
    bool drop_white = false;             // drop near-white pixels
    std::uint8_t quantize = 24;          // channel step of the grouping (0 acts as 1)
    std::uint64_t max_colors = 8;        // colours kept in palette mode; 0 is refused
    std::uint64_t min_area = 4;          // smallest traced component, in pixels
    double scale = 1.0;                  // factor on every output coordinate; > 0
    std::uint64_t decimals = 3;          // decimals of output coordinates; <= 65535
    std::optional<std::string> title;    // title element of the SVG; none by default
    std::string curve_mode{trace_default_curve_mode};  // "pixel" or "exact" (same outlines)
    std::vector<std::string> palette;                  // fixed palette colours; empty: use mode
};

// Options under VTracer's names, mapped onto TraceOptionsCore by vtracer_trace_options.
struct VTracerOptionsCore {
    std::string color_mode = "color";      // "color" (palette) or "binary" (alpha)
    std::string hierarchical = "stacked";  // "stacked" or "cutout"; checked only
    std::uint64_t color_precision = 6;     // 1 to 8: max_colors and quantize
    std::uint64_t gradient_step = 16;      // not used
    std::uint64_t filter_speckle = 4;      // min_area (0 becomes 1)
    std::string curve_mode{
        vtracer_default_curve_mode};      // "pixel", "polygon", "spline"; checked only
    std::uint64_t corner_threshold = 60;  // not used
    double segment_length = 4.0;          // > 0; checked only
    std::uint64_t max_iterations = 10;    // not used
    std::uint64_t splice_threshold = 45;  // not used
    std::uint64_t path_precision = 8;     // decimals
};

// Reads trace options; none or a blank text gives the defaults. Throws TarnelError
// "Invalid trace options JSON: " + the reader's message.
TraceOptionsCore parse_trace_options(std::optional<std::string_view> text);

// Reads and checks VTracer-named options; none or a blank text gives the defaults. Throws
// "Invalid VTracer options JSON: " + the reader's message, or the first failed check's message.
VTracerOptionsCore parse_vtracer_options(std::optional<std::string_view> text);

// The tracer options that checked VTracer options stand for; never fails.
TraceOptionsCore vtracer_trace_options(const VTracerOptionsCore& options);

}  // namespace tarnel
