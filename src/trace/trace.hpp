#pragma once
// The two tracer outputs, traced SVG and the components report, and the VTracer-named entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/file.hpp"
#include "trace/image.hpp"
#include "trace/options.hpp"

namespace tarnel {

// The most bytes one traced output (SVG text or components report) may take. The size is
// reckoned from the outlines' corners before any text is written, and a larger output is refused
// with "Traced output would take more than 1073741824 bytes".
inline constexpr std::uint64_t MAX_TRACE_OUTPUT = std::uint64_t{1} << 30;

// Traces the image into SVG text: one even-odd filled path per colour, largest colour first.
// Throws TarnelError: "Formatting argument out of range" (decimals above 65535), then the
// curve-mode, max-colors and scale checks, the messages of group_pixels, "No traceable
// components survived --min-area" and the MAX_TRACE_OUTPUT refusal.
std::string trace_image_core(const ImageCore& image, TraceOptionsCore options);

// The components report as compact JSON text: every 4-connected component of at least min_area
// pixels with its colour, area, boxes and path text. Errors as trace_image_core's, with the
// components wording of the curve-mode message.
std::string trace_components_json(const ImageCore& image, TraceOptionsCore options);

// Which text a PNG file is traced into.
enum class TraceOutput { svg, components };

// decode_png then trace_image_core (svg) or trace_components_json (components): the same text
// and the same errors in the same order, but the pixels are grouped as the rows are decoded, so
// the decoded image is never held whole.
std::string trace_png_bytes(std::string_view bytes, const TraceOptionsCore& options,
                            TraceOutput output);

// trace_png_bytes of the file at path (read as read_png reads it) with the options of
// parse_trace_options: a file that cannot be read or decoded is reported before bad options.
std::string trace_png_file(std::string_view path, std::optional<std::string_view> options_json,
                           TraceOutput output);

// Traces a PNG file with VTracer-named options (checked before the file is read, once, as
// read_file_bytes reads it with these kinds). A file that does not decode, or leaves nothing to
// trace, fails as read_png does, with the file's name first.
std::string trace_png_vtracer(std::string_view path, std::optional<std::string_view> options,
                              InputKinds kinds = InputKinds::regular);

// trace_png_vtracer for a PNG file's bytes and options already checked by
// parse_vtracer_options; its failures do not name the file. With no component left the
// message names VTracer's option: "No traceable components survived --filter-speckle".
std::string trace_png_bytes_vtracer(std::string_view bytes, const VTracerOptionsCore& checked);

}  // namespace tarnel
