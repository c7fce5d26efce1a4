#pragma once
// Our thin binding layer over CPython's limited API: the rows that define each function,
// signature matching, argument conversion, result conversion and error translation. Only
// src/module/ includes Python.h.

#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030B0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/json.hpp"

namespace tarnel::py {

// Thrown when a Python exception is already pending; the call returns NULL.
struct PyErrorSet {};

// Most items a number list or text list argument may hold; a longer sequence is refused before
// its items are read, so a huge or lying sequence cannot hang the call or exhaust memory.
inline constexpr Py_ssize_t MAX_LIST_ITEMS = Py_ssize_t{1} << 20;

// Most parameters one signature may have (the slots of Args).
inline constexpr std::size_t MAX_PARAMS = 16;

// Parameter names and how many of them (the leading ones) are required, read once from a text
// signature such as "name(a, b=1)" or "name($self, a)".
struct Signature {
    std::string name;  // "name()" as it appears in TypeError messages
    std::vector<std::string> params;
    std::size_t required = 0;

    static Signature from_doc(const char* doc);
};

// The arguments of one call matched to a signature. Converters must be called in parameter
// order; the first failure raises (with a note naming the parameter) by throwing PyErrorSet.
class Args {
public:
    Args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
    ~Args();
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    std::string_view text(std::size_t i);
    std::optional<std::string_view> opt_text(std::size_t i);
    // A file path: a str, or an os.PathLike object (such as pathlib.Path), whose os.fspath()
    // may be a str or bytes (used as the file name's bytes). A bytes object is refused.
    std::string_view path(std::size_t i);
    // True when the argument is a str, which a function taking markup or a path tells apart by
    // its text; any other path-like object always names a file.
    bool is_str(std::size_t i) const;
    // A bytes argument; none for None or when omitted.
    std::optional<std::string_view> opt_bytes(std::size_t i);
    double number(std::size_t i, double fallback = 0.0);
    std::optional<double> opt_number(std::size_t i, std::optional<double> fallback = std::nullopt);
    std::uint64_t count(std::size_t i, std::uint64_t fallback = 0);
    std::optional<std::uint64_t> opt_count(std::size_t i,
                                           std::optional<std::uint64_t> fallback = std::nullopt);
    bool flag(std::size_t i, bool fallback = false);
    std::optional<bool> opt_flag(std::size_t i, std::optional<bool> fallback = std::nullopt);
    // The argument itself, borrowed, for a parameter the function reads on its own.
    PyObject* object(std::size_t i) const { return required_slot(i); }
    std::vector<double> number_list(std::size_t i);
    std::vector<std::string> text_list(std::size_t i);

private:
    [[noreturn]] void fail(std::size_t i);         // adds the note and throws PyErrorSet
    PyObject* required_slot(std::size_t i) const;  // the argument; a logic error when omitted
    const Signature& sig_;
    PyObject* slots_[MAX_PARAMS] = {};
    std::vector<PyObject*> owned_;  // converted values the returned views point into
};

// Adds "while processing '{name}'" to the pending exception.
void add_note_to_pending(const std::string& name);

// Sets the conversion TypeError "'{type of found}' object cannot be converted to '{expected}'".
void raise_type_error(PyObject* found, const char* expected);

// True for a text signature without parameters, "name()": that function takes METH_NOARGS.
constexpr bool takes_no_args(std::string_view signature) {
    return signature.ends_with("()");
}

// Runs a wrapper body and translates C++ failures: TarnelError -> the class of its kind
// (ValueError for each) with its message, an option's in the words of its key,
// bad_alloc -> MemoryError, Interrupted -> the exception of the signal handler that stopped the
// work (KeyboardInterrupt), anything else -> SystemError.
template <class F>
PyObject* guarded(F&& body) noexcept;

void raise_value_error(const std::string& message);
void raise_from_current_exception() noexcept;

// Releases the interpreter lock while it lives and takes it back when it ends, also when an
// exception passes, so other Python threads run meanwhile. On the main thread the work inside
// also notices Ctrl-C: check_interrupt() runs the pending signal handlers (taking the lock for
// that moment) and stops the work when one raised.
class LockReleased {
public:
    LockReleased();
    ~LockReleased();
    LockReleased(const LockReleased&) = delete;
    LockReleased& operator=(const LockReleased&) = delete;

private:
    InterruptScope interrupt_;
    PyThreadState* previous_;
};

// Runs the core work with the interpreter lock released and returns its result. The work must
// touch no Python object: convert the arguments before, build the result after.
template <class Work>
auto unlocked(Work&& work) -> decltype(work()) {
    LockReleased released;
    return work();
}

// Path data of at most this many bytes is worked on with the interpreter lock kept. Such a call
// takes a microsecond or two (some tens at worst, for huge numbers written with many decimals),
// less than handing the lock to another thread and waiting to take it back, which under eight
// busy threads made these calls several times slower than on one.
inline constexpr std::size_t SMALL_PATH_BYTES = 256;

// unlocked(work), but with the lock kept for input of at most SMALL_PATH_BYTES. Only for work
// that grows with the length of its input alone (reading, rewriting and writing path data), so
// that a short input is also short work; measuring, whose cost also depends on the geometry and
// the tolerance, keeps the lock only within a budget of halving steps (api_measure.cpp).
template <class Work>
auto unlocked_unless_small(std::size_t input_bytes, Work&& work) -> decltype(work()) {
    if (input_bytes <= SMALL_PATH_BYTES) return work();
    return unlocked(work);
}

// Notes the interpreter's main thread, the one Ctrl-C interrupts; called when the module loads.
void note_main_thread();

// Results.
PyObject* to_py(std::string_view text);
PyObject* to_py(double value);
PyObject* to_py(std::uint64_t value);
PyObject* to_py(const std::vector<double>& values);
PyObject* to_py(const std::vector<std::vector<double>>& rows);
PyObject* to_py_pair(double x, double y);
// A tuple of the items, which it steals; NULL (items released) when any item is NULL.
PyObject* to_py_tuple(std::initializer_list<PyObject*> items);
// A JSON value returned to Python as compact JSON text.
PyObject* json_to_py(const JsonValue& value);
PyObject* none();

template <class F>
PyObject* guarded(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raise_from_current_exception();
        return nullptr;
    }
}

