// The typed JSON pull reader. Positions follow one rule: an error about the byte under the cursor
// points at that byte (its 1-based column); an error about something already read points at
// the last byte read. Columns count bytes; a line starts after each line feed.

#include "common/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "common/text.hpp"

namespace tarnel {

namespace {

constexpr std::string_view EOF_LIST = "EOF while parsing a list";
constexpr std::string_view EOF_OBJECT = "EOF while parsing an object";
constexpr std::string_view EOF_STRING = "EOF while parsing a string";
constexpr std::string_view EOF_VALUE = "EOF while parsing a value";
constexpr std::string_view EXPECTED_COLON = "expected `:`";
constexpr std::string_view EXPECTED_LIST_COMMA = "expected `,` or `]`";
constexpr std::string_view EXPECTED_OBJECT_COMMA = "expected `,` or `}`";
constexpr std::string_view EXPECTED_IDENT = "expected ident";
constexpr std::string_view EXPECTED_VALUE = "expected value";
constexpr std::string_view INVALID_ESCAPE = "invalid escape";
constexpr std::string_view INVALID_NUMBER = "invalid number";
constexpr std::string_view NUMBER_OUT_OF_RANGE = "number out of range";
constexpr std::string_view INVALID_CODE_POINT = "invalid unicode code point";
constexpr std::string_view CONTROL_CHARACTER =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view KEY_MUST_BE_STRING = "key must be a string";
constexpr std::string_view LONE_SURROGATE = "lone leading surrogate in hex escape";
constexpr std::string_view TRAILING_COMMA = "trailing comma";
constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
constexpr std::string_view END_OF_HEX_ESCAPE = "unexpected end of hex escape";
constexpr std::string_view RECURSION_LIMIT = "recursion limit exceeded";

// Bytes that end a plain run inside a string: the quotation mark, the reverse solidus and
// control characters.
bool is_string_special(char c) {
    // The cast to unsigned char keeps bytes 0x80 and above (UTF-8 lead and continuation bytes)
    // above 0x20, so they stay inside a plain run and are not taken for control characters.
    const auto b = static_cast<unsigned char>(c);
    return b == '"' || b == '\\' || b < 0x20;
}

// The byte that a one-letter escape stands for; 0 when the letter is no such escape.
char simple_escape(char c) {
    // Returning 0 for "no escape" works because none of the listed escapes decodes to NUL.
    // parse_string tests the result as a condition.
    switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

// -1 marks a byte that is no hex digit. decode_hex_escape folds it into its sum anyway and reports
// it only through its valid flag.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 24 bytes hold any 64-bit integer, signed or unsigned: the longest, -9223372036854775808, has 20
// characters. to_chars writes no terminator, so the string is built from the range ending at
// result.ptr.
std::string integer_text(auto value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Names a float in messages such as "invalid type: floating point `1.5`, expected u8".
// plus_exponent is false, so large values read "1e16".
std::string float_found(double value) {
    std::string out = "floating point `";
    append_shortest_double(out, value, false);
    out += '`';
    return out;
}

// Above this many members a free-form object finds repeated keys through a hash set.
constexpr std::size_t LINEAR_KEY_CHECK_LIMIT = 8;

// Sorts members by key (each key is there once).
void settle_object(JsonObject& members) {
    // std::string's operator< compares through char_traits<char>, that is, as unsigned bytes,
    // matching the writer's key order. parse_value_here refuses repeated keys, so the order is
    // fully determined even though std::sort is not stable.
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

// After the top-level value only white space may remain. skip_whitespace returns true when a byte
// is left, and the error points at that first extra byte.
void JsonReader::finish() {
    if (skip_whitespace()) fail_peek(TRAILING_CHARACTERS);
}

// For example, "256" gives "invalid value: integer `256`, expected u8", "-1" (a Signed number)
// gives "invalid value: integer `-1`", and "1.0" gives "invalid type: floating point `1.0`".
std::uint8_t JsonReader::read_u8() {
    return static_cast<std::uint8_t>(read_unsigned(255, "u8"));
}

// The cap is the largest uint64_t, so every Unsigned number passes. Only negatives, floats and
// integer literals beyond 64 bits fail.
std::uint64_t JsonReader::read_usize() {
    return read_unsigned(std::numeric_limits<std::uint64_t>::max(), "usize");
}

// Integers above 2^53 are rounded by the conversion. HugeInteger and Float both already carry the
// from_chars result in n.f.
double JsonReader::read_f64() {
    const Number n = read_number("f64");
    switch (n.kind) {
        case Number::Unsigned:
            return static_cast<double>(n.u);
        case Number::Signed:
            return static_cast<double>(n.i);
        default:
            return n.f;
    }
}

// The first letter picks the rest that parse_ident must find. "tru" at the end fails with
// EOF_VALUE, and "trux" fails with "expected ident" at the x.
bool JsonReader::read_bool() {
    if (!skip_whitespace()) fail_peek(EOF_VALUE);
    const char c = peek();
    if (c != 't' && c != 'f') fail_invalid_type("a boolean");
    ++pos_;
    parse_ident(c == 't' ? "rue" : "alse");
    return c == 't';
}

// parse_string clears out first, so earlier contents are replaced rather than appended to.
void JsonReader::read_string(std::string& out) {
    if (!skip_whitespace()) fail_peek(EOF_VALUE);
    if (peek() != '"') fail_invalid_type("a string");
    ++pos_;
    parse_string(&out);
}

// A non-null value, or the end of text, returns false and leaves the cursor where it was, so
// another read_* call can read the value. At the end of text that later call reports the EOF.
bool JsonReader::read_null() {
    if (!skip_whitespace() || peek() != 'n') return false;
    ++pos_;
    parse_ident("ull");
    return true;
}

JsonValue JsonReader::read_value() {
    if (!skip_whitespace()) fail_peek(EOF_VALUE);
    return parse_value_here();
}

// Each pass of the outer loop reads one value. Tracing "[1,[]]": the first pass opens '[' and the
// inner loop finds '1', so the frame is pushed. The next pass reads 1, pops '[' and takes the
// comma. The third pass opens '[', meets ']' at once, pops the outer '[', meets its ']' and
// returns with the stack empty.
void JsonReader::skip_value() {
    // Containers are tracked on our own stack, so skipped values may nest to any depth.
    skip_stack_.clear();
    for (;;) {
        if (!skip_whitespace()) fail_peek(EOF_VALUE);
        // A frame of 0 means a scalar was just read; otherwise it holds the bracket or brace just
        // opened.
        char frame = 0;
        switch (peek()) {
            case 'n':
                ++pos_, parse_ident("ull");
                break;
            case 't':
                ++pos_, parse_ident("rue");
                break;
            case 'f':
                ++pos_, parse_ident("alse");
                break;
            case '-':
                ++pos_, ignore_number();
                break;
            case '"':
                ++pos_, parse_string(nullptr);
                break;
            case '[':
            case '{':
                frame = peek(), ++pos_;
                break;
            default:
                if (!is_ascii_digit(peek())) fail_peek(EXPECTED_VALUE);
                ignore_number();
        }
        // accept_comma is true once an item of the frame is complete, so a comma or the closer is
        // due. Right after an opening bracket only the closer (an empty container) or a first item
        // may come.
        bool accept_comma = false;
        if (frame == 0) {
            if (skip_stack_.empty()) return;
            frame = skip_stack_.back();
            skip_stack_.pop_back();
            accept_comma = true;
        }
        for (;;) {
            if (!skip_whitespace()) fail_peek(frame == '[' ? EOF_LIST : EOF_OBJECT);
            const char c = peek();
            if (c == ',' && accept_comma) {
                ++pos_;
                break;
            }
            if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
                ++pos_;
                if (skip_stack_.empty()) return;
                frame = skip_stack_.back();
                skip_stack_.pop_back();
                accept_comma = true;
                continue;
            }
            if (accept_comma) fail_peek(frame == '[' ? EXPECTED_LIST_COMMA : EXPECTED_OBJECT_COMMA);
            break;
        }
        // Each object item is a key, a colon, then the value read on the next pass. The key is
        // only checked, not decoded.
        if (frame == '{') {
            if (!skip_whitespace()) fail_peek(EOF_OBJECT);
            if (peek() != '"') fail_peek(KEY_MUST_BE_STRING);
            ++pos_;
            parse_string(nullptr);
            if (!skip_whitespace()) fail_peek(EOF_OBJECT);
            if (peek() != ':') fail_peek(EXPECTED_COLON);
            ++pos_;
        }
        // The frame goes back on the stack so that the value read on the next pass pops it when it
        // is complete.
        skip_stack_.push_back(frame);
    }
}

// enter_nesting runs before the cursor moves, so a depth error points at the bracket itself. The
// caller then loops on next_element, reads each element, and closes with end_sequence, which
// undoes the nesting.
void JsonReader::begin_sequence(std::string_view expected) {
    if (!skip_whitespace()) fail_peek(EOF_VALUE);
    if (peek() != '[') fail_invalid_type(expected);
    enter_nesting();
    ++pos_;
}

bool JsonReader::next_element(bool& first) {
    return next_item(first, ']', EOF_LIST, EXPECTED_LIST_COMMA);
}

// Steps past the comma between two items of a list or an object: false at the closing
// character (left unread), else true with the cursor on the next item.
bool JsonReader::next_item(bool& first, char close, std::string_view eof,
                           std::string_view expected_comma) {
    // On the first item a leading comma is not consumed here, and the caller's value read then
    // fails on it. For "[1,]", the byte after the comma is ']', so TRAILING_COMMA points at that
    // bracket.
    if (!skip_whitespace()) fail_peek(eof);
    char c = peek();
    if (c == close) return false;
    if (c == ',' && !first) {
        ++pos_;
        if (!skip_whitespace()) fail_peek(EOF_VALUE);
        c = peek();
    } else if (!first) {
        fail_peek(expected_comma);
    }
    first = false;
    if (c == close) fail_peek(TRAILING_COMMA);
    return true;
}

void JsonReader::end_sequence() {
    if (!skip_whitespace()) fail_peek(EOF_LIST);
    if (peek() == ']') {
        ++pos_;
        leave_nesting();
        return;
    }
    if (peek() == ',') {
        ++pos_;
        if (skip_whitespace() && peek() == ']') fail_peek(TRAILING_COMMA);
    }
    fail_peek(TRAILING_CHARACTERS);
}

// Moves the cursor past the closing bracket, or past a comma and the white space after it, before
// fail reports the last byte read.
void JsonReader::fail_after_sequence(std::string message) {
    if (skip_whitespace()) {
        if (peek() == ']') {
            ++pos_;
        } else if (peek() == ',') {
            ++pos_;
            skip_whitespace();
        }
    }
    fail(message);
}

// An object is matched by key; an array fills the first positional fields by index. required is
// indexed up to both count and positional, so it must be at least that long. read_field receives
// context unchanged together with the field index.
void JsonReader::read_record_fields(std::string_view record_name,
                                    const std::vector<std::string_view>& names,
                                    const std::vector<bool>& required, std::size_t positional,
                                    void (*read_field)(JsonReader&, void*, std::size_t),
                                    void* context) {
    const std::size_t count = names.size();
    if (!skip_whitespace()) fail_peek(EOF_VALUE);
    if (peek() == '{') {
        enter_nesting();
        ++pos_;
        // seen is indexed like names; it catches repeats and, after the loop, missing required
        // fields.
        std::vector<bool> seen(count, false);
        bool first = true;
        // scratch_ is reused as the key buffer. Keys are matched by a linear search over names.
        while (next_key(first, scratch_)) {
            const auto found = std::find(names.begin(), names.end(), scratch_);
            if (found == names.end()) {
                // Unknown keys are no error: their colon and whole value are skipped.
                parse_object_colon();
                skip_value();
                continue;
            }
            const auto index = static_cast<std::size_t>(found - names.begin());
            // Here the byte after the key is the colon, not a brace, so the error stays at the
            // key.
            if (seen[index]) fail_after_object("duplicate field `" + std::string(*found) + "`");
            seen[index] = true;
            parse_object_colon();
            read_field(*this, context, index);
        }
        // next_key left the closing brace unread, so fail_after_object steps over it and a missing
        // field is reported at the brace.
        for (std::size_t i = 0; i < count; ++i) {
            if (required[i] && !seen[i]) {
                fail_after_object("missing field `" + std::string(names[i]) + "`");
            }
        }
        ++pos_;
        leave_nesting();
        return;
    }
    if (peek() == '[') {
        enter_nesting();
        ++pos_;
        bool first = true;
        // At most positional elements are read; any further element is left for end_sequence to
        // report as trailing characters.
        for (std::size_t i = 0; i < positional; ++i) {
            if (next_element(first)) {
                read_field(*this, context, i);
                continue;
            }
            // A short list passes only if every remaining field is optional. For example, with
            // positional 3, "[7]" and field 1 required: i = j = 1, giving "invalid length 1,
            // expected R with 3 elements".
            for (std::size_t j = i; j < positional; ++j) {
                if (!required[j]) continue;
                fail_after_sequence("invalid length " + std::to_string(j) + ", expected " +
                                    std::string(record_name) + " with " +
                                    std::to_string(positional) +
                                    (positional == 1 ? " element" : " elements"));
            }
            // All the missing fields are optional. end_sequence then consumes the ']' that
            // next_element left unread.
            break;
        }
        end_sequence();
        return;
    }
    fail_invalid_type(record_name);
}

// Counts line feeds before index with memchr; each one starts a new line after it. For "a\nbc" and
// index 3 (the 'b'), the line is 2, line_start is 2 and the column is 1. At the end of text
// fail_peek clamps index to the size; for empty text the column is 0.
void JsonReader::fail_at(std::size_t index, std::string_view message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    const char* data = text_.data();
    const char* end = data + index;
    for (const char* p = data; p < end;) {
        const auto* feed = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (feed == nullptr) break;
        ++line;
        p = feed + 1;
        line_start = static_cast<std::size_t>(p - data);
    }
    std::string full(message);
    full += " at line ";
    full += integer_text(line);
    full += " column ";
    full += integer_text(index - line_start);
    throw TarnelError(std::move(full));
}

// Only the four JSON white-space bytes are skipped. The result says whether a byte remains under
// the cursor.
bool JsonReader::skip_whitespace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return true;
        ++pos_;
    }
    return false;
}

// pos_ + 1 is the 1-based column of the byte under the cursor.
void JsonReader::fail_peek(std::string_view message) const {
    fail_at(std::min(pos_ + 1, text_.size()), message);
}

// Reads the value under the cursor only to name it in "invalid type: {found}, expected {}".
void JsonReader::fail_invalid_type(std::string_view expected) {
    // Scalars are consumed, so the invalid-type error points at their last byte, and a malformed
    // scalar such as "tru" reports its own error first. Containers are named but not entered. At
    // the end of text c is NUL and the branch falls to EXPECTED_VALUE.
    std::string found;
    const char c = at_end() ? '\0' : peek();
    if (c == 'n') {
        ++pos_, parse_ident("ull");
        found = "null";
    } else if (c == 't') {
        ++pos_, parse_ident("rue");
        found = "boolean `true`";
    } else if (c == 'f') {
        ++pos_, parse_ident("alse");
        found = "boolean `false`";
    } else if (c == '-' || is_ascii_digit(c)) {
        if (c == '-') ++pos_;
        found = number_found(parse_number(c != '-'));
    } else if (c == '"') {
        ++pos_;
        parse_string(&scratch_);
        found = "string " + quoted_display(scratch_);
    } else if (c == '[') {
        found = "sequence";
    } else if (c == '{') {
        found = "map";
    } else {
        fail_peek(EXPECTED_VALUE);
    }
    // For example, read_u8 on "true" reports "invalid type: boolean `true`, expected u8".
    fail("invalid type: " + found + ", expected " + std::string(expected));
}

// Errors found inside an object are placed after its closing brace when that brace follows.
void JsonReader::fail_after_object(std::string message) {
    if (skip_whitespace() && peek() == '}') ++pos_;
    fail(message);
}

// The cursor passes each byte as it is compared, so a mismatch points at the wrong byte itself.
void JsonReader::parse_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (at_end()) fail(EOF_VALUE);
        if (text_[pos_++] != expected) fail(EXPECTED_IDENT);
    }
}

