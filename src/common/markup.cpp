// Escaping for hand-built SVG, case-blind search and the markup test.

#include "common/markup.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"

namespace tarnel {

namespace {

// Lowers only A to Z and keeps every other byte, UTF-8 sequences included, so the result has the
// input's length and byte offsets.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

}  // namespace

std::string escape_attr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::optional<std::size_t> lower_find(std::string_view text, std::string_view needle) {
    // An offset into the lowered copy is also an offset into text, because lowering keeps the
    // length; a needle with any capital letter never matches.
    const std::size_t at = ascii_lower(text).find(needle);
    if (at == std::string::npos) return std::nullopt;
    return at;
}

bool contains_svg_markup(std::string_view text) {
    static constexpr std::array<std::string_view, 8> tags = {
        "<path", "<svg", "<rect", "<circle", "<ellipse", "<line", "<polyline", "<polygon"};
    // Matches tags as plain substrings, so "<linearGradient" counts through its "<line" prefix.
    const std::string lowered = ascii_lower(text);
    return std::any_of(tags.begin(), tags.end(),
                       [&](std::string_view tag) { return contains(lowered, tag); });
}

}  // namespace tarnel
