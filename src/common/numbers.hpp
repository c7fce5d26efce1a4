#pragma once
// Number text shared by every subsystem: the formatter, JSON rounding, the path tokenizer and
// the small parsers of operation arguments.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/text.hpp"

namespace tarnel {

// Largest count of decimals fmt_number can write; above it "Formatting argument out of range".
inline constexpr std::uint64_t MAX_DECIMALS = 65535;

// 10^0 to 10^22: the powers of ten that doubles hold exactly (power_of_ten gives these same
// values).
inline constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The magnitude of a decimal whose digits, read as one integer, make mantissa, times 10^scale,
// when one exact step gives it correctly rounded, hence as the general reader gives it: at most
// 19 digits, so that the integer did not overflow, and then zero, or an integer up to 2^53 and a
// power of ten up to 10^22, both exact doubles. False, value untouched, for the others.
[[gnu::always_inline]] inline bool exact_decimal(std::uint64_t mantissa, std::int64_t digits,
                                                 std::int64_t scale, double& value) {
    if (digits > 19) return false;
    if (mantissa == 0) {
        value = 0;
        return true;
    }
    if (mantissa > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return false;
    const double integer = static_cast<double>(mantissa);
    value =
        scale < 0 ? integer / EXACT_POWERS_OF_TEN[-scale] : integer * EXACT_POWERS_OF_TEN[scale];
    return true;
}

// Reads a whole text by the decimal grammar (sign, digits, point, exponent, inf/infinity/nan);
// none when the text is not such a number. Never uses the locale.
std::optional<double> parse_decimal(std::string_view text);

// 10^exponent by binary exponentiation in doubles (negative exponents take the reciprocal).
double power_of_ten(std::int64_t exponent);

// std::round of a finite value, inline: the library call costs more than the rounding, and the
// writers round every coordinate. Below 2^52 the cast truncates exactly and the fraction left is
// exact; the sign is put back so that a negative value rounding to zero gives -0.
inline double round_half_away(double value) {
    if (!(std::fabs(value) < 4503599627370496.0)) return value;  // 2^52: already whole
    double whole = static_cast<double>(static_cast<std::int64_t>(value));
    const double fraction = value - whole;
    if (fraction >= 0.5) {
        whole += 1;
    } else if (fraction <= -0.5) {
        whole -= 1;
    }
    return std::copysign(whole, value);
}

// Rounds value at decimals, half away from zero on the double product; a non-finite product
// leaves the value unchanged.
double round_at(double value, std::uint64_t decimals);

// The one formatter for numbers written into path data and SVG. From 17 decimals on, a number is
// written with the fewest digits that read back to the same double (0.1, not the exact
// 0.10000000000000000555). Throws TarnelError "Formatting argument out of range" for decimals
// above 65535.
std::string fmt_number(double value, std::uint64_t decimals, bool minify);
// Appends the text of fmt_number to out (avoids a temporary in hot writers).
void append_number(std::string& out, double value, std::uint64_t decimals, bool minify);

// A number as a message quotes it: the shortest text that reads back as the same double, or
// "inf", "-inf" or "nan".
std::string quoted_number(double value);

// value, or TarnelError "{name} must be a finite number, not {value}" (quoted_number).
double finite_argument(double value, std::string_view name);

// A number for measurement JSON: rounded when decimals are given; null when not finite.
JsonValue round_json(double value, std::optional<std::uint64_t> decimals);

// Splits path data (and other number lists) into letter and number-candidate tokens.
std::vector<std::string> tokenize_path(std::string_view text);

// The numbers of a token list, in order; letters and unreadable tokens are dropped.
std::vector<double> filter_number_tokens(const std::vector<std::string>& tokens);

// Exactly count comma-separated numbers, or "{label} requires {count} comma-separated numbers" /
// "{label} contains an invalid number".
std::vector<double> parse_number_list(std::string_view arguments, std::size_t count,
                                      std::string_view label);

// An untrimmed optional sign and digits fitting int64, not negative, else
// "{name} must be a non-negative integer: {text}".
std::uint64_t parse_non_negative_int(std::string_view text, std::string_view name);

// The token list of one text and the position of the next token to read.
struct TokenStream {
    std::vector<std::string> tokens;
    std::size_t pos = 0;

    explicit TokenStream(std::vector<std::string> list) : tokens(std::move(list)) {}
    // Takes the next token as a number (named in messages); the position always moves on.
    double number(std::string_view name);
    // Takes one arc flag, 0 or 1, reading packed flags off the front of a longer token.
    int flag(std::string_view name);
    bool at_end() const { return pos >= tokens.size(); }
};

// The blanks of transform and matrix lists, and of CSS: tab, line feed, form feed, carriage
// return, space.
constexpr bool is_list_blank(char ch) {
    return ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r' || ch == ' ';
}

// A separator of transform and matrix lists: a blank or a comma.
constexpr bool is_list_separator(char ch) {
    return is_list_blank(ch) || ch == ',';
}

// True for a token of exactly one ASCII letter.
inline bool is_letter_token(std::string_view token) {
    return token.size() == 1 && is_ascii_letter(token[0]);
}

}  // namespace tarnel
