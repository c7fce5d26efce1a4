#pragma once
// Helpers shared by the C++ unit tests.

#include <string>

#include "common/error.hpp"

namespace tarnel::testing {

// The message of the TarnelError a call throws, or "<no error>" when it returns normally.
template <class F>
std::string error_of(F&& call) {
    try {
        call();
    } catch (const TarnelError& e) {
        return e.message();
    }
    return "<no error>";
}

}  // namespace tarnel::testing
