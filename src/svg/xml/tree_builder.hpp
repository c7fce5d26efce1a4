#pragma once
// The tree builder both XML readers report their events to (see xml_read.cpp and
// expat_read.cpp): it keeps the namespace bindings in scope, buffers character data, keys the
// attributes and enforces the nesting limit. Only the two readers include it.

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <expat.h>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel::xml_reading {

// Above this many attributes duplicates of a local name are found through a hash map.
constexpr std::size_t LINEAR_DEDUPE_LIMIT = 8;

// The parts of a name as expat reports it with namespace triplets: "uri\xfflocal\xffprefix",
// "uri\xfflocal" or "local".
struct NameParts {
    std::string_view uri;
    std::string_view local;
    std::string_view prefix;
};

// One attribute of a start tag as a reader hands it over: its name's parts and its value, with
// references replaced and white space normalized.
struct ReadAttribute {
    NameParts name;
    std::string_view value;
};

// A text that becomes a string where one is initialized from it: an attribute built in its list
// from two of these gets its name and value made in place, where strings made first would be
// moved in, a second copy of each short one. (Building an aggregate from parentheses, which
// this needs, is C++20 that not every compiler has yet: the others make and move.)
struct Copied {
    std::string_view text;
    operator std::string() const { return std::string(text); }
};

inline void append_attribute(std::vector<SvgAttribute>& items, std::string_view key,
                             std::string_view value) {
#if defined(__cpp_aggregate_paren_init) && __cpp_aggregate_paren_init >= 201902L
    items.emplace_back(Copied{key}, Copied{value});
#else
    items.push_back(SvgAttribute{std::string(key), std::string(value)});
#endif
}

// Entity references that expat lets pass. Once a document names an external DTD subset or refers
// to a parameter entity, expat no longer treats an undefined entity as an error: in content it
// reports it as skipped (an error here), but in an attribute value it drops it silently. In that
// case every start tag read from the document and every declared entity value is checked here.
struct EntityCheck {
    // An external subset or a parameter-entity reference was seen.
    bool lenient = false;
    bool values_checked = false;
    std::unordered_set<std::string> declared;
    std::vector<std::string> values;

    // The first reference in the text to an entity neither predefined nor declared, or none.
    std::optional<std::string_view> undefined_in(std::string_view text) const {
        for (std::size_t at = text.find('&'); at != std::string_view::npos;
             at = text.find('&', at + 1)) {
            const std::size_t end = text.find(';', at);
            if (end == std::string_view::npos) break;
            const std::string_view name = text.substr(at + 1, end - at - 1);
            if (name.starts_with('#') || name == "lt" || name == "gt" || name == "amp" ||
                name == "apos" || name == "quot" || declared.contains(std::string(name))) {
                continue;
            }
            return name;
        }
        return std::nullopt;
    }
};

struct Builder {
    XML_Parser parser = nullptr;
    // The whole text being read, for the raw start tags the entity check needs.
    std::string_view document;
    EntityCheck entities;
    SvgElement root;
    // The open elements, innermost last; each lives in its parent's children, which do not
    // change while it is open.
    std::vector<SvgElement*> open;
    // Where white space is content, for each open element (see WhiteSpace).
    std::vector<WhiteSpace> spaces;
    // Character data since the last event: expat splits runs, the tree holds them whole.
    std::string text;
    // Declarations reported for the next start tag.
    std::vector<SvgNamespaceBinding> pending;
    // Set when a handler stopped the reader: our own message, or an exception to pass on.
    std::string error;
    std::exception_ptr failure;
    // The namespace URI of the last element that had one, shared with the next element that
    // resolves to the same: most documents put every element in one namespace.
    std::shared_ptr<const std::string> last_uri;
    // Local names of the current start tag, for tags with many attributes.
    std::unordered_map<std::string_view, std::size_t> seen;
    // The attributes of the current start tag as expat reports them.
    std::vector<ReadAttribute> read_attributes;

    void stop(std::string message) {
        error = std::move(message);
        XML_StopParser(parser, XML_FALSE);
    }

    bool stopped() const { return !error.empty() || failure; }

    // Turns the buffered character data into a Text child. White space alone is dropped, but
    // inside text content and under xml:space="preserve" it is content: it draws.
    void flush_text() {
        if (text.empty()) return;
        if (!open.empty() && (spaces.back().kept() || !is_xml_space_only(text))) {
            open.back()->children.push_back(SvgNode{SvgText{std::move(text)}});
        }
        text.clear();
    }

    // A start tag: its name's parts and its attributes (namespace declarations aside, which are
    // pending), from either reader.
    void start_element(const NameParts& parts, std::span<const ReadAttribute> atts) {
        SvgElement* element = open_element(parts);
        if (element == nullptr) return;
        add_attributes(element->attributes, atts);
        enter(*element, true);
    }

    // The first half of a start tag: the new element with its name, namespace and scope, and no
    // attributes yet (the root, or a new last child of the open element); null after stopping
    // the reader. enter() makes it the open element once its attributes are there.
    SvgElement* open_element(const NameParts& parts) {
        check_interrupt();
        flush_text();
        if (open.size() >= MAX_ELEMENT_DEPTH) {
            stop("elements nested deeper than " + std::to_string(MAX_ELEMENT_DEPTH) + " levels");
            return nullptr;
        }
        if (entities.lenient && !check_entities()) return nullptr;
        std::shared_ptr<const SvgNamespaceScope> scope =
            open.empty() ? nullptr : open.back()->namespaces;
        if (!pending.empty()) scope = declare(std::move(scope));
        // Built in place: the root, or a new last child of the open element.
        SvgElement* element = &root;
        if (!open.empty()) {
            element = &std::get<SvgElement>(open.back()->children.emplace_back().value);
        }
        // The new element's name, prefix and URI are empty: appending to the empty name costs
        // less than replacing it, and most names have no prefix.
        element->name.append(parts.local);
        if (!parts.prefix.empty()) element->prefix = parts.prefix;
        if (!parts.uri.empty()) {
            if (!last_uri || *last_uri != parts.uri) {
                last_uri = std::make_shared<const std::string>(parts.uri);
            }
            element->namespace_uri = SvgNamespaceUri(last_uri);
        }
        element->namespaces = std::move(scope);
        return element;
    }

    // Makes the element, attributes and all, the open one. Only a prefixed key can be
    // xml:space: without one (prefixed false) the attributes need no look.
    void enter(SvgElement& element, bool prefixed) {
        WhiteSpace& space = spaces.emplace_back(spaces.empty() ? WhiteSpace{} : spaces.back());
        if (prefixed) {
            space.enter(element);
        } else {
            space.enter_name(element);
        }
        open.push_back(&element);
    }

    // In a lenient document: the declared entity values (once, before the root) and the raw text
    // of a start tag read from the document (one from an entity's text has a byte count of 0 and
    // was checked with the values). False after stopping the reader.
    bool check_entities() {
        std::optional<std::string_view> undefined;
        if (!entities.values_checked) {
            entities.values_checked = true;
            for (const std::string& value : entities.values) {
                if ((undefined = entities.undefined_in(value))) break;
            }
        }
        const int count = XML_GetCurrentByteCount(parser);
        const XML_Index index = XML_GetCurrentByteIndex(parser);
        if (!undefined && count > 0 && index >= 0 &&
            static_cast<std::size_t>(index) + static_cast<std::size_t>(count) <= document.size()) {
            undefined = entities.undefined_in(
                document.substr(static_cast<std::size_t>(index), static_cast<std::size_t>(count)));
        }
        if (!undefined) return true;
        stop("undefined entity &" + std::string(*undefined) + ";");
        return false;
    }

    // The scope of an element that declares the pending bindings, inside the enclosing one.
    std::shared_ptr<const SvgNamespaceScope> declare(
        std::shared_ptr<const SvgNamespaceScope> enclosing) {
        // An undeclared default namespace at the top changes nothing: it is the built-in one.
        if (!enclosing) {
            std::erase_if(pending, [](const SvgNamespaceBinding& b) {
                return b.prefix.empty() && b.uri.empty();
            });
        }
        if (pending.empty()) return enclosing;
        std::sort(pending.begin(), pending.end(),
                  [](const auto& a, const auto& b) { return a.prefix < b.prefix; });
        auto scope = std::make_shared<const SvgNamespaceScope>(
            SvgNamespaceScope{std::move(enclosing), std::move(pending)});
        pending.clear();
        return scope;
    }

    // Keys are local names for attributes without a namespace and for XLink's (xlink:href is
    // SVG's href). An attribute of any other namespace keeps its prefix: without it, xml:space
    // would mean nothing and a foreign attribute (an editor's, or one whose prefix is bound to
    // some other URI) would turn into an SVG attribute and change the drawing. A later attribute
    // under the same key replaces the earlier value in the earlier place.
    void add_attributes(SvgAttributes& attributes, std::span<const ReadAttribute> atts) {
        const std::size_t count = atts.size();
        // No reallocation below: seen holds views of the stored keys.
        attributes.items.reserve(count);
        // expat refuses two attributes with the same namespace and local name, so two keys can
        // be equal only when one of them is XLink's (href and xlink:href): until the first one,
        // no key is looked for among the earlier ones.
        bool xlink = false;
        bool hashed = false;
        std::string prefixed;
        for (std::size_t i = 0; i < count; ++i) {
            const NameParts& parts = atts[i].name;
            std::string_view key = parts.local;
            if (parts.uri == XLINK_NAMESPACE) {
                if (!xlink && count > LINEAR_DEDUPE_LIMIT) {
                    hashed = true;
                    seen.clear();
                    for (std::size_t j = 0; j < attributes.items.size(); ++j) {
                        seen.emplace(attributes.items[j].name, j);
                    }
                }
                xlink = true;
            } else if (!parts.uri.empty()) {
                prefixed = parts.prefix;
                prefixed += ':';
                prefixed += parts.local;
                key = prefixed;
            }
            std::string* existing = nullptr;
            if (hashed) {
                const auto found = seen.find(key);
                if (found != seen.end()) existing = &attributes.items[found->second].value;
            } else if (xlink) {
                existing = attributes.find(key);
            }
            if (existing != nullptr) {
                existing->assign(atts[i].value);
                continue;
            }
            append_attribute(attributes.items, key, atts[i].value);
            if (hashed) seen.emplace(attributes.items.back().name, attributes.items.size() - 1);
        }
    }

    void end_element() {
        flush_text();
        open.pop_back();
        spaces.pop_back();
    }

    template <class Node>
    void add_child(Node node) {
        flush_text();
        if (!open.empty()) open.back()->children.push_back(SvgNode{std::move(node)});
    }
};

}  // namespace tarnel::xml_reading