// Reads a number after its optional minus sign. Integers that fit 64 bits stay integers; the
// rest goes through from_chars, with overflow refused and underflow giving a signed zero.
JsonReader::Number JsonReader::parse_number(bool positive) {
    // start includes the minus sign so that from_chars sees it. number_start_ records where the
    // literal began.
    const std::size_t start = positive ? pos_ : pos_ - 1;
    number_start_ = start;
    if (at_end()) fail(EOF_VALUE);
    const char first = text_[pos_++];
    std::uint64_t significand = 0;
    bool huge = false;
    bool nonzero = false;
    std::int64_t integer_digits = 0;
    // A lone "0" is allowed; in "01" the error points at the '1'.
    if (first == '0') {
        if (!at_end() && is_ascii_digit(peek())) fail_peek(INVALID_NUMBER);
    } else if (is_ascii_digit(first)) {
        significand = static_cast<std::uint64_t>(first - '0');
        nonzero = true;
        integer_digits = 1;
        constexpr auto max = std::numeric_limits<std::uint64_t>::max();
        for (; !at_end() && is_ascii_digit(peek()); ++pos_, ++integer_digits) {
            const auto digit = static_cast<std::uint64_t>(peek() - '0');
            // Once huge, the remaining digits are only counted; integer_digits feeds the overflow
            // estimate below.
            if (huge) continue;
            // The test is significand * 10 + digit <= max, rearranged so it cannot overflow. With
            // significand 1844674407370955161, digit 5 still fits and gives the maximum, while
            // digit 6 sets huge.
            if (significand > (max - digit) / 10) {
                huge = true;
            } else {
                significand = significand * 10 + digit;
            }
        }
    } else {
        fail(INVALID_NUMBER);
    }

    bool is_float = false;
    std::int64_t leading_fraction_zeros = 0;
    // Leading fraction zeros are counted only while no nonzero digit has been seen, so "0.000123"
    // counts 3.
    if (!at_end() && peek() == '.') {
        is_float = true;
        const std::size_t digits_start = ++pos_;
        for (; !at_end() && is_ascii_digit(peek()); ++pos_) {
            if (nonzero) continue;
            if (peek() == '0') {
                ++leading_fraction_zeros;
            } else {
                nonzero = true;
            }
        }
        // "1." at the end of text gives EOF_VALUE; "1.x" gives INVALID_NUMBER at the x.
        if (pos_ == digits_start) fail_peek(at_end() ? EOF_VALUE : INVALID_NUMBER);
    }

    std::int64_t exponent = 0;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        is_float = true;
        ++pos_;
        bool positive_exponent = true;
        if (!at_end() && (peek() == '+' || peek() == '-')) positive_exponent = text_[pos_++] == '+';
        if (at_end()) fail(EOF_VALUE);
        const char lead = text_[pos_++];
        if (!is_ascii_digit(lead)) fail(INVALID_NUMBER);
        std::int32_t value = lead - '0';
        constexpr auto max = std::numeric_limits<std::int32_t>::max();
        while (!at_end() && is_ascii_digit(peek())) {
            const int digit = text_[pos_++] - '0';
            // The exponent no longer fits int32. A nonzero number with a positive exponent
            // overflows; otherwise the value is zero (e.g. "1e-99999999999" or "0e99999999999"),
            // so the rest of the digits are skipped and a signed zero is returned.
            if (value > (max - digit) / 10) {
                if (nonzero && positive_exponent) fail(NUMBER_OUT_OF_RANGE);
                while (!at_end() && is_ascii_digit(peek())) ++pos_;
                return {Number::Float, 0, 0, positive ? 0.0 : -0.0};
            }
            value = value * 10 + digit;
        }
        exponent = positive_exponent ? value : -static_cast<std::int64_t>(value);
    }

    // "-0" becomes Float -0.0 to keep the sign. -(s - 1) - 1 reaches INT64_MIN for s = 2^63
    // without overflowing. Larger negatives go on through from_chars as HugeInteger.
    if (!is_float && !huge) {
        if (positive) return {Number::Unsigned, significand, 0, 0.0};
        if (significand == 0) return {Number::Float, 0, 0, -0.0};
        if (significand <= std::uint64_t{1} << 63) {
            return {Number::Signed, 0, -static_cast<std::int64_t>(significand - 1) - 1, 0.0};
        }
        huge = true;
    }
    double value = 0.0;
    // from_chars parses the whole literal already checked above, with its sign, fraction and
    // exponent.
    const auto result = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Decimal magnitude of the first significant digit decides overflow or underflow.
        const std::int64_t magnitude =
            (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
        if (magnitude > 0) fail(NUMBER_OUT_OF_RANGE);
        value = positive ? 0.0 : -0.0;
    }
    // HugeInteger only for a literal with neither fraction nor exponent.
    return {is_float ? Number::Float : Number::HugeInteger, 0, 0, value};
}

