// Elliptical arcs: the centre form and the cubic pieces that stand for an arc everywhere else.
// The direct formulas keep their fixed operation order (results are compared to the last bit);
// only arcs whose squared radii or half-chords leave the double range take the scaled form.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/error.hpp"
#include "pathdata/transform.hpp"

namespace tarnel {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = 1.5707963267948966;

// Signed angle from p to q.
double angle_between(Point p, Point q) {
    return std::atan2(p.x * q.y - p.y * q.x, p.x * q.x + p.y * q.y);
}

// An arc with a zero radius or with coinciding end points has no centre form.
bool arc_is_degenerate(Point start, double rx, double ry, Point end) {
    return rx == 0 || ry == 0 || points_near(start, end);
}

// Whether a product of two factors kept its digits: finite, and zero only when a factor is
// zero, never a subnormal that lost them.
bool product_in_range(double x, double y, double product) {
    if (x == 0 || y == 0) return true;
    return product >= std::numeric_limits<double>::min() &&
           product <= std::numeric_limits<double>::max();
}

// The arc's half-chord rotated into the ellipse's axes, with the rotation itself.
struct ArcFrame {
    double phi = 0, s = 0, c = 0;  // rotation in radians, its sine and cosine
    double x1p = 0, y1p = 0;       // (x1', y1')
};

ArcFrame arc_frame(Point start, double x_axis_rotation, Point end) {
    ArcFrame f;
    f.phi = std::fmod(x_axis_rotation, 360.0) * DEGREES_TO_RADIANS;
    f.s = std::sin(f.phi);
    f.c = std::cos(f.phi);
    const double hx = (start.x - end.x) * 0.5;
    const double hy = (start.y - end.y) * 0.5;
    f.x1p = f.c * hx + f.s * hy;
    f.y1p = f.c * hy - f.s * hx;
    return f;
}

// Makes the sweep's sign follow the sweep flag.
double signed_sweep(double delta, std::int32_t sweep) {
    if (sweep != 0 && delta < 0) {
        delta += TWO_PI;
    } else if (sweep == 0 && delta > 0) {
        delta -= TWO_PI;
    }
    return delta;
}

// The endpoint-to-centre conversion of SVG 1.1 (appendix F.6.5) as written. Sets `in_range`
// to false when a square or product of squares left the double range, so that the result is
// not to be trusted (radii near 1e-154 or 1e77 and beyond, for a chord of about 10).
ArcCenter direct_centre_form(const ArcFrame& f, Point start, double rx, double ry,
                             std::int32_t large_arc, std::int32_t sweep, Point end,
                             bool& in_range) {
    const double x1 = start.x, y1 = start.y, x2 = end.x, y2 = end.y;
    const double x1p = f.x1p, y1p = f.y1p, s = f.s, c = f.c;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    in_range = product_in_range(x1p, x1p, x1p * x1p) && product_in_range(y1p, y1p, y1p * y1p) &&
               product_in_range(rx, rx, rx * rx) && product_in_range(ry, ry, ry * ry) &&
               std::isfinite(lambda);
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (lambda > 1) {
        const double root = std::sqrt(lambda);
        rx *= root;
        ry *= root;
    }

    const double rx2 = rx * rx, ry2 = ry * ry, x1p2 = x1p * x1p, y1p2 = y1p * y1p;
    const double den = rx2 * y1p2 + ry2 * x1p2;
    in_range = in_range && product_in_range(rx, rx, rx2) && product_in_range(ry, ry, ry2) &&
               product_in_range(rx2, ry2, rx2 * ry2) && product_in_range(rx2, y1p2, rx2 * y1p2) &&
               product_in_range(ry2, x1p2, ry2 * x1p2) && std::isfinite(den);
    double coefficient = 0;
    if (den != 0) {
        double q = (rx2 * ry2 - rx2 * y1p2 - ry2 * x1p2) / den;
        in_range = in_range && std::isfinite(q);
        if (std::isnan(q) || q < 0) q = 0;
        coefficient = std::sqrt(q);
    }
    if (large_arc == sweep) coefficient = -coefficient;

    const double cxp = coefficient * rx * y1p / ry;
    const double cyp = -coefficient * ry * x1p / rx;

    ArcCenter out;
    out.center = {c * cxp - s * cyp + (x1 + x2) * 0.5, s * cxp + c * cyp + (y1 + y2) * 0.5};
    out.rx = rx;
    out.ry = ry;
    out.phi = f.phi;
    const Point u{(x1p - cxp) / rx, (y1p - cyp) / ry};
    const Point v{(-x1p - cxp) / rx, (-y1p - cyp) / ry};
    out.theta1 = angle_between(Point{1, 0}, u);
    out.delta_theta = signed_sweep(angle_between(u, v), sweep);
    return out;
}

// A quotient x / y (y > 0, both finite) as mantissa and binary exponent apart, x / y = m * 2^e:
// a quotient beyond the double range keeps its digits.
struct ScaledRatio {
    double m = 0;
    int e = 0;
};

ScaledRatio scaled_ratio(double x, double y) {
    if (x == 0) return {};
    int ex = 0, ey = 0;
    const double mx = std::frexp(x, &ex);
    const double my = std::frexp(y, &ey);
    return {mx / my, ex - ey};
}

// r * m * 2^e without an intermediate overflow or underflow.
double times_scaled(double r, double m, int e) {
    int exponent = 0;
    const double mantissa = std::frexp(r, &exponent);
    return std::ldexp(mantissa * m, exponent + e);
}

// The same centre form in ratio terms, forming no square of a coordinate or radius. With
// a = x1'/rx, b = y1'/ry, n = |(a, b)| and p the unit vector along (a, b): radii too small
// (n > 1) grow by n; otherwise the centre lies sqrt(1 - n^2) along the perpendicular of p,
// scaled by the radii. In the frame (p, perpendicular) u = (n, k) and v = (-n, k), so the sweep
// comes from atan2(2nk, k^2 - n^2) and a sweep of 1e-99 radians survives. `start_direction` is
// u itself, (cos theta1, sin theta1) to full relative precision, which theta1 alone is not.
ArcCenter scaled_centre_form(const ArcFrame& f, Point start, double rx, double ry,
                             std::int32_t large_arc, std::int32_t sweep, Point end,
                             Point& start_direction) {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const ScaledRatio a = scaled_ratio(f.x1p, rx);
    const ScaledRatio b = scaled_ratio(f.y1p, ry);
    // The common exponent brings the larger of |a|, |b| into [0.5, 2).
    const int e = f.x1p == 0 ? b.e : f.y1p == 0 ? a.e : std::max(a.e, b.e);
    const double as = std::ldexp(a.m, a.e - e), bs = std::ldexp(b.m, b.e - e);
    const double ns = std::hypot(as, bs);
    const Point p{as / ns, bs / ns};

    // n = ns * 2^e; from e = 2 on n >= 2, and below that its square cannot overflow.
    double n = 1, k = 0;
    const double scaled_n = e >= 2 ? 2.0 : std::ldexp(ns, e);
    if (scaled_n > 1) {
        rx = times_scaled(rx, ns, e);
        ry = times_scaled(ry, ns, e);
    } else {
        n = scaled_n;
        k = std::sqrt(1 - n * n);
    }
    if (large_arc == sweep) k = -k;

    const double cxp = k * rx * p.y;
    const double cyp = -k * ry * p.x;
    ArcCenter out;
    out.center = {f.c * cxp - f.s * cyp + (start.x + end.x) * 0.5,
                  f.s * cxp + f.c * cyp + (start.y + end.y) * 0.5};
    out.rx = rx;
    out.ry = ry;
    out.phi = f.phi;
    start_direction = {n * p.x - k * p.y, n * p.y + k * p.x};
    out.theta1 = angle_between(Point{1, 0}, start_direction);
    out.delta_theta = signed_sweep(std::atan2(2 * n * k, k * k - n * n), sweep);
    return out;
}

// The centre form of an arc. `scaled` tells whether the ratio form was taken, and then
// `start_direction` holds (cos theta1, sin theta1).
ArcCenter centre_form(Point start, double rx, double ry, double x_axis_rotation,
                      std::int32_t large_arc, std::int32_t sweep, Point end, bool& scaled,
                      Point& start_direction) {
    if (arc_is_degenerate(start, rx, ry, end)) {
        throw TarnelError::from("Degenerate arc cannot be center-parameterized");
    }
    const ArcFrame f = arc_frame(start, x_axis_rotation, end);
    bool in_range = true;
    ArcCenter out = direct_centre_form(f, start, rx, ry, large_arc, sweep, end, in_range);
    // Non-finite input stays with the direct form: nothing finite can be made of it.
    scaled = !in_range && std::isfinite(f.x1p) && std::isfinite(f.y1p) && std::isfinite(rx) &&
             std::isfinite(ry) && std::isfinite(f.phi);
    if (scaled) {
        out = scaled_centre_form(f, start, rx, ry, large_arc, sweep, end, start_direction);
    }
    return out;
}

// One cubic piece of an arc: from e1 to e2 with the end derivatives d1, d2 times k.
struct ArcPiece {
    Point e1, d1, e2, d2;
    double k = 0;
};

// Appends a piece starting at previous; the last piece ends exactly on the arc's end. Returns
// where the piece ends.
Point append_piece(std::vector<Segment>& out, const Segment& arc, Point previous,
                   const ArcPiece& piece, bool last) {
    CubicGeometry g;
    g.c1 = {piece.e1.x + piece.k * piece.d1.x, piece.e1.y + piece.k * piece.d1.y};
    g.c2 = {piece.e2.x - piece.k * piece.d2.x, piece.e2.y - piece.k * piece.d2.y};
    const Point end = last ? arc.end : piece.e2;
    out.push_back(make_segment(g, previous, end, arc.index, 'C'));
    return end;
}

// Appends the cubic pieces of a scaled arc. Its centre may lie 1e100 away from an arc 10
// units long, and theta1 may sit next to a quarter turn where its cosine has lost its digits:
// every point is an offset from the arc's start, turned from the start direction u by the
// angle d travelled so far, E(theta1 + d) - E(theta1) = M((cos d - 1) u + sin d u_perp) with M
// the radii and the rotation, and cos d - 1 taken as -2 sin^2(d / 2).
void append_scaled_arc_cubics(const Segment& segment, const ArcCenter& ac, Point u, int pieces,
                              std::vector<Segment>& out) {
    const double rx = ac.rx, ry = ac.ry;
    const double cphi = std::cos(ac.phi), sphi = std::sin(ac.phi);
    auto map = [&](Point q) {  // circle to ellipse, without the centre
        return Point{rx * cphi * q.x - ry * sphi * q.y, rx * sphi * q.x + ry * cphi * q.y};
    };
    auto turned = [&](double d) {  // (cos, sin) of theta1 + d, and its offset from u
        const double sd = std::sin(d), half = std::sin(d * 0.5);
        const double cm1 = -2 * half * half;
        const Point offset{cm1 * u.x - sd * u.y, cm1 * u.y + sd * u.x};
        return std::pair<Point, Point>{{u.x + offset.x, u.y + offset.y}, offset};
    };
    const double step = ac.delta_theta / pieces;
    const double k = 1.3333333333333333 * std::tan(step * 0.25);
    Point previous = segment.start;
    for (int i = 0; i < pieces; ++i) {
        const auto [w1, o1] = turned(i * step);
        const auto [w2, o2] = turned((i + 1) * step);
        const Point m1 = map(o1), m2 = map(o2);
        const Point e1{segment.start.x + m1.x, segment.start.y + m1.y};
        const Point e2{segment.start.x + m2.x, segment.start.y + m2.y};
        const Point d1 = map(Point{-w1.y, w1.x}), d2 = map(Point{-w2.y, w2.x});
        previous = append_piece(out, segment, previous, {e1, d1, e2, d2, k}, i == pieces - 1);
    }
}

}  // namespace

