// Walks, child filters and reference gathering for the plugin families.

#include "svg/plugins/support.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace tarnel {

namespace {

// Only these five ASCII blanks count as CSS whitespace here; other Unicode spaces are not skipped.
bool is_css_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
}

// True when "url(" (any letter case) starts at text[i].
bool url_function_at(std::string_view text, std::size_t i) {
    return starts_with_lowered(text.substr(i), "url(");
}

// Adds the id of every "url(#id)" of a text, quoted or not.
void collect_url_references(std::string_view text, ReferencedIds& out) {
    // Each '(' is checked by looking back three characters, so "url(" must end at that '('; a '('
    // at index 0, 1 or 2 can never qualify.
    for (std::size_t i = text.find('('); i != std::string_view::npos; i = text.find('(', i + 1)) {
        if (i < 3 || !url_function_at(text, i - 3)) continue;
        std::size_t k = i + 1;
        // Blanks and quotes are skipped in any order and number, so url( '#a' ) and url(#a) both
        // give the id "a".
        while (k < text.size() && (is_css_blank(text[k]) || text[k] == '"' || text[k] == '\'')) {
            ++k;
        }
        if (k >= text.size() || text[k] != '#') continue;
        std::size_t start = ++k;
        // The id runs up to the first ')', quote or blank, so a closing quote or trailing blank
        // never becomes part of it.
        while (k < text.size() && text[k] != ')' && text[k] != '"' && text[k] != '\'' &&
               !is_css_blank(text[k])) {
            ++k;
        }
        out.emplace(text.substr(start, k - start));
    }
}

}  // namespace

// Each of EDITOR_WORDS is searched for as a case-sensitive substring, and the result is true at
// the first one found anywhere in the text.
bool contains_editor_word(std::string_view text) {
    return std::any_of(EDITOR_WORDS.begin(), EDITOR_WORDS.end(), [&](std::string_view word) {
        return text.find(word) != std::string_view::npos;
    });
}

bool has_element_child(const SvgElement& element) {
    return std::any_of(element.children.begin(), element.children.end(),
                       [](const SvgNode& node) { return node.element() != nullptr; });
}

// Text and other non-element nodes are never passed to rule and are always kept; the result is
// true only when at least one child was erased.
bool remove_children_if(SvgElement& parent, const std::function<bool(const SvgElement&)>& rule) {
    return std::erase_if(parent.children, [&](const SvgNode& node) {
               const SvgElement* child = node.element();
               return child && rule(*child);
           }) > 0;
}

void remove_children_by(SvgElement& element, const ElementRule& rule) {
    for_each_element(element, [&](SvgElement& parent) { remove_children_if(parent, rule); });
}

ReferencedIds collect_referenced_ids(const SvgElement& root) {
    ReferencedIds referenced;
    visit_subtree(root, [&](const SvgElement& element) {
        for (const auto& attribute : element.attributes) {
            // local_name makes a prefixed name such as xlink:href count as href; only a target
            // starting with "#" after trimming is taken, and every attribute value is also scanned
            // for url(#id).
            if (local_name(attribute.name) == "href") {
                std::string_view target = trim_unicode_space(attribute.value);
                if (target.starts_with('#')) referenced.emplace(target.substr(1));
            }
            collect_url_references(attribute.value, referenced);
        }
        // Ids named by url(#id) inside style sheet text are counted as well.
        if (element.name == "style") collect_url_references(element_text(element), referenced);
        return true;
    });
    return referenced;
}

bool is_referenced(const SvgElement& element, const ReferencedIds& referenced) {
    auto id = attr_value(element, "id");
    // The id is converted to std::string for the lookup in ReferencedIds.
    return id && referenced.contains(std::string(*id));
}

bool subtree_has_referenced_id(const SvgElement& element, const ReferencedIds& referenced) {
    // With no referenced ids nothing can match, so the walk is skipped.
    if (referenced.empty()) return false;
    return !visit_subtree(element,
                          [&](const SvgElement& e) { return !is_referenced(e, referenced); });
}

// True when each ';' separates declarations at the top level. A ';' inside quotes, parentheses or
// brackets gives false: a:1;b:2 is true, but a:url("x;y") is false. A backslash skips the
// character after it, inside quotes too.
bool splits_cleanly(std::string_view style) {
    char quote = 0;
    int depth = 0;
    for (std::size_t i = 0; i < style.size(); ++i) {
        char ch = style[i];
        if (ch == '\\') {
            ++i;
        } else if (quote) {
            if (ch == quote) quote = 0;
            if (ch == ';') return false;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '(' || ch == '[') {
            ++depth;
        } else if ((ch == ')' || ch == ']') && depth > 0) {
            --depth;
        } else if (ch == ';' && depth > 0) {
            return false;
        }
    }
    return true;
}

bool style_sheets_mention(const SvgElement& root, std::string_view word) {
    return !visit_subtree(root, [&](const SvgElement& element) {
        // The callback answers false at the first style element whose text contains word, a plain
        // case-sensitive search.
        return element.name != "style" || element_text(element).find(word) == std::string::npos;
    });
}

bool is_unsafe_link(std::string_view value, bool remove_external_refs, bool allow_data_images) {
    if (is_unsafe_url_text(value, remove_external_refs, allow_data_images)) return true;
    if (!remove_external_refs) return false;
    // "url(" followed by blanks or quotes hides the scheme from the plain test.
    std::string joined;
    // joined is value with the blanks and quotes right after each "url(" left out, so url( 'x')
    // becomes url(x').
    bool dropped = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        joined.push_back(value[i]);
        if (value[i] != '(' || i < 3 || !url_function_at(value, i - 3)) continue;
        while (i + 1 < value.size() &&
               (is_css_blank(value[i + 1]) || value[i + 1] == '"' || value[i + 1] == '\'')) {
            ++i;
            dropped = true;
        }
    }
    // When nothing was dropped, joined equals value, which the first test has already judged.
    return dropped && is_unsafe_url_text(joined, true, allow_data_images);
}

}  // namespace tarnel
