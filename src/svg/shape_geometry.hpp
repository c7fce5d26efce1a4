#pragma once
// The path data of a basic shape element (SVG 1.1, chapter 9 "Basic Shapes"), for measuring
// documents.

#include <cstdint>
#include <optional>
#include <string>

#include "svg/tree.hpp"

namespace tarnel {

// The minified absolute path data of a rect, circle, ellipse, line, polyline or polygon element
// at the precision (4 decimals when absent); none for any other element and for missing or
// invalid geometry. Only a count of decimals above 65535 throws ("Formatting argument out of
// range"), and only for a shape that has geometry.
std::optional<std::string> shape_geometry_d(const SvgElement& element,
                                            std::optional<std::uint64_t> precision);

}  // namespace tarnel
