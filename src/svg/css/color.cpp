// Colour values in their shortest form.

#include "svg/css/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "common/numbers.hpp"
#include "common/text.hpp"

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
    int channel = rounded <= 0.0 ? 0 : (rounded >= 255.0 ? 255 : static_cast<int>(rounded));
    out.push_back(digits[channel >> 4]);
    out.push_back(digits[channel & 15]);
}

std::string_view trim_css_blanks(std::string_view text) {
    while (!text.empty() && is_list_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_list_blank(text.back())) text.remove_suffix(1);
    return text;
}

// One channel of rgb(): a finite number, or a percentage of 255 (CSS Color, section 4.1).
struct Channel {
    double value = 0;
    bool percent = false;
};

std::optional<Channel> read_channel(std::string_view text) {
    Channel channel;
    if (text.ends_with('%')) {
        channel.percent = true;
        text.remove_suffix(1);
    } else if (text.find_first_of(".eE") != std::string_view::npos) {
        // A number that is not whole is newer CSS than some renderers read.
        return std::nullopt;
    }
    // A digit or "." must follow the sign: the words inf and nan are no CSS numbers.
    std::string_view body = text;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    if (body.empty() || !(is_ascii_digit(body[0]) || body[0] == '.')) return std::nullopt;
    const auto number = parse_decimal(text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    channel.value = channel.percent ? *number * 255.0 / 100.0 : *number;
    return channel;
}

// The three channels of an rgb() colour in the form every renderer reads (SVG 1.1, section
// 4.2): three whole numbers or three percentages, separated by commas. None for anything else:
// an alpha part (a fourth item, or "/"), since the hexadecimal form cannot carry it, and the
// newer forms (fractions, blanks as separators) that older renderers reject.
std::optional<std::array<double, 3>> read_rgb(std::string_view t) {
    if (!starts_with_lowered(t, "rgb(") || !t.ends_with(')')) return std::nullopt;
    std::string_view inner = t.substr(4, t.size() - 5);
    std::array<double, 3> values{};
    std::size_t count = 0;
    std::optional<bool> percent;
    while (true) {
        const std::size_t end = inner.find(',');
        const std::string_view item = trim_css_blanks(inner.substr(0, end));
        if (item.empty() || count == 3) return std::nullopt;
        const auto channel = read_channel(item);
        if (!channel || (percent && *percent != channel->percent)) return std::nullopt;
        percent = channel->percent;
        values[count++] = channel->value;
        if (end == std::string_view::npos) break;
        inner.remove_prefix(end + 1);
    }
    if (count != 3) return std::nullopt;
    return values;
}

}  // namespace

std::optional<std::string> min_color_rewrite(std::string_view value) {
    if (value == "none" || value == "currentColor") return std::nullopt;
    if (value == "white") return "#fff";
    if (value == "black") return "#000";
    std::string_view t = trim_unicode_space(value);
    if (is_six_digit_hex(t)) {
        std::string digits(t.substr(1));
        std::transform(digits.begin(), digits.end(), digits.begin(), ascii_lower);
        if (digits[0] == digits[1] && digits[2] == digits[3] && digits[4] == digits[5]) {
            return std::string{'#', digits[0], digits[2], digits[4]};
        }
        return "#" + digits;
    }
    if (const auto channels = read_rgb(t)) {
        std::string hex = "#";
        for (double channel : *channels) append_channel(hex, channel);
        return min_color(hex);
    }
    return std::nullopt;
}

std::string min_color(std::string_view value) {
    if (auto rewritten = min_color_rewrite(value)) return std::move(*rewritten);
    return std::string(value);
}

}  // namespace tarnel
