#pragma once
// What every command shares: the argument cursor, the integer and decimal value rules, the
// delivery of a result to standard output or a file, and the JSON report
// printer. Commands report failure by throwing TarnelError; the dispatcher turns the message
// into exit code 1.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace tarnel {

// The cursor over one command's arguments (those after the command name).
struct ArgCursor {
    std::vector<std::string> args;
    std::size_t pos = 0;  // index of the next argument to take

    explicit ArgCursor(std::vector<std::string> list) : args(std::move(list)) {}

    // True while arguments remain.
    bool more() const { return pos < args.size(); }
    // Takes the next argument; callers check more() first.
    std::string next() { return args[pos++]; }
    // Takes the next argument as the value of the option with this long name, unchanged; fails
    // with "{name} requires a value" at the end of the arguments.
    std::string value(std::string_view name);
    // The value read by the unsigned integer rule; "{name} must be an integer" when refused.
    std::uint64_t integer(std::string_view name);
    // The same, limited to 0..255.
    std::uint8_t byte(std::string_view name);
    // An integer count of decimals: above 65535, the number formatter's own limit, it fails with
    // "{name} must be at most 65535" before any work is done.
    std::uint64_t decimals(std::string_view name);
    // The value read by the decimal rule (NaN and infinities pass); "{name} must be a number".
    double decimal(std::string_view name);
};

// The input and output files most commands take: -i/--input and -o/--output.
struct InputOutput {
    std::optional<std::string> input;   // none until given
    std::optional<std::string> output;  // none: the result goes to standard output

    // Takes -i/--input or -o/--output with its value; false for any other argument.
    bool take(ArgCursor& cursor, std::string_view argument);
    // The input path; fails with "--input is required" when none was given.
    const std::string& required_input() const;
};

// The unsigned integer rule: ASCII digits, one optional leading "+", leading zeros allowed, no
// blanks or other characters, at most max; none when refused.
std::optional<std::uint64_t> parse_cli_integer(std::string_view text, std::uint64_t max);

// Fails with "unknown option {argument}".
[[noreturn]] void fail_unknown_option(std::string_view argument);

// Without an output path returns the text for standard output. With one, writes the text (one
// line feed added unless it already ends with one) as the whole file, atomically, and returns
// an empty text; fails with the OS error text and leaves any old file as it was.
std::string write_file_or_return(std::string text, const std::optional<std::string>& output);

// A JSON report as the commands print it: indented by two blanks, or compact; no final line feed.
std::string report_text(const JsonValue& report, bool compact);

// Runs a routine that is the body of a Python function; its ValueError-marked failure becomes
// "ValueError: {message}", as a Python caller would see it printed.
template <class F>
auto call_python_facing(F&& routine) -> decltype(routine()) {
    try {
        return routine();
    } catch (const PyValueError& error) {
        throw TarnelError("ValueError: " + error.message());
    }
}

}  // namespace tarnel