JsonReader::Number JsonReader::read_number(std::string_view expected) {
    if (!skip_whitespace()) fail_peek(EOF_VALUE);
    // The minus is consumed here, so parse_number(false) starts at the first digit.
    if (peek() == '-') {
        ++pos_;
        return parse_number(false);
    }
    if (!is_ascii_digit(peek())) fail_invalid_type(expected);
    return parse_number(true);
}

std::uint64_t JsonReader::read_unsigned(std::uint64_t max, std::string_view expected) {
    const Number n = read_number(expected);
    if (n.kind == Number::Unsigned && n.u <= max) return n.u;
    // Any other integer (an integer literal beyond 64 bits too) is a value out of the field's
    // range; a float is of the wrong type.
    const char* problem = n.kind == Number::Float ? "invalid type: " : "invalid value: ";
    fail(problem + number_found(n) + ", expected " + std::string(expected));
}

std::string JsonReader::number_found(const Number& n) const {
    switch (n.kind) {
        case Number::Unsigned:
            return "integer `" + integer_text(n.u) + "`";
        case Number::Signed:
            return "integer `" + integer_text(n.i) + "`";
        case Number::HugeInteger:
            return "integer `" + number_literal() + "`";
        default:
            return float_found(n.f);
    }
}

// Reads the rest of a string after its opening quotation mark into out; with no out the text
// is only checked (and not for UTF-8 or surrogate pairs, as nothing keeps it).
void JsonReader::parse_string(std::string* out) {
    // Plain bytes from start to pos_ are appended in one call per run; start restarts after each
    // escape. In decoding mode the cursor steps onto a control byte, so the error names that byte
    // as the last one read.
    if (out != nullptr) out->clear();
    std::size_t start = pos_;
    for (;;) {
        while (pos_ < text_.size() && !is_string_special(text_[pos_])) ++pos_;
        if (at_end()) fail(EOF_STRING);
        const char c = peek();
        if (out != nullptr) out->append(text_.substr(start, pos_ - start));
        if (c == '"') {
            ++pos_;
            // UTF-8 is checked once on the whole decoded text. Escapes are appended as UTF-8
            // already, so only raw bytes can fail.
            if (out != nullptr && !is_valid_utf8(*out)) fail(INVALID_CODE_POINT);
            return;
        }
        if (c != '\\') {
            if (out != nullptr) ++pos_;
            fail(CONTROL_CHARACTER);
        }
        // A backslash as the last byte gives EOF_STRING.
        if (++pos_ == text_.size()) fail(EOF_STRING);
        const char letter = text_[pos_++];
        if (letter == 'u') {
            if (out != nullptr) {
                parse_unicode_escape(*out);
            } else {
                decode_hex_escape();
            }
        } else if (const char decoded = simple_escape(letter)) {
            if (out != nullptr) *out += decoded;
        } else {
            fail(INVALID_ESCAPE);
        }
        start = pos_;
    }
}