ArcCenter arc_to_center(Point start, double rx, double ry, double x_axis_rotation,
                        std::int32_t large_arc, std::int32_t sweep, Point end) {
    bool scaled = false;
    Point start_direction;
    return centre_form(start, rx, ry, x_axis_rotation, large_arc, sweep, end, scaled,
                       start_direction);
}

std::vector<Segment> arc_to_cubic_segments(const Segment& segment) {
    std::vector<Segment> out;
    append_arc_cubics(segment, out);
    return out;
}

void append_arc_cubics(const Segment& segment, std::vector<Segment>& out) {
    const auto* arc = std::get_if<ArcGeometry>(&segment.geometry);
    if (arc == nullptr) throw TarnelError::from("arc_to_cubic_segments requires an A segment");

    // A degenerate arc draws as the straight line between its end points. Tested here rather
    // than caught, so paths full of such arcs stay cheap.
    if (arc_is_degenerate(segment.start, arc->rx, arc->ry, segment.end)) {
        out.push_back(make_segment(LineGeometry{}, segment.start, segment.end, segment.index, 'L'));
        return;
    }
    bool scaled = false;
    Point start_direction;
    const ArcCenter ac =
        centre_form(segment.start, arc->rx, arc->ry, arc->x_axis_rotation, arc->large_arc,
                    arc->sweep, segment.end, scaled, start_direction);

    // A quarter turn per piece at most; the sweep never exceeds a full turn, so 4 pieces.
    const double quarters = std::fabs(ac.delta_theta) / HALF_PI;
    const int n =
        std::isnan(quarters) ? 1 : static_cast<int>(std::clamp(std::ceil(quarters), 1.0, 4.0));
    if (scaled) {
        append_scaled_arc_cubics(segment, ac, start_direction, n, out);
        return;
    }
    const double step = ac.delta_theta / n;

    const double cx = ac.center.x, cy = ac.center.y, rx = ac.rx, ry = ac.ry;
    const double cphi = std::cos(ac.phi), sphi = std::sin(ac.phi);
    auto point_at = [&](double t) {
        const double ct = std::cos(t), st = std::sin(t);
        return Point{cx + rx * cphi * ct - ry * sphi * st, cy + rx * sphi * ct + ry * cphi * st};
    };
    auto derivative_at = [&](double t) {
        const double ct = std::cos(t), st = std::sin(t);
        return Point{-rx * cphi * st - ry * sphi * ct, -rx * sphi * st + ry * cphi * ct};
    };

    Point previous = segment.start;
    for (int i = 0; i < n; ++i) {
        const double t1 = i * step + ac.theta1;
        const double t2 = t1 + step;
        const double k = 1.3333333333333333 * std::tan((t2 - t1) * 0.25);
        const Point e1 = point_at(t1), d1 = derivative_at(t1);
        const Point e2 = point_at(t2), d2 = derivative_at(t2);
        previous = append_piece(out, segment, previous, {e1, d1, e2, d2, k}, i == n - 1);
    }
}

}  // namespace tarnel
