// Number text, tokens and transform lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "common/short_number.hpp"
#include "pathdata/matrix.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

// Tests number text, tokenizing and transform parsing. fmt_number is checked against a table and
// against general_route_text, which rebuilds the text step by step from round_at and
// std::to_chars. Its short route, split_short_number then write_short_number, must write the same
// text and report matching length, point and sign. parse_decimal is compared bit for bit with
// std::from_chars, TokenStream moves past a bad number but keeps a bad flag in place, and
// parse_transform folds transform lists into an AffineMatrix. Error cases are compared by message
// text through error_of.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using testing::error_of;

// Each row is one fmt_number call: the value, the places to round to, whether to drop a leading
// zero, and the expected text.
struct FmtCase {
    double value;
    std::uint64_t decimals;
    bool minify;
    const char* expected;
};

TEST(FmtNumber, Table) {
    const FmtCase cases[] = {
        {1.0, 4, false, "1"},
        {1.23456, 4, false, "1.2346"},
        {0.00004, 4, false, "0"},
        {-0.00004, 4, false, "0"},
        {0.125, 2, false, "0.13"},
        {1.005, 2, false, "1"},
        {100, 4, false, "100"},
        {-0.5, 4, true, "-.5"},
        {12.5, 4, true, "12.5"},
        {0.5, 4, true, ".5"},
        {0.00001, 4, false, "0"},
        {0.00005, 4, false, "0.0001"},
        {-0.00005, 4, false, "-0.0001"},
        {1e-7, 0, false, "0"},
        {2.5, 0, false, "3"},
        {-2.5, 0, false, "-3"},
        {0.5, 0, true, "1"},
        {0.49999999999999994, 0, false, "0"},
        {-0.004, 2, false, "0"},
        {-0.0, 3, false, "0"},
        {0.0, 0, false, "0"},
        {-1.5, 0, false, "-2"},
        // From 17 decimals on, the fewest digits that read back to the value.
        {0.1, 20, false, "0.1"},
        {0.1, 17, false, "0.1"},
        {0.3, 20, true, ".3"},
        {1.0 / 3, 17, false, "0.3333333333333333"},
        {123.456789, 20, false, "123.456789"},
        {0.1, 16, false, "0.1"},
        {1.0 / 3, 16, false, "0.3333333333333333"},
        {123.456789, 16, false, "123.4567890000000006"},
        {123456.789, 1, false, "123456.8"},
        {9007199254740993.0, 2, false, "9007199254740992"},
        {1e21, 3, false, "1000000000000000000000"},
        {0.5, 400, false, "0.5"},
        {0.5, 65535, true, ".5"},
        {NaN, 4, false, "NaN"},
        {NaN, 0, true, "NaN"},
        {INF, 4, false, "inf"},
        {-INF, 4, true, "-inf"},
        {-0.25, 2, true, "-.25"},
        {-10.25, 2, true, "-10.25"},
    };
    // 1.005 is stored just below 1.005, so at 2 places it gives "1". Ties such as 2.5 and −2.5 at
    // 0 places go away from zero, to 3 and −3, and −0.00004 at 4 places is written "0", never
    // "-0".
    for (const auto& c : cases) {
        EXPECT_EQ(fmt_number(c.value, c.decimals, c.minify), c.expected)
            << c.value << " at " << c.decimals;
    }
}

