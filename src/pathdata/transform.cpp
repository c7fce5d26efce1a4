// Affine maps of path data, arcs in centre form and as cubic pieces, and whole-path conversion
// to cubics. The arithmetic keeps the order of operations fixed: callers compare results at
// high decimals, so reassociating a sum changes visible digits.

#include "pathdata/transform.hpp"

#include <algorithm>
#include <cmath>

#include "common/error.hpp"
#include "pathdata/serialize.hpp"

namespace tarnel {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = 1.5707963267948966;

// Signed angle from p to q.
double angle_between(Point p, Point q) {
    return std::atan2(p.x * q.y - p.y * q.x, p.x * q.x + p.y * q.y);
}

// A cubic for the straight line from a to b, control points at the thirds.
Segment line_as_cubic(Point a, Point b, std::uint64_t index) {
    const Point d{b.x - a.x, b.y - a.y};
    CubicGeometry g;
    g.c1 = {a.x + d.x / 3, a.y + d.y / 3};
    g.c2 = {a.x + (d.x + d.x) / 3, a.y + (d.y + d.y) / 3};
    return make_segment(g, a, b, index, 'C');
}

// An arc with a zero radius or with coinciding end points has no centre form.
bool arc_is_degenerate(Point start, double rx, double ry, Point end) {
    return rx == 0 || ry == 0 || points_near(start, end);
}

[[noreturn]] void fail_letter(const char* prefix, char command) {
    std::string message(prefix);
    message.push_back(command);
    throw TarnelError(std::move(message));
}

}  // namespace

ArcCenter arc_to_center(Point start, double rx, double ry, double x_axis_rotation,
                        std::int32_t large_arc, std::int32_t sweep, Point end) {
    const double x1 = start.x, y1 = start.y, x2 = end.x, y2 = end.y;
    if (arc_is_degenerate(start, rx, ry, end)) {
        throw TarnelError::from("Degenerate arc cannot be center-parameterized");
    }
    const double phi = std::fmod(x_axis_rotation, 360.0) * DEGREES_TO_RADIANS;
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    const double hx = (x1 - x2) * 0.5;
    const double hy = (y1 - y2) * 0.5;
    const double x1p = c * hx + s * hy;
    const double y1p = c * hy - s * hx;

    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (lambda > 1) {
        const double root = std::sqrt(lambda);
        rx *= root;
        ry *= root;
    }

    const double rx2 = rx * rx, ry2 = ry * ry, x1p2 = x1p * x1p, y1p2 = y1p * y1p;
    const double den = rx2 * y1p2 + ry2 * x1p2;
    double coefficient = 0;
    if (den != 0) {
        double q = (rx2 * ry2 - rx2 * y1p2 - ry2 * x1p2) / den;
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
    out.phi = phi;
    const Point u{(x1p - cxp) / rx, (y1p - cyp) / ry};
    const Point v{(-x1p - cxp) / rx, (-y1p - cyp) / ry};
    out.theta1 = angle_between(Point{1, 0}, u);
    double delta = angle_between(u, v);
    if (sweep != 0 && delta < 0) {
        delta += TWO_PI;
    } else if (sweep == 0 && delta > 0) {
        delta -= TWO_PI;
    }
    out.delta_theta = delta;
    return out;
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
    const ArcCenter ac = arc_to_center(segment.start, arc->rx, arc->ry, arc->x_axis_rotation,
                                       arc->large_arc, arc->sweep, segment.end);

    // A quarter turn per piece at most; the sweep never exceeds a full turn, so 4 pieces.
    const double quarters = std::fabs(ac.delta_theta) / HALF_PI;
    const int n =
        std::isnan(quarters) ? 1 : static_cast<int>(std::clamp(std::ceil(quarters), 1.0, 4.0));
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
        CubicGeometry g;
        g.c1 = {e1.x + k * d1.x, e1.y + k * d1.y};
        g.c2 = {e2.x - k * d2.x, e2.y - k * d2.y};
        const Point piece_end = (i == n - 1) ? segment.end : e2;
        out.push_back(make_segment(g, previous, piece_end, segment.index, 'C'));
        previous = piece_end;
    }
}

std::vector<Segment> Segment::transformed(const AffineMatrix& matrix) const {
    std::vector<Segment> out;
    append_transformed(*this, matrix, out);
    return out;
}

