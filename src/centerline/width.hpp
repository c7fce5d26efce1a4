#pragma once
// The stroke width of one outline: given, or estimated from the skeleton's distances.

#include <string_view>
#include <vector>

#include "centerline/raster.hpp"

namespace tarnel {

// "auto" gives twice the middle of the 15th to 85th percentile of the skeleton pixels' half
// widths (distance / s, user units); any other text must be a positive number, taken as user
// units. Throws "--stroke-width must be a number or 'auto'", "--stroke-width must be greater
// than zero" or "Could not estimate stroke width from skeleton distances".
double estimate_stroke_width(std::string_view stroke_width, double s, const PixelGrid& grid,
                             const std::vector<double>& distances);

}  // namespace tarnel
