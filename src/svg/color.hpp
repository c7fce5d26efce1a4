#pragma once
// The shortest text of one colour value.

#include <string>
#include <string_view>

namespace tarnel {

// "white" and "black" as "#fff" and "#000", six-digit hexadecimal colours lowered and shortened
// to three digits where each pair repeats, "rgb(r, g, b)" of three whole numbers or three
// percentages, comma-separated, as hexadecimal; any other value ("none", "currentColor", named
// colours, an rgb() with an alpha part, a fraction, blanks as separators or a part it cannot
// read, "rgba(", "hsl(") comes back unchanged.
std::string min_color(std::string_view value);

// False when min_color gives the value back unchanged for certain (the test reads the value's
// ends and at most a few of its bytes): callers then keep it without a copy.
bool min_color_may_change(std::string_view value);

}  // namespace tarnel
