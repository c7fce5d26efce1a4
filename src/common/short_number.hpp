#pragma once
// The short route of number writing: at most 22 decimals and a rounded magnitude below 2^51,
// where a number's digits are two integers. append_number takes it for almost every number; the
// path writer calls it directly, several times for each segment, so it is defined here to be
// inlined into both.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/numbers.hpp"

namespace tarnel {

// Below this an integer quotient n / 10^d written as the digits of n is the correctly rounded
// fixed text of the double (the double's error stays under a quarter of the last place).
inline constexpr double EXACT_INTEGER_LIMIT = 2251799813685248.0;  // 2^51

// Longest text of a short number: sign, 16 whole digits, point and 22 fraction digits.
inline constexpr std::size_t SHORT_NUMBER_MAX = 40;

// The parts of a number on the short route. Split first, a writer that joins numbers knows from
// the parts how the text starts, whether it holds a point and how long it is before writing it.
// Left unset until split_short_number fills every field (writers keep arrays of them).
struct ShortNumber {
    std::uint64_t whole;
    std::uint64_t fraction;    // the digits after the point, without trailing zeros
    unsigned fraction_digits;  // how many digits fraction stands for, leading zeros included
    unsigned whole_digits;     // the digits of whole
    bool negative;             // never for a number written as 0

    bool has_point() const { return fraction != 0; }
    // True when the text starts with the point: a positive number below one, minified.
    bool starts_with_point(bool minify) const {
        return minify && !negative && whole == 0 && fraction != 0;
    }
    // Minified, a zero whole part before the point is dropped.
    bool writes_whole(bool minify) const { return whole != 0 || !minify || fraction == 0; }
    // The length of the text write_short_number writes.
    std::size_t length(bool minify) const {
        return negative + (writes_whole(minify) ? whole_digits : 0) +
               (fraction != 0 ? 1 + fraction_digits : 0);
    }
};

// The two digits of 00 to 99, in order.
inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v ending at end; returns the first.
inline char* write_digits(char* end, std::uint64_t v) {
    constexpr const char* PAIRS = DIGIT_PAIRS;
    while (v >= 100) {
        const auto pair = static_cast<unsigned>(v % 100);
        v /= 100;
        end -= 2;
        std::memcpy(end, PAIRS + 2 * pair, 2);
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, PAIRS + 2 * v, 2);
    } else {
        *--end = static_cast<char>('0' + v);
    }
    return end;
}

// Writes exactly count decimal digits of v (below 10^count), leading zeros included, ending at
// end. With count known at compile time the loop unrolls; the first one or two digits are what
// is left of v, without a further division.
[[gnu::always_inline]] inline void write_fixed_digits(char* end, std::uint64_t v, unsigned count) {
    for (; count > 2; count -= 2) {
        end -= 2;
        std::memcpy(end, DIGIT_PAIRS + 2 * (v % 100), 2);
        v /= 100;
    }
    if (count == 2) {
        std::memcpy(end - 2, DIGIT_PAIRS + 2 * v, 2);
    } else if (count == 1) {
        end[-1] = static_cast<char>('0' + v);
    }
}

// The powers of ten as integers, 10^0 to 10^19.
inline constexpr std::uint64_t INTEGER_POWERS_OF_TEN[] = {1ull,
                                                          10ull,
                                                          100ull,
                                                          1000ull,
                                                          10000ull,
                                                          100000ull,
                                                          1000000ull,
                                                          10000000ull,
                                                          100000000ull,
                                                          1000000000ull,
                                                          10000000000ull,
                                                          100000000000ull,
                                                          1000000000000ull,
                                                          10000000000000ull,
                                                          100000000000000ull,
                                                          1000000000000000ull,
                                                          10000000000000000ull,
                                                          100000000000000000ull,
                                                          1000000000000000000ull,
                                                          10000000000000000000ull};

// The count of decimal digits of v, without a loop: from its bit width, log10(2) ~ 1233 / 2^12
// gives the count or one less, and one comparison with a power of ten tells which (v | 1 makes
// 0 count as one digit and changes no other count, the powers being even).
inline unsigned digit_count(std::uint64_t v) {
    const unsigned guess = (static_cast<unsigned>(std::bit_width(v | 1)) * 1233) >> 12;
    return guess + static_cast<unsigned>((v | 1) >= INTEGER_POWERS_OF_TEN[guess]);
}

// Divides v by 10^k (k = 1, 2 or 4, 5^k's inverse modulo 2^64 and (2^64 - 1) / 10^k given) when
// it is a multiple of it, returning whether it was: v times the inverse of 5^k is v / 5^k when
// that is whole and large otherwise, and rotated by k bits it is v / 10^k. One multiplication
// tests and divides; spelt out because the compiler may choose a division for v % 10 where it
// deems the code cold, and the path writer splits numbers in more than one place of a function.
[[gnu::always_inline]] inline bool divide_if_multiple(std::uint64_t& v, std::uint64_t inverse,
                                                      int k, std::uint64_t largest_quotient) {
    const std::uint64_t quotient = std::rotr(v * inverse, k);
    if (quotient > largest_quotient) return false;
    v = quotient;
    return true;
}

