// Style declarations: reading a style attribute into a map and writing it back sorted.

#include "svg/style.hpp"

#include "common/text.hpp"

namespace tarnel {

StyleMap parse_style(std::optional<std::string_view> text) {
    StyleMap style;
    if (!text) return style;
    std::string_view rest = *text;
    // A text without ";" is one piece; the piece after the last ";" counts too.
    while (true) {
        const std::size_t end = rest.find(';');
        const std::string_view piece = rest.substr(0, end);
        if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
            const std::string_view name = trim_unicode_space(piece.substr(0, colon));
            const std::string_view value = trim_unicode_space(piece.substr(colon + 1));
            style.insert_or_assign(std::string(name), std::string(value));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return style;
}

std::string style_text(const StyleMap& style) {
    std::string out;
    for (const auto& [name, value] : style) {
        if (!out.empty()) out += ';';
        out += name;
        out += ':';
        out += value;
    }
    return out;
}

}  // namespace tarnel
