// Style and colour plugins: the normal form of style attributes, style sheets applied to the
// elements they select, style declarations turned into attributes, and colours in their
// shortest form.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "svg/css/color.hpp"
#include "svg/css/css_tokens.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/support.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// Inlining copies each rule into every element it selects; beyond this many bytes of new style
// text plus a multiple of the document's own size, the plugin refuses instead.
constexpr std::size_t INLINE_GROWTH_ALLOWANCE = std::size_t{64} << 20;
constexpr std::size_t INLINE_GROWTH_FACTOR = 16;

// Keeps its list of declarations from one element to the next.
struct StyleNormalizer {
    std::vector<StyleDeclaration> declarations;

    void operator()(SvgElement& element) {
        std::string* value = element.attributes.find("style");
        // A text in normal form comes back as it is: the second and third normalizations of a
        // pass find every style that splits cleanly so.
        if (!value || is_normal_style_text(*value) || !splits_cleanly(*value)) return;
        normal_declarations(*value, declarations);
        if (declarations.empty()) {
            element.attributes.erase("style");
        } else {
            *value = declarations_text(declarations, [](std::string_view text) { return text; });
        }
    }
};

// "!important" at the end of a declaration's value, in any letter case, blanks allowed after
// the "!".
std::size_t important_marker_start(std::string_view value) {
    static constexpr std::string_view word = "important";
    if (value.size() < word.size() ||
        !equals_lowered(value.substr(value.size() - word.size()), word)) {
        return std::string_view::npos;
    }
    std::size_t bang = value.size() - word.size();
    while (bang > 0 && (value[bang - 1] == ' ' || value[bang - 1] == '\t')) --bang;
    if (bang == 0 || value[bang - 1] != '!') return std::string_view::npos;
    return bang - 1;
}

bool is_important(std::string_view value) {
    return important_marker_start(value) != std::string_view::npos;
}

// The selector kinds that are matched, with the CSS specificity each one has. A key is the
// kind's letter and the selector's parts; the element side builds the same keys.
int specificity_of(char kind) {
    switch (kind) {
        case 'i':
            return 100;  // #id
        case 'I':
            return 101;  // name#id
        case 'c':
            return 10;  // .class
        case 'N':
            return 11;  // name.class
        case 'e':
            return 1;  // name
        default:
            return 0;  // *
    }
}

// The key of a supported selector, or the empty text for one that never matches.
std::string selector_key(std::string_view selector) {
    if (selector.find_first_of(" >+~[:") != std::string_view::npos) return {};
    if (selector == "*") return "*";
    if (selector.front() == '#') return "i" + std::string(selector.substr(1));
    if (selector.front() == '.') return "c" + std::string(selector.substr(1));
    for (auto [mark, kind] : {std::pair{'.', 'N'}, std::pair{'#', 'I'}}) {
        std::size_t at = selector.find(mark);
        if (at == std::string_view::npos) continue;
        std::string key(1, kind);
        key.append(selector.substr(0, at)).push_back('\0');
        key.append(selector.substr(at + 1));
        return key;
    }
    return "e" + std::string(selector);
}

// The rules of every style element: declaration blocks in document order, and for each block
// the keys of its supported selectors. Rules that are not inlined stay in the sheet and still
// apply; the properties they set are never inlined, since an inlined declaration would beat
// them whatever their selector's weight.
struct StyleSheet {
    std::vector<StyleMap> blocks;
    std::unordered_map<std::string, std::vector<std::uint32_t>> blocks_by_key;
    std::unordered_set<std::string> kept_properties;
    bool keeps_everything = false;  // an imported sheet may set any property
};

// The offset of the first "{" that the CSS tokenizer reads as one (not inside a string or an
// escape), or npos.
std::size_t block_open(std::string_view text) {
    CssTokenizer tokens(text);
    CssToken token;
    while (tokens.next(token)) {
        if (token.kind == CssTokenKind::OpenCurly) return tokens.position() - 1;
    }
    return std::string_view::npos;
}

