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

// Runs a routine whose failures a Python caller sees as ValueError raised by the routine itself:
// a TarnelError comes out as a PyValueError with the same message.
template <class F>
auto with_value_error(F&& routine) -> decltype(routine()) {
    try {
        return routine();
    } catch (const PyValueError&) {
        throw;
    } catch (const TarnelError& error) {
        throw PyValueError(error.message());
    }
}

}  // namespace tarnel
