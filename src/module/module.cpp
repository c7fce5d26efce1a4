// The import path: the initialisation entry, the one execution step and the module builder.

#include "module/registry.hpp"

namespace tarnel::py {
namespace {

constexpr const char* VERSION = TARNEL_VERSION;

// Appends the name to __all__ (created on first use), then sets the attribute. Steals value.
bool add_name(PyObject* module, PyObject* name, PyObject* value) {
    if (value == nullptr) return false;
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (all == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            Py_DECREF(value);
            return false;
        }
        PyErr_Clear();
        all = PyList_New(0);
        if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_XDECREF(all);
            Py_DECREF(value);
            return false;
        }
    }
    bool ok = PyList_Append(all, name) == 0 && PyObject_SetAttr(module, name, value) == 0;
    Py_DECREF(all);
    Py_DECREF(value);
    return ok;
}

bool add_named(PyObject* module, const char* name, PyObject* value) {
    PyObject* key = PyUnicode_FromString(name);
    if (key == nullptr) {
        Py_XDECREF(value);
        return false;
    }
    bool ok = add_name(module, key, value);
    Py_DECREF(key);
    return ok;
}

// Adds a function under the name its function object reports.
bool add_function(PyObject* module, PyObject* module_name, PyMethodDef* def) {
    PyObject* function = PyCFunction_NewEx(def, module, module_name);
    if (function == nullptr) return false;
    PyObject* name = PyObject_GetAttrString(function, "__name__");
    if (name == nullptr) {
        Py_DECREF(function);
        return false;
    }
    bool ok = add_name(module, name, function);
    Py_DECREF(name);
    return ok;
}

// Fills the module: __version__, PathData, then every function in table order; stops at the
// first failure with the Python error pending.
bool build_module(PyObject* module) {
    note_main_thread();
    PyMethodDef* const functions = module_functions();
    if (!add_named(module, "__version__", PyUnicode_FromString(VERSION))) return false;
    if (!add_named(module, "PathData", pathdata_type())) return false;
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) return false;
    bool ok = true;
    for (PyMethodDef* def = functions; ok && def->ml_name != nullptr; ++def) {
        ok = add_function(module, module_name, def);
    }
    Py_DECREF(module_name);
    return ok;
}

int exec_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        raise_type_error(module, "PyModule");
        return -1;
    }
    try {
        return build_module(module) ? 0 : -1;
    } catch (...) {
        raise_from_current_exception();
        return -1;
    }
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_tarnel", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace tarnel::py

PyMODINIT_FUNC PyInit__tarnel(void) {
    return PyModuleDef_Init(&tarnel::py::module_def);
}
