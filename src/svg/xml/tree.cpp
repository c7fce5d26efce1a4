// The attribute store, the walks over the tree and the namespace and attribute lookups.

#include "svg/xml/tree.hpp"

#include <algorithm>

#include "common/bytes.hpp"
#include "common/interrupt.hpp"

namespace tarnel {

void SvgAttributes::set(std::string_view key, std::string value) {
    if (std::string* existing = find(key)) {
        *existing = std::move(value);
    } else {
        items.push_back(SvgAttribute{std::string(key), std::move(value)});
    }
}

bool SvgAttributes::erase(std::string_view key) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const SvgAttribute& a) { return a.name == key; });
    if (it == items.end()) return false;
    items.erase(it);
    return true;
}

SvgElement make_element(std::string name) {
    SvgElement element;
    element.name = std::move(name);
    return element;
}

namespace {

// Pre-order walk with an explicit stack of (element, next child index).
template <class Element, class Out>
void walk(Element& root, Out& out) {
    // Most walks fill a new list: room for a small document's elements at once.
    if (out.capacity() == 0) out.reserve(WALK_RESERVE);
    WalkStack<std::pair<Element*, std::size_t>> stack;
    out.push_back(&root);
    stack.push({&root, 0});
    while (!stack.empty()) {
        auto& [element, next] = stack.back();
        if (next == element->children.size()) {
            stack.pop();
            continue;
        }
        Element* child = element->children[next++].element();
        if (child == nullptr) continue;
        // Walks come before a plugin's work on every element: a large document's walk is
        // long enough to need answering Ctrl-C itself.
        check_interrupt();
        out.push_back(child);
        if (!child->children.empty()) stack.push({child, 0});
    }
}

}  // namespace

void walk_ref(const SvgElement& root, std::vector<const SvgElement*>& out) {
    walk(root, out);
}

void walk_mut(SvgElement& root, std::vector<SvgElement*>& out) {
    walk(root, out);
}

std::string element_text(const SvgElement& element) {
    std::string out;
    WalkStack<std::pair<const SvgElement*, std::size_t>> stack;
    stack.push({&element, 0});
    while (!stack.empty()) {
        auto& [current, next] = stack.back();
        if (next == current->children.size()) {
            stack.pop();
            continue;
        }
        const SvgNode& node = current->children[next++];
        if (const auto* text = std::get_if<SvgText>(&node.value)) {
            out += text->text;
        } else if (const auto* cdata = std::get_if<SvgCData>(&node.value)) {
            out += cdata->text;
        } else if (const SvgElement* child = node.element()) {
            stack.push({child, 0});
        }
    }
    return out;
}

std::vector<SvgNamespaceBinding> namespace_bindings(const SvgElement& element) {
    std::vector<SvgNamespaceBinding> out;
    if (!element.namespaces) return out;
    // Innermost declarations first, the built-in ones last: after a stable sort by prefix the
    // first binding of each prefix is the one in force.
    for (const SvgNamespaceScope* scope = element.namespaces.get(); scope != nullptr;
         scope = scope->parent.get()) {
        out.insert(out.end(), scope->declared.begin(), scope->declared.end());
    }
    out.push_back(SvgNamespaceBinding{"", ""});
    out.push_back(SvgNamespaceBinding{"xml", std::string(XML_NAMESPACE)});
    out.push_back(SvgNamespaceBinding{"xmlns", std::string(XMLNS_NAMESPACE)});
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.prefix < b.prefix; });
    const auto last = std::unique(
        out.begin(), out.end(), [](const auto& a, const auto& b) { return a.prefix == b.prefix; });
    out.erase(last, out.end());
    return out;
}

std::optional<std::string_view> lookup_namespace(const SvgElement& element,
                                                 std::string_view prefix) {
    for (const SvgNamespaceScope* scope = element.namespaces.get(); scope != nullptr;
         scope = scope->parent.get()) {
        for (const SvgNamespaceBinding& binding : scope->declared) {
            if (binding.prefix == prefix) return std::string_view(binding.uri);
        }
    }
    if (prefix == "xml") return XML_NAMESPACE;
    if (prefix == "xmlns") return XMLNS_NAMESPACE;
    return std::nullopt;
}

std::string_view long_local_name(std::string_view name) {
    // After the last "}" and then after the last ":" is after the last of either: one scan back,
    // many bytes a step.
    const std::size_t last =
        byte_scan::last_in(name, byte_scan::Set{byte_scan::Byte(':'), byte_scan::Byte('}')});
    return last == byte_scan::npos ? name : name.substr(last + 1);
}

void attr_remove(SvgElement& element, std::string_view name) {
    std::erase_if(element.attributes.items,
                  [&](const SvgAttribute& a) { return local_name_is(a.name, name); });
}

}  // namespace tarnel
