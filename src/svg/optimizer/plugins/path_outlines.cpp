// What a path may draw in, as mergePaths weighs it: the convex hull of its points and, for a
// stroke alone, each segment's hull, grown by how far the stroke may reach; and whether two such
// outlines lie apart, so that painting the paths as one changes no pixel.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/text.hpp"
#include "pathdata/path.hpp"
#include "pathdata/transform.hpp"
#include "svg/optimizer/plugins/merge_paths_parts.hpp"
#include "svg/optimizer/plugins/references.hpp"

namespace tarnel {

namespace {

// The most corners a hull keeps for the exact test; past it a path or a run of joined paths is
// tested by its box alone, which keeps every test bounded.
constexpr std::size_t MAX_HULL_CORNERS = 64;

// The largest coordinate the hull tests take: differences of such coordinates, their products
// and sums of two products stay finite, so every turn and distance they compute is a number.
// A path reaching past it is never joined.
constexpr double MAX_MEASURED_COORDINATE = 1e150;

bool measurable(Point p) {
    return std::fabs(p.x) <= MAX_MEASURED_COORDINATE && std::fabs(p.y) <= MAX_MEASURED_COORDINATE;
}

// The most segment hulls a path, or a run of joined paths, keeps for the test of strokes alone:
// each test then costs at most a fixed number of steps per segment.
constexpr std::size_t MAX_PIECES = 64;
constexpr std::size_t MAX_RUN_PIECES = 128;

double cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of points[0, n) (monotone chain) into out, which has room for 2n points:
// counter-clockwise without collinear corners; returns the number of corners. The points are
// reordered.
std::size_t hull_into(Point* points, std::size_t n, Point* out) {
    const auto before = [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    if (n <= 4) {
        // A segment's two to four points: the insertion sort std::sort runs on so few, without
        // the call.
        insertion_sort(points, points + n, before);
    } else {
        std::sort(points, points + n, before);
    }
    n = static_cast<std::size_t>(
        std::unique(points, points + n, [](Point a, Point b) { return a.x == b.x && a.y == b.y; }) -
        points);
    if (n < 3) {
        std::copy(points, points + n, out);
        return n;
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (k >= 2 && cross(out[k - 2], out[k - 1], points[i]) <= 0) --k;
        out[k++] = points[i];
    }
    for (std::size_t i = n - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(out[k - 2], out[k - 1], points[i]) <= 0) --k;
        out[k++] = points[i];
    }
    return k - 1;
}

std::vector<Point> convex_hull(std::vector<Point>& points) {
    std::vector<Point> hull(2 * points.size());
    hull.resize(hull_into(points.data(), points.size(), hull.data()));
    return hull;
}

// Makes the outline's hull; false when it has too many corners to test.
bool make_hull(Outline& outline) {
    if (outline.too_many_corners) return false;
    if (!outline.hulled) {
        outline.points = convex_hull(outline.points);
        outline.hulled = true;
        if (outline.points.size() > MAX_HULL_CORNERS) {
            outline.too_many_corners = true;
            outline.points = {};
            return false;
        }
    }
    return true;
}

// A unit direction, or none for a zero vector (or one too long to measure).
std::optional<Point> direction(double dx, double dy) {
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    return Point{dx / length, dy / length};
}

// The directions in which a segment leaves its start and reaches its end; none for a segment
// that does not move.
std::optional<Point> start_direction(const Segment& segment) {
    if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
        for (Point p : {cubic->c1, cubic->c2, segment.end}) {
            if (auto d = direction(p.x - segment.start.x, p.y - segment.start.y)) return d;
        }
        return std::nullopt;
    }
    if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
        for (Point p : {quadratic->control, segment.end}) {
            if (auto d = direction(p.x - segment.start.x, p.y - segment.start.y)) return d;
        }
        return std::nullopt;
    }
    return direction(segment.end.x - segment.start.x, segment.end.y - segment.start.y);
}

std::optional<Point> end_direction(const Segment& segment) {
    if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
        for (Point p : {cubic->c2, cubic->c1, segment.start}) {
            if (auto d = direction(segment.end.x - p.x, segment.end.y - p.y)) return d;
        }
        return std::nullopt;
    }
    if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
        for (Point p : {quadratic->control, segment.start}) {
            if (auto d = direction(segment.end.x - p.x, segment.end.y - p.y)) return d;
        }
        return std::nullopt;
    }
    return direction(segment.end.x - segment.start.x, segment.end.y - segment.start.y);
}

