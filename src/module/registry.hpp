#pragma once
// The module's registration table and the PathData class.

#include <cstddef>

#include "module/binding.hpp"

namespace tarnel::py {

extern PyMethodDef* const FUNCTION_TABLE[];
extern const std::size_t FUNCTION_COUNT;

// The PathData type object, created once per process on first use (new reference or NULL).
PyObject* pathdata_type();

}  // namespace tarnel::py
