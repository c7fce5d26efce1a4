// Argument matching and conversion, results and error translation for every Python function.

#include "module/binding.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>

namespace tarnel::py {
namespace {

// The name of an object's type, for messages ("int", "NoneType").
std::string type_name(PyObject* obj) {
    std::string name = "object";
    PyObject* text = PyType_GetName(Py_TYPE(obj));
    if (text != nullptr) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
        if (utf8 != nullptr) name.assign(utf8, static_cast<std::size_t>(size));
        Py_DECREF(text);
    }
    PyErr_Clear();
    return name;
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'", as the interpreter lists missing arguments.
std::string quoted_list(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += "'" + names[i] + "'";
    }
    return out;
}

// Owns one new reference for the length of a scope, also when a C++ exception passes.
struct OwnedRef {
    PyObject* ptr;
    ~OwnedRef() { Py_XDECREF(ptr); }
};

[[noreturn]] void throw_type_error(const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw PyErrorSet{};
}

// NumPy's boolean scalar is accepted as a flag without importing NumPy: its type is
// numpy.bool_ (numpy.bool from NumPy 2 on).
bool is_numpy_bool(PyObject* obj) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
    PyObject* module = PyObject_GetAttrString(type, "__module__");
    if (module == nullptr) {
        PyErr_Clear();
        return false;
    }
    bool numpy = PyUnicode_Check(module) && PyUnicode_CompareWithASCIIString(module, "numpy") == 0;
    Py_DECREF(module);
    if (!numpy) return false;
    std::string name = type_name(obj);
    return name == "bool_" || name == "bool";
}

}  // namespace

void raise_type_error(PyObject* found, const char* expected) {
    std::string message =
        "'" + type_name(found) + "' object cannot be converted to '" + expected + "'";
    PyErr_SetString(PyExc_TypeError, message.c_str());
}

Signature Signature::from_doc(const char* doc) {
    Signature sig;
    std::string_view text(doc);
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(')');
    sig.name = std::string(text.substr(0, open)) + "()";
    std::string_view list = text.substr(open + 1, close - open - 1);
    while (!list.empty()) {
        std::size_t comma = list.find(", ");
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
        if (item == "$self") continue;
        std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) ++sig.required;
        sig.params.emplace_back(item.substr(0, equals));
    }
    return sig;
}

Args::Args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
    : sig_(sig) {
    const std::size_t count = sig.params.size();
    if (count > MAX_PARAMS) throw std::logic_error("signature has too many parameters");
    const auto given = static_cast<std::size_t>(nargs);
    if (given > count) {
        bool exact = sig.required == count;
        std::string takes =
            exact ? std::to_string(count)
                  : "from " + std::to_string(sig.required) + " to " + std::to_string(count);
        throw_type_error(sig.name + " takes " + takes + " positional argument" +
                         (exact && count == 1 ? "" : "s") + " but " + std::to_string(given) +
                         (given == 1 ? " was" : " were") + " given");
    }
    for (std::size_t i = 0; i < given; ++i) slots_[i] = args[i];
    if (kwnames != nullptr) {
        Py_ssize_t kwcount = PyTuple_Size(kwnames);
        for (Py_ssize_t k = 0; k < kwcount; ++k) {
            PyObject* key = PyTuple_GetItem(kwnames, k);
            std::size_t index = count;
            for (std::size_t i = 0; i < count; ++i) {
                if (PyUnicode_CompareWithASCIIString(key, sig.params[i].c_str()) == 0) {
                    index = i;
                    break;
                }
            }
            Py_ssize_t size = 0;
            const char* utf8 = PyUnicode_AsUTF8AndSize(key, &size);
            std::string name =
                utf8 != nullptr ? std::string(utf8, static_cast<std::size_t>(size)) : "?";
            PyErr_Clear();
            if (index == count) {
                throw_type_error(sig.name + " got an unexpected keyword argument '" + name + "'");
            }
            if (slots_[index] != nullptr) {
                throw_type_error(sig.name + " got multiple values for argument '" + name + "'");
            }
            slots_[index] = args[nargs + k];
        }
    }
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < sig.required; ++i) {
        if (slots_[i] == nullptr) missing.push_back(sig.params[i]);
    }
    if (!missing.empty()) {
        throw_type_error(sig.name + " missing " + std::to_string(missing.size()) +
                         " required positional argument" + (missing.size() == 1 ? "" : "s") + ": " +
                         quoted_list(missing));
    }
}