TEST(FmtNumber, ExactDigitsBelow17DecimalsShortestFrom17) {
    // Below 17 decimals the exact digits of the double at that place.
    const std::string exact = fmt_number(1e300, 16, false);
    // The double nearest 1e300 is a 301-digit integer, and its first 20 digits show it is not
    // exactly 10^300.
    EXPECT_EQ(exact.size(), 301u);
    EXPECT_EQ(exact.substr(0, 20), "10000000000000000525");
    // From 17 on the fewest characters that read back to it, in fixed notation; among texts of
    // equal length (every whole number from 10^17 on) the one closest to the value, its exact
    // digits.
    EXPECT_EQ(fmt_number(1e300, 17, false), exact);
    EXPECT_EQ(fmt_number(0.1, 20, false), "0.1");
    // 5e-324, the smallest subnormal, needs 324 decimals: 323 zeros, then 5.
    const std::string tiny = "0." + std::string(323, '0') + "5";
    EXPECT_EQ(fmt_number(5e-324, 1074, false), tiny);
    // Counts of 330, 1074 and 65535 all give the same shortest text.
    EXPECT_EQ(fmt_number(5e-324, 65535, false), tiny);
    EXPECT_EQ(fmt_number(5e-324, 330, false), tiny);
    // 10^323 is infinite, so the value stays unrounded; its shortest text needs 324 decimals,
    // more than asked, so the exact digits at 323 places are written: 4.94e-324 rounds to 0.
    EXPECT_EQ(fmt_number(5e-324, 323, false), "0");
    // The largest double has 309 integer digits and no fraction, so 400 places add nothing.
    EXPECT_EQ(fmt_number(1.7976931348623157e308, 400, false).size(), 309u);
}

TEST(FmtNumber, DecimalsLimit) {
    // The range check comes before the NaN case, so 65536 fails even for NaN.
    EXPECT_EQ(error_of([] { fmt_number(1.0, 65536, false); }), "Formatting argument out of range");
    EXPECT_EQ(error_of([] { fmt_number(NaN, 65536, false); }), "Formatting argument out of range");
    EXPECT_EQ(fmt_number(1.0, 65535, false), "1");
    std::string out = "x";
    append_number(out, -0.5, 1, true);
    EXPECT_EQ(out, "x-.5");
}

// The general route of number writing, step by step: the cut below half the last place, rounding
// in doubles, the exact fixed text, trailing zeros and "-0" dropped, then the minified forms.
std::string general_route_text(double value, std::uint64_t decimals, bool minify) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Values below a tenth of the last place are cut to zero first. At 4 decimals the bound is
    // 10^-5, so 1e-7 becomes 0, while 0.00005 survives and rounds to 0.0001.
    if (std::fabs(value) < power_of_ten(-static_cast<std::int64_t>(decimals) - 1)) value = 0.0;
    // 2000 chars hold the 309 integer digits of the largest double plus up to 1074 decimals, a
    // sign and a point.
    std::vector<char> buf(2000);
    const double r = round_at(value, decimals);
    // Precision is capped at 1074 places because no double has a nonzero digit past that place,
    // and the cap keeps the int cast in range.
    const auto end = std::to_chars(buf.data(), buf.data() + buf.size(), r, std::chars_format::fixed,
                                   static_cast<int>(std::min<std::uint64_t>(decimals, 1074)))
                         .ptr;
    std::string text(buf.data(), end);
    // From 17 decimals on, the shortest text that reads back to r, where decimals hold it.
    std::string shortest(
        buf.data(),
        std::to_chars(buf.data(), buf.data() + buf.size(), r, std::chars_format::fixed).ptr);
    const std::size_t point = shortest.find('.');
    // The shortest text replaces the exact one only from 17 decimals on, and only when its
    // fraction fits in the places asked. So 0.1 at 20 places gives "0.1", not the exact expansion.
    if (decimals >= 17 && (point == std::string::npos || shortest.size() - point - 1 <= decimals)) {
        text = shortest;
    }
    // Zeros are trimmed only after a point, so a whole number such as 100 keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    // Minifying drops the zero before the point: "0.5" becomes ".5" and "-0.5" becomes "-.5".
    if (minify && text.rfind("0.", 0) == 0) text.erase(0, 1);
    if (minify && text.rfind("-0.", 0) == 0) text.erase(1, 1);
    return text;
}

// 4503599627370495.5 is 2^52 − 0.5, the tie just below 2^52.
TEST(FmtNumber, FastRouteMatchesGeneralWriting) {
    // Values around the exact-integer bound, at every decimals count of the fast route.
    for (std::uint64_t decimals = 0; decimals <= 22; ++decimals) {
        for (double value : {0.1, 1.0 / 3, 2.0 / 3, 123.456789, 1e-5, 7e10, 2251799.813685247, -0.3,
                             4503599627370495.5}) {
            EXPECT_EQ(fmt_number(value, decimals, false),
                      general_route_text(value, decimals, false))
                << value << " at " << decimals;
        }
    }
}

