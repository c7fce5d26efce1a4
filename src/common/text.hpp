#pragma once
// UTF-8 and text helpers shared by the readers and the messages that quote user text.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel {

// True for the ASCII digits 0 to 9.
constexpr bool is_ascii_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

// True for the ASCII letters A to Z and a to z.
constexpr bool is_ascii_letter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// The ASCII letters A to Z lowered; every other byte unchanged.
constexpr char ascii_lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

// True when the text begins with the prefix once its ASCII letters are lowered (the prefix is
// given in lower case and used as it is).
constexpr bool starts_with_lowered(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

// True when the text equals the other once its ASCII letters are lowered (the other is given in
// lower case).
constexpr bool equals_lowered(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && starts_with_lowered(text, lower);
}

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, std::uint32_t cp);

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp);

// True when the whole text is well-formed UTF-8; the empty text is.
bool is_valid_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_white_space(std::uint32_t cp);

// The text without its leading Unicode white space; malformed bytes are never trimmed.
std::string_view trim_unicode_space_start(std::string_view text);

// trim_unicode_space of a text that starts or ends with a byte other than printable ASCII.
std::string_view trim_unicode_space_at_ends(std::string_view text);

// The text without Unicode white space at either end; malformed bytes are never trimmed. Most
// attribute values start and end with printable ASCII, which is never white space: those are
// told by their two end bytes, without the call.
inline std::string_view trim_unicode_space(std::string_view text) {
    if (!text.empty()) {
        const auto first = static_cast<unsigned char>(text.front());
        const auto last = static_cast<unsigned char>(text.back());
        if (first > 0x20 && first < 0x7F && last > 0x20 && last < 0x7F) return text;
    }
    return trim_unicode_space_at_ends(text);
}

// A text as messages show it: in double quotes, with \" \\ \n \r \t \0 and \u{..} escapes for
// control and invisible format characters.
std::string quoted_display(std::string_view text);

}  // namespace tarnel
