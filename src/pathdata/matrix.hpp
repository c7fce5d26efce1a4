#pragma once
// 2-D affine matrices and SVG transform lists.

#include <string_view>
#include <vector>

#include "pathdata/path.hpp"

namespace tarnel {

// π/180 as a double: degrees times this give radians.
inline constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

// x' = a*x + c*y + e, y' = b*x + d*y + f. Default is the identity.
struct AffineMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This (left) times right: maps a point by right first, then by this.
    AffineMatrix multiply(const AffineMatrix& right) const;
    Point map_point(Point p) const;
};

// Rotation by theta radians about (cx, cy).
AffineMatrix rotation_about(double theta, double cx, double cy);

// Reads an SVG transform list; the empty text gives the identity.
AffineMatrix parse_transform(std::string_view text);

// 6 values a..f, or 9 row-major 3x3 values whose last row is ignored; else
// "matrix must contain 6 SVG affine values or 9 row-major 3x3 values".
AffineMatrix affine_from_values(const std::vector<double>& values);

}  // namespace tarnel
