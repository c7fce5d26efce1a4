#pragma once
// Finding the next (or last) byte of a small set in a text, for the markup reader and writer and
// the attribute plugins: values (path data above all) are long runs without a '<', '&', quote or
// blank, so the scans test sixteen bytes a step where SSE2 is there, a word of eight a step on
// other little-endian machines and a byte a step on the rest. The version is chosen at compile
// time; each one is whole by itself, so that all of them can be held to the byte version.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// 0x80 in every byte of the word below n (0 to 256), exact as above: a byte's low seven bits
// plus 0x80 - n reach 0x80 when they are n or more, and a byte from 0x80 up is below n only when
// n is above 0x80 and its low bits plus 0x100 - n stay below 0x80.
constexpr std::uint64_t below_mask(std::uint64_t word, unsigned n) {
    constexpr std::uint64_t high = repeated_byte(0x80), low7 = repeated_byte(0x7F);
    if (n <= 0x80) {
        return ~(((word & low7) + repeated_byte(static_cast<unsigned char>(0x80 - n))) | word) &
               high;
    }
    return ~(word & ((word & low7) + repeated_byte(static_cast<unsigned char>(0x100 - n)))) & high;
}

// The index (0 to 7) of the first byte marked in a nonzero mask of the forms above.
inline unsigned first_marked_byte(std::uint64_t mask) {
    return static_cast<unsigned>(std::countr_zero(mask)) >> 3;
}

// The index (0 to 7) of the last byte marked in a nonzero mask of the forms above.
inline unsigned last_marked_byte(std::uint64_t mask) {
    return static_cast<unsigned>(63 - std::countl_zero(mask)) >> 3;
}

namespace byte_scan {

// The terms a set of bytes is made of. Each tells whether it holds a byte, marks the bytes of a
// word it holds (0x80 in each, exact) and, with SSE2, those of sixteen bytes (0xFF in each).

// One byte (a char, or a value from 0 to 255).
struct Byte {
    unsigned char byte;
    constexpr Byte(int value) : byte(static_cast<unsigned char>(value)) {}
};

// The bytes from lo to hi, both included (lo <= hi).
struct Within {
    unsigned char lo, hi;
    constexpr Within(int from, int to)
        : lo(static_cast<unsigned char>(from)), hi(static_cast<unsigned char>(to)) {}
};

// The bytes below lo and those above hi (lo <= hi).
struct Outside {
    unsigned char lo, hi;
    constexpr Outside(int from, int to)
        : lo(static_cast<unsigned char>(from)), hi(static_cast<unsigned char>(to)) {}
};

constexpr bool holds(Byte term, unsigned char byte) {
    return byte == term.byte;
}
constexpr bool holds(Within term, unsigned char byte) {
    return byte >= term.lo && byte <= term.hi;
}
constexpr bool holds(Outside term, unsigned char byte) {
    return byte < term.lo || byte > term.hi;
}

constexpr std::uint64_t word_marks(Byte term, std::uint64_t word) {
    return byte_equal_mask(word, term.byte);
}
constexpr std::uint64_t word_marks(Within term, std::uint64_t word) {
    return below_mask(word, term.hi + 1u) & ~below_mask(word, term.lo);
}
constexpr std::uint64_t word_marks(Outside term, std::uint64_t word) {
    return below_mask(word, term.lo) | (below_mask(word, term.hi + 1u) ^ repeated_byte(0x80));
}

#if defined(__SSE2__)
// SSE2 compares bytes as signed: those from 0x80 up read as negative.
inline __m128i repeated(int byte) {
    return _mm_set1_epi8(static_cast<char>(byte));
}

inline __m128i block_marks(Byte term, __m128i v) {
    return _mm_cmpeq_epi8(v, repeated(term.byte));
}
inline __m128i block_marks(Within term, __m128i v) {
    if (term.hi == 0x7F) return _mm_cmpgt_epi8(v, repeated(term.lo - 1));
    if (term.lo == 0x80) return _mm_cmplt_epi8(v, repeated(term.hi + 1));
    if (term.lo == 0 && term.hi == 0xFF) return repeated(0xFF);
    // Moved so that lo becomes -128, a byte of the range is below -128 + the range's size.
    return _mm_cmplt_epi8(_mm_add_epi8(v, repeated(-128 - term.lo)),
                          repeated(-128 + (term.hi - term.lo) + 1));
}
inline __m128i block_marks(Outside term, __m128i v) {
    if (term.hi == 0x7F) return _mm_cmplt_epi8(v, repeated(term.lo));
    if (term.lo == 0x80) return _mm_cmpgt_epi8(v, repeated(term.hi));
    return _mm_xor_si128(block_marks(Within(term.lo, term.hi), v), repeated(0xFF));
}
#endif

// A set of bytes: the bytes any of its terms holds. Built where it is used, with the terms'
// bounds known to the compiler, each term costs a compare or two a step.
template <class... Terms>
struct Set {
    std::tuple<Terms...> terms;

