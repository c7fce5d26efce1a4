// UTF-8 decoding, Unicode white space and the quoted display of user text in messages.

#include "common/text.hpp"

namespace tarnel {

namespace {

// Characters that a quoted display of a text shows as escapes: controls and invisible format
// characters.
bool is_unprintable(std::uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

// Start of the last character of text (text not empty): back over at most three continuation
// bytes.
std::size_t last_char_start(std::string_view text) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

}  // namespace

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t length;
    std::uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool is_valid_utf8(std::string_view text) {
    std::uint32_t cp;
    for (std::size_t i = 0, length; i < text.size(); i += length) {
        if ((length = decode_utf8(text, i, cp)) == 0) return false;
    }
    return true;
}

bool is_unicode_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

namespace {

// True for the ASCII characters with the White_Space property.
constexpr bool is_ascii_white_space(unsigned char byte) {
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

}  // namespace

std::string_view trim_unicode_space_start(std::string_view text) {
    std::uint32_t cp;
    while (!text.empty()) {
        // An ASCII byte is a whole character: most texts end here without decoding.
        const auto byte = static_cast<unsigned char>(text.front());
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte)) break;
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = decode_utf8(text, 0, cp);
        if (length == 0 || !is_unicode_white_space(cp)) break;
        text.remove_prefix(length);
    }
    return text;
}

std::string_view trim_unicode_space_at_ends(std::string_view text) {
    text = trim_unicode_space_start(text);
    std::uint32_t cp;
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte)) break;
            text.remove_suffix(1);
            continue;
        }
        const std::size_t start = last_char_start(text);
        const std::size_t length = decode_utf8(text, start, cp);
        if (length == 0 || start + length != text.size() || !is_unicode_white_space(cp)) break;
        text.remove_suffix(length);
    }
    return text;
}

// A string value as shown in type messages: quoted, with \" \\ \n \r \t \0 and \u{..} escapes.
std::string quoted_display(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp;
        std::size_t length = decode_utf8(text, i, cp);
        if (length == 0) cp = static_cast<unsigned char>(text[i]), length = 1;
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (is_unprintable(cp)) {
                    out += "\\u{";
                    int shift = 20;
                    while (shift > 0 && ((cp >> shift) & 15) == 0) shift -= 4;
                    for (; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
                    out += '}';
                } else {
                    out.append(text.substr(i, length));
                }
        }
        i += length;
    }
    out += '"';
    return out;
}

}  // namespace tarnel
