// Python functions that turn basic shapes into path-data text.

#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
#include "pathdata/shapes.hpp"

namespace tarnel::py {
namespace {

// Reads the eight positional arguments in the order of the signature string in the table below.
// Each default passed here matches the default that string shows, so changing one means changing
// both.
PyObject* rect_to_path(Args& args) {
    // The second argument of number is the value used when the argument is left out: 0.0 for each
    // of x, y, width and height. A call with no arguments therefore asks for a zero-size
    // rectangle.
    double x = args.number(0, 0.0);
    double y = args.number(1, 0.0);
    double width = args.number(2, 0.0);
    double height = args.number(3, 0.0);
    double rx = args.number(4, 0.0);
    // ry stays empty when None is given or when it is left out; the docstring says the corner then
    // follows rx.
    auto ry = args.opt_number(5);
    // No range check on width, height or the radii happens here, so the negative-size ValueError
    // the docstring promises must come from tarnel::rect_to_path.
    auto decimals = args.count(6, 20);
    auto minify = args.flag(7, false);
    // The call is qualified with tarnel:: because unqualified lookup would first find this wrapper
    // of the same name in tarnel::py. It would stop there and fail to match the argument list.
    return to_py(tarnel::rect_to_path(x, y, width, height, rx, ry, decimals, minify));
}

PyObject* line_to_path(Args& args) {
    // Unlike rect_to_path, the coordinates get no default, which matches the signature "(x1, y1,
    // x2, y2, ...)", where they must be passed.
    double x1 = args.number(0);
    double y1 = args.number(1);
    double x2 = args.number(2);
    double y2 = args.number(3);
    auto decimals = args.count(4, 20);
    auto minify = args.flag(5, false);
    return to_py(tarnel::line_to_path(x1, y1, x2, y2, decimals, minify));
}

PyObject* circle_to_path(Args& args) {
    double cx = args.number(0);
    double cy = args.number(1);
    double r = args.number(2);
    auto decimals = args.count(3, 20);
    auto minify = args.flag(4, false);
    return to_py(tarnel::circle_to_path(cx, cy, r, decimals, minify));
}

PyObject* ellipse_to_path(Args& args) {
    double cx = args.number(0);
    double cy = args.number(1);
    double rx = args.number(2);
    double ry = args.number(3);
    auto decimals = args.count(4, 20);
    auto minify = args.flag(5, false);
    return to_py(tarnel::ellipse_to_path(cx, cy, rx, ry, decimals, minify));
}

// The points arrive as JSON text and are parsed only inside tarnel::polyline_to_path.
PyObject* polyline_to_path(Args& args) {
    auto points_json = args.text(0);
    auto decimals = args.count(1, 20);
    auto minify = args.flag(2, false);
    // This call goes through unlocked, while the four fixed-size shapes above call straight
    // through; the lambda captures points_json, decimals and minify by reference.
    return to_py(unlocked([&] { return tarnel::polyline_to_path(points_json, decimals, minify); }));
}

PyObject* polygon_to_path(Args& args) {
    auto points_json = args.text(0);
    auto decimals = args.count(1, 20);
    auto minify = args.flag(2, false);
    // This reads its arguments the same way polyline_to_path does; the Z that closes the shape is
    // added by tarnel::polygon_to_path, not here.
    return to_py(unlocked([&] { return tarnel::polygon_to_path(points_json, decimals, minify); }));
}

}  // namespace

// Lists the six shape functions for the module, each with its Python signature text and docstring.
std::span<const Function> shape_functions() {
    // The array is a function-local static, so it is built once and the returned span stays valid
    // after the function returns.
    static const Function table[] = {
        TARNEL_FUNCTION(
            rect_to_path,
            "(x=0.0, y=0.0, width=0.0, height=0.0, rx=0.0, ry=None, decimals=20, minify=False)",
            "Writes a rectangle, with optional rounded corners, as path data.\n\n"
            "Args:\n    x, y: top-left corner (default 0.0).\n"
            "    width, height: size, >= 0 (default 0.0); a size of 0 gives the empty text.\n"
            "    rx: horizontal corner radius (default 0.0), at most width / 2.\n"
            "    ry: vertical corner radius, at "
            "most height / 2, or None to follow rx.\n" SHAPE_OUT_ARGS
            "\nReturns:\n    Absolute path data: M, L and Z, with C corners when rounded.\n\n"
            "Raises:\n    ValueError: a negative width or height."),
        TARNEL_FUNCTION(line_to_path, "(x1, y1, x2, y2, decimals=20, minify=False)",
                        "Writes a line as path data.\n\n"
                        "Args:\n    x1, y1: start point.\n    x2, y2: end point.\n" SHAPE_OUT_ARGS
                        "\nReturns:\n    \"M x1 y1 L x2 y2\" (numbers written at decimals)."),
        TARNEL_FUNCTION(
            circle_to_path, "(cx, cy, r, decimals=20, minify=False)",
            "Writes a circle as path data (four cubic curves).\n\n"
            "Args:\n    cx, cy: centre.\n"
            "    r: radius, >= 0; 0 gives the empty text.\n" SHAPE_OUT_ARGS
            "\nReturns:\n    Absolute path data starting at the top point, clockwise.\n\n"
            "Raises:\n    ValueError: a negative radius."),
        TARNEL_FUNCTION(
            ellipse_to_path, "(cx, cy, rx, ry, decimals=20, minify=False)",
            "Writes an ellipse as path data (four cubic curves).\n\n"
            "Args:\n    cx, cy: centre.\n"
            "    rx, ry: radii, >= 0; a radius of 0 gives the empty text.\n" SHAPE_OUT_ARGS
            "\nReturns:\n    Absolute path data starting at the top point, clockwise.\n\n"
            "Raises:\n    ValueError: a negative radius."),
        TARNEL_FUNCTION(
            polyline_to_path, "(points_json, decimals=20, minify=False)",
            "Writes a polyline as path data.\n\n"
            "Args:\n    points_json: JSON array of [x, y] pairs, such as "
            "\"[[0,0],[10,0]]\".\n" SHAPE_OUT_ARGS "\nReturns:\n"
            "    \"M\" to the first point, \"L\" to each next one; \"\" for no points.\n\n"
            "Raises:\n    ValueError: text that is not a JSON list of number lists, or a point\n"
            "        without exactly two numbers."),
        TARNEL_FUNCTION(
            polygon_to_path, "(points_json, decimals=20, minify=False)",
            "Writes a polygon as path data: the polyline, closed with Z.\n\n"
            "Args:\n"
            "    points_json: JSON array of [x, y] pairs, such as "
            "\"[[0,0],[10,0],[10,10]]\".\n" SHAPE_OUT_ARGS
            "\nReturns:\n    The polyline's path data followed by Z; \"\" for no points.\n\n"
            "Raises:\n    ValueError: text that is not a JSON list of number lists, or a point\n"
            "        without exactly two numbers."),
    };
    // The array converts to a span covering all six entries, so adding an entry to the initializer
    // needs no other change here.
    return table;
}

}  // namespace tarnel::py
