// Reading SVG text into an element tree: the in-place reader (the common case) or expat (the
// rest) reports the events; our builder keeps the namespace bindings in scope, buffers character
// data and enforces the nesting limit.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <exception>
#include <new>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/bytes.hpp"
#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "svg/xml/expat_arena.hpp"
#include "svg/xml/xml.hpp"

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

// One attribute of a start tag as a reader hands it over: its name's parts and its value, with
// references replaced and white space normalized.
struct ReadAttribute {
    NameParts name;
    std::string_view value;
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

// A text that becomes a string where one is initialized from it: an attribute built in its list
// from two of these gets its name and value made in place, where strings made first would be
// moved in, a second copy of each short one. (Building an aggregate from parentheses, which
// this needs, is C++20 that not every compiler has yet: the others make and move.)
struct Copied {
    std::string_view text;
    operator std::string() const { return std::string(text); }
};

void append_attribute(std::vector<SvgAttribute>& items, std::string_view key,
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
        b.read_attributes.clear();
        for (; *atts != nullptr; atts += 2) {
            b.read_attributes.push_back(ReadAttribute{split_name(atts[0]), atts[1]});
        }
        b.start_element(split_name(name), b.read_attributes);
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

// The reader for the common case: the document read in place, in one pass, straight into the
// builder. It reads a subset of XML whose meaning is plain (an XML declaration for UTF-8, then
// elements, attributes, text, comments and CDATA sections in ASCII with the five predefined
// entities and character references, namespaces bound on the way) and gives up, returning false,
// at anything else: a DOCTYPE, a processing instruction, a byte outside ASCII, a carriage return,
// and every error. expat then reads the whole document again, so that what it accepts, the tree
// it builds and every message stay its own.
class InPlaceReader {
public:
    InPlaceReader(std::string_view text, Builder& builder) : s_(text), b_(builder) {
        // Room for the usual tag and nesting from the start: each list then takes one allocation
        // instead of one per doubling, in every document read.
        open_.reserve(USUAL_COUNT);
        raw_.reserve(USUAL_COUNT);
        // The tags with a prefix or a declaration, whose list this is, are few (the root,
        // mostly): fewer slots, and below the size from which each allocation first tidies
        // the allocator's lists of small blocks. Decoded values are rarer still.
        attributes_.reserve(USUAL_COUNT / 2);
        b_.open.reserve(USUAL_COUNT);
        b_.spaces.reserve(USUAL_COUNT);
    }

    bool read() {
        if (s_.starts_with("<?xml") && s_.size() > 5 && is_blank(s_[5]) && !declaration()) {
            return false;
        }
        if (!outside_root() || !at('<') || !start_tag()) return false;
        while (!open_.empty()) {
            if (!content()) return false;
        }
        return outside_root() && i_ == s_.size();
    }

private:
    // A prefix bound to a URI, in scope until the element that declared it ends.
    struct Binding {
        std::string_view prefix;
        std::string_view uri;
    };
    // One attribute as written: its name's prefix and local part, and its value.
    struct RawAttribute {
        std::string_view prefix;
        std::string_view local;
        std::string_view value;
        bool plain;  // the value holds no reference and no white space other than blanks
    };
    // The most attributes a start tag may have here (duplicates are looked for pair by pair).
    static constexpr std::size_t MAX_ATTRIBUTES = 64;
    // Attributes of a tag, or open elements, that most documents stay within.
    static constexpr std::size_t USUAL_COUNT = 16;

    std::string_view s_;
    std::size_t i_ = 0;
    Builder& b_;
    std::vector<Binding> bindings_;
    // For each open element: its name as written and where its bindings start.
    struct Open {
        std::string_view name;
        std::size_t bindings;
    };
    std::vector<Open> open_;
    std::vector<RawAttribute> raw_;
    std::vector<ReadAttribute> attributes_;
    std::vector<std::string> decoded_;

    static bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }
    // What a byte may be in a name, from a table: every name of every tag is scanned, and a
    // look-up costs less than the chain of range tests.
    static constexpr unsigned char NAME_START = 1, NAME_CHAR = 2;
    static constexpr std::array<unsigned char, 256> NAME_BYTES = [] {
        std::array<unsigned char, 256> table{};
        for (int ch = 0; ch < 256; ++ch) {
            const bool start = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
            const bool other = (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
            table[static_cast<std::size_t>(ch)] =
                static_cast<unsigned char>((start ? NAME_START | NAME_CHAR : 0) | (other ? NAME_CHAR : 0));
        }
        return table;
    }();
    static bool is_name_start(char ch) {
        return (NAME_BYTES[static_cast<unsigned char>(ch)] & NAME_START) != 0;
    }
    static bool is_name_char(char ch) {
        return (NAME_BYTES[static_cast<unsigned char>(ch)] & NAME_CHAR) != 0;
    }
    // A byte that text, values and comments may hold as it stands: printable ASCII, tab, line
    // feed.
    static bool is_plain_byte(char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return (byte >= 0x20 && byte < 0x7F) || ch == '\t' || ch == '\n';
    }

    bool at(char ch) const { return i_ < s_.size() && s_[i_] == ch; }
    // The first byte alone first: start tags ask for "/>" after every attribute, and the full
    // test is a call.
    bool at(std::string_view text) const {
        return i_ < s_.size() && s_[i_] == text.front() && text.size() <= s_.size() - i_ &&
               between(i_, i_ + text.size()) == text;
    }
    // The text from one offset to another, both within it: the checks of substr are a call.
    std::string_view between(std::size_t from, std::size_t to) const {
        return std::string_view(s_.data() + from, to - from);
    }
    // Skips blanks; true when there was one.
    bool blanks() {
        const std::size_t from = i_;
        while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
        return i_ > from;
    }

    // The first byte at or after i that is no name character (the colon is none). Sixteen bytes
    // a step where SSE2 is there: a name then costs no branch per byte, and most take one step.
    std::size_t name_run_end(std::size_t i) const {
#if defined(__SSE2__)
        // A byte is in [lo, hi] when, moved so that lo becomes -128, it is below -128 + the
        // range's size (signed compares only). Letters are tested with the case bit set.
        const auto in_range = [](__m128i v, char lo, char hi) {
            const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - lo)));
            return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo) + 1)));
        };
        for (; i + 16 <= s_.size(); i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_.data() + i));
            const __m128i name = _mm_or_si128(
                _mm_or_si128(in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'),
                             in_range(v, '0', '9')),
                _mm_or_si128(in_range(v, '-', '.'), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))));
            const unsigned stops = ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFFu;
            if (stops != 0) return i + static_cast<std::size_t>(__builtin_ctz(stops));
        }