// The end of a block that opens at text[open] (the index after its closing "}"), counting
// nested blocks as the CSS tokenizer reads braces; npos when it does not close.
std::size_t block_end(std::string_view text, std::size_t open) {
    CssTokenizer tokens(text.substr(open));
    CssToken token;
    int depth = 0;
    while (tokens.next(token)) {
        if (token.kind == CssTokenKind::OpenCurly) {
            ++depth;
        } else if (token.kind == CssTokenKind::CloseCurly && --depth == 0) {
            return open + tokens.position();
        }
    }
    return std::string_view::npos;
}

// Adds the property names that a text of declarations, possibly holding nested blocks, sets:
// the name before each ":", from the last "{" of its piece on.
void add_property_names(std::string_view text, std::unordered_set<std::string>& out) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(";}");
        std::string_view piece = text.substr(0, end);
        if (const std::size_t brace = piece.rfind('{'); brace != std::string_view::npos) {
            piece.remove_prefix(brace + 1);
        }
        if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
            const std::string_view name = trim_unicode_space(piece.substr(0, colon));
            if (!name.empty()) out.emplace(name);
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// Reads the rule blocks of one sheet. A block is inlined whole when every selector of its list
// is supported and its declarations read cleanly; the properties of every other block (an
// at-rule's, one with a selector that cannot be matched, one a ";" inside quotes or brackets
// would split wrongly, a nested or unfinished one) are kept. True when every block was inlined
// whole and nothing else stands in the sheet; the properties of the blocks inlined are added to
// inlined (a property that another sheet keeps is not inlined after all).
bool read_rules(std::string_view text, StyleSheet& sheet,
                std::unordered_set<std::string>& inlined) {
    const std::string clean = without_comments(text);
    std::string_view rest = clean;
    bool whole = true;
    while (true) {
        const std::size_t open = block_open(rest);
        if (open == std::string_view::npos) {
            // Text after the last block: an at-rule statement (an import) or stray text.
            if (rest.find('@') != std::string_view::npos) sheet.keeps_everything = true;
            return whole && trim_unicode_space(rest).empty();
        }
        const std::size_t end = block_end(rest, open);
        if (end == std::string_view::npos) {
            add_property_names(rest.substr(open + 1), sheet.kept_properties);
            return false;
        }
        std::string_view selectors = rest.substr(0, open);
        const std::string_view body = rest.substr(open + 1, end - open - 2);
        rest.remove_prefix(end);
        // An at-rule statement before the selectors ("@import url(a.css); rect").
        if (const std::size_t statement = selectors.rfind(';');
            statement != std::string_view::npos) {
            if (selectors.substr(0, statement).find('@') != std::string_view::npos) {
                sheet.keeps_everything = true;
            }
            whole = false;
            selectors.remove_prefix(statement + 1);
        }
        selectors = trim_unicode_space(selectors);
        if (selectors.starts_with('@') || body.find('{') != std::string_view::npos ||
            !splits_cleanly(body)) {
            add_property_names(body, sheet.kept_properties);
            whole = false;
            continue;
        }
        StyleMap declarations = parse_style(body);
        if (declarations.empty()) continue;
        const auto block = static_cast<std::uint32_t>(sheet.blocks.size());
        bool used = false;
        bool all_supported = true;
        while (!selectors.empty()) {
            const std::size_t comma = selectors.find(',');
            const std::string_view piece = trim_unicode_space(selectors.substr(0, comma));
            selectors =
                comma == std::string_view::npos ? std::string_view{} : selectors.substr(comma + 1);
            const std::string key = piece.empty() ? std::string() : selector_key(piece);
            if (key.empty()) {
                all_supported = false;
                continue;
            }
            auto& list = sheet.blocks_by_key[key];
            if (list.empty() || list.back() != block) list.push_back(block);
            used = true;
        }
        for (const auto& [property, value] : declarations) {
            (all_supported ? inlined : sheet.kept_properties).insert(property);
        }
        whole = whole && all_supported;
        if (used) sheet.blocks.push_back(std::move(declarations));
    }
}