// One reading of path data for its outline: the points whose hull holds it, and how far past
// half the stroke width its corners and caps may reach, as a factor of half the width.
struct PathScan {
    std::vector<Point>& points;
    std::vector<Piece>& pieces;
    std::vector<Segment>& arc_cubics;  // an arc's cubics
    const DrawContext& context;
    // Only a stroke whose corners may be mitred needs the directions of the segments.
    const bool corners_matter = context.stroked && !context.short_joins;
    bool collect_pieces = false;  // keep each segment's hull in pieces
    double reach_factor = 1;
    std::optional<Point> first_direction{};  // of the subpath's first drawing segment
    std::optional<Point> last_direction{};   // of the last drawing segment
    bool drawing = false;                    // a segment of this subpath has been drawn

    // A corner between two drawing segments: a miter reaches 1/sin(half the angle between them)
    // half-widths from the corner, and is bevelled past the miter limit.
    void corner(std::optional<Point> in, std::optional<Point> out) {
        if (context.short_joins) return;
        if (!context.plain_miter || !in || !out) {
            reach_factor = std::max(reach_factor, context.miter_limit);
            return;
        }
        const double turn = in->x * out->x + in->y * out->y;
        const double ratio = turn > -1 ? std::sqrt(2 / (1 + turn)) : HUGE_VAL;
        if (ratio <= context.miter_limit) reach_factor = std::max(reach_factor, ratio);
    }

    void add_piece(const Segment& segment) {
        if (!collect_pieces) return;
        if (pieces.size() == MAX_PIECES) return stop_pieces();
        Point points[4];
        std::size_t n = 0;
        points[n++] = segment.start;
        if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
            points[n++] = cubic->c1;
            points[n++] = cubic->c2;
        } else if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
            points[n++] = quadratic->control;
        }
        points[n++] = segment.end;
        // Made in place; a piece refused below goes with the others.
        Piece& piece = pieces.emplace_back();
        for (std::size_t i = 0; i < n; ++i) {
            // The outline of such a path is refused once read whole.
            if (!measurable(points[i])) return stop_pieces();
            piece.box.add(points[i]);
        }
        if (n == 2) {
            // A line: what hull_into makes of two points (in its order, one when they are
            // equal), without the call.
            const Point a = points[0], b = points[1];
            const bool swap = b.x < a.x || (b.x == a.x && b.y < a.y);
            piece.hull[0] = swap ? b : a;
            piece.hull[1] = swap ? a : b;
            piece.corners = a.x == b.x && a.y == b.y ? 1 : 2;
            return;
        }
        Point hull[8];
        piece.corners = hull_into(points, n, hull);
        // A hull has no more corners than points; should rounding ever say otherwise, the
        // path's whole hull decides instead.
        if (piece.corners > piece.hull.size()) return stop_pieces();
        std::copy(hull, hull + piece.corners, piece.hull.begin());
    }

    void stop_pieces() {
        collect_pieces = false;
        pieces.clear();
    }

    // Square caps reach past the ends of an open subpath by half the width along and across.
    void ends_open() {
        if (drawing && context.square_caps) reach_factor = std::max(reach_factor, std::sqrt(2.0));
    }

    void add(const Segment& segment) {
        // Every segment starts where the one before it (or its move) ended, which is in already;
        // a move draws nothing from where it starts.
        points.push_back(segment.end);
        if (const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
            points.push_back(cubic->c1);
            points.push_back(cubic->c2);
        } else if (const auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
            points.push_back(quadratic->control);
        } else if (segment.command == 'A') {
            arc_cubics.clear();
            append_arc_cubics(segment, arc_cubics);
            // Its cubics only add points and corners: a cubic never uses the list.
            for (const Segment& cubic : arc_cubics) add(cubic);
            return;
        }
        if (segment.command != 'M') add_piece(segment);
        if (!corners_matter && !(context.stroked && context.square_caps)) return;
        if (segment.command == 'M') {
            ends_open();
            drawing = false;
            first_direction.reset();
            last_direction.reset();
            return;
        }
        // A segment that does not move adds no corner: the stroke joins the segments around it.
        const auto in = start_direction(segment);
        if (in) {
            if (last_direction) {
                corner(last_direction, in);
            } else {
                first_direction = in;
            }
            last_direction = end_direction(segment);
        }
        if (segment.command == 'Z') {
            if (last_direction && first_direction) {
                corner(last_direction, first_direction);
            } else if (context.square_caps) {
                // A closed dot may still take caps.
                reach_factor = std::max(reach_factor, std::sqrt(2.0));
            }
            drawing = false;
            first_direction.reset();
            last_direction.reset();
            return;
        }
        drawing = true;
    }
};