    constexpr explicit Set(Terms... each) : terms(each...) {}

    constexpr bool contains(unsigned char byte) const {
        return std::apply([&](const auto&... term) { return (holds(term, byte) || ...); }, terms);
    }
    constexpr std::uint64_t word_marks(std::uint64_t word) const {
        return std::apply(
            [&](const auto&... term) { return (byte_scan::word_marks(term, word) | ...); }, terms);
    }
#if defined(__SSE2__)
    __m128i block_marks(__m128i v) const {
        return std::apply(
            [&](const auto&... term) {
                __m128i marks = _mm_setzero_si128();
                ((marks = _mm_or_si128(marks, byte_scan::block_marks(term, v))), ...);
                return marks;
            },
            terms);
    }
#endif
};

inline constexpr std::size_t npos = std::string_view::npos;

// Each version (Bytes, Words, Blocks) answers the same questions about a text:
// - first_in: the offset of the first byte at or after from (at most the size) that is in the
//   set (outside it, with Member false), or the size;
// - last_in: the offset of the last such byte, or npos;
// - first_pair_in: the offset of the first byte at or after from that is in the first set and
//   followed by a byte of the second, or the size.

// A byte a step.
struct Bytes {
    template <bool Member = true, class S>
    [[gnu::always_inline]] static std::size_t first_in(std::string_view text, std::size_t from,
                                                       const S& set) {
        std::size_t i = from;
        while (i < text.size() && set.contains(static_cast<unsigned char>(text[i])) != Member) ++i;
        return i;
    }

    template <bool Member = true, class S>
    [[gnu::always_inline]] static std::size_t last_in(std::string_view text, const S& set) {
        for (std::size_t i = text.size(); i > 0; --i) {
            if (set.contains(static_cast<unsigned char>(text[i - 1])) == Member) return i - 1;
        }
        return npos;
    }

    template <class S1, class S2>
    [[gnu::always_inline]] static std::size_t first_pair_in(std::string_view text, std::size_t from,
                                                            const S1& first, const S2& second) {
        for (std::size_t i = from; i + 1 < text.size(); ++i) {
            if (first.contains(static_cast<unsigned char>(text[i])) &&
                second.contains(static_cast<unsigned char>(text[i + 1]))) {
                return i;
            }
        }
        return text.size();
    }
};

// The steps of Width bytes a version takes, and the version that takes the texts shorter than
// one step. Lanes gives the marks of the step's bytes a set holds, in a mask whose first byte is
// lowest, and finds or drops marks by byte.
template <class Lanes, class Shorter>
struct Steps {
    static constexpr std::size_t WIDTH = Lanes::WIDTH;
    using Mask = typename Lanes::Mask;

    template <bool Member, class S>
    [[gnu::always_inline]] static Mask marks(const S& set, const char* p) {
        const Mask found = Lanes::marks(set, p);
        return Member ? found : found ^ Lanes::ALL;
    }

    template <bool Member = true, class S>
    [[gnu::always_inline]] static std::size_t first_in(std::string_view text, std::size_t from,
                                                       const S& set) {
        std::size_t i = from;
        for (; i + WIDTH <= text.size(); i += WIDTH) {
            if (const Mask found = marks<Member>(set, text.data() + i); found != 0) {
                return i + Lanes::first(found);
            }
        }
        if (i == text.size()) return i;
        if (text.size() < WIDTH) return Shorter::template first_in<Member>(text, i, set);
        // The last step's bytes again, without those before i (already scanned, or before
        // from).
        const std::size_t last = text.size() - WIDTH;
        const Mask found = Lanes::drop_first(marks<Member>(set, text.data() + last), i - last);
        return found != 0 ? i + Lanes::first(found) : text.size();
    }

    template <bool Member = true, class S>
    [[gnu::always_inline]] static std::size_t last_in(std::string_view text, const S& set) {
        std::size_t end = text.size();
        for (; end >= WIDTH; end -= WIDTH) {
            if (const Mask found = marks<Member>(set, text.data() + end - WIDTH); found != 0) {
                return end - WIDTH + Lanes::last(found);
            }
        }
        if (end == 0) return npos;
        if (text.size() < WIDTH) return Shorter::template last_in<Member>(text, set);
        // The bytes left before end are the first ones of the first step: that step again,
        // its bytes from end on left out.
        const Mask found = Lanes::keep_first(marks<Member>(set, text.data()), end);
        return found != 0 ? Lanes::last(found) : npos;
    }

