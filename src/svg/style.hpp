#pragma once
// The declarations of a style attribute or a style rule, read and written back.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

// Property name to value text, each name once; iterates in ascending byte order of names.
using StyleMap = std::map<std::string, std::string, std::less<>>;

// Splits at every ";" (no quoting rules); a piece without ":" is skipped; name and value are the
// trimmed text around the first ":"; a later name replaces an earlier one. None gives an empty map.
StyleMap parse_style(std::optional<std::string_view> text);

// The declarations as "name:value" joined by ";", sorted by name; empty for an empty map.
std::string style_text(const StyleMap& style);

}  // namespace tarnel