#endif
        while (i < s_.size() && is_name_char(s_[i])) ++i;
        return i;
    }

    // A name with at most one colon, both parts starting as XML names do.
    bool qualified_name(std::string_view& prefix, std::string_view& local) {
        const std::size_t from = i_;
        if (i_ >= s_.size() || !is_name_start(s_[i_])) return false;
        i_ = name_run_end(i_ + 1);
        std::size_t colon = std::string_view::npos;
        // A second colon ends the name (and the tag then fails where the name stops).
        if (i_ < s_.size() && s_[i_] == ':') {
            colon = i_;
            if (i_ + 1 >= s_.size() || !is_name_start(s_[i_ + 1])) return false;
            i_ = name_run_end(i_ + 2);
        }
        if (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) >= 0x80) return false;
        if (colon == std::string_view::npos) {
            prefix = {};
            local = between(from, i_);
        } else {
            prefix = between(from, colon);
            local = between(colon + 1, i_);
        }
        return true;
    }

    // The XML declaration: version 1.0, an optional UTF-8 encoding and standalone flag.
    bool declaration() {
        i_ = 5;
        // A pseudo-attribute whose name stands there but whose "=" or quoted value does not is
        // an error for expat to report, never one that is absent: the rest of the declaration
        // would then be read from the middle of it.
        bool malformed = false;
        auto pseudo_attribute = [&](std::string_view name, std::string_view& value) {
            const std::size_t from = i_;
            if (!blanks() || !at(name)) {
                i_ = from;
                return false;
            }
            malformed = true;
            i_ += name.size();
            blanks();
            if (!at('=')) return false;
            ++i_;
            blanks();
            if (!at('"') && !at('\'')) return false;
            const char quote = s_[i_++];
            const std::size_t end = s_.find(quote, i_);
            if (end == std::string_view::npos) return false;
            value = s_.substr(i_, end - i_);
            i_ = end + 1;
            malformed = false;
            return true;
        };
        std::string_view value;
        if (!pseudo_attribute("version", value) || value != "1.0") return false;
        if (pseudo_attribute("encoding", value) && !equal_ascii_case(value, "utf-8")) return false;
        if (malformed) return false;
        if (pseudo_attribute("standalone", value) && value != "yes" && value != "no") return false;
        if (malformed) return false;
        blanks();
        if (!at("?>")) return false;
        i_ += 2;
        return true;
    }

    static bool starts_with_xml(std::string_view name) {
        return name.size() >= 3 && equal_ascii_case(name.substr(0, 3), "xml");
    }

    static bool equal_ascii_case(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            char x = a[k];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
            if (x != b[k]) return false;
        }
        return true;
    }

    // Blanks and comments before or after the root (comments there are not kept).
    bool outside_root() {
        while (true) {
            blanks();
            if (!at("<!--")) return true;
            std::string_view comment;
            if (!comment_text(comment)) return false;
        }
    }

    // A comment at i_: its text, without "--" inside.
    bool comment_text(std::string_view& text) {
        const std::size_t from = i_ + 4;
        const std::size_t end = s_.find("--", from);
        if (end == std::string_view::npos || end + 2 >= s_.size() || s_[end + 2] != '>') {
            return false;
        }
        text = s_.substr(from, end - from);
        for (const char ch : text) {
            if (!is_plain_byte(ch)) return false;
        }
        i_ = end + 3;
        return true;
    }

    // A reference at i_ (at '&'), appended to out as UTF-8.
    bool reference(std::string& out) { return reference_at(s_, i_, out); }

    // A reference in the text at i (at '&'), appended to out as UTF-8; i moves past it.
    static bool reference_at(std::string_view s, std::size_t& i, std::string& out) {
        const std::size_t end = s.find(';', i);
        if (end == std::string_view::npos || end - i > 12) return false;
        const std::string_view name = s.substr(i + 1, end - i - 1);
        i = end + 1;
        if (name == "lt") return out.push_back('<'), true;
        if (name == "gt") return out.push_back('>'), true;
        if (name == "amp") return out.push_back('&'), true;
        if (name == "apos") return out.push_back('\''), true;
        if (name == "quot") return out.push_back('"'), true;
        if (name.size() < 2 || name[0] != '#') return false;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 7) return false;
        std::uint32_t cp = 0;
        for (const char ch : digits) {
            std::uint32_t digit;
            if (ch >= '0' && ch <= '9') {
                digit = static_cast<std::uint32_t>(ch - '0');
            } else if (hex && ch >= 'a' && ch <= 'f') {
                digit = static_cast<std::uint32_t>(ch - 'a' + 10);
            } else if (hex && ch >= 'A' && ch <= 'F') {
                digit = static_cast<std::uint32_t>(ch - 'A' + 10);
            } else {
                return false;
            }
            cp = cp * (hex ? 16 : 10) + digit;
        }
        // Only characters that need no further thought: tab, line feed and the rest of the
        // Basic Multilingual Plane's characters, surrogates and non-characters aside.
        if (cp < 0x20 ? cp != 0x9 && cp != 0xA
                      : (cp >= 0xD800 && cp < 0xE000) || cp > 0xFFFD) {
            return false;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        return true;
    }

    // Character data and markup inside the open element, up to and including the next tag,
    // comment or CDATA section.
    bool content() {
        // The usual run between two tags is layout, white space alone: where that is no content
        // (see flush_text) it is passed over without buffering it.
        if (b_.text.empty() && !b_.spaces.back().kept()) {
            std::size_t j = i_;
            while (j < s_.size() && is_blank(s_[j])) ++j;
            if (j < s_.size() && s_[j] == '<') i_ = j;
        }
        while (true) {
            const std::size_t from = i_;
            while (i_ < s_.size() && is_plain_byte(s_[i_]) && s_[i_] != '<' && s_[i_] != '&' &&
                   s_[i_] != ']') {
                ++i_;
            }
            b_.text.append(s_.data() + from, i_ - from);
            if (i_ >= s_.size()) return false;
            const char ch = s_[i_];
            if (ch == '<') break;
            if (ch == '&') {
                if (!reference(b_.text)) return false;
            } else if (ch == ']') {
                if (at("]]>")) return false;
                b_.text.push_back(']');
                ++i_;
            } else {
                return false;
            }
        }
        // At '<': what follows it tells the markup apart.
        const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
        if (next == '/') return end_tag();
        if (next != '!') return start_tag();
        if (at("<!--")) {
            std::string_view comment;
            if (!comment_text(comment)) return false;
            b_.add_child(SvgComment{std::string(comment)});
            return true;
        }
        if (at("<![CDATA[")) {
            const std::size_t from = i_ + 9;
            const std::size_t end = s_.find("]]>", from);
            if (end == std::string_view::npos) return false;
            const std::string_view text = s_.substr(from, end - from);
            for (const char ch : text) {
                if (!is_plain_byte(ch)) return false;
            }
            b_.flush_text();
            b_.open.back()->children.push_back(SvgNode{SvgCData{std::string(text)}});
            i_ = end + 3;
            return true;
        }
        return false;
    }

    // The end tag at i_ must repeat the open element's name as written, and the name must end
    // there: the open name is a valid qualified name, so a next byte that continues no name
    // leaves the same name that reading one would.
    bool end_tag() {
        i_ += 2;
        const std::string_view name = open_.back().name;
        if (s_.substr(i_, name.size()) != name) return false;
        i_ += name.size();
        if (i_ < s_.size() && (is_name_char(s_[i_]) || s_[i_] == ':' ||
                               static_cast<unsigned char>(s_[i_]) >= 0x80)) {
            return false;
        }
        blanks();
        if (!at('>')) return false;
        ++i_;
        close();
        return true;
    }

    void close() {
        b_.end_element();
        bindings_.resize(open_.back().bindings);
        open_.pop_back();
    }

    // The URI bound to a prefix in scope ("" for none), or false when it is not bound.
    bool resolve(std::string_view prefix, std::string_view& uri) const {
        if (prefix == "xml") {
            uri = XML_NAMESPACE;
            return true;
        }
        for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
            if (binding->prefix == prefix) {
                uri = binding->uri;
                return !uri.empty() || prefix.empty();
            }
        }
        uri = {};
        return prefix.empty();
    }

    // The end of the run of bytes from i_ that a value quoted by quote holds as they stand:
    // printable ASCII other than '<', '&' and the quote. Path data makes most of a document's
    // bytes: they are tested a word at a time.
    std::size_t value_run_end(char quote) const {
        std::size_t i = i_;
#if defined(__SSE2__)
        // Sixteen bytes a step. A byte is plain when, read as signed, it is above 0x1F and below
        // 0x7F: the bytes from 0x80 up read as negative and fail the first test.
        const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
        const __m128i q = _mm_set1_epi8(quote), control = _mm_set1_epi8(0x1F);
        const __m128i del = _mm_set1_epi8(0x7F);
        for (; i + 16 <= s_.size(); i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_.data() + i));
            const __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(v, control), _mm_cmplt_epi8(v, del));
            const __m128i marks =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                             _mm_cmpeq_epi8(v, q));
            const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(marks)) |
                                   (~static_cast<unsigned>(_mm_movemask_epi8(plain)) & 0xFFFFu);
            if (stops != 0) return i + static_cast<std::size_t>(__builtin_ctz(stops));
        }