// A style element whose type names another language than CSS holds no rules of ours to apply.
bool is_css_style(const SvgElement& element) {
    const auto type = attr_value(element, "type");
    if (!type) return true;
    const std::string_view value = trim_unicode_space(*type);
    return value.empty() || equals_lowered(value, "text/css");
}

// A style sheet for some media only (a media attribute other than "all") applies only there.
bool applies_to_all_media(const SvgElement& element) {
    const auto media = attr_value(element, "media");
    if (!media) return true;
    const std::string_view value = trim_unicode_space(*media);
    return value.empty() || equals_lowered(value, "all");
}

// One declaration that a rule gives an element, with what decides between rules: importance,
// then specificity, then the later rule.
struct Candidate {
    bool important = false;
    int specificity = 0;
    std::uint32_t block = 0;
    std::string_view value;

    bool beats(const Candidate& other) const {
        if (important != other.important) return important;
        if (specificity != other.specificity) return specificity > other.specificity;
        return block >= other.block;
    }
};

using Declarations = std::map<std::string_view, Candidate, std::less<>>;

// What one merged declaration is taken to cost, for the size limit of inlining.
constexpr std::size_t MERGED_ENTRY_BYTES = 96;

// Applies the rules of a sheet to elements, merging the declarations of each selector key's
// blocks once, on first use; keys of one specificity with the same blocks share the merge.
class RuleMatcher {
public:
    explicit RuleMatcher(const StyleSheet& sheet) : sheet_(sheet) {}

