// Optimizer plugins that rewrite or delete attributes; none of them adds, removes or moves an
// element.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/text.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/optimizer/plugins/support.hpp"

namespace tarnel {

std::string collapse_white_space(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    bool pending_blank = false;
    std::size_t i = 0;
    // ASCII white space is tab to carriage return and the blank; other ASCII bytes are copied
    // in runs, and only the rest is decoded.
    auto ascii_blank = [](unsigned char byte) {
        return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
    };
    while (i < value.size()) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x80) {
            if (ascii_blank(byte)) {
                pending_blank = !out.empty();
                ++i;
                continue;
            }
            using byte_scan::Byte, byte_scan::Within;
            const std::size_t end = byte_scan::first_in(
                value, i + 1, byte_scan::Set{Within(0x09, 0x0D), Byte(' '), Within(0x80, 0xFF)});
            if (pending_blank) out.push_back(' ');
            pending_blank = false;
            out.append(value.substr(i, end - i));
            i = end;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t len = decode_utf8(value, i, cp);
        if (len != 0 && is_unicode_white_space(cp)) {
            pending_blank = !out.empty();
            i += len;
            continue;
        }
        if (len == 0) len = 1;  // a malformed byte is kept as it is
        if (pending_blank) out.push_back(' ');
        pending_blank = false;
        out.append(value.substr(i, len));
        i += len;
    }
    return out;
}

bool is_collapsed(std::string_view value) {
    // Control characters and non-ASCII text take the full test; a blank stands only between two
    // other bytes. Path data makes most of the bytes: they are scanned many at a time.
    using byte_scan::Byte, byte_scan::Outside, byte_scan::Set;
    if (value.empty()) return true;
    return value.front() != ' ' && value.back() != ' ' &&
           byte_scan::first_in(value, 0, Set{Outside(0x20, 0x7F)}) == value.size() &&
           byte_scan::first_pair_in(value, 0, Set{Byte(' ')}, Set{Byte(' ')}) == value.size();
}

namespace {

// The patterns of removeAttrs: "attrs", else "attributes", else "name"; the first present key
// decides whatever its kind.
std::vector<std::string> attribute_patterns(const JsonValue& params) {
    std::vector<std::string> patterns;
    const JsonValue* value = nullptr;
    for (std::string_view key : {"attrs", "attributes", "name"}) {
        if ((value = params.find(key))) break;
    }
    if (!value) return patterns;
    if (const auto* text = std::get_if<std::string>(&value->v)) {
        patterns.push_back(*text);
    } else if (const auto* list = std::get_if<JsonArray>(&value->v)) {
        for (const auto& item : *list) {
            if (const auto* item_text = std::get_if<std::string>(&item.v)) {
                patterns.push_back(*item_text);
            }
        }
    }
    return patterns;
}

// One removeAttrs pattern against an attribute's local name: "*", the exact name, a prefix
// ending in "*", or a substring between two slashes. The single "/" matches nothing.
bool pattern_matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return false;
    if (pattern == "*" || pattern == name) return true;
    if (pattern.back() == '*' && name.starts_with(pattern.substr(0, pattern.size() - 1))) {
        return true;
    }
    if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/') {
        return name.find(pattern.substr(1, pattern.size() - 2)) != std::string_view::npos;
    }
    return false;
}

bool is_editor_attribute(std::string_view key) {
    return key.starts_with("data-") || contains_editor_word(key);
}

// True when the element's own style declares the property (it wins over the attribute).
bool sets_property_in_style(const SvgElement& element, std::string_view property) {
    const auto style = attr_value(element, "style");
    return style && style_property(*style, property).has_value();
}

// An empty conditional processing attribute is not an absent one: it makes its element's test
// fail (SVG 1.1, section 5.8.5), so the element is not drawn. Removing it would draw it.
bool is_conditional_attribute(std::string_view key) {
    const std::string_view name = local_name(key);
    return name == "requiredFeatures" || name == "requiredExtensions" || name == "systemLanguage";
}

}  // namespace

void cleanup_attrs(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        for (auto& attribute : element.attributes) {
            if (!is_collapsed(attribute.value)) {
                attribute.value = collapse_white_space(attribute.value);
            }
        }
    });
}

void remove_empty_attrs(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        remove_attributes_if(element, [](const auto& attribute) {
            return attribute.value.empty() && !is_conditional_attribute(attribute.name);
        });
    });
}

void cleanup_enable_background(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) { attr_remove(element, "enable-background"); });
}

void remove_unknowns_and_defaults(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        auto version = attr_value(element, "version");
        if (version && *version == "1.1") attr_remove(element, "version");
        auto type = attr_value(element, "type");
        if (type && *type == "text/css") attr_remove(element, "type");
    });
}

void remove_non_inheritable_group_attrs(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        if (element.name != "g") return;
        for (std::string_view name : {"x", "y", "width", "height"}) attr_remove(element, name);
    });
}

