#pragma once
// The centerline pipeline of one outline, and the text forms of its result.

#include <cstdint>
#include <string>
#include <string_view>

#include "centerline/centerline_options.hpp"
#include "common/error.hpp"

namespace tarnel {

// Reconstructs the centre line of one filled outline: checks mode and fill rule, flattens,
// places and fills the outline, thins it, estimates the stroke width, bridges gaps, traces and
// simplifies the chains. Consumes its option record. Throws the first step's TarnelError.
CenterlineResult centerline_path_data_core(std::string_view path_data,
                                           CenterlineOptionsCore options);

// The pixels of the raster that reconstructing this outline would fill (width × height),
// found by the pipeline's own checks, flattening and placement, without filling anything.
// Throws what those steps throw.
std::uint64_t centerline_raster_pixels(std::string_view path_data,
                                       const CenterlineOptionsCore& options);

// The output of one reconstruction by emit: "d" the path data itself, "path" one stroked path
// element, anything else a minimal SVG document around that element (viewBox from ctx).
std::string build_centerline_output(const std::string& d, std::string_view emit,
                                    const CenterlineOptionsCore& options, const RasterContext& ctx,
                                    double stroke_width);

// The JSON object of a result: "ctx", "d" and "stroke_width" (null when not finite).
JsonValue centerline_result_value(const CenterlineResult& result);

}  // namespace tarnel