    // The merged declarations of every selector key the element has, each group once; empty
    // when no rule selects it. Elements with equal lists get equal declarations.
    std::vector<const Declarations*> groups(const SvgElement& element) {
        std::vector<const Declarations*> found;
        auto add = [&](const std::string& key) {
            if (const Declarations* group = group_for(key)) found.push_back(group);
        };
        add("*");
        add("e" + element.name);
        if (auto id = attr_value(element, "id")) {
            add("i" + std::string(*id));
            add("I" + element.name + '\0' + std::string(*id));
        }
        for (const std::string& name : class_names(attr_value(element, "class"))) {
            add("c" + name);
            add("N" + element.name + '\0' + name);
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

    // The winning declaration of each property over the groups.
    static Declarations merge(const std::vector<const Declarations*>& groups) {
        Declarations merged;
        for (const Declarations* group : groups) {
            for (const auto& [property, candidate] : *group) {
                auto [it, inserted] = merged.emplace(property, candidate);
                if (!inserted && candidate.beats(it->second)) it->second = candidate;
            }
        }
        return merged;
    }

    // The bytes the merges made so far are taken to hold.
    std::size_t merged_bytes() const { return merged_entries_ * MERGED_ENTRY_BYTES; }

private:
    const Declarations* group_for(const std::string& key) {
        if (auto cached = groups_.find(key); cached != groups_.end()) return cached->second;
        auto listed = sheet_.blocks_by_key.find(key);
        if (listed == sheet_.blocks_by_key.end()) return groups_[key] = nullptr;
        int specificity = specificity_of(key.front());
        auto [shared, inserted] = merges_.try_emplace({specificity, listed->second});
        Declarations& group = shared->second;
        if (inserted) {
            for (std::uint32_t block : listed->second) {
                for (const auto& [property, value] : sheet_.blocks[block]) {
                    Candidate candidate{is_important(value), specificity, block, value};
                    auto [it, added] = group.emplace(property, candidate);
                    if (!added && candidate.beats(it->second)) it->second = candidate;
                }
            }
            merged_entries_ += group.size();
        }
        return groups_[key] = &group;
    }

    // The class names of a class value, each once.
    static std::unordered_set<std::string> class_names(std::optional<std::string_view> value) {
        std::unordered_set<std::string> names;
        if (!value) return names;
        std::string_view rest = *value;
        std::size_t i = 0;
        std::size_t start = 0;
        auto flush = [&](std::size_t end) {
            if (end > start) names.emplace(rest.substr(start, end - start));
        };
        while (i < rest.size()) {
            std::uint32_t cp = 0;
            std::size_t len = decode_utf8(rest, i, cp);
            if (len != 0 && is_unicode_white_space(cp)) {
                flush(i);
                start = i + len;
            }
            i += len == 0 ? 1 : len;
        }
        flush(rest.size());
        return names;
    }

    const StyleSheet& sheet_;
    std::unordered_map<std::string, const Declarations*> groups_;
    std::map<std::pair<int, std::vector<std::uint32_t>>, Declarations> merges_;
    std::size_t merged_entries_ = 0;
};

// The declarations of the rules with the element's own on top; those win, except over an
// important rule unless they are important too. Properties that kept rules set are left to the
// sheet.
StyleMap merged_style(const Declarations& matched, StyleMap own,
                      const std::unordered_set<std::string>& kept) {
    StyleMap style;
    for (const auto& [property, candidate] : matched) {
        if (!kept.contains(std::string(property))) style.emplace(property, candidate.value);
    }
    for (auto& [property, value] : own) {
        auto rule = matched.find(property);
        if (rule == matched.end() || !rule->second.important || is_important(value)) {
            style[property] = std::move(value);
        }
    }
    return style;
}

// The bytes of a document's names, values and texts: what inlining may grow in proportion to.
std::size_t document_size(const SvgElement& root) {
    std::size_t size = 0;
    visit_subtree(root, [&](const SvgElement& element) {
        size += element.name.size();
        for (const auto& attribute : element.attributes) {
            size += attribute.name.size() + attribute.value.size();
        }
        for (const auto& node : element.children) {
            if (const auto* text = std::get_if<SvgText>(&node.value)) size += text->text.size();
            if (const auto* data = std::get_if<SvgCData>(&node.value)) size += data->text.size();
        }
        return true;
    });
    return size;
}

// A value without its "!important" marker, which an attribute value cannot carry.
std::string attribute_value_of(const std::string& value) {
    std::size_t marker = important_marker_start(value);
    if (marker == std::string_view::npos) return value;
    return std::string(trim_unicode_space(std::string_view(value).substr(0, marker)));
}

// Colour values stay as they are in attributes that name things rather than paint them: an id,
// a class or a fragment reference changed into a colour's short form would break what refers
// to it.
bool holds_names(std::string_view key) {
    return local_name_is(key, "id") || local_name_is(key, "class") || local_name_is(key, "href");
}

}  // namespace

void inline_style_elements(SvgElement& root, bool remove_style_elements) {
    StyleSheet sheet;
    std::vector<const SvgElement*> elements;
    walk_ref(root, elements);
    // The style elements that stay: sheets in another language, for some media only, or with
    // rules not inlined whole.
    std::unordered_set<const SvgElement*> kept_sheets;
    std::vector<std::pair<const SvgElement*, std::unordered_set<std::string>>> inlined_sheets;
    for (const SvgElement* element : elements) {
        if (std::string_view(element->name) != "style") continue;
        std::unordered_set<std::string> inlined;
        if (!is_css_style(*element)) {
            kept_sheets.insert(element);
        } else if (!applies_to_all_media(*element)) {
            add_property_names(without_comments(element_text(*element)), sheet.kept_properties);
            kept_sheets.insert(element);
        } else if (!read_rules(element_text(*element), sheet, inlined)) {
            kept_sheets.insert(element);
        } else {
            inlined_sheets.emplace_back(element, std::move(inlined));
        }
    }
    for (const auto& [element, inlined] : inlined_sheets) {
        for (const std::string& property : inlined) {
            if (sheet.kept_properties.contains(property)) kept_sheets.insert(element);
        }
    }
    if (!sheet.blocks.empty() && !sheet.keeps_everything) {
        RuleMatcher matcher(sheet);
        const std::size_t limit =
            INLINE_GROWTH_ALLOWANCE + INLINE_GROWTH_FACTOR * document_size(root);
        std::size_t grown = 0;
        // The style text of elements without their own, by their list of groups.
        std::map<std::vector<const Declarations*>, std::string> shared;
        for_each_element(root, [&](SvgElement& element) {
            if (element.name == "style") return;
            std::vector<const Declarations*> groups = matcher.groups(element);
            if (groups.empty()) return;
            auto own = attr_value(element, "style");
            if (own && !splits_cleanly(*own)) return;
            std::string text;
            if (!own) {
                auto [it, inserted] = shared.try_emplace(std::move(groups));
                if (inserted) {
                    it->second = style_text(
                        merged_style(RuleMatcher::merge(it->first), {}, sheet.kept_properties));
                    grown += it->second.size();
                }
                text = it->second;
            } else {
                text = style_text(merged_style(RuleMatcher::merge(groups), parse_style(*own),
                                               sheet.kept_properties));
            }
            if (text.empty()) return;
            grown += text.size();
            if (grown + matcher.merged_bytes() > limit) {
                throw TarnelError(
                    "Could not inline styles: the inlined declarations would take "
                    "more than " +
                    std::to_string(limit) + " bytes");
            }
            element.attributes.set("style", std::move(text));
        });
    }
    if (remove_style_elements) {
        remove_children_by(root, [&](const SvgElement& child) {
            return child.name == "style" && !sheet.keeps_everything &&
                   !kept_sheets.contains(&child);
        });
    }
}

void merge_styles(SvgElement& root, const PluginArgs&) {
    for_each_element(root, StyleNormalizer{});
}

void inline_styles(SvgElement& root, const PluginArgs& args) {
    const JsonValue* remove = args.params.find("removeStyleElement");
    const bool* flag = remove ? std::get_if<bool>(&remove->v) : nullptr;
    inline_style_elements(root, flag && *flag);
    for_each_element(root, StyleNormalizer{});
}

// A declaration wins over the attribute of the same name, as it does when drawn; one that is not
// a presentation attribute stays in the style attribute, where alone it has an effect.
void convert_style_to_attrs(SvgElement& root, const PluginArgs&) {
    for_each_element(root, [](SvgElement& element) {
        auto text = attr_value(element, "style");
        if (!text || !splits_cleanly(*text)) return;
        StyleMap style = parse_style(text);
        if (style.empty()) return;
        StyleMap kept;
        StyleMap moved;
        for (auto& [property, value] : style) {
            if (!is_presentation_attribute(property)) {
                kept.emplace(property, std::move(value));
            } else {
                moved.emplace(property, attribute_value_of(value));
            }
        }
        // One pass over the attributes replaces values in place; the rest are appended in
        // name order, as setting them one by one would.
        auto& items = element.attributes.items;
        for (auto& attribute : items) {
            auto it = moved.find(attribute.name);
            if (it == moved.end()) continue;
            attribute.value = std::move(it->second);
            moved.erase(it);
        }
        for (auto& [property, value] : moved) items.push_back({property, std::move(value)});
        if (kept.empty()) {
            element.attributes.erase("style");
        } else {
            element.attributes.set("style", style_text(kept));
        }
    });
}

void convert_colors(SvgElement& root, const PluginArgs&) {
    std::vector<StyleDeclaration> declarations;
    for_each_element(root, [&](SvgElement& element) {
        for (auto& attribute : element.attributes) {
            if (holds_names(attribute.name)) continue;
            if (auto color = min_color_rewrite(attribute.value))
                attribute.value = std::move(*color);
        }
        std::string* style_value = element.attributes.find("style");
        if (!style_value || !splits_cleanly(*style_value)) return;
        // A style in normal form keeps its names in their order: only values may change, and
        // it is written again only when one does.
        if (is_normal_style_text(*style_value)) {
            std::string out;
            bool changed = false;
            bool first = true;
            for_each_declaration(*style_value, [&](std::string_view name, std::string_view value) {
                if (!first) out += ';';
                first = false;
                out += name;
                out += ':';
                const auto color = min_color_rewrite(value);
                if (!color) {
                    out += value;
                    return;
                }
                changed = changed || *color != value;
                out += *color;
            });
            if (changed) *style_value = std::move(out);
            return;
        }
        normal_declarations(*style_value, declarations);
        if (declarations.empty()) return;
        *style_value = declarations_text(declarations, min_color);
    });
}

}  // namespace tarnel
