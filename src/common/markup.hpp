#pragma once
// Text helpers for hand-built SVG and for telling markup from path data: escaping, case-blind
// search and the markup test.

#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

// Escapes "&", the double quote, "<" and ">" for a double-quoted attribute value of hand-built
// SVG; everything else (the apostrophe included) stays.
std::string escape_attr(std::string_view text);

// Byte offset of the first occurrence of the needle in the text with ASCII letters lowered; the
// needle is used as given (pass it in lower case). None when absent.
std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle);

// True when the ASCII-lowered text contains "<path", "<svg", "<rect", "<circle", "<ellipse",
// "<line", "<polyline" or "<polygon" anywhere.
bool contains_svg_markup(std::string_view text);

}  // namespace tarnel
