// The plugins whose work is done on the root element alone, and the declaration of namespaces on
// the root, which the pass uses for the SVG namespace.

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

using ScopePtr = std::shared_ptr<const SvgNamespaceScope>;

// The scope that stands for old once the root's scope is replaced: every link of its chain below
// an already relinked one is copied onto the relinked parent.
ScopePtr relink(const SvgNamespaceScope* old,
                std::unordered_map<const SvgNamespaceScope*, ScopePtr>& relinked) {
    std::vector<const SvgNamespaceScope*> chain;
    auto found = relinked.find(old);
    for (; found == relinked.end(); found = relinked.find(old)) {
        chain.push_back(old);
        old = old->parent.get();
    }
    ScopePtr scope = found->second;
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        scope =
            std::make_shared<const SvgNamespaceScope>(SvgNamespaceScope{scope, (*link)->declared});
        relinked.emplace(*link, scope);
    }
    return scope;
}

// The text an addAttributesToSVGElement value sets: a string's content, else its compact JSON.
std::string attribute_text(const JsonValue& value) {
    if (const auto* text = std::get_if<std::string>(&value.v)) return *text;
    return write_json(value);
}

// The names of a class request: a string gives itself, an array its strings, anything else none.
std::vector<std::string_view> class_names(const JsonValue& value) {
    std::vector<std::string_view> names;
    if (const auto* text = std::get_if<std::string>(&value.v)) {
        names.push_back(*text);
    } else if (const auto* items = std::get_if<JsonArray>(&value.v)) {
        for (const JsonValue& item : *items) {
            if (const auto* name = std::get_if<std::string>(&item.v)) names.push_back(*name);
        }
    }
    return names;
}

// The value of the first of the keys that params holds, whatever its kind; none when params is
// not an object or holds none of them.
const JsonValue* first_present(const JsonValue& params,
                               std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (const JsonValue* value = params.find(key)) return value;
    }
    return nullptr;
}

// The prefix of an added key that names a namespace prefix ("p" of "p:x"), or none (no colon,
// or a key the writer refuses as a name anyway).
std::optional<std::string_view> key_prefix(std::string_view key) {
    const std::size_t colon = key.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view prefix = key.substr(0, colon);
    if (!is_xml_name(prefix) || prefix == "xml" || prefix == "xmlns") return std::nullopt;
    return prefix;
}

// A prefixed key must stand for an attribute of a known namespace, or the document would not
// read again: a prefix the root or the request declares is used as it is, xlink is declared
// with its namespace, and any other prefix is refused.
void declare_attribute_prefixes(const SvgElement& root, const std::vector<SvgAttribute>& added,
                                std::vector<SvgNamespaceBinding>& declarations) {
    for (const SvgAttribute& attribute : added) {
        const std::optional<std::string_view> prefix = key_prefix(attribute.name);
        if (!prefix) continue;
        const auto declared = [&](const SvgNamespaceBinding& b) { return b.prefix == *prefix; };
        if (std::any_of(declarations.begin(), declarations.end(), declared)) continue;
        const std::optional<std::string_view> uri = lookup_namespace(root, *prefix);
        if (uri && !uri->empty()) continue;
        if (*prefix != "xlink") {
            throw TarnelError("addAttributesToSVGElement: attribute " +
                              quoted_display(attribute.name) + " uses the undeclared prefix " +
                              quoted_display(*prefix) +
                              "; declare it with an \"xmlns:" + std::string(*prefix) + "\" entry");
        }
        declarations.push_back({std::string(*prefix), std::string(XLINK_NAMESPACE)});
    }
}

}  // namespace