// A \u escape; characters beyond the BMP come as a leading and a trailing surrogate escape.
void JsonReader::parse_unicode_escape(std::string& out) {
    const std::uint16_t lead = decode_hex_escape();
    if (lead >= 0xDC00 && lead <= 0xDFFF) fail(LONE_SURROGATE);
    if (lead < 0xD800 || lead > 0xDBFF) {
        append_utf8(out, lead);
        return;
    }
    for (const char expected : {'\\', 'u'}) {
        if (at_end()) fail(EOF_STRING);
        if (text_[pos_++] != expected) fail(END_OF_HEX_ESCAPE);
    }
    const std::uint16_t trail = decode_hex_escape();
    if (trail < 0xDC00 || trail > 0xDFFF) fail(LONE_SURROGATE);
    append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(lead - 0xD800) << 10) |
                                static_cast<std::uint32_t>(trail - 0xDC00)));
}

std::uint16_t JsonReader::decode_hex_escape() {
    // With fewer than four bytes left the cursor moves to the end, so EOF_STRING points at the
    // last byte. Otherwise all four digits are consumed before validity is checked, so
    // INVALID_ESCAPE points at the fourth.
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        fail(EOF_STRING);
    }
    int value = 0;
    bool valid = true;
    for (int k = 0; k < 4; ++k) {
        const int digit = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
        valid = valid && digit >= 0;
        value = value * 16 + digit;
    }
    pos_ += 4;
    if (!valid) fail(INVALID_ESCAPE);
    return static_cast<std::uint16_t>(value);
}