// Calls the wrapper body impl(Args&) after matching the arguments to the signature.
template <class Impl>
PyObject* call(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames, Impl impl) noexcept {
    return guarded([&]() -> PyObject* {
        Args a(signature, args, nargs, kwnames);
        return impl(a);
    });
}

// One Python function or method, written down once: its name, its parameters as its text
// signature shows them, its entry point and calling convention, and its documentation. The
// interpreter's definition, the docstring's text signature block ("name(params)\n--\n\n") and
// the argument matcher's Signature all come from this row (define_functions).
struct Function {
    const char* name;
    const char* parameters;       // "(path_data, decimals=4, minify=False)", "($self, dx, dy)"
    PyCFunction entry;            // cast to the type PyMethodDef holds
    int flags;                    // the calling convention, METH_STATIC for a static method
    const Signature** signature;  // where the entry finds its Signature once it is defined
    const char* doc;
};

// The interpreter's definitions of the rows of the tables, in order and ended by the empty one,
// with their Signatures set. They live as long as the process (the interpreter keeps pointers to
// them and to their texts): call it once per table list.
PyMethodDef* define_functions(std::initializer_list<std::span<const Function>> tables);

// A module function's wrapper: converts the arguments, runs the work, returns a new reference.
using Wrapper = PyObject* (*)(Args& args);

// The entry points of one wrapper: a fast call with keywords, and the same for a function
// without parameters, which the interpreter calls without arguments.
template <Wrapper W>
struct Entry {
    static inline const Signature* signature = nullptr;
    static PyObject* fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        return call(*signature, args, nargs, kwnames, W);
    }
    static PyObject* noargs(PyObject* self, PyObject*) { return fast(self, nullptr, 0, nullptr); }
};

// The row of a function whose wrapper is W: one without parameters ("()") takes METH_NOARGS,
// every other one fast calls with keywords; extra_flags adds METH_STATIC for a static method.
template <Wrapper W>
Function function_row(const char* name, const char* parameters, const char* doc,
                      int extra_flags = 0) {
    const bool none = takes_no_args(parameters);
    return Function{name,
                    parameters,
                    none ? Entry<W>::noargs : (PyCFunction)(void (*)(void))Entry<W>::fast,
                    (none ? METH_NOARGS : METH_FASTCALL | METH_KEYWORDS) | extra_flags,
                    &Entry<W>::signature,
                    doc};
}

}  // namespace tarnel::py

// The table row of the module function NAME, whose wrapper is the function NAME(Args&).
#define TARNEL_FUNCTION(NAME, PARAMETERS, DOC) \
    ::tarnel::py::function_row<&NAME>(#NAME, PARAMETERS, DOC)
