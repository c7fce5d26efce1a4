// Walks, child filters and reference gathering for the plugin families.

#include "svg/optimizer/plugins/support.hpp"

#include <algorithm>

#include "common/numbers.hpp"
#include "common/text.hpp"
#include "svg/css/css_tokens.hpp"

namespace tarnel {

namespace {

// True when "url(" (any letter case) starts at text[i].
bool url_function_at(std::string_view text, std::size_t i) {
    return starts_with_lowered(text.substr(i), "url(");
}

// Calls add with the id of every "url(#id)" of a text, quoted or not.
template <class Add>
void collect_url_references(std::string_view text, Add&& add) {
    for (std::size_t i = text.find('('); i != std::string_view::npos; i = text.find('(', i + 1)) {
        // The i < 3 test keeps i - 3 from wrapping; in "URL(#g)" the "(" at 3 matches "url" at 0
        // in any letter case, and the search then resumes one byte past each "(", so "url(#a)
        // url(#b)" yields both ids.
        if (i < 3 || !url_function_at(text, i - 3)) continue;
        std::size_t k = i + 1;
        // Any mix of blanks and quotes between "(" and "#" is stepped over, so url(#a), url("#a")
        // and url( '#a') all reach the "#".
        while (k < text.size() && (is_list_blank(text[k]) || text[k] == '"' || text[k] == '\'')) {
            ++k;
        }
        if (k >= text.size() || text[k] != '#') continue;
        std::size_t start = ++k;
        // The id runs to the first ")", quote or blank, or to the end of the text: url("#grad1")
        // gives "grad1", and an unclosed "url(#a" still gives "a".
        while (k < text.size() && text[k] != ')' && text[k] != '"' && text[k] != '\'' &&
               !is_list_blank(text[k])) {
            ++k;
        }
        add(text.substr(start, k - start));
    }
}

}  // namespace

bool is_presentation_attribute(std::string_view name) {
    static constexpr std::string_view names[] = {"alignment-baseline",
                                                 "baseline-shift",
                                                 "clip",
                                                 "clip-path",
                                                 "clip-rule",
                                                 "color",
                                                 "color-interpolation",
                                                 "color-interpolation-filters",
                                                 "color-profile",
                                                 "color-rendering",
                                                 "cursor",
                                                 "direction",
                                                 "display",
                                                 "dominant-baseline",
                                                 "enable-background",
                                                 "fill",
                                                 "fill-opacity",
                                                 "fill-rule",
                                                 "filter",
                                                 "flood-color",
                                                 "flood-opacity",
                                                 "font-family",
                                                 "font-size",
                                                 "font-size-adjust",
                                                 "font-stretch",
                                                 "font-style",
                                                 "font-variant",
                                                 "font-weight",
                                                 "glyph-orientation-horizontal",
                                                 "glyph-orientation-vertical",
                                                 "image-rendering",
                                                 "kerning",
                                                 "letter-spacing",
                                                 "lighting-color",
                                                 "marker-end",
                                                 "marker-mid",
                                                 "marker-start",
                                                 "mask",
                                                 "opacity",
                                                 "overflow",
                                                 "paint-order",
                                                 "pointer-events",
                                                 "shape-rendering",
                                                 "stop-color",
                                                 "stop-opacity",
                                                 "stroke",
                                                 "stroke-dasharray",
                                                 "stroke-dashoffset",
                                                 "stroke-linecap",
                                                 "stroke-linejoin",
                                                 "stroke-miterlimit",
                                                 "stroke-opacity",
                                                 "stroke-width",
                                                 "text-anchor",
                                                 "text-decoration",
                                                 "text-rendering",
                                                 "unicode-bidi",
                                                 "vector-effect",
                                                 "visibility",
                                                 "word-spacing",
                                                 "writing-mode"};
    // A linear, exact, case-sensitive comparison, so "Fill" is not a presentation attribute.
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool contains_editor_word(std::string_view text) {
    // One pass, the words tried only where their first letter stands: every attribute key of
    // every element is asked, and four searches of the whole key cost several times more.
    static_assert(EDITOR_WORDS[0][0] == 'i' && EDITOR_WORDS[1][0] == 's' &&
                  EDITOR_WORDS[2][0] == 's' && EDITOR_WORDS[3][0] == 'f');
    constexpr std::size_t SHORTEST = 5;  // "figma"
    static_assert(std::all_of(EDITOR_WORDS.begin(), EDITOR_WORDS.end(),
                              [](std::string_view word) { return word.size() >= SHORTEST; }));
    if (text.size() < SHORTEST) return false;
    // The bound leaves at least SHORTEST bytes in rest, which keeps rest[1] in range; nearer the
    // end no word fits.
    for (std::size_t i = 0; i + SHORTEST <= text.size(); ++i) {
        const char ch = text[i];
        // This filter must match the initials the static_assert checks, so a word with another
        // first letter fails to compile instead of going unmatched.
        if (ch != 'i' && ch != 's' && ch != 'f') continue;
        const std::string_view rest = text.substr(i);
        for (std::string_view word : EDITOR_WORDS) {
            // The second letter tells the two "s" words apart cheaply: at "sodipodi:docname",
            // "sketch" fails on "o" before any full compare. Matching is case-sensitive, so
            // "Inkscape" is not found.
            if (word[0] == ch && word[1] == rest[1] && rest.starts_with(word)) return true;
        }
    }
    return false;
}

bool is_container_name(std::string_view name) {
    for (std::string_view container : CONTAINER_ELEMENTS) {
        if (name == container) return true;
    }
    return false;
}

// Only element children and text with more than Unicode space count as content; other node kinds,
// such as comments, are passed over, so a container holding just a comment is empty.
bool is_empty_container(const SvgElement& element) {
    for (const auto& node : element.children) {
        if (node.element()) return false;
        const auto* text = std::get_if<SvgText>(&node.value);
        if (text && !trim_unicode_space(text->text).empty()) return false;
    }
    return true;
}

bool has_element_child(const SvgElement& element) {
    return std::any_of(element.children.begin(), element.children.end(),
                       [](const SvgNode& node) { return node.element() != nullptr; });
}

bool remove_children_if(SvgElement& parent, const std::function<bool(const SvgElement&)>& rule) {
    // Text and other non-element nodes never reach the rule and always stay; erase_if's count of
    // removals gives the result.
    return std::erase_if(parent.children, [&](const SvgNode& node) {
               const SvgElement* child = node.element();
               return child && rule(*child);
           }) > 0;
}

void remove_children_by(SvgElement& element, const ElementRule& rule) {
    // The filter runs in the walk's callback, before for_each_element reads the parent's children,
    // so the walk descends only into the survivors.
    for_each_element(element, [&](SvgElement& parent) { remove_children_if(parent, rule); });
}

void for_each_reference(const SvgElement& element,
                        const std::function<void(std::string_view)>& add) {
    for (const auto& attribute : element.attributes) {
        // Matched by local name, so "href" and "xlink:href" both count; after trimming, only a
        // value starting with "#" names a local id, e.g. " #icon " gives "icon".
        if (local_name_is(attribute.name, "href")) {
            std::string_view target = trim_unicode_space(attribute.value);
            if (target.starts_with('#')) add(target.substr(1));
        }
        // Every attribute, href included, is also scanned for url(#id), so a style attribute's
        // "fill:url(#g)" is caught; one attribute may yield several ids.
        collect_url_references(attribute.value, add);
    }
    if (element.name == "style") collect_url_references(element_text(element), add);
}

ReferencedIds collect_referenced_ids(const SvgElement& root) {
    ReferencedIds referenced;
    const auto add = [&](std::string_view id) { referenced.emplace(id); };
    visit_subtree(root, [&](const SvgElement& element) {
        for_each_reference(element, add);
        return true;
    });
    return referenced;
}

bool is_referenced(const SvgElement& element, const ReferencedIds& referenced) {
    auto id = attr_value(element, "id");
    // The set's lookup takes a std::string, so the id view is copied into one; an element without
    // an id is never referenced.
    return id && referenced.contains(std::string(*id));
}

bool subtree_has_referenced_id(const SvgElement& element, const ReferencedIds& referenced) {
    if (referenced.empty()) return false;
    // The visitor stops the walk at the first element whose id is in the set, so a false from
    // visit_subtree means one was found.
    return !visit_subtree(element,
                          [&](const SvgElement& e) { return !is_referenced(e, referenced); });
}

bool splits_cleanly(std::string_view style) {
    CssTokenizer tokens(style);
    CssToken token;
    int depth = 0;
    while (tokens.next(token)) {
        switch (token.kind) {
            case CssTokenKind::Semicolon:
                if (depth > 0) return false;
                // continue bypasses the raw-text test below, which would otherwise reject every
                // top-level ";" token.
                continue;
            // A function token carries its own "(", so "rgb(" opens a level just as a bare "("
            // does, and its ")" closes it.
            case CssTokenKind::Function:
            case CssTokenKind::OpenParen:
            case CssTokenKind::OpenSquare:
                ++depth;
                break;
            case CssTokenKind::CloseParen:
            case CssTokenKind::CloseSquare:
                // A stray closer at depth zero is not counted below zero: ") a(" goes 0, 0, then
                // 1, and fails at the end.
                if (depth > 0) --depth;
                break;
            // A string that a line break ends, or an argument that a quote breaks, is read
            // differently once moved.
            case CssTokenKind::BadString:
            case CssTokenKind::BadUrl:
                return false;
            case CssTokenKind::String:
                // A string the text ends before its closing quote would run over the declarations
                // placed after it.
                if (!is_closed(token)) return false;
                break;
            case CssTokenKind::Url:
                // An unquoted url token without its ")" ran to the end of the text.
                if (!token.raw.ends_with(')')) return false;
                break;
            // A comment is carried along inside a declaration's name or value: one that a
            // reader unaware of comments would cut or open a string or bracket at stays as it is.
            case CssTokenKind::Comment:
                if (token.raw.find_first_of("\"'([") != std::string_view::npos) return false;
                break;
            default:
                break;
        }
        // A ";" inside any other token (a string, a url, an escape) is no separator.
        if (token.raw.find(';') != std::string_view::npos) return false;
    }
    // A bracket left open runs to the end of the text: moved before other declarations, it
    // would swallow them.
    return depth == 0;
}

bool style_sheets_mention(const SvgElement& root, std::string_view word) {
    return !visit_subtree(root, [&](const SvgElement& element) {
        // A plain case-sensitive substring search over the whole sheet, comments included, so
        // "fill" is also found in "fill-opacity"; the walk stops at the first style element
        // holding the word.
        return element.name != "style" || element_text(element).find(word) == std::string::npos;
    });
}

bool has_style_element(const SvgElement& root, const PluginArgs& args) {
    auto find = [&] {
        return !visit_subtree(root, [](const SvgElement& element) {
            return std::string_view(element.name) != "style";
        });
    };
    if (args.facts == nullptr) return find();
    // The first answer, true or false, is stored in the facts, reached through a pointer in the
    // const args; later calls with the same facts return it without a walk, whatever root they are
    // given.
    if (!args.facts->style_elements) args.facts->style_elements = find();
    return *args.facts->style_elements;
}

bool style_sheets_mention(const SvgElement& root, std::string_view word, const PluginArgs& args) {
    // The cached check goes first so that && skips the text walk when no style element exists.
    return has_style_element(root, args) && style_sheets_mention(root, word);
}

std::string without_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    CssTokenizer tokens(text);
    CssToken token;
    while (tokens.next(token)) {
        // One that the text ends before its "*/" stays as text.
        const bool closed = token.raw.size() >= 4 && token.raw.ends_with("*/");
        if (token.kind != CssTokenKind::Comment || !closed) out.append(token.raw);
    }
    return out;
}

bool is_closed(const CssToken& string) {
    // Both ends must be the same quote and the body exactly two bytes shorter: "'a'" passes, while
    // the unclosed "'a" fails on its last byte.
    return string.raw.size() >= 2 && string.raw.back() == string.raw.front() &&
           string.body.size() + 2 == string.raw.size();
}

namespace {

// True when a selector list (the text before a "{") holds a selector that is not a plain
// name, class, id or "*": one with a combinator or a pseudo-class. At-rule preludes hold none.
bool selects_by_structure(std::string_view prelude) {
    prelude = trim_unicode_space(prelude);
    // An at-rule prelude such as "@media screen and (min-width: 1px)" holds blanks and colons but
    // no selector, so it is not taken for one.
    if (prelude.empty() || prelude.front() == '@') return false;
    while (!prelude.empty()) {
        const std::size_t comma = prelude.find(',');
        const std::string_view piece = trim_unicode_space(prelude.substr(0, comma));
        // After trimming, a blank (descendant), ">", "+", "~" or ":" marks the piece: "g > rect"
        // or "a:hover" is true, while "rect.a, #b" is false.
        if (piece.find_first_of(" \t\n\r\f>+~:") != std::string_view::npos) return true;
        if (comma == std::string_view::npos) break;
        prelude.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

bool style_sheets_select_by_structure(const SvgElement& root) {
    return !visit_subtree(root, [&](const SvgElement& element) {
        if (element.name != "style") return true;
        // Comments go first, so braces and semicolons inside them cannot end a prelude early.
        const std::string sheet = without_comments(element_text(element));
        // Each selector list runs from the end of the last block, declaration or at-rule.
        std::size_t start = 0;
        for (std::size_t i = 0; i < sheet.size(); ++i) {
            const char ch = sheet[i];
            const std::string_view prelude = std::string_view(sheet).substr(start, i - start);
            // Nested blocks work out: in "@media print{g rect{}}" the first "{" sees "@media
            // print" and passes, then start moves past it and the second "{" sees "g rect", which
            // stops the walk.
            if (ch == '{' && selects_by_structure(prelude)) return false;
            // Resetting at ";" too drops an earlier statement: after "@import url(x);g a{" the
            // prelude is just "g a".
            if (ch == '{' || ch == '}' || ch == ';') start = i + 1;
        }
        return true;
    });
}

}  // namespace tarnel
