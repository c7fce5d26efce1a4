// Style declarations: reading a style attribute into a map and writing it back sorted.

#include "svg/css/style.hpp"

#include <algorithm>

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

void normal_declarations(std::string_view style, std::vector<StyleDeclaration>& out) {
    out.clear();
    for_each_declaration(style, [&](std::string_view name, std::string_view value) {
        out.emplace_back(name, value);
    });
    // Stable, so that the last of each run of one name is its last declaration, which wins.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i + 1 < out.size() && out[i + 1].first == out[i].first) continue;
        out[kept++] = out[i];
    }
    out.resize(kept);
}

namespace {

bool is_trimmed(std::string_view text) {
    if (text.empty()) return true;
    // Printable ASCII at both ends settles it without decoding.
    const auto front = static_cast<unsigned char>(text.front());
    const auto back = static_cast<unsigned char>(text.back());
    if (front > 0x20 && front < 0x80 && back > 0x20 && back < 0x80) return true;
    return trim_unicode_space(text).size() == text.size();
}

}  // namespace

bool is_normal_style_text(std::string_view style) {
    if (style.empty()) return false;
    std::string_view previous;
    std::size_t start = 0;
    while (true) {
        std::size_t end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        const std::string_view piece = style.substr(start, end - start);
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) return false;
        const std::string_view name = piece.substr(0, colon);
        // Names compare as the map orders them: byte by byte, as unsigned characters.
        if (start > 0 && !(previous < name)) return false;
        if (!is_trimmed(name) || !is_trimmed(piece.substr(colon + 1))) return false;
        if (end == style.size()) return true;
        previous = name;
        start = end + 1;
    }
}

}  // namespace tarnel
