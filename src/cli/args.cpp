// Option values, input text and output delivery shared by the commands.

#include "cli/args.hpp"

#include <algorithm>
#include <limits>

#include "common/file.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"

namespace tarnel {

// A value still held in joined_ here means the option just taken was a flag written as
// "--name=value", since any option that takes a value empties joined_ when it reads it. The
// message names only the part before "=".
bool ArgCursor::more() {
    if (joined_) {
        throw TarnelError(taken_.substr(0, taken_.find('=')) + " does not take a value");
    }
    // "--" is taken once. Any argument after it fails on the next line, so a trailing "--" is
    // accepted and then ends the loop.
    if (!ended_ && pos < args.size() && args[pos] == "--") {
        ended_ = true;
        ++pos;
    }
    if (ended_ && pos < args.size()) throw TarnelError("unexpected argument " + args[pos]);
    return pos < args.size();
}

// Clearing joined_ keeps the previous option's "=value" from reaching this one. The test equals >
// 2 leaves "--=x" whole, and a short option such as "-i=x" is never split, so it is returned as
// given and will most likely be an unknown option.
std::string ArgCursor::next() {
    taken_ = args[pos++];
    joined_.reset();
    const std::size_t equals = taken_.find('=');
    if (taken_.starts_with("--") && equals != std::string::npos && equals > 2) {
        joined_ = taken_.substr(equals + 1);
        return taken_.substr(0, equals);
    }
    return taken_;
}

// Moving the joined text out and resetting joined_ is what tells more() that the value was used.
// Otherwise the next argument is taken as it stands, even one that starts with "-".
std::string ArgCursor::repeated_value(std::string_view name) {
    if (joined_) {
        std::string text = std::move(*joined_);
        joined_.reset();
        return text;
    }
    if (pos >= args.size()) throw TarnelError(std::string(name) + " requires a value");
    return args[pos++];
}

// Repeats are matched on the name passed in, not on the spelling given. InputOutput passes
// "--input" for both -i and --input, so "-i a --input b" fails as a repeat.
std::string ArgCursor::value(std::string_view name) {
    for (const std::string& earlier : given_) {
        if (earlier == name) throw TarnelError(std::string(name) + " can be given only once");
    }
    std::string text = repeated_value(name);
    given_.emplace_back(name);
    return text;
}

// A text that parses but exceeds max, such as "300" for a byte, is reported as "must be an
// integer". "-5" gets the negative message, while "-" alone or "-x" falls through to the integer
// message.
std::uint64_t ArgCursor::integer_within(std::string_view name, std::uint64_t max) {
    const std::string text = value(name);
    auto parsed = parse_cli_integer(text, max);
    if (parsed) return *parsed;
    // A minus sign before digits is a negative number, which deserves its own message.
    const std::string_view digits = std::string_view(text).substr(text.empty() ? 0 : 1);
    if (text.starts_with('-') && !digits.empty() &&
        std::all_of(digits.begin(), digits.end(), is_ascii_digit)) {
        throw TarnelError(std::string(name) + " must not be negative");
    }
    throw TarnelError(std::string(name) + " must be an integer");
}

std::uint64_t ArgCursor::integer(std::string_view name) {
    return integer_within(name, std::numeric_limits<std::uint64_t>::max());
}

// The cast cannot truncate, because integer_within has already refused anything above 255.
std::uint8_t ArgCursor::byte(std::string_view name) {
    return static_cast<std::uint8_t>(integer_within(name, 255));
}

// Non-numbers fail with the integer message before the MAX_DECIMALS limit is checked.
std::uint64_t ArgCursor::decimals(std::string_view name) {
    std::uint64_t count = integer(name);
    if (count > MAX_DECIMALS) {
        throw TarnelError(std::string(name) + " must be at most " + std::to_string(MAX_DECIMALS));
    }
    return count;
}

double ArgCursor::decimal(std::string_view name) {
    auto parsed = parse_decimal(value(name));
    if (!parsed) throw TarnelError(std::string(name) + " must be a number");
    return *parsed;
}

void ArgCursor::fail_unknown() const {
    throw TarnelError("unknown option " + taken_);
}

// The cursor's standard input is copied only when an input is given, so read_bytes finds it only
// then.
bool InputOutput::take(ArgCursor& cursor, std::string_view argument) {
    if (argument == "-i" || argument == "--input") {
        input = cursor.value("--input");
        standard_input_ = cursor.standard_input;
    } else if (argument == "-o" || argument == "--output") {
        output = cursor.value("--output");
    } else {
        return false;
    }
    return true;
}

const std::string& InputOutput::required_input() const {
    if (!input) throw TarnelError::from("--input is required");
    return *input;
}

std::string InputOutput::read_bytes() const {
    const std::string& path = required_input();
    if (path != "-") return read_file_bytes(path, InputKinds::streams);
    if (!standard_input_) {
        throw TarnelError::from("Could not read standard input: none was given");
    }
    // The limit is checked on the bytes the caller already holds. The returned string is an owned
    // copy of that view.
    if (standard_input_->size() > STREAM_INPUT_LIMIT) {
        throw TarnelError("Could not read standard input: " + std::string(STREAM_LIMIT_MESSAGE));
    }
    return std::string(*standard_input_);
}

std::string InputOutput::read_text() const {
    // required_input() runs first, so a missing --input fails before *input is read. For "-",
    // decoding failures get the same standard-input prefix as read failures.
    if (required_input() != "-") return read_file_text(*input, InputKinds::streams);
    std::string bytes = read_bytes();
    try {
        return decode_document_text(std::move(bytes));
    } catch (const TarnelError& error) {
        throw TarnelError("Could not read standard input: " + error.message());
    }
}

void refuse_both(bool first_given, std::string_view first, bool second_given,
                 std::string_view second) {
    if (first_given && second_given) {
        throw TarnelError("Use either " + std::string(first) + " or " + std::string(second) +
                          ", not both");
    }
}

std::optional<std::uint64_t> parse_cli_integer(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : text) {
        if (!is_ascii_digit(ch)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        // This test keeps value * 10 + digit within max without overflowing. With max 255: for
        // value 25 and digit 6, (255 - 6) / 10 = 24 and 25 > 24, so it is refused; for digit 5,
        // 250 / 10 = 25, so 255 is accepted.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string write_file_or_return(std::string text, const std::optional<std::string>& output) {
    // Text for standard output is returned unchanged; the final line feed is added only for files.
    if (!output || *output == "-") return text;
    if (text.empty() || text.back() != '\n') text += '\n';
    write_file_replacing(*output, text);
    return std::string();
}

std::string report_text(const JsonValue& report, bool compact) {
    // An indent of 0 gives the compact form and 2 the indented one. The final line feed is added
    // in both cases.
    return write_json(report, compact ? 0 : 2) + '\n';
}

}  // namespace tarnel