// Takes the trailing zeros off a fraction (not 0), d counting its digits. Most numbers end in a
// digit other than zero, which the first test tells; the other zeros go four, two and one at a
// time.
[[gnu::always_inline]] inline void strip_trailing_zeros(std::uint64_t& fraction, unsigned& d) {
    constexpr std::uint64_t INVERSE_OF_5 = 0xCCCCCCCCCCCCCCCDull;
    constexpr std::uint64_t INVERSE_OF_25 = 0x8F5C28F5C28F5C29ull;
    constexpr std::uint64_t INVERSE_OF_625 = 0xD288CE703AFB7E91ull;
    constexpr std::uint64_t MAX = ~std::uint64_t{0};
    if (!divide_if_multiple(fraction, INVERSE_OF_5, 1, MAX / 10)) return;
    d -= 1;
    while (divide_if_multiple(fraction, INVERSE_OF_625, 4, MAX / 10000)) d -= 4;
    if (divide_if_multiple(fraction, INVERSE_OF_25, 2, MAX / 100)) d -= 2;
    if (divide_if_multiple(fraction, INVERSE_OF_5, 1, MAX / 10)) d -= 1;
}

// split_short_number with the decimals fixed at compile time when Decimals is 0 to 22, so that
// the split of the rounded integer divides by a constant; with Decimals -1 they are read from
// decimals. A writer of many numbers at one precision picks the instance once.
template <int Decimals>
[[gnu::always_inline]] inline bool split_short_number_at(double value, std::uint64_t decimals,
                                                         ShortNumber& parts) {
    static_assert(Decimals >= -1 && Decimals <= 22);
    if constexpr (Decimals >= 0) {
        decimals = static_cast<std::uint64_t>(Decimals);
    } else if (decimals > 22) {
        return false;
    }
    // No cut of values below 10^-(decimals + 1) to zero, as the general route makes: their
    // product is below 0.1 and rounds to 0 anyway.
    const double product = value * EXACT_POWERS_OF_TEN[decimals];
    // A product from 2^51 - 0.5 on rounds to 2^51 or beyond. Below it the doubles are 0.25
    // apart, so the rounded magnitude stays below 2^51: one test bounds both.
    if (!(std::fabs(product) < EXACT_INTEGER_LIMIT - 0.5)) return false;
    // Half away from zero on the double product: truncation and the fraction are exact here.
    auto n = static_cast<std::int64_t>(product);
    const double rest = product - static_cast<double>(n);
    if (rest >= 0.5) ++n;
    if (rest <= -0.5) --n;
    const std::uint64_t magnitude =
        n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    auto d = static_cast<unsigned>(decimals);
    // magnitude < 2^51 < 10^16, so for d >= 16 the whole part is 0 and the fraction is all of it.
    // Known decimals and the usual ones divide by a constant, which compiles to a
    // multiplication; the others take the table.
    std::uint64_t whole;
    if constexpr (Decimals >= 20) {
        whole = 0;
    } else if constexpr (Decimals >= 0) {
        whole = magnitude / INTEGER_POWERS_OF_TEN[Decimals];
    } else {
        switch (d) {
            case 0:
                whole = magnitude;
                break;
            case 1:
                whole = magnitude / 10;
                break;
            case 2:
                whole = magnitude / 100;
                break;
            case 3:
                whole = magnitude / 1000;
                break;
            case 4:
                whole = magnitude / 10000;
                break;
            case 5:
                whole = magnitude / 100000;
                break;
            case 6:
                whole = magnitude / 1000000;
                break;
            default:
                whole = d < 20 ? magnitude / INTEGER_POWERS_OF_TEN[d] : 0;
                break;
        }
    }
    std::uint64_t fraction = magnitude - whole * (d < 20 ? INTEGER_POWERS_OF_TEN[d] : 0);
    if (fraction != 0) strip_trailing_zeros(fraction, d);
    parts.whole = whole;
    parts.fraction = fraction;
    parts.fraction_digits = fraction != 0 ? d : 0;
    parts.whole_digits = digit_count(whole);
    parts.negative = n < 0;
    return true;
}

// The parts of value at decimals as append_number rounds it; false when the value takes the
// general route (more than 22 decimals, a huge or non-finite value), parts then unspecified.
[[gnu::always_inline]] inline bool split_short_number(double value, std::uint64_t decimals,
                                                      ShortNumber& parts) {
    return split_short_number_at<-1>(value, decimals, parts);
}

// Writes the text append_number gives the parts at p (room for SHORT_NUMBER_MAX); returns the
// end.
inline char* write_short_number(char* p, const ShortNumber& parts, bool minify) {
    if (parts.negative) *p++ = '-';
    if (parts.writes_whole(minify)) {
        p += parts.whole_digits;
        write_digits(p, parts.whole);
    }
    if (parts.fraction != 0) {
        *p++ = '.';
        char* const end = p + parts.fraction_digits;
        char* first = write_digits(end, parts.fraction);
        while (first != p) *--first = '0';
        p = end;
    }
    return p;
}

}  // namespace tarnel