TEST(FmtNumber, ShortRoutePartsMatchTheGeneralText) {
    // Ties at .5, carries through nines, the 2^51 bound of the short route and the 2^53 bound of
    // exact integers, negative zero, values below the last place, and the decimals at the ends
    // of the short route (22) and past it.
    const double values[] = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             2.5,
                             -2.5,
                             0.125,
                             1.005,
                             0.49999999999999994,
                             9.99995,
                             -9.99995,
                             9.9999499999,
                             99.9995,
                             0.00005,
                             -0.00004,
                             1e-7,
                             -1e-300,
                             5e-324,
                             0.1,
                             1.0 / 3,
                             -2.0 / 3,
                             123456.789,
                             1e15,
                             -1e15 - 0.5,
                             999999999999999.9,
                             2251799813685247.0,
                             2251799813685247.5,
                             2251799813685248.0,
                             4503599627370497.0,
                             9007199254740992.0,
                             -9007199254740993.0,
                             1e16,
                             1e22,
                             1e23,
                             1.7976931348623157e308,
                             std::numeric_limits<double>::quiet_NaN(),
                             INF,
                             -INF};
    for (const std::uint64_t decimals : {0, 1, 2, 3, 4, 5, 7, 15, 16, 20, 22, 23, 400}) {
        for (const double value : values) {
            for (const bool minify : {false, true}) {
                const std::string expected = general_route_text(value, decimals, minify);
                EXPECT_EQ(fmt_number(value, decimals, minify), expected)
                    << value << " at " << decimals;
                ShortNumber parts;
                // 2251799813685247.5 is 2^51 − 0.5. For example, 1e15 at 1 decimal scales to 1e16
                // and may fall back to the full writer.
                if (!split_short_number(value, decimals, parts)) {
                    // Only past 22 decimals, for non-finite values and from 2^51 on.
                    EXPECT_TRUE(decimals > 22 || !std::isfinite(value) ||
                                std::fabs(value) *
                                        power_of_ten(static_cast<std::int64_t>(decimals)) >=
                                    2251799813685247.5)
                        << value << " at " << decimals;
                    continue;
                }
                char text[SHORT_NUMBER_MAX];
                const std::string written(text, write_short_number(text, parts, minify));
                EXPECT_EQ(written, expected) << value << " at " << decimals;
                // The parts' own answers for length, point, leading point and sign must agree with
                // the written text, so they can be used without writing it.
                EXPECT_EQ(parts.length(minify), written.size()) << written;
                EXPECT_EQ(parts.has_point(), written.find('.') != std::string::npos) << written;
                EXPECT_EQ(parts.starts_with_point(minify), written[0] == '.') << written;
                EXPECT_EQ(parts.negative, written[0] == '-') << written;
            }
        }
    }
}

// For example, digits 12345 with 3 zeros is 123450 at 2 decimals and 123.45 at 5 decimals.
TEST(FmtNumber, ShortRouteDropsEveryCountOfTrailingZeros) {
    // Rounded magnitudes ending in 0 to 15 zeros, at every decimals count of the short route:
    // the zeros go in steps of four, two and one.
    for (std::uint64_t decimals = 0; decimals <= 22; ++decimals) {
        for (std::int64_t zeros = 0; zeros <= 15; ++zeros) {
            for (const double digits : {3.0, 12345.0, -70001.0}) {
                const double value = digits * power_of_ten(zeros) /
                                     power_of_ten(static_cast<std::int64_t>(decimals));
                for (const bool minify : {false, true}) {
                    EXPECT_EQ(fmt_number(value, decimals, minify),
                              general_route_text(value, decimals, minify))
                        << value << " at " << decimals;
                }
            }
        }
    }
}