// Checks the grammar of a number whose value is not kept (so it never overflows).
void JsonReader::ignore_number() {
    // Called on a digit, or after skip_value has consumed a minus; a bare "-" at the end of text
    // makes first NUL and fails as INVALID_NUMBER.
    const char first = at_end() ? '\0' : text_[pos_];
    if (!at_end()) ++pos_;
    if (first == '0') {
        if (!at_end() && is_ascii_digit(peek())) fail_peek(INVALID_NUMBER);
    } else if (is_ascii_digit(first)) {
        while (!at_end() && is_ascii_digit(peek())) ++pos_;
    } else {
        fail(INVALID_NUMBER);
    }
    if (!at_end() && peek() == '.') {
        const std::size_t digits_start = ++pos_;
        while (!at_end() && is_ascii_digit(peek())) ++pos_;
        if (pos_ == digits_start) fail_peek(INVALID_NUMBER);
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        ++pos_;
        if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
        // When the exponent has no digit, the cursor steps onto the offending byte so the error
        // points at it.
        if (at_end() || !is_ascii_digit(peek())) {
            if (!at_end()) ++pos_;
            fail(INVALID_NUMBER);
        }
        while (!at_end() && is_ascii_digit(peek())) ++pos_;
    }
}

void JsonReader::enter_nesting() {
    // The post-decrement fails once the remaining depth is already 0; pos_ has not moved, so the
    // error points at the opening bracket or brace.
    if (remaining_depth_-- == 0) fail_peek(RECURSION_LIMIT);
}

