// Reading SVG text into an element tree with expat: every document the in-place reader gives up
// on. expat reports the events to the tree builder; external entities are never loaded, entity
// expansion is bounded and undefined entities are errors.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/text.hpp"
#include "svg/xml/expat_arena.hpp"
#include "svg/xml/tree_builder.hpp"
#include "svg/xml/xml.hpp"

static_assert(XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4),
              "expat 2.4 or later is needed for its entity amplification limits");

namespace tarnel {

namespace {

using namespace xml_reading;

// Separates URI, local name and prefix in the names expat reports (never part of UTF-8 text).
constexpr char NAMESPACE_SEPARATOR = '\xff';

// Entity expansion may add at most this factor over the document's own bytes, once more than
// the activation threshold has been produced: entities cannot multiply memory.
constexpr float MAX_AMPLIFICATION = 10.0f;
constexpr unsigned long long AMPLIFICATION_THRESHOLD = 64 * 1024;

// expat takes lengths as int: longer texts are fed in pieces.
constexpr std::size_t CHUNK = std::size_t{1} << 30;
NameParts split_name(const char* name) {
    const std::string_view text(name);
    const std::size_t first = text.find(NAMESPACE_SEPARATOR);
    if (first == std::string_view::npos) return {{}, text, {}};
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find(NAMESPACE_SEPARATOR);
    if (second == std::string_view::npos) return {text.substr(0, first), rest, {}};
    return {text.substr(0, first), rest.substr(0, second), rest.substr(second + 1)};
}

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

}  // namespace tarnel
