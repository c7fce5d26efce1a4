// Python functions that build, combine, apply and reshape 2-D affine matrices.

#include <vector>

#include "module/binding.hpp"
#include "module/docs.hpp"
#include "module/registry.hpp"
#include "pathdata/matrix.hpp"

namespace tarnel::py {
namespace {

// rotate_2d multiplies a radian angle by this, so both angle units reach rotation_about through
// the same degrees-to-radians step.
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// Largest identity we build: size * size entries, the same bound as a working raster. A larger
// request would take gigabytes of list slots before anything could fail cleanly.
constexpr std::uint64_t MAX_IDENTITY_ENTRIES = std::uint64_t{1} << 28;

// The six values in the order a, b, c, d, e, f: the layout every matrix function here returns and
// affine_from_values reads back.
std::vector<double> values_of(const AffineMatrix& m) {
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

// Declared ahead so that identity can call it; the definition follows identity.
PyObject* identity_rows(std::uint64_t size);

PyObject* translate_2d(Args& args) {
    double tx = args.number(0);
    // None gives 0, so translate_2d(5, None) yields [1, 0, 0, 1, 5, 0].
    double ty = args.opt_number(1).value_or(0.0);
    return to_py(values_of(AffineMatrix{1, 0, 0, 1, tx, ty}));
}

PyObject* scale_2d(Args& args) {
    double sx = args.number(0);
    // None repeats sx for a uniform scale: scale_2d(2, None) yields [2, 0, 0, 2, 0, 0].
    double sy = args.opt_number(1).value_or(sx);
    return to_py(values_of(AffineMatrix{sx, 0, 0, sy, 0, 0}));
}

PyObject* rotate_2d(Args& args) {
    double angle = args.number(0);
    double cx = args.number(1, 0.0);
    double cy = args.number(2, 0.0);
    bool degrees = args.flag(3, false);
    // Example: angle 90 with degrees=True stays 90, and angle pi/2 with degrees=False becomes 90
    // here. Either way, the next line turns the value back into pi/2 radians.
    double in_degrees = degrees ? angle : angle * RADIANS_TO_DEGREES;
    return to_py(values_of(rotation_about(in_degrees * DEGREES_TO_RADIANS, cx, cy)));
}

PyObject* multiply_matrices(Args& args) {
    auto left = args.number_list(0);
    auto right = args.number_list(1);
    AffineMatrix l = affine_from_values(left);
    // l times r maps a point by r first, then by l. Per the docstring, each list holds 6 or 9
    // numbers.
    return to_py(values_of(l.multiply(affine_from_values(right))));
}

PyObject* transform_2d(Args& args) {
    auto values = args.number_list(0);
    double x = args.number(1);
    double y = args.number(2);
    // Maps as (a*x + c*y + e, b*x + d*y + f): with [2, 0, 0, 2, 1, 1], the point (3, 4) becomes
    // (7, 9).
    Point p = affine_from_values(values).map_point({x, y});
    return to_py_pair(p.x, p.y);
}

PyObject* matrix_to_3x3(Args& args) {
    AffineMatrix m = affine_from_values(args.number_list(0));
    // Column-vector layout: the first row holds a, c, e because x' = a*x + c*y + e.
    return to_py(std::vector<std::vector<double>>{{m.a, m.c, m.e}, {m.b, m.d, m.f}, {0, 0, 1}});
}

PyObject* identity(Args& args) {
    auto size = args.count(0);
    // Zero is refused here, before identity_rows, because its bound check divides by size.
    if (size == 0) throw TarnelError("identity size must be positive", ErrorKind::value);
    return identity_rows(size);
}

// The size x size identity as lists of floats. Every row shares the two float objects, so the
// cost is the list slots alone.
PyObject* identity_rows(std::uint64_t size) {
    // Dividing keeps size * size from overflowing. Size 16384 gives exactly 2^28 entries and
    // passes, while 16385 fails because 16385 > 2^28 / 16385, which is 16383.
    if (size > MAX_IDENTITY_ENTRIES / size) {
        PyErr_SetString(PyExc_MemoryError, "identity size too large");
        return nullptr;
    }
    // The bound keeps size at most 2^14, so this cast cannot overflow.
    auto n = static_cast<Py_ssize_t>(size);
    PyObject* zero = PyFloat_FromDouble(0.0);
    PyObject* one = PyFloat_FromDouble(1.0);
    // The outer list is made only if both shared floats exist. Otherwise rows stays null, the loop
    // never runs, and null is returned with CPython's error already set.
    PyObject* rows = zero && one ? PyList_New(n) : nullptr;
    for (Py_ssize_t i = 0; rows != nullptr && i < n; ++i) {
        PyObject* row = PyList_New(n);
        for (Py_ssize_t j = 0; row != nullptr && j < n; ++j) {
            PyObject* item = i == j ? one : zero;
            // PyList_SetItem steals a reference, so each slot takes its own reference on the
            // shared float.
            Py_INCREF(item);
            PyList_SetItem(row, j, item);
        }
        // A failed row clears rows, which also ends the outer loop. The unfilled slots of a new
        // list are null, and list deallocation skips them.
        if (row == nullptr)
            Py_CLEAR(rows);
        else
            PyList_SetItem(rows, i, row);
    }
    // Releases this function's own references; each list slot still holds one of its own.
    Py_XDECREF(zero);
    Py_XDECREF(one);
    return rows;
}

}  // namespace

// A static array built once, so the span stays valid for the process.
std::span<const Function> matrix_functions() {
    static const Function table[] = {
        TARNEL_FUNCTION(translate_2d, "(tx, ty)",
                        "Builds a translation matrix.\n\n"
                        "Args:\n    tx: horizontal offset.\n"
                        "    ty: vertical offset, or None for 0. Must be passed.\n\n"
                        "Returns:\n    [1.0, 0.0, 0.0, 1.0, tx, ty]."),
        TARNEL_FUNCTION(scale_2d, "(sx, sy)",
                        "Builds a scaling matrix.\n\n"
                        "Args:\n    sx: horizontal factor.\n"
                        "    sy: vertical factor, or None for sx. Must be passed.\n\n"
                        "Returns:\n    [sx, 0.0, 0.0, sy, 0.0, 0.0]."),
        TARNEL_FUNCTION(
            rotate_2d, "(angle, cx=0.0, cy=0.0, degrees=False)",
            "Builds a rotation matrix.\n\n"
            "Args:\n"
            "    angle: rotation angle, in radians (or degrees with degrees=True); positive\n"
            "        turns from the x axis toward the y axis.\n"
            "    cx, cy: centre of the rotation (default 0.0).\n"
            "    degrees: whether angle is in degrees (default False).\n\n"
            "Returns:\n    The matrix [a, b, c, d, e, f] of the rotation about (cx, cy)."),
        TARNEL_FUNCTION(
            multiply_matrices, "(left, right)",
            "Multiplies two affine matrices.\n\n"
            "Args:\n    left, right: matrices of 6 or 9 numbers each (see transform_path).\n\n"
            "Returns:\n"
            "    left x right as 6 numbers: it maps a point by right first, then by "
            "left.\n\n" MATRIX_RAISES),
        TARNEL_FUNCTION(
            transform_2d, "(matrix, x, y)",
            "Maps one point by an affine matrix.\n\n"
            "Args:\n" MATRIX_ARG "    x, y: the point.\n\n"
            "Returns:\n    The tuple (x', y') = (a*x + c*y + e, b*x + d*y + f).\n\n" MATRIX_RAISES),
        TARNEL_FUNCTION(matrix_to_3x3, "(matrix)",
                        "Writes an affine matrix as 3 rows.\n\n"
                        "Args:\n" MATRIX_ARG "\n"
                        "Returns:\n    [[a, c, e], [b, d, f], [0.0, 0.0, 1.0]].\n\n" MATRIX_RAISES),
        TARNEL_FUNCTION(
            identity, "(size)",
            "Builds an identity matrix of any size.\n\n"
            "Args:\n    size: number of rows and columns (int >= 1).\n\n"
            "Returns:\n    size lists of size floats, 1.0 on the diagonal and 0.0 elsewhere.\n\n"
            "Raises:\n    ValueError: size 0 (\"identity size must be positive\")."),
    };
    return table;
}

}  // namespace tarnel::py