    template <class S1, class S2>
    [[gnu::always_inline]] static std::size_t first_pair_in(std::string_view text, std::size_t from,
                                                            const S1& first, const S2& second) {
        auto pairs_at = [&](std::size_t at) {
            return marks<true>(first, text.data() + at) & marks<true>(second, text.data() + at + 1);
        };
        std::size_t i = from;
        for (; i + WIDTH < text.size(); i += WIDTH) {
            if (const Mask found = pairs_at(i); found != 0) return i + Lanes::first(found);
        }
        if (i + 1 >= text.size()) return text.size();
        if (text.size() <= WIDTH) return Shorter::first_pair_in(text, i, first, second);
        const std::size_t last = text.size() - WIDTH - 1;
        const Mask found = Lanes::drop_first(pairs_at(last), i - last);
        return found != 0 ? i + Lanes::first(found) : text.size();
    }
};

// A word of eight bytes a step (little-endian machines: the first byte in the lowest bits).
struct WordLanes {
    static constexpr std::size_t WIDTH = 8;
    using Mask = std::uint64_t;
    static constexpr Mask ALL = repeated_byte(0x80);

    template <class S>
    static Mask marks(const S& set, const char* p) {
        return set.word_marks(load_word(p));
    }
    static std::size_t first(Mask marks) { return first_marked_byte(marks); }
    static std::size_t last(Mask marks) { return last_marked_byte(marks); }
    // count is below WIDTH.
    static Mask drop_first(Mask marks, std::size_t count) { return marks >> (8 * count); }
    static Mask keep_first(Mask marks, std::size_t count) {
        return marks & ((Mask{1} << (8 * count)) - 1);
    }
};

using Words = Steps<WordLanes, Bytes>;

// Texts shorter than a step of sixteen: a word a step while the set has at most three terms,
// else a byte a step. Each term costs a few operations a word, so that testing a word of eight
// bytes against many of them costs more than testing the bytes one by one.
struct ShortTexts {
    template <class S>
    static constexpr bool BY_WORD = (WORD_SCANS && std::tuple_size_v<decltype(S::terms)> <= 3);

    template <bool Member = true, class S>
    [[gnu::always_inline]] static std::size_t first_in(std::string_view text, std::size_t from,
                                                       const S& set) {
        if constexpr (BY_WORD<S>) return Words::first_in<Member>(text, from, set);
        return Bytes::first_in<Member>(text, from, set);
    }

    template <bool Member = true, class S>
    [[gnu::always_inline]] static std::size_t last_in(std::string_view text, const S& set) {
        if constexpr (BY_WORD<S>) return Words::last_in<Member>(text, set);
        return Bytes::last_in<Member>(text, set);
    }

    template <class S1, class S2>
    [[gnu::always_inline]] static std::size_t first_pair_in(std::string_view text, std::size_t from,
                                                            const S1& first, const S2& second) {
        if constexpr (BY_WORD<S1> && BY_WORD<S2>) {
            return Words::first_pair_in(text, from, first, second);
        }
        return Bytes::first_pair_in(text, from, first, second);
    }
};

#if defined(__SSE2__)
// Sixteen bytes a step, one bit a byte.
struct BlockLanes {
    static constexpr std::size_t WIDTH = 16;
    using Mask = unsigned;
    static constexpr Mask ALL = 0xFFFF;

    template <class S>
    static Mask marks(const S& set, const char* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return static_cast<unsigned>(_mm_movemask_epi8(set.block_marks(v)));
    }
    static std::size_t first(Mask marks) {
        return static_cast<std::size_t>(std::countr_zero(marks));
    }
    static std::size_t last(Mask marks) {
        return static_cast<std::size_t>(31 - std::countl_zero(marks));
    }
    static Mask drop_first(Mask marks, std::size_t count) { return marks >> count; }
    static Mask keep_first(Mask marks, std::size_t count) {
        return marks & ((Mask{1} << count) - 1);
    }
};

using Blocks = Steps<BlockLanes, ShortTexts>;
using Fastest = Blocks;
#else
using Fastest = std::conditional_t<WORD_SCANS, Words, Bytes>;
#endif

// The scans callers use: the fastest version the machine has. They are inlined, as all of a
// version is, so that the set's bytes become constants of the caller's loop.

template <class S>
[[gnu::always_inline]] inline std::size_t first_in(std::string_view text, std::size_t from,
                                                   const S& set) {
    return Fastest::first_in<true>(text, from, set);
}

template <class S>
[[gnu::always_inline]] inline std::size_t first_not_in(std::string_view text, std::size_t from,
                                                       const S& set) {
    return Fastest::first_in<false>(text, from, set);
}

template <class S>
[[gnu::always_inline]] inline std::size_t last_in(std::string_view text, const S& set) {
    return Fastest::last_in<true>(text, set);
}

template <class S1, class S2>
[[gnu::always_inline]] inline std::size_t first_pair_in(std::string_view text, std::size_t from,
                                                        const S1& first, const S2& second) {
    return Fastest::first_pair_in(text, from, first, second);
}

}  // namespace byte_scan

}  // namespace tarnel
