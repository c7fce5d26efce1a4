// Number text shared by every subsystem. Numbers are read by our own grammar check followed by
// std::from_chars, so neither the locale nor strtod's extra forms (hex, leading blanks) leak in.

#include "common/numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/error.hpp"
#include "common/short_number.hpp"
#include "common/text.hpp"

namespace tarnel {

namespace {

bool equals_ignore_ascii_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != lower_word[i]) return false;
    }
    return true;
}

// Decimal exponent of the leading significant digit of a grammar-checked number text, saturated;
// only its sign matters (it tells an overflow from an underflow).
std::int64_t leading_exponent(std::string_view body) {
    std::int64_t position = 0;  // digits before the point, counted from the first significant one
    bool seen_significant = false, after_point = false;
    std::int64_t leading_zeros_after_point = 0;
    std::size_t i = 0;
    for (; i < body.size() && body[i] != 'e' && body[i] != 'E'; ++i) {
        char ch = body[i];
        if (ch == '.') {
            after_point = true;
        } else if (!seen_significant && ch == '0') {
            if (after_point) ++leading_zeros_after_point;
        } else {
            if (!seen_significant) seen_significant = true;
            if (!after_point) ++position;
        }
    }
    if (!seen_significant) return 0;
    std::int64_t exponent = 0;
    if (i < body.size()) {
        ++i;
        bool negative = false;
        if (body[i] == '+' || body[i] == '-') negative = body[i++] == '-';
        for (; i < body.size(); ++i) {
            if (exponent < 1'000'000'000'000) exponent = exponent * 10 + (body[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    std::int64_t lead = position > 0 ? position : -leading_zeros_after_point;
    return exponent + lead;
}

// Fraction digits beyond this are always zero in the exact expansion of a double (the smallest
// subnormal, 2^-1074, has exactly 1074), so a wider fixed writing only adds zeros we trim.
constexpr std::uint64_t EXACT_FRACTION_DIGITS = 1074;
// Sign, the 309 integer digits of the largest double, the point and every exact fraction digit.
constexpr std::size_t FIXED_BUFFER = 1 + 309 + 1 + EXACT_FRACTION_DIGITS + 16;

// Writes the exact fixed text of r at decimals into buf (already rounded by the caller); returns
// the length.
std::size_t write_fixed(char* buf, double r, std::uint64_t decimals) {
    int precision = static_cast<int>(std::min(decimals, EXACT_FRACTION_DIGITS));
    auto result = std::to_chars(buf, buf + FIXED_BUFFER, r, std::chars_format::fixed, precision);
    return static_cast<std::size_t>(result.ptr - buf);
}

// From this many decimals on, the exact fixed digits of a double run past the 17 significant
// digits that tell doubles apart: 0.1 would be written 0.10000000000000000555.
constexpr std::uint64_t SHORTEST_FROM_DECIMALS = 17;

// Writes the fewest digits that read back to r, in fixed notation, into buf; returns the length.
// Where those would need more than decimals places (only possible where 10^decimals is not
// exact), the exact fixed text at decimals is written instead.
std::size_t write_shortest_fixed(char* buf, double r, std::uint64_t decimals) {
    auto result = std::to_chars(buf, buf + FIXED_BUFFER, r, std::chars_format::fixed);
    const auto n = static_cast<std::size_t>(result.ptr - buf);
    const char* point = static_cast<const char*>(std::memchr(buf, '.', n));
    if (point == nullptr || static_cast<std::uint64_t>(buf + n - point - 1) <= decimals) return n;
    return write_fixed(buf, r, decimals);
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string_view body = text.substr(i);
    if (!body.empty() && !is_ascii_digit(body[0]) && body[0] != '.') {
        double special;
        if (equals_ignore_ascii_case(body, "inf") || equals_ignore_ascii_case(body, "infinity")) {
            special = std::numeric_limits<double>::infinity();
        } else if (equals_ignore_ascii_case(body, "nan")) {
            special = std::numeric_limits<double>::quiet_NaN();
        } else {
            return std::nullopt;
        }
        return negative ? -special : special;
    }
    // Grammar: digits [. digits] | . digits, then [e|E [sign] digits].
    // The digits are gathered while checked: the short plain decimals that most values are (at
    // most 19 digits, so the integer cannot overflow, and no exponent) convert exactly below.
    std::size_t k = 0, n = body.size();
    std::size_t int_digits = 0, frac_digits = 0;
    std::uint64_t mantissa = 0;
    while (k < n && is_ascii_digit(body[k])) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(body[k++] - '0'), ++int_digits;
    }
    if (k < n && body[k] == '.') {
        ++k;
        while (k < n && is_ascii_digit(body[k])) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(body[k++] - '0'), ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    double value = 0;
    if (k == n && exact_decimal(mantissa, static_cast<std::int64_t>(int_digits + frac_digits),
                                -static_cast<std::int64_t>(frac_digits), value)) {
        return negative ? -value : value;  // the value from_chars gives
    }
    if (k < n && (body[k] == 'e' || body[k] == 'E')) {
        ++k;
        if (k < n && (body[k] == '+' || body[k] == '-')) ++k;
        std::size_t exp_digits = 0;
        while (k < n && is_ascii_digit(body[k])) ++k, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (k != n) return std::nullopt;

    auto result = std::from_chars(body.data(), body.data() + n, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = leading_exponent(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != body.data() + n) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double power_of_ten(std::int64_t exponent) {
    // Up to 10^22 the running squares are exact, so the products equal the table (and the
    // reciprocals are the same single division); fmt_number asks for these on every call.
    if (exponent >= 0 && exponent <= 22) return EXACT_POWERS_OF_TEN[exponent];
    if (exponent < 0 && exponent >= -22) return 1.0 / EXACT_POWERS_OF_TEN[-exponent];
    // The magnitude as unsigned so that the most negative exponent has one too.
    std::uint64_t magnitude = exponent < 0 ? 0 - static_cast<std::uint64_t>(exponent)
                                           : static_cast<std::uint64_t>(exponent);
    double result = 1.0, square = 10.0;
    while (magnitude != 0) {
        if (magnitude & 1) result *= square;
        magnitude >>= 1;
        if (magnitude != 0) square *= square;
    }
    return exponent < 0 ? 1.0 / result : result;
}

double round_at(double value, std::uint64_t decimals) {
    // Every exponent from 309 on gives an infinite power, so capping keeps the result.
    double scale = power_of_ten(static_cast<std::int64_t>(std::min<std::uint64_t>(decimals, 1024)));
    double product = value * scale;
    if (!std::isfinite(product)) return value;
    return round_half_away(product) / scale;
}

std::string quoted_number(double value) {
    if (std::isnan(value)) return "nan";
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

double finite_argument(double value, std::string_view name) {
    if (!std::isfinite(value)) {
        throw TarnelError(std::string(name) + " must be a finite number, not " +
                          quoted_number(value));
    }
    return value;
}

std::string fmt_number(double value, std::uint64_t decimals, bool minify) {
    std::string out;
    append_number(out, value, decimals, minify);
    return out;
}

namespace {
// The common case: the short route, written through its parts. Returns false to leave the value
// to the general route.
bool append_short_number(std::string& out, double value, std::uint64_t decimals, bool minify) {
    ShortNumber parts;
    if (!split_short_number(value, decimals, parts)) return false;
    char text[SHORT_NUMBER_MAX];
    out.append(text, write_short_number(text, parts, minify));
    return true;
}
}  // namespace

void append_number(std::string& out, double value, std::uint64_t decimals, bool minify) {
    if (decimals > MAX_DECIMALS) throw TarnelError("Formatting argument out of range");
    if (append_short_number(out, value, decimals, minify)) return;
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    if (std::fabs(value) < power_of_ten(-static_cast<std::int64_t>(decimals) - 1)) value = 0.0;
    const double r = round_at(value, decimals);

    char buf[FIXED_BUFFER];
    std::size_t n = decimals >= SHORTEST_FROM_DECIMALS ? write_shortest_fixed(buf, r, decimals)
                                                       : write_fixed(buf, r, decimals);
    if (std::memchr(buf, '.', n) != nullptr) {
        while (n > 0 && buf[n - 1] == '0') --n;
        if (n > 0 && buf[n - 1] == '.') --n;
    }
    std::size_t begin = 0;
    if (n == 0) {
        buf[n++] = '0';
    } else if (n == 2 && buf[0] == '-' && buf[1] == '0') {
        begin = 1;
    }
    if (minify) {
        if (n - begin >= 2 && buf[begin] == '0' && buf[begin + 1] == '.') {
            begin += 1;
        } else if (n - begin >= 3 && buf[begin] == '-' && buf[begin + 1] == '0' &&
                   buf[begin + 2] == '.') {
            buf[begin + 1] = '-';
            begin += 1;
        }
    }
    out.append(buf + begin, n - begin);
}

JsonValue round_json(double value, std::optional<std::uint64_t> decimals) {
    double result = decimals ? round_at(value, *decimals) : value;
    if (!std::isfinite(result)) return JsonValue(nullptr);
    return JsonValue(result);
}

std::vector<std::string> tokenize_path(std::string_view text) {
    std::vector<std::string> tokens;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        char ch = text[i];
        if (is_ascii_letter(ch)) {
            tokens.emplace_back(1, ch);
            ++i;
            continue;
        }
        if (!(is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
            ++i;  // separators and non-ASCII bytes only end the token before them
            continue;
        }
        std::size_t start = i;
        if (ch == '+' || ch == '-') ++i;
        while (i < n && is_ascii_digit(text[i])) ++i;
        if (i < n && text[i] == '.') {
            ++i;
            while (i < n && is_ascii_digit(text[i])) ++i;
        }
        if (i < n && (text[i] == 'e' || text[i] == 'E')) {
            std::size_t k = i + 1;
            if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
            if (k < n && is_ascii_digit(text[k])) {
                while (k < n && is_ascii_digit(text[k])) ++k;
                i = k;
            }
        }
        tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
}

std::vector<double> filter_number_tokens(const std::vector<std::string>& tokens) {
    std::vector<double> numbers;
    numbers.reserve(tokens.size());
    for (const auto& token : tokens) {
        if (is_letter_token(token)) continue;
        if (auto value = parse_decimal(token)) numbers.push_back(*value);
    }
    return numbers;
}

std::vector<double> parse_number_list(std::string_view arguments, std::size_t count,
                                      std::string_view label) {
    std::size_t pieces = 1;
    for (char ch : arguments) pieces += ch == ',';
    if (pieces != count) {
        throw TarnelError(std::string(label) + " requires " + std::to_string(count) +
                          " comma-separated numbers");
    }
    std::vector<double> values;
    values.reserve(count);
    std::size_t start = 0;
    while (true) {
        std::size_t comma = arguments.find(',', start);
        std::string_view piece = arguments.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        auto value = parse_decimal(trim_unicode_space(piece));
        if (!value) throw TarnelError(std::string(label) + " contains an invalid number");
        values.push_back(*value);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return values;
}

std::uint64_t parse_non_negative_int(std::string_view text, std::string_view name) {
    auto refuse = [&]() {
        return TarnelError(std::string(name) +
                           " must be a non-negative integer: " + std::string(text));
    };
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) throw refuse();
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!is_ascii_digit(text[i])) throw refuse();
        auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (limit - digit) / 10) throw refuse();
        value = value * 10 + digit;
    }
    if (negative && value != 0) throw refuse();
    return value;
}

double TokenStream::number(std::string_view name) {
    if (pos >= tokens.size()) throw TarnelError("Unexpected end of path data");
    const std::string& token = tokens[pos++];
    if (is_letter_token(token)) throw TarnelError(std::string(name) + " requires a number");
    auto value = parse_decimal(token);
    if (!value) throw TarnelError("Invalid numeric token: " + token);
    return *value;
}

int TokenStream::flag(std::string_view name) {
    if (pos >= tokens.size() || is_letter_token(tokens[pos])) {
        throw TarnelError("Arc command requires " + std::string(name));
    }
    std::string& token = tokens[pos];
    if (token.empty() || (token[0] != '0' && token[0] != '1')) {
        throw TarnelError("Arc command " + std::string(name) + " must be 0 or 1");
    }
    int digit = token[0] - '0';
    if (token.size() == 1) {
        ++pos;
    } else {
        token.erase(0, 1);
    }
    return digit;
}

}  // namespace tarnel
