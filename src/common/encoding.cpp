// Base64 and percent-encoding, table-driven.

#include "common/encoding.hpp"

#include <array>
#include <cstdint>

namespace tarnel {

namespace {

constexpr char BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// True for the bytes that percent-encoding writes as "%XX".
constexpr std::array<bool, 256> make_percent_table() {
    std::array<bool, 256> table{};
    // Controls below 0x20, DEL (0x7F) and every byte from 0x80 up are escaped, so multi-byte UTF-8
    // comes out byte by byte, e.g. 0xC3 0xA9 as "%C3%A9".
    for (int b = 0; b < 256; ++b) table[b] = b < 0x20 || b >= 0x7F;
    for (const char c : std::string_view(" \"#%<>[\\]^`{|}")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}

constexpr std::array<bool, 256> PERCENT_ENCODED = make_percent_table();

}  // namespace

void append_base64(std::string& out, std::string_view bytes) {
    // Four characters per started group of three bytes, padding included: 5 bytes give (5 + 2) / 3
    // * 4 = 8.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read from the top as four 6-bit alphabet indexes.
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += BASE64_ALPHABET[group >> 18];
        out += BASE64_ALPHABET[(group >> 12) & 63];
        out += BASE64_ALPHABET[(group >> 6) & 63];
        out += BASE64_ALPHABET[group & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 0) return;
    // A tail of one or two bytes is zero-filled into a group: one byte gives two characters and
    // "==", two give three and "=".
    const std::uint32_t group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += BASE64_ALPHABET[group >> 18];
    out += BASE64_ALPHABET[(group >> 12) & 63];
    out += left == 2 ? BASE64_ALPHABET[(group >> 6) & 63] : '=';
    out += '=';
}

void append_percent_encoded(std::string& out, std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Unescaped bytes build up as one run from start, appended whole before each escape and
        // once more after the loop.
        if (!PERCENT_ENCODED[b]) continue;
        out.append(bytes.substr(start, i - start));
        out += '%';
        // High nibble first: a blank (0x20) becomes "%20".
        out += HEX_DIGITS[b >> 4];
        out += HEX_DIGITS[b & 15];
        start = i + 1;
    }
    out.append(bytes.substr(start));
}

}  // namespace tarnel
