// The information report: element counts, root dimensions and the font families named.

#include "svg/reports/info.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "svg/css/style.hpp"
#include "svg/reports/svg_input.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

using FontSet = std::set<std::string, std::less<>>;
using NameCounts = std::map<std::string_view, std::uint64_t, std::less<>>;

// Cuts a family list at ",", trims each piece, strips quotes and apostrophes from both ends and
// keeps the pieces that are left non-empty.
void split_font_families(std::string_view value, FontSet& fonts) {
    for (;;) {
        const std::size_t comma = value.find(',');
        std::string_view piece = trim_unicode_space(value.substr(0, comma));
        while (!piece.empty() && (piece.front() == '"' || piece.front() == '\'')) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && (piece.back() == '"' || piece.back() == '\'')) {
            piece.remove_suffix(1);
        }
        if (!piece.empty() && fonts.find(piece) == fonts.end()) fonts.emplace(piece);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
}

// The "font-family: ..." declarations of a style sheet's text, found chunk by chunk between ";"
// without any other CSS syntax.
void style_sheet_families(std::string_view sheet, FontSet& fonts) {
    for (;;) {
        const std::size_t semicolon = sheet.find(';');
        const std::string_view chunk = sheet.substr(0, semicolon);
        const std::size_t colon = chunk.find(':');
        if (colon != std::string_view::npos &&
            equals_lowered(trim_unicode_space(chunk.substr(0, colon)), "font-family")) {
            split_font_families(chunk.substr(colon + 1), fonts);
        }
        if (semicolon == std::string_view::npos) break;
        sheet.remove_prefix(semicolon + 1);
    }
}

// The families an element names: its font-family attribute, its style attribute's font-family,
// and for a style element the declarations of its text.
void element_families(const SvgElement& element, FontSet& fonts) {
    if (auto family = attr_value(element, "font-family")) split_font_families(*family, fonts);
    if (auto style = attr_value(element, "style")) {
        const StyleMap declarations = parse_style(*style);
        const auto found = declarations.find(std::string_view("font-family"));
        if (found != declarations.end()) split_font_families(found->second, fonts);
    }
    if (element.name == "style") style_sheet_families(element_text(element), fonts);
}

// The count of a name, 0 when absent.
std::uint64_t count_of(const NameCounts& counts, std::string_view name) {
    const auto found = counts.find(name);
    return found == counts.end() ? 0 : found->second;
}

// A root attribute's text, or null.
JsonValue root_attribute(const SvgElement& root, std::string_view name) {
    const auto value = attr_value(root, name);
    return value ? JsonValue(std::string(*value)) : JsonValue(nullptr);
}

}  // namespace

JsonValue get_svg_info_value(std::string_view svg_input, InputKinds kinds) {
    return get_svg_info_value(read_svg_text(svg_input, kinds));
}

JsonValue get_svg_info_value(SvgInput input) {
    if (input.error) return JsonObject{{"error", std::move(*input.error)}};
    SvgElement root;
    try {
        root = parse_svg_element(input.text);
    } catch (const TarnelError& e) {
        return JsonObject{{"error", report_parse_error(input, e.message())}};
    }
    std::vector<const SvgElement*> elements;
    walk_ref(root, elements);
    NameCounts counts;
    FontSet fonts;
    for (const SvgElement* element : elements) {
        ++counts[element->name];
        element_families(*element, fonts);
    }

    JsonObject element_counts;
    element_counts.reserve(counts.size());
    for (const auto& [name, count] : counts) element_counts.emplace_back(std::string(name), count);
    JsonArray font_list(fonts.begin(), fonts.end());
    std::uint64_t shapes = 0;
    for (std::string_view shape : {"rect", "circle", "ellipse", "line", "polyline", "polygon"}) {
        shapes += count_of(counts, shape);
    }
    JsonValue source = input.source ? JsonValue(std::move(*input.source)) : JsonValue(nullptr);
    return JsonObject{
        {"bytes", static_cast<std::uint64_t>(input.text.size())},
        {"element_counts", std::move(element_counts)},
        {"elements", static_cast<std::uint64_t>(elements.size())},
        {"fonts", std::move(font_list)},
        {"height", root_attribute(root, "height")},
        {"images", count_of(counts, "image")},
        {"paths", count_of(counts, "path")},
        {"shapes", shapes},
        {"source", std::move(source)},
        {"text", count_of(counts, "text") + count_of(counts, "tspan")},
        {"viewBox", root_attribute(root, "viewBox")},
        {"width", root_attribute(root, "width")},
    };
}

}  // namespace tarnel
