#pragma once
// The one error type of the system: an owned message text and nothing else.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnel {

// A failure with a message that reaches users unchanged (Python sees ValueError(message)).
class TarnelError : public std::exception {
public:
    explicit TarnelError(std::string message) : message_(std::move(message)) {}
    // Copies a fixed text into a new error.
    static TarnelError from(std::string_view text) { return TarnelError(std::string(text)); }
    // The message exactly as stored, with nothing added.
    const std::string& fmt() const noexcept { return message_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Marks the few routines that raise ValueError with a fixed text directly; the command line
// prints the type name ("ValueError: ...") for these.
class PyValueError : public TarnelError {
public:
    using TarnelError::TarnelError;
};

// A refused option value, told in the words of whoever set it: the message (what the command
// line prints) names the option by its flag, "--max-colors must be at least 1"; key_message (what
// a Python caller sees) names it by its argument or options key, "max_colors must be at least 1".
// about_input marks a failure of the input against the option rather than of the value alone
// ("No traceable components survived --min-area"): that one is told with the input's name.
class OptionError : public TarnelError {
public:
    OptionError(std::string flag_message, std::string key_message, bool about_input = false)
        : TarnelError(std::move(flag_message)),
          key_message_(std::move(key_message)),
          about_input_(about_input) {}
    // The option named first, then the same words: "{flag}{rest}" and "{key}{rest}".
    static OptionError named(std::string_view flag, std::string_view key, std::string_view rest) {
        return OptionError(std::string(flag).append(rest), std::string(key).append(rest));
    }
    const std::string& key_message() const noexcept { return key_message_; }
    bool about_input() const noexcept { return about_input_; }

private:
    std::string key_message_;
    bool about_input_ = false;
};

// Runs a routine whose failures a Python caller sees as ValueError raised by the routine itself:
// a TarnelError comes out as a PyValueError with the same message.
// An OptionError passes as it is: Python sees its key wording as ValueError all the same.
template <class F>
auto with_value_error(F&& routine) -> decltype(routine()) {
    try {
        return routine();
    } catch (const PyValueError&) {
        throw;
    } catch (const OptionError&) {
        throw;
    } catch (const TarnelError& error) {
        throw PyValueError(error.message());
    }
}

// Runs work on what was read from the input called name; a failure is told with the name first,
// "broken.svg: Could not parse SVG: ...", so that in a loop over many files the message says
// which one failed. The refusal of an option's value alone passes unchanged.
template <class F>
auto naming_input(std::string_view name, F&& work) -> decltype(work()) {
    const auto named = [&](const std::string& message) {
        return std::string(name).append(": ").append(message);
    };
    try {
        return work();
    } catch (const OptionError& error) {
        if (!error.about_input()) throw;
        throw OptionError(named(error.message()), named(error.key_message()), true);
    } catch (const PyValueError& error) {
        throw PyValueError(named(error.message()));
    } catch (const TarnelError& error) {
        throw TarnelError(named(error.message()));
    }
}

}  // namespace tarnel