void declare_root_namespaces(SvgElement& root, const std::vector<SvgNamespaceBinding>& bindings) {
    if (bindings.empty()) return;
    const SvgNamespaceScope* old_root = root.namespaces.get();
    std::map<std::string_view, std::string_view> merged;
    if (old_root != nullptr) {
        for (const SvgNamespaceBinding& b : old_root->declared) merged[b.prefix] = b.uri;
    }
    for (const SvgNamespaceBinding& b : bindings) merged[b.prefix] = b.uri;
    SvgNamespaceScope scope{old_root != nullptr ? old_root->parent : nullptr, {}};
    scope.declared.reserve(merged.size());
    for (const auto& [prefix, uri] : merged) {
        scope.declared.push_back({std::string(prefix), std::string(uri)});
    }
    const ScopePtr new_root = std::make_shared<const SvgNamespaceScope>(std::move(scope));
    // Every chain in the tree leads to the root's old scope (or to none when the root had none).
    std::unordered_map<const SvgNamespaceScope*, ScopePtr> relinked{{old_root, new_root},
                                                                    {nullptr, new_root}};
    std::unordered_set<std::string_view> changed;
    for (const SvgNamespaceBinding& b : bindings) changed.insert(b.prefix);
    std::vector<SvgElement*> elements;
    walk_mut(root, elements);
    for (SvgElement* element : elements) {
        element->namespaces = relink(element->namespaces.get(), relinked);
        if (changed.contains(element->prefix)) {
            element->namespace_uri =
                std::string(lookup_namespace(*element, element->prefix).value_or(""));
        }
    }
}

void add_attributes_to_svg_element(SvgElement& root, const PluginArgs& args) {
    const auto* members = std::get_if<JsonObject>(&args.params.v);
    if (members == nullptr) return;
    std::vector<const std::pair<std::string, JsonValue>*> sorted;
    sorted.reserve(members->size());
    for (const auto& member : *members) sorted.push_back(&member);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    // Existing keys by position, so a large object costs no scan of the root per key.
    std::unordered_map<std::string_view, std::size_t> position;
    std::vector<SvgAttribute>& items = root.attributes.items;
    for (std::size_t i = 0; i < items.size(); ++i) position.emplace(items[i].name, i);
    std::vector<SvgAttribute> added;
    std::vector<SvgNamespaceBinding> declarations;
    for (const auto* member : sorted) {
        const std::string& key = member->first;
        std::string text = attribute_text(member->second);
        // Namespace declarations are bindings, never attributes, so none is written twice.
        if (key == "xmlns") {
            declarations.push_back({"", std::move(text)});
        } else if (key.starts_with("xmlns:")) {
            const std::string_view prefix = std::string_view(key).substr(6);
            const bool reserved = prefix == "xml" || prefix == "xmlns";
            if (!reserved && !text.empty() && is_xml_name(prefix) &&
                prefix.find(':') == std::string_view::npos) {
                declarations.push_back({std::string(prefix), std::move(text)});
            }
        } else if (const auto found = position.find(key); found != position.end()) {
            const std::size_t at = found->second;
            (at < items.size() ? items[at] : added[at - items.size()]).value = std::move(text);
        } else {
            position.emplace(key, items.size() + added.size());
            added.push_back({key, std::move(text)});
        }
    }
    declare_attribute_prefixes(root, added, declarations);
    // New keys join at the end only now: position holds views of the stored names.
    for (SvgAttribute& attribute : added) items.push_back(std::move(attribute));
    declare_root_namespaces(root, declarations);
}

void add_classes_to_svg_element(SvgElement& root, const PluginArgs& args) {
    const JsonValue* value = first_present(args.params, {"classNames", "classes", "class"});
    if (value == nullptr) return;
    const std::vector<std::string_view> names = class_names(*value);
    if (names.empty()) return;
    std::string added;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) added += ' ';
        added += names[i];
    }
    const std::optional<std::string_view> current = attr_value(root, "class");
    std::string* stored = root.attributes.find("class");
    if (stored != nullptr && current && current->data() == stored->data()) {
        // Appended in place, so many requests in one list cost no copy of a growing value.
        if (!stored->empty() && !added.empty()) *stored += ' ';
        *stored += added;
        return;
    }
    std::string joined(current.value_or(""));
    if (!joined.empty() && !added.empty()) joined += ' ';
    joined += added;
    root.attributes.set("class", std::move(joined));
}

void remove_dimensions(SvgElement& root, const PluginArgs&) {
    attr_remove(root, "width");
    attr_remove(root, "height");
}

void remove_view_box(SvgElement& root, const PluginArgs&) {
    attr_remove(root, "viewBox");
}

}  // namespace tarnel