TEST(DigitCount, EveryPowerOfTen) {
    // The count comes from the bit width and one comparison: each side of every power of ten.
    EXPECT_EQ(digit_count(0), 1u);
    // Each power of ten is tested one below it, at it and one above it, where the digit count
    // steps up.
    for (unsigned digits = 1; digits <= 19; ++digits) {
        const std::uint64_t power = INTEGER_POWERS_OF_TEN[digits];
        EXPECT_EQ(digit_count(power - 1), digits) << power - 1;
        EXPECT_EQ(digit_count(power), digits + 1) << power;
        EXPECT_EQ(digit_count(power + 1), digits + 1) << power + 1;
        // The bit widths either side of the power.
        const std::uint64_t below = std::bit_floor(power) - 1;
        EXPECT_EQ(digit_count(below), std::to_string(below).size()) << below;
        EXPECT_EQ(digit_count(below + 1), std::to_string(below + 1).size()) << below + 1;
    }
    EXPECT_EQ(digit_count(~std::uint64_t{0}), 20u);
}

TEST(PowerOfTen, BinaryExponentiation) {
    // The table of small powers must agree with the running squares it stands for.
    for (std::int64_t k = -40; k <= 40; ++k) {
        // The reference multiplies the running square into the result for each set bit of |k|: k =
        // 5 (binary 101) gives 10 × 10^4. Negative k takes the reciprocal.
        double result = 1.0, square = 10.0;
        for (std::uint64_t m = static_cast<std::uint64_t>(k < 0 ? -k : k); m != 0; m >>= 1) {
            if (m & 1) result *= square;
            square *= square;
        }
        // EXPECT_EQ demands identical bits, so power_of_ten must round exactly as this reference
        // does.
        EXPECT_EQ(power_of_ten(k), k < 0 ? 1.0 / result : result) << k;
    }
    EXPECT_EQ(power_of_ten(0), 1.0);
    EXPECT_EQ(power_of_ten(22), 1e22);
    EXPECT_EQ(power_of_ten(-3), 1.0 / 1000.0);
    // 10^309 overflows to infinity and 10^-400 underflows to 0. The smallest int64, whose negation
    // overflows, still yields 0.
    EXPECT_EQ(power_of_ten(309), INF);
    EXPECT_EQ(power_of_ten(-400), 0.0);
    EXPECT_EQ(power_of_ten(std::numeric_limits<std::int64_t>::min()), 0.0);
}

TEST(RoundJson, Table) {
    struct Case {
        double value;
        std::optional<std::uint64_t> decimals;
        std::optional<double> expected;  // none: JSON null
    };
    // NaN and infinity become JSON null, a missing decimals count passes the value through, and
    // 400 places leave 5.0 unchanged.
    const Case cases[] = {
        {2.675, 2, 2.68},       {1.23456, std::nullopt, 1.23456},
        {NaN, 2, std::nullopt}, {INF, std::nullopt, std::nullopt},
        {1e-7, 4, 0.0},         {1e300, 20, 1e300},
        {-2.5, 0, -3.0},        {0.125, 2, 0.13},
        {5.0, 400, 5.0},
    };
    for (const auto& c : cases) {
        JsonValue got = round_json(c.value, c.decimals);
        if (!c.expected) {
            EXPECT_TRUE(got.is_null()) << c.value;
        } else {
            ASSERT_TRUE(std::holds_alternative<double>(got.v)) << c.value;
            EXPECT_EQ(std::get<double>(got.v), *c.expected) << c.value;
        }
    }
}

struct ParseCase {
    const char* text;
    std::optional<double> expected;
};