// Steps to the next member of an object: false at the closing brace (left unread), else reads
// the member's key into key.
bool JsonReader::next_key(bool& first, std::string& key) {
    // "{1:2}" fails here with KEY_MUST_BE_STRING.
    if (!next_item(first, '}', EOF_OBJECT, EXPECTED_OBJECT_COMMA)) return false;
    if (peek() != '"') fail_peek(KEY_MUST_BE_STRING);
    ++pos_;
    parse_string(&key);
    return true;
}

void JsonReader::parse_object_colon() {
    if (!skip_whitespace()) fail_peek(EOF_OBJECT);
    if (peek() != ':') fail_peek(EXPECTED_COLON);
    ++pos_;
}

// Reads the value that starts under the cursor (white space already skipped). Recursion is
// bounded by the nesting limit.
JsonValue JsonReader::parse_value_here() {
    // Arrays and objects recurse, bounded by enter_nesting. HugeInteger and Float numbers both
    // become doubles.
    const char c = peek();
    switch (c) {
        case 'n':
            ++pos_, parse_ident("ull");
            return JsonValue(nullptr);
        case 't':
            ++pos_, parse_ident("rue");
            return JsonValue(true);
        case 'f':
            ++pos_, parse_ident("alse");
            return JsonValue(false);
        case '"': {
            ++pos_;
            std::string text;
            parse_string(&text);
            return JsonValue(std::move(text));
        }
        case '[': {
            enter_nesting();
            ++pos_;
            JsonArray items;
            bool first = true;
            while (next_element(first)) items.push_back(parse_value_here());
            end_sequence();
            return JsonValue(std::move(items));
        }
        case '{': {
            enter_nesting();
            ++pos_;
            JsonObject members;
            std::unordered_set<std::string> keys;  // once past LINEAR_KEY_CHECK_LIMIT members
            bool first = true;
            std::string key;
            while (next_key(first, key)) {
                // A key given twice is an error, as in a record: which value counts would be a
                // guess.
                bool repeated = false;
                // Up to eight members are checked by a linear scan. At the ninth key the set is
                // filled once with the existing eight; after that it is never empty, so it is not
                // refilled.
                if (members.size() < LINEAR_KEY_CHECK_LIMIT) {
                    repeated = std::any_of(members.begin(), members.end(),
                                           [&](const auto& member) { return member.first == key; });
                } else {
                    if (keys.empty()) {
                        for (const auto& member : members) keys.insert(member.first);
                    }
                    repeated = !keys.insert(key).second;
                }
                // The cursor sits right after the key, before its colon, so the error points at
                // the key.
                if (repeated) fail_after_object("duplicate field `" + key + "`");
                parse_object_colon();
                if (!skip_whitespace()) fail_peek(EOF_VALUE);
                // key is moved from here; the next next_key call clears it in parse_string before
                // reuse.
                members.emplace_back(std::move(key), parse_value_here());
            }
            // next_key returned false with the brace still unread.
            ++pos_;  // the closing brace
            leave_nesting();
            // Sorting comes after reading, so duplicate checks and errors follow the order of the
            // text.
            settle_object(members);
            return JsonValue(std::move(members));
        }
        default:
            break;
    }
    if (c != '-' && !is_ascii_digit(c)) fail_peek(EXPECTED_VALUE);
    if (c == '-') ++pos_;
    const Number n = parse_number(c != '-');
    switch (n.kind) {
        case Number::Unsigned:
            return JsonValue(n.u);
        case Number::Signed:
            return JsonValue(n.i);
        default:
            return JsonValue(n.f);
    }
}

// True when trimming leaves nothing, empty text included.
bool is_blank_option_text(std::string_view text) {
    return trim_unicode_space(text).empty();
}

// One complete value with nothing but white space after it; any error is thrown as TarnelError
// with its line and column.
JsonValue parse_json_value(std::string_view text) {
    JsonReader reader(text);
    JsonValue value = reader.read_value();
    reader.finish();
    return value;
}

}  // namespace tarnel
