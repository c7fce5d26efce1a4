#pragma once
// Pieces shared by the attribute, element and style plugin families: walks that take no
// recursion, child filters, the editors' words and the ids a document references.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/interrupt.hpp"
#include "svg/css/css_tokens.hpp"
#include "svg/css/style.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

// Case-sensitive substrings that mark editor-specific element names and attribute keys.
inline constexpr std::array<std::string_view, 4> EDITOR_WORDS = {"inkscape", "sodipodi", "sketch",
                                                                 "figma"};

// The elements that removeEmptyContainers may remove when they hold nothing.
inline constexpr std::array<std::string_view, 7> CONTAINER_ELEMENTS = {
    "g", "defs", "clipPath", "mask", "pattern", "symbol", "marker"};

// True for the properties that SVG also reads as presentation attributes (SVG 1.1, section
// 6.4, with SVG 2's paint-order and vector-effect); any other property (mix-blend-mode,
// isolation, the font shorthand, transform with its CSS grammar) does nothing as an attribute.
bool is_presentation_attribute(std::string_view name);

// True when the text contains one of the EDITOR_WORDS.
bool contains_editor_word(std::string_view text);

// Calls f on the root and then on every element below it, pre-order, without recursion. f may
// change the element's attributes and its own list of children (the walk then goes on into
// the children left), nothing above it.
template <class F>
void for_each_element(SvgElement& root, F&& f) {
    WalkStack<SvgElement*> stack;
    stack.push(&root);
    while (!stack.empty()) {
        SvgElement* element = stack.back();
        stack.pop();
        check_interrupt();
        f(*element);
        auto& children = element->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (SvgElement* child = it->element()) stack.push(child);
        }
    }
}

// Calls f on the element and every element below it, pre-order, read only; f returns false to
// stop the walk early, and the result tells whether it ran to the end.
template <class F>
bool visit_subtree(const SvgElement& element, F&& f) {
    WalkStack<const SvgElement*> stack;
    stack.push(&element);
    while (!stack.empty()) {
        check_interrupt();
        const SvgElement* current = stack.back();
        stack.pop();
        if (!f(*current)) return false;
        const auto& children = current->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (const SvgElement* child = it->element()) stack.push(child);
        }
    }
    return true;
}

// Calls pre(element) before the element's children are visited and post(element) after them.
// Either may change the element's own list of children; nothing else may change.
template <class Pre, class Post>
void visit_pre_post(SvgElement& root, Pre pre, Post post) {
    WalkStack<std::pair<SvgElement*, bool>> stack;
    stack.push({&root, false});
    while (!stack.empty()) {
        auto [element, expanded] = stack.back();
        if (expanded) {
            stack.pop();
            post(*element);
            continue;
        }
        stack.back().second = true;
        pre(*element);
        auto& children = element->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (SvgElement* child = it->element()) stack.push({child, false});
        }
    }
}

// True for the names of CONTAINER_ELEMENTS.
bool is_container_name(std::string_view name);

// No element child and no text child with more than white space.
bool is_empty_container(const SvgElement& element);

// True when some element below the root (the root itself not tested) satisfies the test.
template <class Test>
bool any_below(const SvgElement& root, Test&& test) {
    return !visit_subtree(
        root, [&](const SvgElement& element) { return &element == &root || !test(element); });
}

// The value with its white-space runs (Unicode White_Space) cut out, the pieces joined by one
// blank, as cleanupAttrs writes every attribute value.
std::string collapse_white_space(std::string_view value);

// True when the value has no white space but single blanks between non-blank text: then
// collapse_white_space leaves it as it is.
bool is_collapsed(std::string_view value);

// True when the element has at least one element child.
bool has_element_child(const SvgElement& element);

// Removes the element children for which the rule holds, keeping the order of the rest; true
// when any was removed.
bool remove_children_if(SvgElement& parent, const std::function<bool(const SvgElement&)>& rule);

// A test on one element child, its subtree as it stands.
using ElementRule = std::function<bool(const SvgElement&)>;

// Removes, at every depth below the element, the element children for which the rule holds,
// each with its subtree; a child is tested before its own children are filtered, and the
// children of a removed one are never tested. The element itself is never tested.
void remove_children_by(SvgElement& element, const ElementRule& rule);

// Removes the attributes for which the test holds, keeping the order of the rest.
template <class Test>
void remove_attributes_if(SvgElement& element, Test&& test) {
    std::erase_if(element.attributes.items, test);
}

// The ids a document refers to: "url(#id)" in any attribute value or style sheet, and href
// values that begin with "#".
using ReferencedIds = std::unordered_set<std::string>;

// Calls add with each id that the element's own attributes (or its text, for a style element)
// refer to, once for each reference.
void for_each_reference(const SvgElement& element,
                        const std::function<void(std::string_view)>& add);

// Gathers the referenced ids of the whole tree.
ReferencedIds collect_referenced_ids(const SvgElement& root);

// True when the element or an element below it has an id in the set.
bool subtree_has_referenced_id(const SvgElement& element, const ReferencedIds& referenced);

// True when the element's id is in the set.
bool is_referenced(const SvgElement& element, const ReferencedIds& referenced);

// True when, read by the CSS tokenizer, every ";" of a style text separates declarations (none
// inside a string, a url(), brackets, an escape or a comment) and nothing is left open: only then
// does reading it into declarations at each ";" and writing them back in another order keep its
// meaning (a data URL or a quoted font name may hold a ";"; an unquoted font name with an
// apostrophe opens a string that runs to the end).
bool splits_cleanly(std::string_view style);

// True when a string token ends with its closing quote.
bool is_closed(const CssToken& string);

// True when the text of some style element below or at the root contains the word: its rules
// may then set that property on any element, over the element's presentation attributes.
bool style_sheets_mention(const SvgElement& root, std::string_view word);

// True when an element below or at the root is named "style", taken from the pass's facts when
// it has found it already. Without one, no style sheet mentions or selects anything.
bool has_style_element(const SvgElement& root, const PluginArgs& args);

// style_sheets_mention, without a walk when the pass knows there is no style element.
bool style_sheets_mention(const SvgElement& root, std::string_view word, const PluginArgs& args);

// The text of a style sheet with every closed "/* ... */" comment taken out, as the CSS tokenizer
// finds them (never inside a string).
std::string without_comments(std::string_view text);

// True when a rule of some style element may select an element by where it stands: a selector
// with a combinator (descendant, child, sibling) or a pseudo-class. Unwrapping or moving an
// element would change what such a rule selects.
bool style_sheets_select_by_structure(const SvgElement& root);

// The attribute step of removeEditorsNSData: keys beginning with "data-" or holding an editor
// word go.
void remove_editors_attributes(SvgElement& root);

}  // namespace tarnel
