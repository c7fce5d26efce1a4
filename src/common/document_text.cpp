// Decoding a document's bytes in the encoding it declares.

#include "common/document_text.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "common/text.hpp"

namespace tarnel {

namespace {

enum class Encoding { utf8, utf16le, utf16be, latin1, ascii };

[[noreturn]] void fail_invalid(std::string_view encoding) {
    throw TarnelError("stream did not contain valid " + std::string(encoding));
}

// Where the value of the XML declaration's encoding pseudo-attribute stands: the text must begin
// with the declaration (XML 1.0 section 2.8); none without one, or without an encoding in it.
std::optional<std::pair<std::size_t, std::size_t>> declared_encoding_span(std::string_view text) {
    if (!text.starts_with("<?xml") || text.size() < 6) return std::nullopt;
    const char after = text[5];
    if (after != ' ' && after != '\t' && after != '\r' && after != '\n') return std::nullopt;
    const std::size_t end = text.find("?>");
    const std::string_view declaration = text.substr(0, end);
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return std::nullopt;
    std::size_t i = declaration.find_first_not_of(" \t\r\n", key + 8);
    if (i == std::string_view::npos || declaration[i] != '=') return std::nullopt;
    i = declaration.find_first_not_of(" \t\r\n", i + 1);
    if (i == std::string_view::npos || (declaration[i] != '"' && declaration[i] != '\'')) {
        return std::nullopt;
    }
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::make_pair(i + 1, close);
}

// The encoding of a text in 8-bit units, from its declaration.
Encoding declared_encoding(std::string_view text) {
    const auto span = declared_encoding_span(text);
    if (!span) return Encoding::utf8;
    const std::string_view name = text.substr(span->first, span->second - span->first);
    if (equals_lowered(name, "utf-8")) return Encoding::utf8;
    if (equals_lowered(name, "iso-8859-1")) return Encoding::latin1;
    if (equals_lowered(name, "us-ascii")) return Encoding::ascii;
    // A UTF-16 text is found by its first bytes; one that names UTF-16 in 8-bit units is not one.
    if (starts_with_lowered(name, "utf-16")) fail_invalid("UTF-16");
    throw TarnelError("unsupported encoding '" + std::string(name) +
                      "' (UTF-8, UTF-16, ISO-8859-1 and US-ASCII are read)");
}

// A text's encoding from its first bytes: the UTF-16 byte-order marks, or "<?" in UTF-16.
Encoding sniffed_encoding(std::string_view bytes) {
    const auto starts = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
    if (starts("\xFF\xFE") || starts(std::string_view("<\0?\0", 4))) return Encoding::utf16le;
    if (starts("\xFE\xFF") || starts(std::string_view("\0<\0?", 4))) return Encoding::utf16be;
    return declared_encoding(bytes);
}

std::string from_utf16(std::string_view bytes, bool little_endian) {
    if (bytes.size() % 2 != 0) fail_invalid("UTF-16");
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(little_endian ? a | (b << 8) : (a << 8) | b);
    };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t i = 0;
    if (bytes.size() >= 2 && unit(0) == 0xFEFF) i = 2;  // the byte-order mark is no content
    for (; i < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail_invalid("UTF-16");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 4 > bytes.size()) fail_invalid("UTF-16");
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) fail_invalid("UTF-16");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        append_utf8(out, cp);
    }
    return out;
}

std::string from_latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) append_utf8(out, static_cast<unsigned char>(ch));
    return out;
}

// The converted text declares what it now is.
void declare_utf8(std::string& text) {
    if (const auto span = declared_encoding_span(text)) {
        text.replace(span->first, span->second - span->first, "UTF-8");
    }
}

}  // namespace

std::string decode_document_text(std::string bytes) {
    std::string text;
    const Encoding encoding = sniffed_encoding(bytes);
    switch (encoding) {
        case Encoding::utf8:
            if (!is_valid_utf8(bytes)) fail_invalid("UTF-8");
            return bytes;
        case Encoding::ascii:
            for (const char ch : bytes) {
                if (static_cast<unsigned char>(ch) >= 0x80) fail_invalid("US-ASCII");
            }
            text = std::move(bytes);
            break;
        case Encoding::latin1:
            text = from_latin1(bytes);
            break;
        case Encoding::utf16le:
        case Encoding::utf16be:
            text = from_utf16(bytes, encoding == Encoding::utf16le);
            break;
    }
    declare_utf8(text);
    return text;
}

}  // namespace tarnel