void append_transformed(const Segment& segment, const AffineMatrix& matrix,
                        std::vector<Segment>& out) {
    switch (segment.command) {
        case 'M': {
            const Point p = matrix.map_point(segment.end);
            out.push_back(make_segment(LineGeometry{}, p, p, segment.index, 'M'));
            return;
        }
        case 'L':
        case 'Z':
            out.push_back(make_segment(LineGeometry{}, matrix.map_point(segment.start),
                                       matrix.map_point(segment.end), segment.index,
                                       segment.command));
            return;
        case 'C':
            if (const auto* g = std::get_if<CubicGeometry>(&segment.geometry)) {
                CubicGeometry mapped{matrix.map_point(g->c1), matrix.map_point(g->c2)};
                out.push_back(make_segment(mapped, matrix.map_point(segment.start),
                                           matrix.map_point(segment.end), segment.index, 'C'));
                return;
            }
            break;
        case 'Q':
            if (const auto* g = std::get_if<QuadraticGeometry>(&segment.geometry)) {
                QuadraticGeometry mapped{matrix.map_point(g->control)};
                out.push_back(make_segment(mapped, matrix.map_point(segment.start),
                                           matrix.map_point(segment.end), segment.index, 'Q'));
                return;
            }
            break;
        case 'A': {
            // An arc does not survive a general affine map as an arc: map its cubic pieces.
            const std::size_t first = out.size();
            append_arc_cubics(segment, out);
            for (std::size_t i = first; i < out.size(); ++i) {
                Segment& piece = out[i];
                piece.start = matrix.map_point(piece.start);
                piece.end = matrix.map_point(piece.end);
                if (auto* g = std::get_if<CubicGeometry>(&piece.geometry)) {
                    g->c1 = matrix.map_point(g->c1);
                    g->c2 = matrix.map_point(g->c2);
                }
            }
            return;
        }
        default:
            break;
    }
    fail_letter("Unsupported segment for transform: ", segment.command);
}

void PathDataCore::transform(const AffineMatrix& matrix) {
    std::vector<Segment> next;
    next.reserve(segments.size());
    for (const Segment& segment : segments) append_transformed(segment, matrix, next);
    finish_segments(next);
    segments.swap(next);
}

void PathDataCore::to_cubics() {
    std::vector<Segment> next;
    next.reserve(segments.size() + segments.size() / 4);
    // The walk keeps the re-chained start of each segment itself (current), so the segments
    // need no re-chained copy; the result is re-chained at the end.
    Point current{0, 0};
    Point subpath_start{0, 0};
    for (const Segment& segment : segments) {
        switch (segment.command) {
            case 'M':
                next.push_back(segment);
                subpath_start = current = segment.end;
                break;
            case 'C':
                next.push_back(segment);
                current = segment.end;
                break;
            case 'L':
                next.push_back(line_as_cubic(current, segment.end, segment.index));
                current = segment.end;
                break;
            case 'Q': {
                const auto* g = std::get_if<QuadraticGeometry>(&segment.geometry);
                if (g == nullptr) fail_letter("Unsupported segment for cubic conversion: ", 'Q');
                const Point e = segment.end;
                next.push_back(make_segment(elevate_quadratic(current, g->control, e), current, e,
                                            segment.index, 'C'));
                current = e;
                break;
            }
            case 'A': {
                Segment arc = segment;
                arc.start = current;
                append_arc_cubics(arc, next);
                current = next.back().end;
                break;
            }
            case 'Z':
                if (points_differ(current, subpath_start)) {
                    next.push_back(line_as_cubic(current, subpath_start, segment.index));
                }
                next.push_back(
                    make_segment(LineGeometry{}, subpath_start, subpath_start, segment.index, 'Z'));
                current = subpath_start;
                break;
            default:
                fail_letter("Unsupported segment for cubic conversion: ", segment.command);
        }
    }
    finish_segments(next);
    segments.swap(next);
    relative = false;
}

std::string transform_path_text(std::string_view path_data, const std::vector<double>& matrix,
                                std::uint64_t decimals, bool minify) {
    PathDataCore path = PathDataCore::parse(path_data);
    const AffineMatrix m = affine_from_values(matrix);
    path.transform(m);
    return serialize_path(path.segments, decimals, minify, false, PathOptionFlags{});
}

std::string path_to_cubics_text(std::string_view path_data, std::uint64_t decimals, bool minify) {
    PathDataCore path = PathDataCore::parse(path_data);
    path.to_cubics();
    return serialize_path(path.segments, decimals, minify, false, PathOptionFlags{});
}

}  // namespace tarnel
