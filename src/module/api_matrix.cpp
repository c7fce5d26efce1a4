// Python functions that build, combine, apply and reshape 2-D affine matrices.

#include <vector>

#include "module/binding.hpp"
#include "pathdata/matrix.hpp"

namespace tarnel::py {
namespace {

constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// Largest identity we build: size * size entries, the same bound as a working raster. A larger
// request would take gigabytes of list slots before anything could fail cleanly.
constexpr std::uint64_t MAX_IDENTITY_ENTRIES = std::uint64_t{1} << 28;

std::vector<double> values_of(const AffineMatrix& m) {
    return {m.a, m.b, m.c, m.d, m.e, m.f};
}

PyObject* identity_rows(std::uint64_t size);

}  // namespace

TARNEL_FUNCTION(translate_2d, "translate_2d(tx, ty)") {
    double tx = args.number(0);
    double ty = args.opt_number(1).value_or(0.0);
    return to_py(values_of(AffineMatrix{1, 0, 0, 1, tx, ty}));
}

TARNEL_FUNCTION(scale_2d, "scale_2d(sx, sy)") {
    double sx = args.number(0);
    double sy = args.opt_number(1).value_or(sx);
    return to_py(values_of(AffineMatrix{sx, 0, 0, sy, 0, 0}));
}

TARNEL_FUNCTION(rotate_2d, "rotate_2d(angle, cx=0.0, cy=0.0, degrees=False)") {
    double angle = args.number(0);
    double cx = args.number(1, 0.0);
    double cy = args.number(2, 0.0);
    bool degrees = args.flag(3, false);
    double in_degrees = degrees ? angle : angle * RADIANS_TO_DEGREES;
    return to_py(values_of(rotation_about(in_degrees * DEGREES_TO_RADIANS, cx, cy)));
}

TARNEL_FUNCTION(multiply_matrices, "multiply_matrices(left, right)") {
    auto left = args.number_list(0);
    auto right = args.number_list(1);
    AffineMatrix l = affine_from_values(left);
    return to_py(values_of(l.multiply(affine_from_values(right))));
}

TARNEL_FUNCTION(transform_2d, "transform_2d(matrix, x, y)") {
    auto values = args.number_list(0);
    double x = args.number(1);
    double y = args.number(2);
    Point p = affine_from_values(values).map_point({x, y});
    return to_py_pair(p.x, p.y);
}

TARNEL_FUNCTION(matrix_to_3x3, "matrix_to_3x3(matrix)") {
    AffineMatrix m = affine_from_values(args.number_list(0));
    return to_py(std::vector<std::vector<double>>{{m.a, m.c, m.e}, {m.b, m.d, m.f}, {0, 0, 1}});
}

TARNEL_FUNCTION(identity, "identity(size)") {
    auto size = args.count(0);
    if (size == 0) throw TarnelError("identity size must be positive", ErrorKind::value);
    return identity_rows(size);
}

namespace {

// The size x size identity as lists of floats. Every row shares the two float objects, so the
// cost is the list slots alone.
PyObject* identity_rows(std::uint64_t size) {
    if (size > MAX_IDENTITY_ENTRIES / size) {
        PyErr_SetString(PyExc_MemoryError, "identity size too large");
        return nullptr;
    }
    auto n = static_cast<Py_ssize_t>(size);
    PyObject* zero = PyFloat_FromDouble(0.0);
    PyObject* one = PyFloat_FromDouble(1.0);
    PyObject* rows = zero && one ? PyList_New(n) : nullptr;
    for (Py_ssize_t i = 0; rows != nullptr && i < n; ++i) {
        PyObject* row = PyList_New(n);
        for (Py_ssize_t j = 0; row != nullptr && j < n; ++j) {
            PyObject* item = i == j ? one : zero;
            Py_INCREF(item);
            PyList_SetItem(row, j, item);
        }
        if (row == nullptr)
            Py_CLEAR(rows);
        else
            PyList_SetItem(rows, i, row);
    }
    Py_XDECREF(zero);
    Py_XDECREF(one);
    return rows;
}

}  // namespace
}  // namespace tarnel::py