#endif
        if constexpr (WORD_SCANS) {
            const auto q = static_cast<unsigned char>(quote);
            for (; i + 8 <= s_.size(); i += 8) {
                const std::uint64_t word = load_word(s_.data() + i);
                const std::uint64_t stops =
                    byte_equal_mask(word, '<') | byte_equal_mask(word, '&') |
                    byte_equal_mask(word, q) | byte_equal_mask(word, 0x7F) |
                    zero_byte_mask(word & repeated_byte(0xE0)) | (word & repeated_byte(0x80));
                if (stops != 0) return i + first_marked_byte(stops);
            }
        }
        while (i < s_.size()) {
            const auto byte = static_cast<unsigned char>(s_[i]);
            if (s_[i] == quote || s_[i] == '<' || s_[i] == '&' || byte < 0x20 || byte >= 0x7F) {
                break;
            }
            ++i;
        }
        return i;
    }

    // An attribute value at i_ (at its quote) into attribute.
    bool attribute_value(RawAttribute& attribute) {
        const char quote = s_[i_++];
        const std::size_t from = i_;
        attribute.plain = true;
        while (true) {
            i_ = value_run_end(quote);
            if (i_ >= s_.size()) return false;
            const char ch = s_[i_];
            if (ch == quote) break;
            if (ch == '<' || !is_plain_byte(ch)) return false;
            if (ch == '&' || ch == '\t' || ch == '\n') attribute.plain = false;
            ++i_;
        }
        attribute.value = between(from, i_);
        ++i_;
        return true;
    }

    // Where the decoded value of the tag's attribute k is kept until the next tag. The list
    // grows to the tag's size at its first call, so that the values read from it stay put for
    // the tag; it is grown only: a shorter one would free the strings a later tag reuses.
    std::string& decoded_value(std::size_t k) {
        if (decoded_.size() < raw_.size()) decoded_.resize(raw_.size());
        return decoded_[k];
    }

    // The value with references replaced and tabs and line feeds as blanks.
    static bool decode_value(std::string_view value, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i < value.size();) {
            const char ch = value[i];
            if (ch == '&') {
                if (!reference_at(value, i, out)) return false;
                continue;
            }
            out.push_back(ch == '\t' || ch == '\n' ? ' ' : ch);
            ++i;
        }
        return true;
    }

    bool start_tag() {
        ++i_;
        const std::size_t name_from = i_;
        std::string_view prefix, local;
        if (!qualified_name(prefix, local)) return false;
        const std::string_view name = between(name_from, i_);
        raw_.clear();
        bool empty = false;
        // Set by an attribute with a prefix or named xmlns: only such tags declare or resolve
        // anything beyond the element's own name.
        bool qualified = false;
        // One bit per local name read, from its size and last byte: only a local name whose bit
        // is set already is compared with the earlier ones, looking for a repeated attribute.
        std::uint64_t seen = 0;
        while (true) {
            const bool blank = blanks();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == '>') {
                ++i_;
                break;
            }
            if (s_[i_] == '/') {
                if (i_ + 1 >= s_.size() || s_[i_ + 1] != '>') return false;
                i_ += 2;
                empty = true;
                break;
            }
            if (!blank || raw_.size() == MAX_ATTRIBUTES) return false;
            RawAttribute attribute;
            if (!qualified_name(attribute.prefix, attribute.local)) return false;
            if (!at('=')) {
                blanks();
                if (!at('=')) return false;
            }
            ++i_;
            blanks();
            if (!at('"') && !at('\'')) return false;
            if (!attribute_value(attribute)) return false;
            if (!attribute.prefix.empty() || attribute.local == "xmlns") qualified = true;
            const std::uint64_t bit =
                std::uint64_t{1} << ((attribute.local.size() * 8 + attribute.local.back()) & 63);
            if ((seen & bit) != 0) {
                for (const RawAttribute& earlier : raw_) {
                    if (earlier.local == attribute.local && earlier.prefix == attribute.prefix) {
                        return false;
                    }
                }
            }
            seen |= bit;
            raw_.push_back(attribute);
        }
        if (b_.open.size() >= MAX_ELEMENT_DEPTH) return false;
        if (!qualified && prefix.empty()) return plain_start_tag(name, local, empty);
        // Declarations first: they hold for the element's own name and attributes.
        const std::size_t bindings_from = bindings_.size();
        std::size_t declared = 0;
        for (std::size_t k = 0; k < raw_.size(); ++k) {
            const RawAttribute& a = raw_[k];
            std::string_view bound;
            if (a.prefix.empty() && a.local == "xmlns") {
                bound = {};
            } else if (a.prefix == "xmlns") {
                // Prefixes starting with "xml" are reserved: expat judges them.
                if (a.value.empty() || starts_with_xml(a.local)) return false;
                bound = a.local;
            } else {
                continue;
            }
            if (!a.plain || a.value == XML_NAMESPACE || a.value == XMLNS_NAMESPACE) return false;
            bindings_.push_back(Binding{bound, a.value});
            ++declared;
        }
        std::string_view uri;
        // An element in the "xml" namespace is left to expat, as is one named by a reserved prefix
        // or named xmlns.
        if (prefix == "xmlns" || prefix == "xml" || (prefix.empty() && local == "xmlns") ||
            !resolve(prefix, uri)) {
            return false;
        }
        const NameParts parts{uri, local, prefix};
        attributes_.clear();
        for (std::size_t k = 0; k < raw_.size(); ++k) {
            const RawAttribute& a = raw_[k];
            if (a.prefix == "xmlns" || (a.prefix.empty() && a.local == "xmlns")) continue;
            std::string_view attribute_uri;
            if (!a.prefix.empty() && (!resolve(a.prefix, attribute_uri))) return false;
            std::string_view value = a.value;
            if (!a.plain) {
                std::string& decoded = decoded_value(k);
                if (!decode_value(a.value, decoded)) return false;
                value = decoded;
            }
            attributes_.push_back(ReadAttribute{{attribute_uri, a.local, a.prefix}, value});
        }
        // Two prefixed attributes may not name the same namespace and local name.
        for (std::size_t k = 0; k < attributes_.size(); ++k) {
            const NameParts& a = attributes_[k].name;
            if (a.prefix.empty()) continue;
            for (std::size_t j = 0; j < k; ++j) {
                const NameParts& other = attributes_[j].name;
                if (!other.prefix.empty() && other.local == a.local && other.uri == a.uri) {
                    return false;
                }
            }
        }
        for (std::size_t k = bindings_from; k < bindings_from + declared; ++k) {
            b_.pending.push_back(
                SvgNamespaceBinding{std::string(bindings_[k].prefix), std::string(bindings_[k].uri)});
        }
        b_.start_element(parts, attributes_);
        open_.push_back(Open{name, bindings_from});
        if (empty) close();
        return true;
    }

    // The usual start tag, read into raw_: no prefix on the name or on any attribute and no
    // declaration, so nothing to resolve but the default namespace; the attributes go straight
    // into the new element, their keys being their names.
    bool plain_start_tag(std::string_view name, std::string_view local, bool empty) {
        if (local == "xmlns") return false;
        std::string_view uri;
        resolve({}, uri);
        for (std::size_t k = 0; k < raw_.size(); ++k) {
            if (!raw_[k].plain) {
                std::string& decoded = decoded_value(k);
                if (!decode_value(raw_[k].value, decoded)) return false;
                raw_[k].value = decoded;
            }
        }
        SvgElement* element = b_.open_element(NameParts{uri, local, {}});
        if (element == nullptr) return false;
        std::vector<SvgAttribute>& items = element->attributes.items;
        items.reserve(raw_.size());
        for (const RawAttribute& a : raw_) append_attribute(items, a.local, a.value);
        b_.enter(*element, false);
        open_.push_back(Open{name, bindings_.size()});
        if (empty) close();
        return true;
    }
};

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

std::optional<SvgElement> parse_svg_element_in_place(std::string_view text) {
    Builder builder;
    InPlaceReader reader(trim_unicode_space(text), builder);
    if (!reader.read()) return std::nullopt;
    return std::move(builder.root);
}

SvgElement parse_svg_element_with_expat(std::string_view text) {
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

SvgElement parse_svg_element(std::string_view text) {
    if (std::optional<SvgElement> root = parse_svg_element_in_place(text)) return std::move(*root);
    return parse_svg_element_with_expat(text);
}

}  // namespace tarnel
