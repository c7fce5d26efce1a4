#pragma once
// The one error type of the system: an owned message text and the kind of the failure.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnel {

// What a failure is about. The message is the same whoever reports it; the command line and the
// Python module (src/module/, the only place that knows the interpreter's exception classes)
// each tell a kind in their own way.
enum class ErrorKind : unsigned char {
    // The work failed on what it was given: a document that does not parse, a file that cannot
    // be read. Told with the input's name first where there is one (naming_input).
    input,
    // A wrong value refused by the routine itself, which says so by its kind: where the command
    // line shows the failure of such a routine as a library caller meets it, it writes the
    // kind's name before the message.
    value,
    // A refused option value, the option's alone whatever input it was for: told without the
    // input's name.
    option,
};

// A failure with a message that reaches users unchanged, and its kind.
class TarnelError : public std::exception {
public:
    explicit TarnelError(std::string message, ErrorKind kind = ErrorKind::input)
        : message_(std::move(message)), kind_(kind) {}
    // Copies a fixed text into a new error.
    static TarnelError from(std::string_view text) { return TarnelError(std::string(text)); }
    // The message exactly as stored, with nothing added.
    const std::string& fmt() const noexcept { return message_; }
    const std::string& message() const noexcept { return message_; }
    // The message for a caller who set options by argument or key rather than by command-line
    // flag: an OptionError's own wording, the message itself for every other failure.
    const std::string& key_message() const noexcept {
        return has_key_message_ ? key_message_ : message_;
    }
    ErrorKind kind() const noexcept { return kind_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The same failure in other words (each wording passed through reword) or of another kind.
    template <class Reword>
    TarnelError reworded(Reword&& reword, ErrorKind kind) const {
        TarnelError error(reword(message_), kind);
        if (has_key_message_) error.set_key_message(reword(key_message_));
        return error;
    }

protected:
    void set_key_message(std::string key_message) {
        key_message_ = std::move(key_message);
        has_key_message_ = true;
    }

private:
    std::string message_;
    std::string key_message_;
    bool has_key_message_ = false;
    ErrorKind kind_;
};

// A refused option value, told in the words of whoever set it: the message (what the command
// line prints) names the option by its flag, "--max-colors must be at least 1"; key_message (what
// a Python caller sees) names it by its argument or options key, "max_colors must be at least 1".
// about_input marks a failure of the input against the option rather than of the value alone
// ("No traceable components survived --min-area"): that one is of the input kind, told with the
// input's name.
class OptionError : public TarnelError {
public:
    OptionError(std::string flag_message, std::string key_message, bool about_input = false)
        : TarnelError(std::move(flag_message), about_input ? ErrorKind::input : ErrorKind::option) {
        set_key_message(std::move(key_message));
    }
    // The option named first, then the same words: "{flag}{rest}" and "{key}{rest}".
    static OptionError named(std::string_view flag, std::string_view key, std::string_view rest) {
        return OptionError(std::string(flag).append(rest), std::string(key).append(rest));
    }
    bool about_input() const noexcept { return kind() == ErrorKind::input; }
};

// Runs work whose every failure is of one kind: a failure of the input kind comes out as kind,
// in the same words; one already of another kind passes as it is.
template <class F>
auto failing_as(ErrorKind kind, F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const TarnelError& error) {
        if (error.kind() != ErrorKind::input) throw;
        throw error.reworded([](const std::string& words) { return words; }, kind);
    }
}

// Runs work on what was read from the input called name; a failure is told with the name first,
// "broken.svg: Could not parse SVG: ...", so that in a loop over many files the message says
// which one failed. The refusal of an option's value alone passes unchanged.
template <class F>
auto naming_input(std::string_view name, F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const TarnelError& error) {
        if (error.kind() == ErrorKind::option) throw;
        throw error.reworded(
            [&](const std::string& words) { return std::string(name).append(": ").append(words); },
            error.kind());
    }
}

}  // namespace tarnel
