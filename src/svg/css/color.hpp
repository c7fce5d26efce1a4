#pragma once
// The shortest text of one colour value.

#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

// "white" and "black" as "#fff" and "#000", six-digit hexadecimal colours lowered and shortened
// to three digits where each pair repeats, "rgb(r, g, b)" of three whole numbers or three
// percentages, comma-separated, as hexadecimal; any other value ("none", "currentColor", named
// colours, an rgb() with an alpha part, a fraction, blanks as separators or a part it cannot
// read, "rgba(", "hsl(") comes back unchanged.
std::string min_color(std::string_view value);

// min_color's text when it may differ from the value (it can still be equal, as "#abcdef" is);
// none when the value stays as written, so callers keep it without a copy.
std::optional<std::string> min_color_rewrite(std::string_view value);

}  // namespace tarnel