Args::~Args() {
    for (PyObject* obj : owned_) Py_DECREF(obj);
}

void add_note_to_pending(const std::string& name) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) return;
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value != nullptr) {
        std::string note = "while processing '" + name + "'";
        PyObject* result = PyObject_CallMethod(value, "add_note", "s", note.c_str());
        if (result == nullptr) PyErr_Clear();
        Py_XDECREF(result);
    }
    PyErr_Restore(type, value, traceback);
}

void Args::fail(std::size_t i) {
    add_note_to_pending(sig_.params[i]);
    throw PyErrorSet{};
}

std::string_view Args::text(std::size_t i) {
    PyObject* obj = required_slot(i);
    if (!PyUnicode_Check(obj)) {
        raise_type_error(obj, "str");
        fail(i);
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
    if (utf8 == nullptr) fail(i);
    return {utf8, static_cast<std::size_t>(size)};
}

std::optional<std::string_view> Args::opt_text(std::size_t i) {
    if (slots_[i] == nullptr || slots_[i] == Py_None) return std::nullopt;
    return text(i);
}

std::string_view Args::path(std::size_t i) {
    PyObject* obj = required_slot(i);
    if (PyUnicode_Check(obj)) return text(i);
    // Bytes themselves are refused, as before: a function that also takes markup could not
    // tell a file name from a document.
    if (PyBytes_Check(obj)) {
        raise_type_error(obj, "str | os.PathLike");
        fail(i);
    }
    // The interpreter's own refusal: "expected str, bytes or os.PathLike object, not int".
    PyObject* name = PyOS_FSPath(obj);
    if (name == nullptr) fail(i);
    owned_.push_back(name);
    if (PyBytes_Check(name)) {
        char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(name, &data, &size) != 0) fail(i);
        // A name is told back in messages and reports, which are text: as a str without a UTF-8
        // form, a name that is not UTF-8 is refused with the interpreter's own error.
        OwnedRef decoded{PyUnicode_DecodeUTF8(data, size, "strict")};
        if (decoded.ptr == nullptr) fail(i);
        return {data, static_cast<std::size_t>(size)};
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(name, &size);
    if (utf8 == nullptr) fail(i);
    return {utf8, static_cast<std::size_t>(size)};
}

bool Args::is_str(std::size_t i) const {
    return slots_[i] != nullptr && PyUnicode_Check(slots_[i]);
}

std::optional<std::string_view> Args::opt_bytes(std::size_t i) {
    PyObject* obj = slots_[i];
    if (obj == nullptr || obj == Py_None) return std::nullopt;
    if (!PyBytes_Check(obj)) {
        raise_type_error(obj, "bytes");
        fail(i);
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(obj, &data, &size) != 0) fail(i);
    return std::string_view(data, static_cast<std::size_t>(size));
}

double Args::number(std::size_t i, double fallback) {
    PyObject* obj = slots_[i];
    if (obj == nullptr) return fallback;
    double value = PyFloat_AsDouble(obj);
    if (value == -1.0 && PyErr_Occurred()) fail(i);
    return value;
}

std::optional<double> Args::opt_number(std::size_t i, std::optional<double> fallback) {
    if (slots_[i] == nullptr) return fallback;
    if (slots_[i] == Py_None) return std::nullopt;
    return number(i);
}

std::uint64_t Args::count(std::size_t i, std::uint64_t fallback) {
    PyObject* obj = slots_[i];
    if (obj == nullptr) return fallback;
    OwnedRef index{PyNumber_Index(obj)};
    if (index.ptr == nullptr) fail(i);
    unsigned long long value = PyLong_AsUnsignedLongLong(index.ptr);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        // A negative count is a wrong value, told by name as the command line tells it; only a
        // count past 64 bits stays the interpreter's OverflowError.
        OwnedRef zero{PyLong_FromLong(0)};
        if (zero.ptr != nullptr && PyObject_RichCompareBool(index.ptr, zero.ptr, Py_LT) == 1) {
            PyErr_Clear();
            raise_value_error(sig_.params[i] + " must not be negative");
        }
        fail(i);
    }
    return value;
}

