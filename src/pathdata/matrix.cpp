// 2-D affine matrices and SVG transform lists (SVG 1.1, section 7.6 "The 'transform' attribute").
// The formulas keep their evaluation order: results written at many decimals depend on it.

#include "pathdata/matrix.hpp"

#include <cmath>
#include <string>

#include "common/error.hpp"
#include "common/numbers.hpp"

namespace tarnel {

namespace {

// The matrix of one transform item from its name and values.
AffineMatrix item_matrix(std::string_view name, const std::vector<double>& v) {
    // The matrix values are taken in a, b, c, d, e, f order, so matrix(a b c d e f) fills the
    // fields directly.
    if (name == "matrix") {
        if (v.size() != 6) throw TarnelError("matrix() transform requires 6 values");
        return AffineMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    if (name == "translate") {
        if (v.empty()) throw TarnelError("translate() transform requires at least 1 value");
        // A single translate value moves along x only: translate(5) gives e = 5, f = 0.
        return AffineMatrix{1, 0, 0, 1, v[0], v.size() >= 2 ? v[1] : 0.0};
    }
    if (name == "scale") {
        if (v.empty()) throw TarnelError("scale() transform requires at least 1 value");
        // A single scale value scales both axes alike: scale(2) gives a = d = 2.
        return AffineMatrix{v[0], 0, 0, v.size() >= 2 ? v[1] : v[0], 0, 0};
    }
    if (name == "rotate") {
        // With one value the turn is about the origin; two values, or four or more, are refused.
        if (v.size() == 1) return rotation_about(v[0] * DEGREES_TO_RADIANS, 0, 0);
        if (v.size() == 3) return rotation_about(v[0] * DEGREES_TO_RADIANS, v[1], v[2]);
        throw TarnelError("rotate() transform requires 1 or 3 values");
    }
    if (name == "skewX") {
        if (v.size() != 1) throw TarnelError("skewX() transform requires 1 value");
        // skewX puts tan(angle) in c, so x' = x + tan(angle)·y; skewY below puts it in b instead.
        return AffineMatrix{1, 0, std::tan(v[0] * DEGREES_TO_RADIANS), 1, 0, 0};
    }
    if (name == "skewY") {
        if (v.size() != 1) throw TarnelError("skewY() transform requires 1 value");
        return AffineMatrix{1, std::tan(v[0] * DEGREES_TO_RADIANS), 0, 1, 0, 0};
    }
    throw TarnelError("Unsupported transform: " + std::string(name));
}

}  // namespace

AffineMatrix AffineMatrix::multiply(const AffineMatrix& r) const {
    AffineMatrix m;
    m.a = a * r.a + c * r.b;
    m.b = b * r.a + d * r.b;
    m.c = a * r.c + c * r.d;
    m.d = b * r.c + d * r.d;
    // The translation is right's (e, f) mapped through this matrix's linear part, plus this
    // matrix's own. With this = translate(10, 0) and right = scale(2), m.e = 10 and m.a = 2, so
    // (1, 0) maps to (12, 0).
    m.e = (a * r.e + c * r.f) + e;
    m.f = (b * r.e + d * r.f) + f;
    return m;
}

Point AffineMatrix::map_point(Point p) const {
    return Point{(a * p.x + c * p.y) + e, (b * p.x + d * p.y) + f};
}

AffineMatrix rotation_about(double theta, double cx, double cy) {
    double cos_t = std::cos(theta);
    double sin_t = std::sin(theta);
    // Moves (cx, cy) to the origin, turns, and moves it back. At 90° about (1, 0), e = 1 and f =
    // −1, so (2, 0) maps to (1, 1).
    return AffineMatrix{
        cos_t, sin_t, -sin_t, cos_t, cx - cx * cos_t + cy * sin_t, cy - cx * sin_t - cy * cos_t};
}

AffineMatrix parse_transform(std::string_view text) {
    AffineMatrix m;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (true) {
        while (i < n && is_list_separator(text[i])) ++i;
        if (i >= n) return m;
        std::size_t name_start = i;
        while (i < n && is_ascii_letter(text[i])) ++i;
        if (i == name_start) return m;  // not a name: the rest of the list is ignored
        std::string_view name = text.substr(name_start, i - name_start);
        while (i < n && is_list_blank(text[i])) ++i;
        // A name must be followed by '(' after any blanks; otherwise the whole list is refused.
        if (i >= n || text[i] != '(') {
            throw TarnelError("Unsupported transform: " + std::string(name));
        }
        ++i;
        // Without a closing ')', the arguments run to the end of the text.
        std::size_t close = text.find(')', i);
        std::size_t args_end = close == std::string_view::npos ? n : close;
        std::string_view arguments = text.substr(i, args_end - i);
        // Each item multiplies on the right, so the rightmost item acts on points first:
        // "translate(10) scale(2)" maps (1, 0) to (12, 0).
        m = m.multiply(item_matrix(name, filter_number_tokens(tokenize_path(arguments))));
        i = close == std::string_view::npos ? n : close + 1;
    }
}

AffineMatrix affine_from_values(const std::vector<double>& v) {
    if (v.size() == 6) return AffineMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    // The rows read [a c e; b d f; …], which is why v[1] goes to c and v[3] to b.
    if (v.size() == 9) return AffineMatrix{v[0], v[3], v[1], v[4], v[2], v[5]};
    throw TarnelError("matrix must contain 6 SVG affine values or 9 row-major 3x3 values");
}

}  // namespace tarnel