TEST(ParseDecimal, Grammar) {
    // Accepted: a bare leading or trailing point, a plus sign, leading zeros and either exponent
    // case. Overflow gives infinity and underflow gives zero, while a huge exponent on a zero
    // mantissa or on small digits stays finite ("0.000001e310" is 1e304). Rejected: empty text,
    // lone signs and points, exponents without digits, surrounding spaces, hex, underscores and
    // trailing text.
    const ParseCase cases[] = {
        {"1.", 1.0},
        {".5", 0.5},
        {"-.5e-3", -0.0005},
        {"+7", 7.0},
        {"1E5", 1e5},
        {"1e+5", 1e5},
        {"007", 7.0},
        {"1e400", INF},
        {"-1e400", -INF},
        {"1e-400", 0.0},
        {"0.0e99999999999999999999", 0.0},
        {"123456789e-99999999999", 0.0},
        {"0.000001e310", 1e304},
        {"", {}},
        {".", {}},
        {"-", {}},
        {"+", {}},
        {"e5", {}},
        {"-e5", {}},
        {"1e", {}},
        {"1e+", {}},
        {" 1", {}},
        {"1 ", {}},
        {"0x10", {}},
        {"1_000", {}},
        {"+-1", {}},
        {"1.2.3", {}},
        {"infinite", {}},
        {"nanx", {}},
        {"++inf", {}},
    };
    for (const auto& c : cases) {
        auto got = parse_decimal(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.text;
        }
    }
    // Infinity and NaN words are read case-insensitively, with an optional sign.
    for (const char* word : {"inf", "INF", "+Infinity", "iNfInItY"}) {
        EXPECT_EQ(parse_decimal(word), INF) << word;
    }
    EXPECT_EQ(parse_decimal("-inf"), -INF);
    for (const char* word : {"nan", "NaN", "-NAN", "+nan"}) {
        ASSERT_TRUE(parse_decimal(word).has_value()) << word;
        EXPECT_TRUE(std::isnan(*parse_decimal(word))) << word;
    }
    // The sign survives on zero and on underflow: "-1e-400" gives negative zero.
    EXPECT_TRUE(std::signbit(*parse_decimal("-0")));
    EXPECT_TRUE(std::signbit(*parse_decimal("-1e-400")));
}

TEST(ParseDecimal, ShortDecimalsReadAsFromCharsReadsThem) {
    // The bounds of the exact conversion (19 digits, 2^53, 22 decimals) on both sides, and
    // pseudo-random decimals of every length and point position: the same double, bit for bit.
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "0.9007199254740993",
                                      "900719925474099.3",
                                      "1234567890123456789",
                                      "0.1234567890123456789",
                                      "12345678901234567890",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "0000000000000000000000.5",
                                      "-0.0",
                                      "5.",
                                      ".0000000000000000000009"};
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        // One xorshift step, with shifts 13, 7 and 17, from a fixed seed so the 20000 texts are
        // repeatable.
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Each text takes up to 19 digits from the state's decimal text, a point at any position
        // or none (when point equals the length), and a sign from bit 60.
        const unsigned length = 1 + static_cast<unsigned>(state % 19);
        std::string digits = std::to_string(state >> 8).substr(0, length);
        const std::size_t point = (state >> 40) % (digits.size() + 1);
        if (point < digits.size()) digits.insert(point, ".");
        texts.push_back(((state >> 60) & 1 ? "-" : "") + digits);
    }
    for (const std::string& text : texts) {
        // The sign is stripped and applied afterwards, so "-0.0" is expected as negative zero.
        const std::size_t sign = text[0] == '-';
        double expected = 0;
        std::from_chars(text.data() + sign, text.data() + text.size(), expected);
        if (sign) expected = -expected;
        const auto got = parse_decimal(text);
        ASSERT_TRUE(got.has_value()) << text;
        // Bit patterns are compared so that both the sign of zero and the last bit count.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(expected))
            << text;
    }
}

struct TokenCase {
    const char* text;
    std::vector<std::string> expected;
};

