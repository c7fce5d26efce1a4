#pragma once
// The module's functions, area by area, and the PathData class.

#include <span>

#include "module/binding.hpp"

namespace tarnel::py {

// Each api_*.cpp holds the rows of its area's functions (TARNEL_FUNCTION), each beside the
// wrapper it names, in the order the module lists them.
std::span<const Function> path_functions();
std::span<const Function> transform_functions();
std::span<const Function> matrix_functions();
std::span<const Function> shape_functions();
std::span<const Function> measure_functions();
std::span<const Function> document_measure_functions();  // api_reports.cpp
std::span<const Function> optimize_functions();
std::span<const Function> report_functions();
std::span<const Function> convert_functions();
std::span<const Function> trace_functions();
std::span<const Function> centerline_functions();
std::span<const Function> cli_functions();

// The definitions of every module function in its fixed order, ended by the empty one, built
// on first use. __all__ follows the order.
PyMethodDef* module_functions();

// The PathData type object, created once per process on first use (new reference or NULL).
PyObject* pathdata_type();

}  // namespace tarnel::py