void scan_segment(void* scan, const Segment& segment) {
    static_cast<PathScan*>(scan)->add(segment);
}

}  // namespace

std::optional<Outline> path_outline(std::string_view d, const DrawContext& context,
                                    OutlineScratch& scratch) {
    scratch.points.clear();
    scratch.pieces.clear();
    if (trim_unicode_space(d).empty()) return Outline{};  // draws nothing
    PathScan scan{scratch.points, scratch.pieces, scratch.arc_cubics, context};
    scan.collect_pieces = !context.filled;
    try {
        if (!parse_path_segments(d, scan_segment, &scan)) return std::nullopt;
    } catch (const TarnelError&) {
        return std::nullopt;
    }
    scan.ends_open();
    Outline outline;
    for (const Point& p : scratch.points) {
        if (!measurable(p)) return std::nullopt;
        outline.box.add(p);
    }
    outline.points.assign(scratch.points.begin(), scratch.points.end());
    outline.reach = context.stroked ? context.stroke_width / 2 * scan.reach_factor : 0;
    outline.pieces_known = scan.collect_pieces;
    if (scan.collect_pieces) outline.pieces.assign(scratch.pieces.begin(), scratch.pieces.end());
    return outline;
}

void join_outline(Outline& run, const Outline& more) {
    run.box.add(more.box);
    run.reach = std::max(run.reach, more.reach);
    if (run.pieces_known && more.pieces_known &&
        run.pieces.size() + more.pieces.size() <= MAX_RUN_PIECES) {
        run.pieces.insert(run.pieces.end(), more.pieces.begin(), more.pieces.end());
    } else {
        run.pieces_known = false;
        run.pieces = {};
    }
    if (run.too_many_corners) return;
    if (more.too_many_corners) {
        run.too_many_corners = true;
        run.points = {};
        return;
    }
    run.points.insert(run.points.end(), more.points.begin(), more.points.end());
    run.hulled = false;
}

namespace {

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = p.x - (a.x + t * dx);
    const double ey = p.y - (a.y + t * dy);
    // The plain root unless the squares overflow (hypot is exact there, and slow everywhere).
    const double squared = ex * ex + ey * ey;
    return std::isfinite(squared) ? std::sqrt(squared) : std::hypot(ex, ey);
}

// True when each segment's ends lie strictly on both sides of the other's line.
bool segments_cross(Point a, Point b, Point c, Point d) {
    const double abc = cross(a, b, c);
    const double abd = cross(a, b, d);
    const double cda = cross(c, d, a);
    const double cdb = cross(c, d, b);
    return ((abc < 0 && abd > 0) || (abc > 0 && abd < 0)) &&
           ((cda < 0 && cdb > 0) || (cda > 0 && cdb < 0));
}

double segment_distance(Point a, Point b, Point c, Point d) {
    if (segments_cross(a, b, c, d)) return 0;
    return std::min({distance_to_segment(a, c, d), distance_to_segment(b, c, d),
                     distance_to_segment(c, a, b), distance_to_segment(d, a, b)});
}

// True when the point is inside or on the counter-clockwise convex polygon (3 corners or more).
bool polygon_holds(std::span<const Point> polygon, Point p) {
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        if (cross(polygon[i], polygon[(i + 1) % polygon.size()], p) < 0) return false;
    }
    return true;
}

