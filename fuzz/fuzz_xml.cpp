// libFuzzer target for the SVG reader and writer. Built and run by fuzz/run.sh.
// Any input must read or fail with a TarnelError. What reads must be written in a form that
// reads back to the same tree (comment texts aside, which the writer pads), whose writing is
// the same text again; the pretty form must read back to the same compact text. Whatever the
// in-place reader accepts, expat must read to the same tree, namespaces and comments included.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace {

using namespace tarnel;

bool same_node(const SvgNode& a, const SvgNode& b, bool exact);

bool same_bindings(const SvgElement& a, const SvgElement& b) {
    const auto x = namespace_bindings(a);
    const auto y = namespace_bindings(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].prefix != y[i].prefix || x[i].uri != y[i].uri) return false;
    }
    return true;
}

bool same_attributes(const SvgElement& a, const SvgElement& b) {
    if (a.attributes.size() != b.attributes.size()) return false;
    for (std::size_t i = 0; i < a.attributes.size(); ++i) {
        if (a.attributes.items[i].name != b.attributes.items[i].name ||
            a.attributes.items[i].value != b.attributes.items[i].value) {
            return false;
        }
    }
    return true;
}

// Compares two trees with an explicit stack of element pairs; exact also compares namespace URIs,
// the bindings in scope and comment texts.
bool same_tree(const SvgElement& a, const SvgElement& b, bool exact = false) {
    std::vector<std::pair<const SvgElement*, const SvgElement*>> stack{{&a, &b}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x->name != y->name || x->prefix != y->prefix || !same_attributes(*x, *y) ||
            x->children.size() != y->children.size()) {
            return false;
        }
        if (exact &&
            (x->namespace_uri.view() != y->namespace_uri.view() || !same_bindings(*x, *y))) {
            return false;
        }
        for (std::size_t i = 0; i < x->children.size(); ++i) {
            const SvgNode& p = x->children[i];
            const SvgNode& q = y->children[i];
            if (p.value.index() != q.value.index()) return false;
            if (p.element() != nullptr) {
                stack.emplace_back(p.element(), q.element());
            } else if (!same_node(p, q, exact)) {
                return false;
            }
        }
    }
    return true;
}

bool same_node(const SvgNode& a, const SvgNode& b, bool exact) {
    if (const auto* text = std::get_if<SvgText>(&a.value)) {
        return text->text == std::get<SvgText>(b.value).text;
    }
    if (const auto* cdata = std::get_if<SvgCData>(&a.value)) {
        return cdata->text == std::get<SvgCData>(b.value).text;
    }
    if (const auto* pi = std::get_if<SvgProcessingInstruction>(&a.value)) {
        const auto& other = std::get<SvgProcessingInstruction>(b.value);
        return pi->target == other.target && pi->data == other.data;
    }
    // Comments are padded with blanks by the writer.
    return !exact || std::get<SvgComment>(a.value).text == std::get<SvgComment>(b.value).text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<SvgElement> in_place = parse_svg_element_in_place(text);
    SvgElement tree;
    try {
        tree = parse_svg_element_with_expat(text);
    } catch (const TarnelError&) {
        if (in_place) __builtin_trap();
        return 0;
    }
    if (in_place && !same_tree(*in_place, tree, true)) __builtin_trap();
    // Whatever reads must write and read back.
    const std::string once = serialize_element(tree, false, 2);
    const SvgElement again = parse_svg_element(once);
    if (!same_tree(tree, again)) __builtin_trap();
    if (serialize_element(again, false, 2) != once) __builtin_trap();
    try {
        const std::string pretty = serialize_element(tree, true, 1);
        if (serialize_element(parse_svg_element(pretty), false, 2) != once) __builtin_trap();
    } catch (const TarnelError&) {
        // The indentation limit may refuse the pretty form of a deep document.
    }
    return 0;
}
