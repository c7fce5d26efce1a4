// Style declarations: reading a style attribute into a map and writing it back sorted.

#include "svg/style.hpp"

namespace tarnel {

StyleMap parse_style(std::optional<std::string_view> text) {
    StyleMap style;
    if (!text) return style;
    for_each_declaration(*text, [&](std::string_view name, std::string_view value) {
        style.insert_or_assign(std::string(name), std::string(value));
    });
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
