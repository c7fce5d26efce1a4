// Reading SVG text into an element tree: expat reports the events, our builder keeps the
// namespace bindings in scope, buffers character data and enforces the nesting limit.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <exception>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "svg/expat_arena.hpp"
#include "svg/xml.hpp"

static_assert(XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4),
              "expat 2.4 or later is needed for its entity amplification limits");

namespace tarnel {

namespace {

// Separates URI, local name and prefix in the names expat reports (never part of UTF-8 text).
constexpr char NAMESPACE_SEPARATOR = '\xff';

// Entity expansion may add at most this factor over the document's own bytes, once more than
// the activation threshold has been produced: entities cannot multiply memory.
constexpr float MAX_AMPLIFICATION = 10.0f;
constexpr unsigned long long AMPLIFICATION_THRESHOLD = 64 * 1024;

// expat takes lengths as int: longer texts are fed in pieces.
constexpr std::size_t CHUNK = std::size_t{1} << 30;

// Above this many attributes duplicates of a local name are found through a hash map.
constexpr std::size_t LINEAR_DEDUPE_LIMIT = 8;

// The parts of a name as expat reports it with namespace triplets: "uri\xfflocal\xffprefix",
// "uri\xfflocal" or "local".
struct NameParts {
    std::string_view uri;
    std::string_view local;
    std::string_view prefix;
};

NameParts split_name(const char* name) {
    const std::string_view text(name);
    const std::size_t first = text.find(NAMESPACE_SEPARATOR);
    if (first == std::string_view::npos) return {{}, text, {}};
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find(NAMESPACE_SEPARATOR);
    if (second == std::string_view::npos) return {text.substr(0, first), rest, {}};
    return {text.substr(0, first), rest.substr(0, second), rest.substr(second + 1)};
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

    void start_element(const char* name, const char** atts) {
        flush_text();
        if (open.size() >= MAX_ELEMENT_DEPTH) {
            stop("elements nested deeper than " + std::to_string(MAX_ELEMENT_DEPTH) + " levels");
            return;
        }
        if (entities.lenient && !check_entities()) return;
        std::shared_ptr<const SvgNamespaceScope> scope =
            open.empty() ? nullptr : open.back()->namespaces;
        if (!pending.empty()) scope = declare(std::move(scope));
        // Built in place: the root, or a new last child of the open element.
        SvgElement* element = &root;
        if (!open.empty()) {
            element = &std::get<SvgElement>(open.back()->children.emplace_back().value);
        }
        const NameParts parts = split_name(name);
        element->name = parts.local;
        // The new element's prefix and URI are empty: most names have no prefix.
        if (!parts.prefix.empty()) element->prefix = parts.prefix;
        if (!parts.uri.empty()) {
            if (!last_uri || *last_uri != parts.uri) {
                last_uri = std::make_shared<const std::string>(parts.uri);
            }
            element->namespace_uri = SvgNamespaceUri(last_uri);
        }
        element->namespaces = std::move(scope);
        add_attributes(element->attributes, atts);
        spaces.push_back(spaces.empty() ? WhiteSpace{} : spaces.back());
        spaces.back().enter(*element);
        open.push_back(element);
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
            undefined = entities.undefined_in(document.substr(static_cast<std::size_t>(index),
                                                              static_cast<std::size_t>(count)));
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
    void add_attributes(SvgAttributes& attributes, const char** atts) {
        std::size_t count = 0;
        while (atts[2 * count] != nullptr) ++count;
        // No reallocation below: seen holds views of the stored keys.
        attributes.items.reserve(count);
        // expat refuses two attributes with the same namespace and local name, so two keys can
        // be equal only when one of them is XLink's (href and xlink:href): until the first one,
        // no key is looked for among the earlier ones.
        bool xlink = false;
        bool hashed = false;
        std::string prefixed;
        for (std::size_t i = 0; i < count; ++i) {
            const NameParts parts = split_name(atts[2 * i]);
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
                existing->assign(atts[2 * i + 1]);
                continue;
            }
            attributes.items.push_back(SvgAttribute{std::string(key), atts[2 * i + 1]});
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

// Runs one handler body; an exception (memory) stops the reader and is rethrown after it.
template <class F>
void guarded(void* data, F&& body) {
    Builder& builder = *static_cast<Builder*>(data);
    if (builder.stopped()) return;
    try {
        body(builder);
    } catch (...) {
        builder.failure = std::current_exception();
        XML_StopParser(builder.parser, XML_FALSE);
    }
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts) {
    guarded(data, [&](Builder& b) {
        check_interrupt();
        b.start_element(name, atts);
    });
}

void XMLCALL on_end(void* data, const XML_Char*) {
    guarded(data, [&](Builder& b) { b.end_element(); });
}

void XMLCALL on_characters(void* data, const XML_Char* s, int length) {
    guarded(data, [&](Builder& b) { b.text.append(s, static_cast<std::size_t>(length)); });
}

void XMLCALL on_comment(void* data, const XML_Char* text) {
    guarded(data, [&](Builder& b) { b.add_child(SvgComment{text}); });
}

void XMLCALL on_processing_instruction(void* data, const XML_Char* target, const XML_Char* pi) {
    guarded(data, [&](Builder& b) { b.add_child(SvgProcessingInstruction{target, pi}); });
}

void XMLCALL on_cdata_start(void* data) {
    guarded(data, [&](Builder& b) { b.flush_text(); });
}

void XMLCALL on_cdata_end(void* data) {
    guarded(data, [&](Builder& b) {
        std::string cdata = std::move(b.text);
        b.text.clear();
        if (!b.open.empty()) b.open.back()->children.push_back(SvgNode{SvgCData{std::move(cdata)}});
    });
}

void XMLCALL on_namespace_start(void* data, const XML_Char* prefix, const XML_Char* uri) {
    guarded(data, [&](Builder& b) {
        b.pending.push_back(SvgNamespaceBinding{prefix ? prefix : "", uri ? uri : ""});
    });
}

// External entities are never loaded.
int XMLCALL on_external_entity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*,
                               const XML_Char*) {
    guarded(XML_GetUserData(parser),
            [&](Builder& b) { b.stop("external entities are not loaded"); });
    return XML_STATUS_ERROR;
}

// A general entity that expat passes over (undefined, in a document with an external subset)
// is an error: it must not vanish silently. A parameter entity is never read, and from then on
// expat lets undefined entities pass.
void XMLCALL on_skipped_entity(void* data, const XML_Char* name, int is_parameter_entity) {
    guarded(data, [&](Builder& b) {
        if (is_parameter_entity) {
            b.entities.lenient = true;
        } else {
            b.stop(std::string("undefined entity &") + name + ";");
        }
    });
}

// A document that names an external subset (never read) makes expat lenient about entities.
void XMLCALL on_doctype_start(void* data, const XML_Char*, const XML_Char* system_id,
                              const XML_Char*, int) {
    guarded(data, [&](Builder& b) {
        if (system_id != nullptr) b.entities.lenient = true;
    });
}

void XMLCALL on_entity_declaration(void* data, const XML_Char* name, int is_parameter_entity,
                                   const XML_Char* value, int value_length, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*) {
    guarded(data, [&](Builder& b) {
        // A declared parameter entity may be referred to, which makes expat lenient.
        if (is_parameter_entity) {
            b.entities.lenient = true;
            return;
        }
        b.entities.declared.emplace(name);
        if (value != nullptr) b.entities.values.emplace_back(value, value_length);
    });
}

// A fresh salt for expat's hash tables per parse, drawn from one random seed per process:
// expat would otherwise ask the kernel for entropy on every parse, which costs more than reading
// a small icon. Hash flooding still meets an unknown salt.
unsigned long hash_salt() {
    static std::atomic<std::uint64_t> state{std::random_device{}() | 1};
    std::uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<unsigned long>(z | 1);
}

}  // namespace

SvgElement parse_svg_element(std::string_view text) {
    text = trim_unicode_space(text);
    // The arena holds all of the parser's memory: the parser goes with it.
    ExpatArena arena;
    const char separator[] = {NAMESPACE_SEPARATOR, '\0'};
    XML_Parser parser = XML_ParserCreate_MM("UTF-8", &expat_arena_suite(), separator);
    if (parser == nullptr) throw std::bad_alloc();
    Builder builder;
    builder.parser = parser;
    builder.document = text;
    XML_SetHashSalt(parser, hash_salt());
    XML_SetReturnNSTriplet(parser, 1);
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_characters);
    XML_SetCommentHandler(parser, on_comment);
    XML_SetProcessingInstructionHandler(parser, on_processing_instruction);
    XML_SetCdataSectionHandler(parser, on_cdata_start, on_cdata_end);
    XML_SetStartNamespaceDeclHandler(parser, on_namespace_start);
    XML_SetExternalEntityRefHandler(parser, on_external_entity);
    XML_SetSkippedEntityHandler(parser, on_skipped_entity);
    XML_SetStartDoctypeDeclHandler(parser, on_doctype_start);
    XML_SetEntityDeclHandler(parser, on_entity_declaration);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, MAX_AMPLIFICATION);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, AMPLIFICATION_THRESHOLD);

    bool ok = true;
    do {
        const std::size_t length = std::min(text.size(), CHUNK);
        const bool last = length == text.size();
        ok = XML_Parse(parser, text.data(), static_cast<int>(length), last) == XML_STATUS_OK;
        text.remove_prefix(length);
    } while (ok && !text.empty());
    if (builder.failure) std::rethrow_exception(builder.failure);
    if (!ok) {
        std::string message = "Could not parse SVG: ";
        message +=
            builder.error.empty() ? XML_ErrorString(XML_GetErrorCode(parser)) : builder.error;
        message += " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + " column " +
                   std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
        throw TarnelError(std::move(message));
    }
    return std::move(builder.root);
}

}  // namespace tarnel