std::optional<std::uint64_t> Args::opt_count(std::size_t i, std::optional<std::uint64_t> fallback) {
    if (slots_[i] == nullptr) return fallback;
    if (slots_[i] == Py_None) return std::nullopt;
    return count(i);
}

bool Args::flag(std::size_t i, bool fallback) {
    PyObject* obj = slots_[i];
    if (obj == nullptr) return fallback;
    if (obj == Py_True) return true;
    if (obj == Py_False) return false;
    if (is_numpy_bool(obj)) {
        int truth = PyObject_IsTrue(obj);
        if (truth < 0) fail(i);
        return truth == 1;
    }
    raise_type_error(obj, "bool");
    fail(i);
}

std::optional<bool> Args::opt_flag(std::size_t i, std::optional<bool> fallback) {
    if (slots_[i] == nullptr) return fallback;
    if (slots_[i] == Py_None) return std::nullopt;
    return flag(i);
}

namespace {

// Visits the items of a sequence argument (never a str); visit(item) returns false after
// setting a Python error. The length is asked once: a sequence whose __len__ says more than
// it holds fails with the error of its __getitem__.
template <class Visit>
bool for_each_item(PyObject* obj, Visit visit) {
    if (PyUnicode_Check(obj) || !PySequence_Check(obj)) {
        raise_type_error(obj, "Sequence");
        return false;
    }
    Py_ssize_t size = PySequence_Size(obj);
    if (size < 0) return false;
    if (size > MAX_LIST_ITEMS) {
        std::string message =
            "sequence is too long: more than " + std::to_string(MAX_LIST_ITEMS) + " items";
        PyErr_SetString(PyExc_ValueError, message.c_str());
        return false;
    }
    for (Py_ssize_t k = 0; k < size; ++k) {
        OwnedRef item{PySequence_GetItem(obj, k)};
        if (item.ptr == nullptr || !visit(item.ptr)) return false;
    }
    return true;
}

}  // namespace

PyObject* Args::required_slot(std::size_t i) const {
    // Only the converters with a fallback may meet an omitted parameter.
    if (slots_[i] == nullptr) throw std::logic_error("required parameter has no value");
    return slots_[i];
}

std::vector<double> Args::number_list(std::size_t i) {
    std::vector<double> values;
    bool ok = for_each_item(required_slot(i), [&](PyObject* item) {
        double value = PyFloat_AsDouble(item);
        if (value == -1.0 && PyErr_Occurred()) return false;
        values.push_back(value);
        return true;
    });
    if (!ok) fail(i);
    return values;
}

std::vector<std::string> Args::text_list(std::size_t i) {
    std::vector<std::string> values;
    bool ok = for_each_item(required_slot(i), [&](PyObject* item) {
        if (!PyUnicode_Check(item)) {
            raise_type_error(item, "str");
            return false;
        }
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
        if (utf8 == nullptr) return false;
        values.emplace_back(utf8, static_cast<std::size_t>(size));
        return true;
    });
    if (!ok) fail(i);
    return values;
}

namespace {

// The interpreter's exception class for each kind of failure of the core: each is a value the
// caller passed that the work cannot take. A new kind makes the compiler ask for its class here.
PyObject* exception_class(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::input:   // the text, file or document given
        case ErrorKind::value:   // an argument the routine refuses itself
        case ErrorKind::option:  // an option's value
            return PyExc_ValueError;
    }
    return PyExc_SystemError;
}

void raise_error(PyObject* type, const std::string& message) {
    PyObject* text =
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    if (text == nullptr) return;
    PyErr_SetObject(type, text);
    Py_DECREF(text);
}

}  // namespace

void raise_value_error(const std::string& message) {
    raise_error(PyExc_ValueError, message);
}

void raise_from_current_exception() noexcept {
    try {
        throw;
    } catch (const PyErrorSet&) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error without exception set");
    } catch (const Interrupted&) {
        // The signal handler's exception is pending since the check that stopped the work.
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const TarnelError& error) {
        // A Python caller sets options by argument or key, never by command-line flag.
        raise_error(exception_class(error.kind()), error.key_message());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected internal error");
    }
}

