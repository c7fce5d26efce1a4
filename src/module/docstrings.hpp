#pragma once
// The documentation of the module's functions, of PathData and of its methods, kept apart from
// the wrappers so that a change of wording never touches a wrapper.

#include <string_view>

#include "module/binding.hpp"

namespace tarnel::py {

// The docstring of PathData itself (the class has no text signature: it is not called).
extern const char PATHDATA_DOC[];

// The docstring of a function ("rect_to_path") or method ("PathData.parse"); empty when the
// table has none.
std::string_view docstring(std::string_view name);

// Appends the docstring of `name` to the definition's documentation, which holds its text
// signature block ("name(params)\n--\n\n"). The joined text lives as long as the process; call
// it once per definition, before the definition is handed to the interpreter.
void attach_docstring(PyMethodDef& def, std::string_view name);

}  // namespace tarnel::py
