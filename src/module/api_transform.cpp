// Python functions that map path-data text by a matrix or convert it to cubic curves.

#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
#include "pathdata/transform.hpp"

namespace tarnel::py {
namespace {

// The matrix comes as a list of numbers; the docstring allows only lengths 6 and 9, but no length
// check is made here.
PyObject* transform_path(Args& args) {
    auto text = args.text(0);
    auto matrix = args.number_list(1);
    // decimals defaults to 4 here, against 20 for the shape functions, matching "decimals=4" in
    // the signature below.
    auto decimals = args.count(2, 4);
    auto minify = args.flag(3, false);
    // The text's length is passed so that unlocked_unless_small can choose, by input size, how to
    // run the lambda.
    return to_py(unlocked_unless_small(
        text.size(), [&] { return transform_path_text(text, matrix, decimals, minify); }));
}

// Follows the same argument pattern as transform_path without the matrix, so decimals and minify
// sit one position earlier.
PyObject* path_to_cubics(Args& args) {
    auto text = args.text(0);
    auto decimals = args.count(1, 4);
    auto minify = args.flag(2, false);
    return to_py(unlocked_unless_small(
        text.size(), [&] { return path_to_cubics_text(text, decimals, minify); }));
}

}  // namespace

// Lists both path-data functions; their docstrings share the PATH_OUT_ARGS piece.
std::span<const Function> transform_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(
            transform_path, "(path_data, matrix, decimals=4, minify=False)",
            "Maps SVG path data by an affine matrix.\n\n"
            "Args:\n    path_data: SVG path data.\n" MATRIX_ARG PATH_OUT_ARGS "\n"
            "Returns:\n    The mapped path data, absolute; arcs become cubic curves.\n\n"
            "Raises:\n"
            "    ValueError: path data that does not parse, or a matrix of another length\n"
            "        than 6 or 9."),
        TARNEL_FUNCTION(
            path_to_cubics, "(path_data, decimals=4, minify=False)",
            "Converts every segment of SVG path data to cubic curves.\n\n"
            "Args:\n    path_data: SVG path data.\n" PATH_OUT_ARGS "\n"
            "Returns:\n"
            "    The path data, absolute, with lines, quadratics and arcs as C segments.\n\n"
            "Raises:\n    ValueError: path data that does not parse."),
    };
    return table;
}

}  // namespace tarnel::py
