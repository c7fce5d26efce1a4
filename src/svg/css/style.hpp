#pragma once
// The declarations of a style attribute or a style rule, read and written back.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.hpp"

namespace tarnel {

// Property name to value text, each name once; iterates in ascending byte order of names.
using StyleMap = std::map<std::string, std::string, std::less<>>;

// Calls f(name, value), both trimmed, for each ";"-separated declaration of a style text that
// holds a ":" (split at its first ":"), in order; no quoting rules.
template <class F>
void for_each_declaration(std::string_view style, F&& f) {
    std::size_t start = 0;
    while (start <= style.size()) {
        std::size_t end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        const std::string_view piece = style.substr(start, end - start);
        const std::size_t colon = piece.find(':');
        if (colon != std::string_view::npos) {
            f(trim_unicode_space(piece.substr(0, colon)),
              trim_unicode_space(piece.substr(colon + 1)));
        }
        start = end + 1;
    }
}

// Splits at every ";" (no quoting rules); a piece without ":" is skipped; name and value are the
// trimmed text around the first ":"; a later name replaces an earlier one. None gives an empty map.
StyleMap parse_style(std::optional<std::string_view> text);

// The declarations as "name:value" joined by ";", sorted by name; empty for an empty map.
std::string style_text(const StyleMap& style);

// One declaration of a style text: its name and value, trimmed, as views of the text.
using StyleDeclaration = std::pair<std::string_view, std::string_view>;

// The declarations parse_style keeps, in its order (by name, the last of each name), into a
// scratch list: the same as the map without a string per name and value.
void normal_declarations(std::string_view style, std::vector<StyleDeclaration>& out);

// style_text of the declarations, each value written as value_of gives it.
template <class ValueOf>
std::string declarations_text(const std::vector<StyleDeclaration>& declarations,
                              ValueOf&& value_of) {
    std::string out;
    for (std::size_t i = 0; i < declarations.size(); ++i) {
        if (i > 0) out += ';';
        out += declarations[i].first;
        out += ':';
        out += value_of(declarations[i].second);
    }
    return out;
}

// True when style_text(parse_style(style)) is the style itself: declarations with a ":" each,
// trimmed on both sides of their first ":", in strictly ascending order of names, joined by ";"
// alone. The plugins that normalize style attributes leave such a text as it stands, without
// building its map.
bool is_normal_style_text(std::string_view style);

}  // namespace tarnel