namespace {

// The thread state this thread gave up in LockReleased; the interrupt query takes it back.
thread_local PyThreadState* released_state = nullptr;

// The main thread's identity: signal handlers run there only, so only there a check can stop
// the work. Set when the module loads, read by every call.
std::atomic<unsigned long> main_thread{0};

// Runs the pending signal handlers with the lock held for that moment; true when one raised
// (its exception stays pending for the binding layer).
bool signal_handler_raised() {
    PyEval_RestoreThread(released_state);
    const bool raised = PyErr_CheckSignals() != 0;
    released_state = PyEval_SaveThread();
    return raised;
}

InterruptQuery interrupt_query() {
    const bool on_main = PyThread_get_thread_ident() == main_thread.load(std::memory_order_relaxed);
    return on_main ? signal_handler_raised : nullptr;
}

}  // namespace

void note_main_thread() {
    unsigned long ident = PyThread_get_thread_ident();
    // The interpreter's own record is right also when the module is first imported elsewhere.
    if (PyObject* threading = PyImport_ImportModule("threading")) {
        PyObject* thread = PyObject_CallMethod(threading, "main_thread", nullptr);
        PyObject* value = thread != nullptr ? PyObject_GetAttrString(thread, "ident") : nullptr;
        const unsigned long given =
            value != nullptr && PyLong_Check(value) ? PyLong_AsUnsignedLong(value) : 0;
        if (given != 0 && !PyErr_Occurred()) ident = given;
        Py_XDECREF(value);
        Py_XDECREF(thread);
        Py_DECREF(threading);
    }
    PyErr_Clear();
    main_thread.store(ident, std::memory_order_relaxed);
}

LockReleased::LockReleased() : interrupt_(interrupt_query()), previous_(released_state) {
    released_state = PyEval_SaveThread();
}

LockReleased::~LockReleased() {
    PyEval_RestoreThread(released_state);
    released_state = previous_;
}

PyMethodDef* define_functions(std::initializer_list<std::span<const Function>> tables) {
    // Deques keep their items in place as they grow; nothing here is ever released.
    static std::mutex guard;
    static std::deque<std::string> texts;
    static std::deque<Signature> signatures;
    static std::deque<std::vector<PyMethodDef>> definitions;
    const std::lock_guard<std::mutex> hold(guard);
    std::vector<PyMethodDef>& defs = definitions.emplace_back();
    for (const std::span<const Function> table : tables) {
        for (const Function& function : table) {
            const std::string& text =
                texts.emplace_back(std::string(function.name) + function.parameters);
            *function.signature = &signatures.emplace_back(Signature::from_doc(text.c_str()));
            const std::string& doc = texts.emplace_back(text + "\n--\n\n" + function.doc);
            defs.push_back({function.name, function.entry, function.flags, doc.c_str()});
        }
    }
    defs.push_back({nullptr, nullptr, 0, nullptr});
    return defs.data();
}

PyObject* to_py(std::string_view text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* to_py_tuple(std::initializer_list<PyObject*> items) {
    bool complete = true;
    for (PyObject* item : items) complete = complete && item != nullptr;
    PyObject* tuple = complete ? PyTuple_New(static_cast<Py_ssize_t>(items.size())) : nullptr;
    Py_ssize_t k = 0;
    for (PyObject* item : items) {
        if (tuple != nullptr) {
            PyTuple_SetItem(tuple, k++, item);
        } else {
            Py_XDECREF(item);
        }
    }
    return tuple;
}

PyObject* to_py(double value) {
    return PyFloat_FromDouble(value);
}

PyObject* to_py(std::uint64_t value) {
    return PyLong_FromUnsignedLongLong(value);
}

PyObject* to_py(const std::vector<double>& values) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = PyFloat_FromDouble(values[i]);
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SetItem(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

PyObject* to_py(const std::vector<std::vector<double>>& rows) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(rows.size()));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PyObject* row = to_py(rows[i]);
        if (row == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SetItem(list, static_cast<Py_ssize_t>(i), row);
    }
    return list;
}

PyObject* to_py_pair(double x, double y) {
    return Py_BuildValue("(dd)", x, y);
}

PyObject* json_to_py(const JsonValue& value) {
    return to_py(write_json(value));
}

PyObject* none() {
    Py_RETURN_NONE;
}

}  // namespace tarnel::py