// Stroke and fill details are inherited: an element with element children (or a `use`, whose
// referenced content inherits from it) may pass them on to content that paints again, and its
// own style or a style sheet may override the attribute that looked useless. Only leaves are
// cleaned, and only of what no style sheet mentions.
void remove_useless_stroke_and_fill(SvgElement& root, const PluginArgs& args) {
    const bool sheet_stroke = style_sheets_mention(root, "stroke", args);
    const bool sheet_fill = style_sheets_mention(root, "fill", args);
    for_each_element(root, [&](SvgElement& element) {
        if (element.name == "use" || has_element_child(element)) return;
        auto stroke = attr_value(element, "stroke");
        if (!sheet_stroke && stroke && *stroke == "none" &&
            !sets_property_in_style(element, "stroke")) {
            for (std::string_view name :
                 {"stroke-width", "stroke-linecap", "stroke-linejoin", "stroke-opacity"}) {
                attr_remove(element, name);
            }
        }
        auto fill = attr_value(element, "fill");
        if (!sheet_fill && fill && *fill == "none" && !attr_value(element, "stroke") &&
            !sets_property_in_style(element, "fill")) {
            attr_remove(element, "fill-opacity");
        }
    });
}

void remove_attrs(SvgElement& root, const PluginArgs& args) {
    std::vector<std::string> patterns = attribute_patterns(args.params);
    if (patterns.empty()) return;
    for_each_element(root, [&](SvgElement& element) {
        remove_attributes_if(element, [&](const auto& attribute) {
            std::string_view name = local_name(attribute.name);
            return std::any_of(patterns.begin(), patterns.end(),
                               [&](const std::string& p) { return pattern_matches(p, name); });
        });
    });
}

// A key holding "xlink" whose local name is href gives its value to an href that only it
// provides: counting the key itself as that href would drop the link it carries.
void remove_xlink(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        auto is_xlink = [](const SvgAttribute& a) {
            return a.name.find("xlink") != std::string::npos;
        };
        bool has_href = false;
        const SvgAttribute* xlink_href = nullptr;
        bool any = false;
        for (const auto& attribute : element.attributes) {
            bool href = local_name(attribute.name) == "href";
            if (!is_xlink(attribute)) {
                has_href = has_href || href;
                continue;
            }
            any = true;
            if (href && !xlink_href) xlink_href = &attribute;
        }
        if (!any) return;
        std::string value = xlink_href && !has_href ? xlink_href->value : std::string();
        bool add_href = xlink_href && !has_href;
        remove_attributes_if(element, is_xlink);
        if (add_href) element.attributes.set("href", std::move(value));
    });
}

void remove_editors_attributes(SvgElement& root) {
    for_each_element(root, [](SvgElement& element) {
        remove_attributes_if(
            element, [](const auto& attribute) { return is_editor_attribute(attribute.name); });
    });
}

void sort_attrs(SvgElement& root, const PluginArgs&) {
    // "d" first, the rest by local name.
    auto before_key = [](std::string_view x, std::string_view y) {
        const bool x_rest = x != "d";
        const bool y_rest = y != "d";
        if (x_rest != y_rest) return !x_rest;
        // Most keys differ in their first byte: compared here as the full comparison would
        // (bytes as unsigned), without its call.
        if (!x.empty() && !y.empty() && x[0] != y[0]) {
            return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
        }
        return x < y;
    };
    auto before = [&](const SvgAttribute& a, const SvgAttribute& b) {
        return before_key(local_name(a.name), local_name(b.name));
    };
    for_each_element(root, [&](SvgElement& element) {
        auto& attributes = element.attributes.items;
        // A few attributes sort in place with their local names found once (stable, no
        // buffer); many take the library's sort.
        constexpr std::size_t FEW = 16;
        if (attributes.size() > FEW) {
            std::stable_sort(attributes.begin(), attributes.end(), before);
            return;
        }
        // The order is sorted first (the names stay put while their views are read), then the
        // attributes are moved into it when it is not the one they have.
        const std::size_t n = attributes.size();
        std::array<std::string_view, FEW> keys;
        std::array<std::size_t, FEW> order;
        for (std::size_t i = 0; i < n; ++i) {
            keys[i] = local_name(attributes[i].name);
            order[i] = i;
        }
        bool moved = false;
        for (std::size_t i = 1; i < n; ++i) {
            for (std::size_t j = i; j > 0 && before_key(keys[order[j]], keys[order[j - 1]]); --j) {
                std::swap(order[j], order[j - 1]);
                moved = true;
            }
        }
        if (!moved) return;
        // The order applied cycle by cycle: one move per attribute and one more per cycle,
        // through a single spare attribute.
        for (std::size_t start = 0; start < n; ++start) {
            if (order[start] == start) continue;
            SvgAttribute spare = std::move(attributes[start]);
            std::size_t at = start;
            while (order[at] != start) {
                const std::size_t from = order[at];
                attributes[at] = std::move(attributes[from]);
                order[at] = at;
                at = from;
            }
            attributes[at] = std::move(spare);
            order[at] = at;
        }
    });
}

}  // namespace tarnel
