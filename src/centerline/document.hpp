#pragma once
// The centerline of every path element of an SVG document.

#include <cstdint>
#include <string>
#include <string_view>

#include "centerline/centerline_options.hpp"

namespace tarnel {

// Reconstructs every path element with a d attribute, in document order, and writes a minimal
// SVG document (the root's viewBox, width and height copied) with one stroked path per outline,
// coloured from the outline's inherited paint. Consumes its option record. Throws "Could not
// parse SVG input: {reader's message}", the first failing outline's message (unless
// keep_failed, which writes that outline back filled), or "No path elements found in SVG
// input". The rasters of all outlines are sized before any is filled: when together they need
// more than the max_pixels option, the call fails at once with "SVG input needs more than
// {max_pixels} raster pixels for all its paths", or, with keep_failed, every outline whose
// raster no longer fits what is left is written back filled.
std::string centerline_svg_text_core(std::string_view svg_text, CenterlineOptionsCore options);

}  // namespace tarnel
