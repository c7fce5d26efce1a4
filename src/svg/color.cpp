// Colour values in their shortest form.

#include "svg/color.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"
#include "pathdata/numbers.hpp"

namespace tarnel {

namespace {

bool is_hex_digit(char ch) {
    return is_ascii_digit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// "#rrggbb" with six hexadecimal digits, in any letter case.
bool is_six_digit_hex(std::string_view t) {
    return t.size() == 7 && t[0] == '#' && std::all_of(t.begin() + 1, t.end(), is_hex_digit);
}

// One channel: rounded half away from zero and clamped to 0..255, as two hexadecimal digits.
void append_channel(std::string& out, double value) {
    static constexpr char digits[] = "0123456789abcdef";
    double rounded = std::round(value);
    // Clamping after rounding keeps the index within the 16-entry digit table; for example, 127.5
    // rounds to 128, which gives "80".
    int channel = rounded <= 0.0 ? 0 : (rounded >= 255.0 ? 255 : static_cast<int>(rounded));
    out.push_back(digits[channel >> 4]);
    out.push_back(digits[channel & 15]);
}

}  // namespace

std::string min_color(std::string_view value) {
    if (value == "none" || value == "currentColor") return std::string(value);
    if (value == "white") return "#fff";
    if (value == "black") return "#000";
    std::string_view t = trim_unicode_space(value);
    if (is_six_digit_hex(t)) {
        std::string digits(t.substr(1));
        std::transform(digits.begin(), digits.end(), digits.begin(), ascii_lower);
        // Lowering first makes "#AABBCC" and "#aabbcc" both become "#abc"; any unequal pair keeps
        // all six digits.
        if (digits[0] == digits[1] && digits[2] == digits[3] && digits[4] == digits[5]) {
            return std::string{'#', digits[0], digits[2], digits[4]};
        }
        return "#" + digits;
    }
    if (starts_with_lowered(t, "rgb(") && t.ends_with(')')) {
        std::vector<double> numbers = filter_number_tokens(tokenize_path(t));
        // With fewer than three numbers the original text is returned untrimmed. Only the first
        // three numbers are used, so any extras are ignored.
        if (numbers.size() < 3) return std::string(value);
        std::string hex = "#";
        for (int i = 0; i < 3; ++i) append_channel(hex, numbers[i]);
        // The recursion shortens the built hex form. For example, rgb(255,0,0) gives "#ff0000",
        // which then becomes "#f00".
        return min_color(hex);
    }
    return std::string(value);
}

}  // namespace tarnel
