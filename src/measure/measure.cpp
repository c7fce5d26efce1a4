// Path measurement. Every formula keeps its documented operation order, so that lengths, boxes
// and points are reproducible to the last bit; do not regroup terms.

#include "measure/measure.hpp"

#include <cmath>
#include <utility>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "pathdata/transform.hpp"

namespace tarnel {

namespace {

constexpr double MIN_TOLERANCE = 1e-9;
constexpr double MIN_FINE_TOLERANCE = 1e-6;
constexpr double ROOT_EPSILON = 1e-12;
constexpr int BISECTION_STEPS = 32;
// Halving stops once a piece's control polygon exceeds its chord by at most this fraction of
// the whole curve's control polygon, whatever tolerance was asked: finer is below what a sum of
// the pieces' lengths keeps in a double, and an absolute tolerance on a huge curve (coordinates
// of 1e20) would halve every curve to the depth cap. At the default tolerance no curve below
// about 1e7 units is affected.
constexpr double RELATIVE_TOLERANCE = 0x1p-30;
// A cubic with a coordinate beyond this is measured scaled down by 2^-HUGE_SCALE_EXPONENT (exact
// in doubles), so that no difference or sum of its halving overflows while its length, scaled
// back, is finite.
constexpr double HUGE_COORDINATE = 0x1p1000;
constexpr int HUGE_SCALE_EXPONENT = 600;

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// (b - a) * t + a per axis: the de Casteljau step.
Point lerp(Point a, Point b, double t) {
    return {(b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y};
}

// Whether a cubic has a coordinate beyond HUGE_COORDINATE (infinite ones included).
bool huge_cubic(const MeasureCubic& c) {
    for (const Point& p : {c.p0, c.p1, c.p2, c.p3}) {
        if (std::fabs(p.x) > HUGE_COORDINATE || std::fabs(p.y) > HUGE_COORDINATE) return true;
    }
    return false;
}

Point scaled(Point p, int exponent) {
    return {std::ldexp(p.x, exponent), std::ldexp(p.y, exponent)};
}

MeasureCubic scaled(const MeasureCubic& c, int exponent) {
    return {scaled(c.p0, exponent), scaled(c.p1, exponent), scaled(c.p2, exponent),
            scaled(c.p3, exponent)};
}

// A straight piece is measured unless its ends coincide within 1e-9 per axis.
template <class Emit>
void emit_line(Emit& emit, Point start, Point end) {
    if (!points_near(start, end)) emit(MeasureLine{start, end});
}

// A cubic is measured unless its ends coincide and each control sits on its end.
template <class Emit>
void emit_cubic(Emit& emit, Point p0, Point p1, Point p2, Point p3) {
    if (points_near(p0, p3) && points_near(p1, p0) && points_near(p2, p3)) return;
    emit(MeasureCubic{p0, p1, p2, p3});
}

template <class Emit>
void emit_cubic_segment(Emit& emit, const Segment& segment) {
    const auto* cubic = std::get_if<CubicGeometry>(&segment.geometry);
    if (cubic == nullptr) throw TarnelError("Cubic segment controls must be points");
    emit_cubic(emit, segment.start, cubic->c1, cubic->c2, segment.end);
}

// Flattens one parsed segment into measuring segments, handing each to emit in path order: the
// one definition behind measurable_segments and the single-pass totals below. `pieces` is
// scratch for the cubic pieces of an arc.
template <class Emit>
void emit_measure_segments(const Segment& segment, std::vector<Segment>& pieces, Emit& emit) {
    switch (segment.command) {
        case 'M':
            break;
        case 'L':
        case 'Z':
            emit_line(emit, segment.start, segment.end);
            break;
        case 'C':
            emit_cubic_segment(emit, segment);
            break;
        case 'Q': {
            const auto* quad = std::get_if<QuadraticGeometry>(&segment.geometry);
            if (quad == nullptr) throw TarnelError("Unsupported segment for measurement: Q");
            const CubicGeometry c = elevate_quadratic(segment.start, quad->control, segment.end);
            emit_cubic(emit, segment.start, c.c1, c.c2, segment.end);
            break;
        }
        case 'A':
            pieces.clear();
            append_arc_cubics(segment, pieces);
            for (const Segment& piece : pieces) {
                if (std::holds_alternative<CubicGeometry>(piece.geometry)) {
                    emit_cubic_segment(emit, piece);
                } else {
                    emit_line(emit, piece.start, piece.end);
                }
            }
            break;
        default:
            throw TarnelError(std::string("Unsupported segment for measurement: ") +
                              segment.command);
    }
}

// Parses path data and hands its measuring segments to emit in path order, measuring while
// parsing: no segment list is built. Flattening a parsed segment never fails (degenerate arcs
// become lines before any centre form is sought), so a parse failure is the only failure and
// reaches the caller before any result is formed, exactly as when parsing first.
template <class Emit>
void for_each_measure_segment(std::string_view text, Emit&& emit) {
    struct Context {
        Emit& emit;
        std::vector<Segment> pieces;  // cubic pieces of one arc, reused
    } context{emit, {}};
    parse_path_segments(
        text,
        [](void* opaque, const Segment& segment) {
            auto& c = *static_cast<Context*>(opaque);
            emit_measure_segments(segment, c.pieces, c.emit);
        },
        &context);
}

// One coordinate of the Bernstein form, summed left to right.
double bernstein(double u, double t, double p0, double p1, double p2, double p3) {
    return ((u * (u * u)) * p0 + ((u * u) * 3 * t) * p1) + ((u * 3) * (t * t)) * p2 +
           ((t * t) * t) * p3;
}

Point cubic_point(const MeasureCubic& c, double t) {
    double u = 1 - t;
    return {bernstein(u, t, c.p0.x, c.p1.x, c.p2.x, c.p3.x),
            bernstein(u, t, c.p0.y, c.p1.y, c.p2.y, c.p3.y)};
}

// Parameters at which a cubic may reach its extremes: the ends and the interior derivative
// roots of both axes, ascending, near-duplicates dropped. At most 6 values.
std::size_t extreme_parameters(const MeasureCubic& c, double (&ts)[6]) {
    std::size_t n = 0;
    ts[n++] = 0.0;
    ts[n++] = 1.0;
    DerivativeRoots axes[2] = {cubic_derivative_roots(c.p0.x, c.p1.x, c.p2.x, c.p3.x),
                               cubic_derivative_roots(c.p0.y, c.p1.y, c.p2.y, c.p3.y)};
    for (const DerivativeRoots& roots : axes) {
        for (std::size_t i = 0; i < roots.count; ++i) {
            double t = roots.t[i];
            if (t > 0.0 && t < 1.0) ts[n++] = t;
        }
    }
    // Stable insertion sort of a handful of values.
    for (std::size_t i = 1; i < n; ++i) {
        double v = ts[i];
        std::size_t j = i;
        for (; j > 0 && v < ts[j - 1]; --j) ts[j] = ts[j - 1];
        ts[j] = v;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (kept > 0 && std::fabs(ts[i] - ts[kept - 1]) <= ROOT_EPSILON) continue;
        ts[kept++] = ts[i];
    }
    return kept;
}

// The box of measuring segments, grown one segment at a time.
struct BoundsBuilder {
    Bounds box;
    bool started = false;

    // The first point examined starts the box; a NaN coordinate never replaces a number, a
    // number replaces a NaN.
    void include(Point p) {
        if (!started) {
            box = {p.x, p.y, p.x, p.y};
            started = true;
            return;
        }
        if (p.x < box.min_x || std::isnan(box.min_x)) box.min_x = p.x;
        if (p.y < box.min_y || std::isnan(box.min_y)) box.min_y = p.y;
        if (p.x > box.max_x || std::isnan(box.max_x)) box.max_x = p.x;
        if (p.y > box.max_y || std::isnan(box.max_y)) box.max_y = p.y;
    }
    void add(const MeasureLine& line) {
        include(line.p0);
        include(line.p1);
    }
    void add(const MeasureCubic& cubic) {
        double ts[6];
        // The parameters do not change with the scale; the huge curve's own would overflow.
        std::size_t n =
            extreme_parameters(huge_cubic(cubic) ? scaled(cubic, -HUGE_SCALE_EXPONENT) : cubic, ts);
        for (std::size_t i = 0; i < n; ++i) include(cubic_point(cubic, ts[i]));
    }
    std::optional<Bounds> result() const {
        return started ? std::optional<Bounds>(box) : std::nullopt;
    }
};

double fast_distance(Point a, Point b) {
    double dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Estimates polygon - chord with sqrt in place of hypot; true when the exact test of
// cubic_length (polygon - chord <= tolerance, with hypot) certainly fails. sqrt(dx*dx + dy*dy)
// is within a few ulps of hypot plus an absolute error below 1e-160 from underflow; the margin
// covers both with room to spare. Overflow, NaN and close calls answer false and leave the
// decision to the exact test.
bool clearly_beyond_tolerance(const MeasureCubic& c, double tolerance, double& excess) {
    double chord = fast_distance(c.p0, c.p3);
    double polygon =
        fast_distance(c.p2, c.p3) + (fast_distance(c.p1, c.p2) + fast_distance(c.p0, c.p1));
    excess = polygon - chord;
    double scale = chord + polygon;
    if (!(scale <= 1e300)) return false;
    double margin = scale * 1e-14 + 1e-150;
    return excess > tolerance + margin;
}

// Splits a cubic at t by de Casteljau; left may alias c.
void split_at(const MeasureCubic& c, double t, MeasureCubic& left, MeasureCubic& right) {
    Point m01 = lerp(c.p0, c.p1, t);
    Point m12 = lerp(c.p1, c.p2, t);
    Point m23 = lerp(c.p2, c.p3, t);
    Point m012 = lerp(m01, m12, t);
    Point m123 = lerp(m12, m23, t);
    Point split = lerp(m012, m123, t);
    right = {split, m123, m23, c.p3};
    left = {c.p0, m01, m012, split};
}

// One node of cubic_length: true with its length when it is a leaf (depth cap reached or the
// control polygon within tolerance of the chord), false with polygon - chord (exact or
// estimated) in `excess` when it must be halved. A node expected to be a leaf goes straight to
// the exact test; others first try the cheaper estimate, which can only prove "not a leaf".
// Either way the outcome is that of the exact test.
bool leaf_length(const MeasureCubic& c, unsigned depth, double tolerance, bool expect_leaf,
                 double& length, double& excess) {
    bool capped = depth >= CUBIC_LENGTH_MAX_DEPTH;
    if (!capped && !expect_leaf && clearly_beyond_tolerance(c, tolerance, excess)) return false;
    double chord = distance(c.p0, c.p3);
    double polygon = distance(c.p2, c.p3) + (distance(c.p1, c.p2) + distance(c.p0, c.p1));
    // A NaN tolerance fails this test, so halving then stops only at the depth cap.
    if (!capped && !(polygon - chord <= tolerance)) {
        excess = polygon - chord;
        return false;
    }
    length = (chord + polygon) * 0.5;
    return true;
}

// Whether the halves of a node with this polygon - chord are expected to be leaves. On smooth
// curves halving divides the excess by about 8 per half, so below 8 tolerances both halves are
// leaves in nearly every case (over 99% on an icon set); a wrong guess costs time only.
bool halves_expect_leaves(double excess, double tolerance) {
    return excess < 8 * tolerance;
}

// Room for one cubic that is not zeroed on creation (the points of MeasureCubic zero
// themselves); the member's lifetime begins with its first (trivial) assignment.
union CubicSlot {
    CubicSlot() {}
    MeasureCubic cubic;
};

double clamp_tolerance(double tolerance) {
    return tolerance > MIN_TOLERANCE ? tolerance : MIN_TOLERANCE;
}

double measure_length(const MeasureLine& line, double, MeasureBudget*) {
    return distance(line.p0, line.p1);
}

// The tolerance a cubic is measured with: the one asked, or RELATIVE_TOLERANCE of its control
// polygon when that is larger. An infinite polygon (an infinite coordinate) keeps the tolerance:
// its pieces turn NaN within a few halvings.
double floored_tolerance(const MeasureCubic& c, double tolerance) {
    const double polygon = distance(c.p2, c.p3) + (distance(c.p1, c.p2) + distance(c.p0, c.p1));
    const double floor = polygon * RELATIVE_TOLERANCE;
    return floor > tolerance && std::isfinite(floor) ? floor : tolerance;
}

double measure_length(const MeasureCubic& c, double tolerance, MeasureBudget* budget) {
    if (huge_cubic(c)) {
        const MeasureCubic s = scaled(c, -HUGE_SCALE_EXPONENT);
        const double scaled_tolerance =
            floored_tolerance(s, std::ldexp(tolerance, -HUGE_SCALE_EXPONENT));
        return std::ldexp(cubic_length(0, s.p0, s.p1, s.p2, s.p3, scaled_tolerance, budget),
                          HUGE_SCALE_EXPONENT);
    }
    return cubic_length(0, c.p0, c.p1, c.p2, c.p3, floored_tolerance(c, tolerance), budget);
}

Point piece_start(const MeasureLine& line) {
    return line.p0;
}
Point piece_start(const MeasureCubic& cubic) {
    return cubic.p0;
}
Point piece_end(const MeasureLine& line) {
    return line.p1;
}
Point piece_end(const MeasureCubic& cubic) {
    return cubic.p3;
}

// The parameter of a cubic at which the partial length reaches `remaining`, by bisection.
Point point_on_cubic(const MeasureCubic& c, double remaining, double fine_tolerance,
                     MeasureBudget* budget) {
    fine_tolerance = floored_tolerance(c, fine_tolerance);
    double total = cubic_length(0, c.p0, c.p1, c.p2, c.p3, fine_tolerance, budget);
    if (total == 0) return c.p3;
    double lo = 0.0, hi = 1.0;
    MeasureCubic left, right;
    for (int i = 0; i < BISECTION_STEPS; ++i) {
        double mid = (lo + hi) * 0.5;
        split_at(c, mid, left, right);
        double partial =
            cubic_length(0, left.p0, left.p1, left.p2, left.p3, fine_tolerance, budget);
        if (partial < remaining) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return cubic_point(c, (lo + hi) * 0.5);
}

// The point at `remaining` along a piece that holds it (its length is at least `remaining`).
Point point_on_piece(const MeasureLine& line, double remaining, double length, double,
                     MeasureBudget*) {
    if (length == 0) return line.p1;
    if (std::isinf(length) && std::isfinite(remaining)) {
        // A line longer than the largest double between finite ends: found on its half-size
        // copy, where neither its length nor its extent overflows.
        const Point a = scaled(line.p0, -1), b = scaled(line.p1, -1);
        double t = (remaining * 0.5) / distance(a, b);
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        return scaled(lerp(a, b, t), 1);
    }
    double t = remaining / length;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return lerp(line.p0, line.p1, t);
}

Point point_on_piece(const MeasureCubic& cubic, double remaining, double, double error,
                     MeasureBudget* budget) {
    double fine = error / 10;
    fine = fine > MIN_FINE_TOLERANCE ? fine : MIN_FINE_TOLERANCE;
    if (huge_cubic(cubic)) {
        const int e = HUGE_SCALE_EXPONENT;
        return scaled(point_on_cubic(scaled(cubic, -e), std::ldexp(remaining, -e),
                                     std::ldexp(fine, -e), budget),
                      e);
    }
    return point_on_cubic(cubic, remaining, fine, budget);
}

// The walk of point_at_length_json over the measuring segments in path order: the start of the
// first, the end of the last, and the point once a segment holds the distance (later segments
// are no longer measured). A distance of 0 or less, or NaN, is never found.
struct PointSearch {
    double remaining = 0;
    double tolerance = 0;
    double error = 0;
    bool any = false;
    bool found = false;
    Point first_start, last_end, point;
    MeasureBudget* budget = nullptr;

    template <class Piece>
    void add(const Piece& piece) {
        if (!any) first_start = piece_start(piece);
        any = true;
        last_end = piece_end(piece);
        if (found || !(remaining > 0)) return;
        const double length = measure_length(piece, tolerance, budget);
        if (!(length >= remaining)) {
            remaining -= length;
            return;
        }
        found = true;
        point = point_on_piece(piece, remaining, length, error, budget);
    }
};

// (min + max) × 0.5, or, where that sum overflows between finite ends, min × 0.5 + max × 0.5:
// the middle of two finite numbers is always finite.
double middle(double min, double max) {
    const double sum = (min + max) * 0.5;
    if (std::isinf(sum) && std::isfinite(min) && std::isfinite(max)) return min * 0.5 + max * 0.5;
    return sum;
}

// A measured value that is not a finite number has no result: refused by its name.
void require_finite(double value, std::string_view name) {
    if (!std::isfinite(value)) throw TarnelError(std::string(name) + " is not a finite number");
}

// The values of the box object that can overflow, refused by name when one is not finite.
void require_finite_box(const Bounds& box) {
    require_finite(box.min_x, "Bounding box x");
    require_finite(box.min_y, "Bounding box y");
    require_finite(box.max_x, "Bounding box x2");
    require_finite(box.max_y, "Bounding box y2");
    require_finite(box.max_x - box.min_x, "Bounding box width");
    require_finite(box.max_y - box.min_y, "Bounding box height");
}

}  // namespace

JsonValue Bounds::to_json(std::optional<std::uint64_t> decimals) const {
    return JsonObject{
        {"cx", round_json(middle(min_x, max_x), decimals)},
        {"cy", round_json(middle(min_y, max_y), decimals)},
        {"height", round_json(max_y - min_y, decimals)},
        {"width", round_json(max_x - min_x, decimals)},
        {"x", round_json(min_x, decimals)},
        {"x2", round_json(max_x, decimals)},
        {"y", round_json(min_y, decimals)},
        {"y2", round_json(max_y, decimals)},
    };
}

std::vector<MeasureSegment> measurable_segments(std::string_view text) {
    std::vector<MeasureSegment> out;
    for_each_measure_segment(text, [&](const auto& segment) { out.emplace_back(segment); });
    return out;
}

void append_cubic_segment(std::vector<MeasureSegment>& out, const Segment& segment) {
    auto append = [&](const auto& piece) { out.emplace_back(piece); };
    emit_cubic_segment(append, segment);
}

double cubic_length(unsigned depth, Point p0, Point p1, Point p2, Point p3, double tolerance,
                    MeasureBudget* budget) {
    // The halving recursion run on explicit per-level slots: a node's length is its left half's
    // plus its right half's, summed in exactly that order, so the result equals the plain
    // recursion bit for bit. Level depth is the root; at most CUBIC_LENGTH_MAX_DEPTH levels.
    constexpr unsigned LEVELS = CUBIC_LENGTH_MAX_DEPTH + 1;
    if (depth > CUBIC_LENGTH_MAX_DEPTH) depth = CUBIC_LENGTH_MAX_DEPTH;
    // Every slot below the root level is written when its parent splits, before it is read, so
    // the arrays start uninitialised: zeroing them would cost as much as a short curve.
    CubicSlot right_half[LEVELS];  // the pending right half of each level's parent
    double left_length[LEVELS];    // the finished left half of each level's parent
    bool on_right[LEVELS];         // whether the node at a level is its parent's right half
    bool expect_leaf[LEVELS];      // whether the nodes at a level are expected to be leaves
    MeasureCubic node{p0, p1, p2, p3};
    unsigned level = depth;
    expect_leaf[level] = false;
    for (;;) {
        if (budget != nullptr && --budget->steps < 0) throw MeasureBudgetSpent{};
        double length = 0, excess = 0;
        if (leaf_length(node, level, tolerance, expect_leaf[level], length, excess)) {
            // A NaN leaf makes the whole sum NaN, whatever the other leaves hold. A curve with
            // a non-finite coordinate never meets the tolerance and would otherwise be halved
            // to the depth cap; its leaves turn NaN within the first few.
            if (std::isnan(length)) return length;
            // Climb while finishing right halves; start the right half of the first left one.
            while (level > depth && on_right[level]) {
                length = left_length[level] + length;
                --level;
            }
            if (level == depth) return length;
            left_length[level] = length;
            on_right[level] = true;
            node = right_half[level].cubic;
            continue;
        }
        ++level;
        split_at(node, 0.5, node, right_half[level].cubic);
        on_right[level] = false;
        expect_leaf[level] = halves_expect_leaves(excess, tolerance);
    }
}

DerivativeRoots cubic_derivative_roots(double p0, double p1, double p2, double p3) {
    double a = (((3 * p1 - p0) + (-3) * p2) + p3) * 3;
    double b = ((3 * p0 + (-6) * p1) + 3 * p2) * 2;
    double c = 3 * p1 - 3 * p0;
    DerivativeRoots roots;
    if (std::fabs(a) < ROOT_EPSILON) {
        if (std::fabs(b) >= ROOT_EPSILON) roots.t[roots.count++] = -c / b;
        return roots;
    }
    double disc = b * b - c * (4 * a);
    if (disc < 0) return roots;
    double s = std::sqrt(disc > 0 ? disc : 0.0);
    roots.t[roots.count++] = (-b - s) / (a + a);
    roots.t[roots.count++] = (s - b) / (a + a);
    return roots;
}

std::optional<Bounds> segments_bounds(const std::vector<MeasureSegment>& segments) {
    BoundsBuilder bounds;
    for (const auto& segment : segments) {
        std::visit([&](const auto& piece) { bounds.add(piece); }, segment);
    }
    return bounds.result();
}

// The routines below measure while flattening, without a segment list. Lengths are summed in
// path order from -0.0, so a path without measuring segments has length -0.0.

JsonValue path_metrics_value(std::string_view text, std::optional<std::uint64_t> decimals,
                             double tolerance, MeasureBudget* budget) {
    double clamped = clamp_tolerance(tolerance);
    BoundsBuilder bounds;
    double total = -0.0;
    std::uint64_t count = 0;
    for_each_measure_segment(text, [&](const auto& piece) {
        bounds.add(piece);
        total += measure_length(piece, clamped, budget);
        ++count;
    });
    std::optional<Bounds> box = bounds.result();
    require_finite(total, "Path length");
    if (box) require_finite_box(*box);
    return JsonObject{
        {"bbox", box ? box->to_json(decimals) : JsonValue()},
        {"length", round_json(total, decimals)},
        {"segments", count},
    };
}

double path_length_value(std::string_view text, std::optional<double> error,
                         MeasureBudget* budget) {
    double tolerance = clamp_tolerance(error.value_or(DEFAULT_MEASURE_TOLERANCE));
    double total = -0.0;
    for_each_measure_segment(
        text, [&](const auto& piece) { total += measure_length(piece, tolerance, budget); });
    require_finite(total, "Path length");
    return total;
}

JsonValue path_bbox_value(std::string_view text, std::optional<std::uint64_t> decimals) {
    BoundsBuilder bounds;
    for_each_measure_segment(text, [&](const auto& piece) { bounds.add(piece); });
    std::optional<Bounds> box = bounds.result();
    if (box) require_finite_box(*box);
    return box ? box->to_json(decimals) : JsonValue();
}

std::string point_at_length_json(std::string_view text, double distance_value,
                                 std::optional<double> error, MeasureBudget* budget) {
    PointSearch search;
    search.budget = budget;
    search.remaining = distance_value;
    search.error = error.value_or(DEFAULT_MEASURE_TOLERANCE);
    search.tolerance = clamp_tolerance(search.error);
    // Measured while parsing: no segment list. A parse failure anywhere in the text is still the
    // result, as when parsing first.
    // Every failure of this routine is its own refusal of a value; the command line names the kind.
    failing_as(ErrorKind::value, [&] {
        for_each_measure_segment(text, [&](const auto& piece) { search.add(piece); });
    });
    if (!search.any) throw TarnelError("Path contains no drawable segments", ErrorKind::value);
    const Point p = distance_value <= 0 ? search.first_start
                    : search.found      ? search.point
                                        : search.last_end;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        throw TarnelError("Point at length has a coordinate that is not a finite number",
                          ErrorKind::value);
    }
    return write_json(JsonObject{{"x", p.x}, {"y", p.y}});
}

}  // namespace tarnel