// Letters become one-character tokens, and a second point or a repeated e starts a new token.
// Commas and whitespace, including U+2003, separate tokens, other non-ASCII bytes are dropped, and
// "011" stays whole for TokenStream to split into flags.
TEST(TokenizePath, Table) {
    const TokenCase cases[] = {
        {"M10-20", {"M", "10", "-20"}},
        {"1e5", {"1e5"}},
        {"1e", {"1", "e"}},
        {"1.5.5", {"1.5", ".5"}},
        {"1.2.3", {"1.2", ".3"}},
        {"10,20 30", {"10", "20", "30"}},
        {"-", {"-"}},
        {"-e5", {"-e5"}},
        {"rgb(1,2)", {"r", "g", "b", "1", "2"}},
        {"", {}},
        {"  ,, ", {}},
        {"\xC3\xA9"
         "1",
         {"1"}},
        {"1\xE2\x80\x83"
         "2",
         {"1", "2"}},
        {"1e+5", {"1e+5"}},
        {"1e+x", {"1", "e", "+", "x"}},
        {"+-.", {"+", "-."}},
        {"M.5.5L1E-2", {"M", ".5", ".5", "L", "1E-2"}},
        {"a0 0 0 011 2", {"a", "0", "0", "0", "011", "2"}},
        {"1e5e5", {"1e5", "e", "5"}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokenize_path(c.text), c.expected) << c.text;
}

// Letters, the lone "-" and the "e" split from "1e" are dropped, leaving 45, 1 and 2.
TEST(FilterNumberTokens, DropsLettersAndUnreadable) {
    EXPECT_EQ(filter_number_tokens(tokenize_path("45deg, - 1e 2.")),
              (std::vector<double>{45, 1, 2}));
    EXPECT_TRUE(filter_number_tokens({}).empty());
}

// Fields split on commas, with whitespace trimmed, including the no-break space U+00A0 and the
// ideographic space U+3000. "inf" reads as infinity.
TEST(ParseNumberList, Table) {
    EXPECT_EQ(parse_number_list("1, 2", 2, "translate"), (std::vector<double>{1, 2}));
    EXPECT_EQ(parse_number_list("\xC2\xA0"
                                "1\xE3\x80\x80,\t2\n",
                                2, "x"),
              (std::vector<double>{1, 2}));
    EXPECT_EQ(parse_number_list("7", 1, "x"), (std::vector<double>{7}));
    auto inf = parse_number_list("inf,0", 2, "x");
    EXPECT_EQ(inf[0], INF);
    EXPECT_EQ(inf[1], 0.0);

    struct Bad {
        const char* text;
        std::size_t count;
        const char* message;
    };
    // The field count is checked before the fields are read. "1,,2" has three fields: with count 2
    // it gets the count message, and with count 3 its empty middle field is invalid. Likewise ""
    // is one empty field.
    const Bad bad[] = {
        {"1,2,3", 2, "translate requires 2 comma-separated numbers"},
        {"", 2, "translate requires 2 comma-separated numbers"},
        {"1,,2", 2, "translate requires 2 comma-separated numbers"},
        {"1,x", 2, "translate contains an invalid number"},
        {"1,,2", 3, "translate contains an invalid number"},
        {"", 1, "translate contains an invalid number"},
        {"1 2,3", 2, "translate contains an invalid number"},
        {"1\xC3\xA9,3", 2, "translate contains an invalid number"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(error_of([&] { parse_number_list(b.text, b.count, "translate"); }), b.message)
            << b.text;
    }
}

TEST(ParseNonNegativeInt, Table) {
    // Leading zeros, '+' and "-0" are accepted, and 2^63 − 1 is the largest value. Anything past
    // it, negative, fractional, spaced or hex fails, and the message repeats the text.
    EXPECT_EQ(parse_non_negative_int("007", "n"), 7u);
    EXPECT_EQ(parse_non_negative_int("+5", "n"), 5u);
    EXPECT_EQ(parse_non_negative_int("-0", "n"), 0u);
    EXPECT_EQ(parse_non_negative_int("9223372036854775807", "n"), 9223372036854775807u);
    for (const char* text : {" 5", "5 ", "", "+", "-", "-1", "1.0", "9223372036854775808",
                             "99999999999999999999999", "-9223372036854775808", "0x1"}) {
        EXPECT_EQ(error_of([&] { parse_non_negative_int(text, "reverse itemIndex"); }),
                  std::string("reverse itemIndex must be a non-negative integer: ") + text);
    }
}

TEST(TokenStream, Numbers) {
    TokenStream s(tokenize_path("1 L x 2"));
    EXPECT_EQ(s.number("x"), 1.0);
    // A failed number still moves past the bad token: after "L" fails, pos is 2, and after "-"
    // fails, the next call reads 2.
    EXPECT_EQ(error_of([&] { s.number("L"); }), "L requires a number");
    EXPECT_EQ(s.pos, 2u);
    s.tokens[2] = "-";
    EXPECT_EQ(error_of([&] { s.number("L"); }), "Invalid numeric token: -");
    EXPECT_EQ(s.number("L"), 2.0);
    // At the end the error leaves pos at the token count.
    EXPECT_EQ(error_of([&] { s.number("L"); }), "Unexpected end of path data");
    EXPECT_EQ(s.pos, 4u);
    EXPECT_TRUE(s.at_end());
}

TEST(TokenStream, Flags) {
    TokenStream s(tokenize_path("011 2 1 0 10"));
    // A flag takes the first character of a token and leaves the rest at the same position: "011"
    // yields 0, then 1, and the remaining "1" is read as a number.
    EXPECT_EQ(s.flag("large-arc-flag"), 0);
    EXPECT_EQ(s.flag("sweep-flag"), 1);
    EXPECT_EQ(s.number("A"), 1.0);
    EXPECT_EQ(s.number("A"), 2.0);
    EXPECT_EQ(s.flag("f"), 1);
    EXPECT_EQ(s.flag("f"), 0);
    // "10" yields 1 and leaves "0" in place for the next flag.
    EXPECT_EQ(s.flag("f"), 1);
    EXPECT_EQ(s.tokens[s.pos], "0");
    EXPECT_EQ(s.flag("f"), 0);
    EXPECT_EQ(error_of([&] { s.flag("sweep-flag"); }), "Arc command requires sweep-flag");

    struct Bad {
        const char* token;
        const char* message;
    };
    const Bad bad[] = {
        {"A", "Arc command requires sweep-flag"},
        {"2", "Arc command sweep-flag must be 0 or 1"},
        {"-0", "Arc command sweep-flag must be 0 or 1"},
        {".5", "Arc command sweep-flag must be 0 or 1"},
        {"", "Arc command sweep-flag must be 0 or 1"},
    };
    for (const auto& b : bad) {
        TokenStream t({b.token});
        EXPECT_EQ(error_of([&] { t.flag("sweep-flag"); }), b.message) << b.token;
        // Unlike a bad number, a bad flag leaves pos unchanged. A non-digit such as "A" counts as
        // a missing flag, while "2", "-0", ".5" and "" are present but invalid.
        EXPECT_EQ(t.pos, 0u);
    }
}

void expect_matrix(const AffineMatrix& m, std::vector<double> expected, const char* what) {
    std::vector<double> got{m.a, m.b, m.c, m.d, m.e, m.f};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(got[i], expected[i], 1e-12) << what << " #" << i;
    }
}

TEST(ParseTransform, Lists) {
    struct Case {
        const char* text;
        std::vector<double> expected;
    };
    // 0.017453292519943295 is π/180, so t is tan 30°.
    const double t = std::tan(30 * 0.017453292519943295);
    // Missing arguments take defaults (translate(10) has ty 0) and extra ones are ignored. A list
    // composes as matrix products: translate(10 20) scale(2) scales, then shifts by (10, 20),
    // while scale(2) translate(10 20) doubles the shift to (20, 40). A stray number or bracket
    // quietly ends parsing and keeps what came before, and "45deg" reads as 45.
    const Case cases[] = {
        {"", {1, 0, 0, 1, 0, 0}},
        {" ,\t,\n ", {1, 0, 0, 1, 0, 0}},
        {"translate(10)", {1, 0, 0, 1, 10, 0}},
        {"translate(10, 20, 30)", {1, 0, 0, 1, 10, 20}},
        {"translate(10 20) scale(2)", {2, 0, 0, 2, 10, 20}},
        {"scale(2) translate(10 20)", {2, 0, 0, 2, 20, 40}},
        {"scale(2,3)", {2, 0, 0, 3, 0, 0}},
        {"scale (2", {2, 0, 0, 2, 0, 0}},
        {"translate(5) 7 scale(3)", {1, 0, 0, 1, 5, 0}},
        {"translate(5)(scale(3)", {1, 0, 0, 1, 5, 0}},
        {"rotate(45deg)",
         {std::cos(M_PI / 4), std::sin(M_PI / 4), -std::sin(M_PI / 4), std::cos(M_PI / 4), 0, 0}},
        {"matrix(1 2 3 4 5 6)", {1, 2, 3, 4, 5, 6}},
        {"skewX(30)", {1, 0, t, 1, 0, 0}},
        {"skewY(30)", {1, t, 0, 1, 0, 0}},
        {"translate(1,1),\nscale(2)", {2, 0, 0, 2, 1, 1}},
    };
    for (const auto& c : cases) expect_matrix(parse_transform(c.text), c.expected, c.text);

    // Rotating 90° about (10, 10) takes (10, 0) to (20, 10).
    Point p = parse_transform("rotate(90 10 10)").map_point({10, 0});
    EXPECT_NEAR(p.x, 20, 1e-12);
    EXPECT_NEAR(p.y, 10, 1e-12);
}

TEST(ParseTransform, Errors) {
    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad bad[] = {
        {"rotate(90, 10)", "rotate() transform requires 1 or 3 values"},
        {"rotate()", "rotate() transform requires 1 or 3 values"},
        {"translate ,(1)", "Unsupported transform: translate"},
        {"translate", "Unsupported transform: translate"},
        {"translate  ", "Unsupported transform: translate"},
        {"Rotate(45)", "Unsupported transform: Rotate"},
        {"skewX(a)", "skewX() transform requires 1 value"},
        {"skewY(1 2)", "skewY() transform requires 1 value"},
        {"matrix(1 2 3)", "matrix() transform requires 6 values"},
        {"translate()", "translate() transform requires at least 1 value"},
        {"scale(x)", "scale() transform requires at least 1 value"},
        {"scale(2) perspective(1)", "Unsupported transform: perspective"},
        {"scale(2) bogus", "Unsupported transform: bogus"},
    };
    // Names are case-sensitive and need parentheses. An unknown name is an error even after a
    // valid transform, unlike a stray number, which just ends parsing.
    for (const auto& b : bad) {
        EXPECT_EQ(error_of([&] { parse_transform(b.text); }), b.message) << b.text;
    }
}

TEST(AffineMatrix, ProductAndValues) {
    AffineMatrix l{1, 2, 3, 4, 5, 6}, r{7, 8, 9, 10, 11, 12};
    // multiply applies r first: a = 1·7 + 3·8 = 31 and e = 1·11 + 3·12 + 5 = 52.
    expect_matrix(l.multiply(r), {31, 46, 39, 58, 52, 76}, "product");
    // Nine values are read as a row-major 3×3: the first row gives a, c, e, the second gives b, d,
    // f, and the last row is ignored.
    expect_matrix(affine_from_values({1, 0, 5, 0, 1, 6, 9, 9, 9}), {1, 0, 0, 1, 5, 6}, "nine");
    expect_matrix(affine_from_values({1, 2, 3, 4, 5, 6}), {1, 2, 3, 4, 5, 6}, "six");
    for (std::size_t n : {0, 5, 7, 8, 10}) {
        EXPECT_EQ(error_of([&] { affine_from_values(std::vector<double>(n, 1.0)); }),
                  "matrix must contain 6 SVG affine values or 9 row-major 3x3 values");
    }
    // x = a·1 + c·2 + e = 6 and y = b·1 + d·2 + f = 8.
    Point p = AffineMatrix{1, 0, 0, 1, 5, 6}.map_point({1, 2});
    EXPECT_EQ(p.x, 6.0);
    EXPECT_EQ(p.y, 8.0);
}

}  // namespace
}  // namespace tarnel
