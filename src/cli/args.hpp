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

// The cursor over one command's arguments (those after the command name). An argument
// "--name=value" is the option --name with that value; "--" ends the options, and nothing may
// follow it, since no command takes operands. A single-valued option may be given once.
struct ArgCursor {
    std::vector<std::string> args;
    std::size_t pos = 0;                             // index of the next argument to take
    std::optional<std::string_view> standard_input;  // the bytes an input "-" reads, if given

    explicit ArgCursor(std::vector<std::string> list,
                       std::optional<std::string_view> stdin_bytes = std::nullopt)
        : args(std::move(list)), standard_input(stdin_bytes) {}

    // True while options remain. Fails with "{name} does not take a value" when the option just
    // taken was a flag given as "--name=value", and with "unexpected argument {}" for an
    // argument after "--".
    bool more();
    // Takes the next option and returns its name (the part before "=" of "--name=value").
    std::string next();
    // Takes the value of the option just taken, whose long name is given: the text after its "="
    // or the next argument, unchanged; fails with "{name} requires a value" at the end of the
    // arguments and with "{name} can be given only once" when the option was given before.
    std::string value(std::string_view name);
    // The same for an option that collects every value it is given (--op, --tarnel-plugin).
    std::string repeated_value(std::string_view name);
    // The value read by the unsigned integer rule; "{name} must not be negative" for a minus
    // sign before digits, "{name} must be an integer" for anything else refused.
    std::uint64_t integer(std::string_view name);
    // The same, limited to 0..255.
    std::uint8_t byte(std::string_view name);
    // An integer count of decimals: above 65535, the number formatter's own limit, it fails with
    // "{name} must be at most 65535" before any work is done.
    std::uint64_t decimals(std::string_view name);
    // The value read by the decimal rule (NaN and infinities pass); "{name} must be a number".
    double decimal(std::string_view name);
    // Fails with "unknown option {argument}", the argument just taken exactly as given.
    [[noreturn]] void fail_unknown() const;

private:
    std::string taken_;                  // the argument just taken, whole
    std::optional<std::string> joined_;  // its "=value" part, until the option takes it
    std::vector<std::string> given_;     // single-valued options already given
    bool ended_ = false;                 // "--" was taken
    std::uint64_t integer_within(std::string_view name, std::uint64_t max);
};

// The input and output files most commands take: -i/--input and -o/--output. An input "-" is
// the standard input the cursor carries and an output "-" the standard output.
struct InputOutput {
    std::optional<std::string> input;   // none until given
    std::optional<std::string> output;  // none: the result goes to standard output

    // Takes -i/--input or -o/--output with its value; false for any other argument.
    bool take(ArgCursor& cursor, std::string_view argument);
    // The input path; fails with "--input is required" when none was given.
    const std::string& required_input() const;
    // The whole input (required) as bytes, or as text decoded as read_file_text decodes files;
    // pipes, FIFOs and devices are read too.
    std::string read_bytes() const;
    std::string read_text() const;
    // Runs work on what was read from the input: a failure about the content names the file
    // first, "broken.svg: Could not parse SVG: ..." (naming_input); standard input has no name.
    template <class F>
    auto about_input(F&& work) const -> decltype(work()) {
        if (!input || *input == "-") return work();
        return naming_input(*input, work);
    }

private:
    std::optional<std::string_view> standard_input_;
};

// The unsigned integer rule: ASCII digits, one optional leading "+", leading zeros allowed, no
// blanks or other characters, at most max; none when refused.
std::optional<std::uint64_t> parse_cli_integer(std::string_view text, std::uint64_t max);

// Without an output path, or with "-", returns the text for standard output. With one, writes
// the text (one line feed added unless it already ends with one) as the whole file, atomically,
// and returns an empty text; fails with the message of write_file_replacing and leaves any old
// file as it was.
std::string write_file_or_return(std::string text, const std::optional<std::string>& output);

// A JSON report as the commands print it: indented by two blanks, or compact; ends with a line
// feed, as every text for people and line tools does.
std::string report_text(const JsonValue& report, bool compact);

// Fails with "Use either {first} or {second}, not both" when both options were given.
void refuse_both(bool first_given, std::string_view first, bool second_given,
                 std::string_view second);

// Runs a routine whose failure the command prints as a library caller meets it: one of the value
// kind with the kind's name first, "ValueError: {message}".
template <class F>
auto naming_value_kind(F&& routine) -> decltype(routine()) {
    try {
        return routine();
    } catch (const TarnelError& error) {
        if (error.kind() != ErrorKind::value) throw;
        throw TarnelError("ValueError: " + error.message());
    }
}

}  // namespace tarnel