// The distance between two convex hulls: 0 when they meet. Once it is known to be below
// stop_below, some value below it is returned at once (the caller asks no more).
double hull_distance(std::span<const Point> a, std::span<const Point> b, double stop_below) {
    if (a.size() >= 3 && polygon_holds(a, b[0])) return 0;
    if (b.size() >= 3 && polygon_holds(b, a[0])) return 0;
    // A hull of one or two corners is a point or a segment: its one edge.
    const std::size_t a_edges = a.size() < 3 ? 1 : a.size();
    const std::size_t b_edges = b.size() < 3 ? 1 : b.size();
    // Two edges whose boxes lie further apart than stop_below, by more than any rounding of
    // the distance could take off, are at least that far apart: their four distances to
    // ends are left out (only whether they cross is still asked, as it may say so on edges
    // along one line). The margin is far above the rounding of coordinates of that size.
    double largest = 0;
    for (const Point& p : a) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
    for (const Point& p : b) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
    // (A gap below zero or not a number asks only whether the hulls meet.)
    const double wanted = stop_below > 0 ? stop_below : 0;
    const double far = wanted + 1e-9 * (1 + largest + wanted);
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < a_edges; ++i) {
        const Point p = a[i];
        const Point q = a[(i + 1) % a.size()];
        for (std::size_t j = 0; j < b_edges; ++j) {
            const Point r = b[j];
            const Point s = b[(j + 1) % b.size()];
            const double apart = std::max(
                {std::min(r.x, s.x) - std::max(p.x, q.x), std::min(p.x, q.x) - std::max(r.x, s.x),
                 std::min(r.y, s.y) - std::max(p.y, q.y), std::min(p.y, q.y) - std::max(r.y, s.y)});
            if (apart > far) {
                if (segments_cross(p, q, r, s)) return 0;
                continue;
            }
            best = std::min(best, segment_distance(p, q, r, s));
            if (best == 0 || best < stop_below) return best;
        }
    }
    return best;
}

// True when a line separates the two hulls, touching allowed: their insides do not overlap. A
// hull of fewer than three corners has no inside.
bool insides_apart(std::span<const Point> a, std::span<const Point> b) {
    if (a.size() < 3 || b.size() < 3) return true;
    auto apart_along_edges = [](std::span<const Point> edges, std::span<const Point> other) {
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const Point p = edges[i];
            const Point q = edges[(i + 1) % edges.size()];
            // The counter-clockwise hull lies left of each edge: apart when the other lies right.
            bool all_right = true;
            for (const Point& r : other) {
                if (cross(p, q, r) > 0) {
                    all_right = false;
                    break;
                }
            }
            if (all_right) return true;
        }
        return false;
    };
    return apart_along_edges(a, b) || apart_along_edges(b, a);
}

// True when two hulls, each grown by its part of the gap, cannot overlap (with no gap: when their
// insides do not overlap).
bool hulls_apart(std::span<const Point> a, std::span<const Point> b, double gap) {
    // With a gap only whether the distance reaches it matters.
    if (gap > 0) return hull_distance(a, b, gap) >= gap;
    // Either answer says apart: the separating edge first, which finds hulls that are apart
    // in a few steps where their distance takes every pair of edges.
    return insides_apart(a, b) || hull_distance(a, b, gap) > 0;
}

// True when no segment hull of one list comes within the gap of one of the other.
bool pieces_apart(const std::vector<Piece>& a, const std::vector<Piece>& b, double gap) {
    // A piece of one list that lies the gap away from the box of all of the other's is that far
    // from each of them (a difference from a smaller bound is never larger), and is passed
    // over at once.
    Box all;
    for (const Piece& q : b) all.add(q.box);
    for (const Piece& p : a) {
        if (p.box.apart(all, gap)) continue;
        for (const Piece& q : b) {
            if (p.box.apart(q.box, gap)) {
                continue;
            }
            if (!hulls_apart(std::span(p.hull.data(), p.corners),
                             std::span(q.hull.data(), q.corners), gap)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool outlines_apart(Outline& a, Outline& b) {
    if (a.box.empty() || b.box.empty()) return true;
    const double gap = a.reach + b.reach;
    if (a.box.apart(b.box, gap)) return true;
    // Strokes alone: only their segments' surroundings are drawn.
    if (a.pieces_known && b.pieces_known) return pieces_apart(a.pieces, b.pieces, gap);
    if (!make_hull(a) || !make_hull(b)) return false;
    return hulls_apart(a.points, b.points, gap);
}

}  // namespace tarnel
