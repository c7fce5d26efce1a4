#pragma once
// Eight bytes at a time: short scans over attribute keys and values test a word per step
// instead of a byte (little-endian machines; callers keep a byte loop for the others).

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarnel {

inline constexpr bool WORD_SCANS = std::endian::native == std::endian::little;

// The eight bytes at p, the first in the lowest bits.
inline std::uint64_t load_word(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The byte repeated in every byte of a word.
constexpr std::uint64_t repeated_byte(unsigned char byte) {
    return 0x0101010101010101ull * byte;
}

// 0x80 in every byte of the word that is zero, nothing elsewhere: exact, no carry crosses a byte
// (each byte's low seven bits plus 0x7F stay below 0x100).
constexpr std::uint64_t zero_byte_mask(std::uint64_t word) {
    constexpr std::uint64_t low7 = repeated_byte(0x7F);
    return ~(((word & low7) + low7) | word | low7);
}

// 0x80 in every byte of the word that equals the byte.
constexpr std::uint64_t byte_equal_mask(std::uint64_t word, unsigned char byte) {
    return zero_byte_mask(word ^ repeated_byte(byte));
}

// The index (0 to 7) of the first byte marked in a nonzero mask of the forms above.
inline unsigned first_marked_byte(std::uint64_t mask) {
    return static_cast<unsigned>(std::countr_zero(mask)) >> 3;
}

// The index (0 to 7) of the last byte marked in a nonzero mask of the forms above.
inline unsigned last_marked_byte(std::uint64_t mask) {
    return static_cast<unsigned>(63 - std::countl_zero(mask)) >> 3;
}

}  // namespace tarnel
