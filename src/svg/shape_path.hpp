#pragma once
// The path data of a basic shape element (SVG 1.1, chapter 9 "Basic Shapes"): for the shape and
// transform plugins and for measuring documents.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "svg/tree.hpp"

namespace tarnel {

// The minified absolute path data of a rect, circle, ellipse, line, polyline or polygon element
// at the precision (4 decimals when absent); none for any other element and for missing or
// invalid geometry. A length given in any unit but px, or as a percentage, also gives none: its
// size depends on the viewport or the font. Only a count of decimals above 65535 throws ("Formatting argument out of
// range"), and only for a shape that has geometry.
std::optional<std::string> shape_to_path_d(const SvgElement& element,
                                            std::optional<std::uint64_t> precision);

// A length in user units: a plain number, or one followed by "px" (blanks around allowed); none
// for any other text and for a number that is not finite.
std::optional<double> user_length(std::string_view text);

}  // namespace tarnel
