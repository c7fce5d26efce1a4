// Option values, input text and output delivery shared by the commands.

#include "cli/args.hpp"

#include <limits>

#include "common/file.hpp"
#include "common/text.hpp"
#include "pathdata/numbers.hpp"

namespace tarnel {

std::string ArgCursor::value(std::string_view name) {
    if (!more()) throw TarnelError(std::string(name) + " requires a value");
    return args[pos++];
}

std::uint64_t ArgCursor::integer(std::string_view name) {
    auto parsed = parse_cli_integer(value(name), std::numeric_limits<std::uint64_t>::max());
    if (!parsed) throw TarnelError(std::string(name) + " must be an integer");
    return *parsed;
}

std::uint8_t ArgCursor::byte(std::string_view name) {
    auto parsed = parse_cli_integer(value(name), 255);
    if (!parsed) throw TarnelError(std::string(name) + " must be an integer");
    return static_cast<std::uint8_t>(*parsed);
}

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

bool InputOutput::take(ArgCursor& cursor, std::string_view argument) {
    if (argument == "-i" || argument == "--input") {
        input = cursor.value("--input");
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

std::optional<std::uint64_t> parse_cli_integer(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : text) {
        if (!is_ascii_digit(ch)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

void fail_unknown_option(std::string_view argument) {
    throw TarnelError("unknown option " + std::string(argument));
}

std::string write_file_or_return(std::string text, const std::optional<std::string>& output) {
    if (!output) return text;
    if (text.empty() || text.back() != '\n') text += '\n';
    write_file_replacing(*output, text);
    return std::string();
}

std::string report_text(const JsonValue& report, bool compact) {
    return write_json(report, compact ? 0 : 2);
}

}  // namespace tarnel
