// Path-data plugins: path data rewritten in its shortest safe form, and runs of equal sibling
// paths joined into one.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "common/numbers.hpp"
#include "pathdata/optimize.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/transform.hpp"
#include "svg/optimizer/plugins/plugins.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/shapes/shape_path.hpp"
#include "svg/xml/tree.hpp"
#include "svg/xml/xml.hpp"

namespace tarnel {

namespace {

// The "safe" profile without removeUselessCommands, for paths where a segment that ends where it
// starts may still draw: on a stroked path a dot (round or square caps) or a marker, and on any
// path a curve that loops out and back.
constexpr std::string_view KEEP_SEGMENTS_PROFILE =
    "useShorthands,useHorizontalAndVerticalLines,useRelativeAbsolute";

// Readies parsed segments for writing at the decimals, in one pass: arcs keep their halves
// (keep_half_arc), and every point moves to the grid the writer rounds to. Written relative,
// each point is its difference from the previous one; from unrounded points those differences
// round apart and the renderer's running sum drifts from the true position (a closing point
// lands beside the start, and a Z then adds a stray edge with its own join). From points on the
// grid the differences are exact and the sum lands where the absolute form would. Returns true
// when a curve (on the grid) returns to its start through controls elsewhere: a loop that
// encloses area, which the cleanup pass (looking at the ends only) would drop.
bool ready_for_writing(std::vector<Segment>& segments, std::uint64_t decimals) {
    const GridRounding round(decimals);
    // From 2^53 on every double is whole and on every grid: scaling it there and back could
    // only move it off its shortest digits.
    auto on_grid = [&round](double v) { return std::fabs(v) < 9007199254740992.0 ? round(v) : v; };
    auto snap = [&on_grid](Point& p) {
        p.x = on_grid(p.x);
        p.y = on_grid(p.y);
    };
    auto same_bits = [](Point a, Point b) {
        return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
               std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
    };
    // A segment starts where the one before it ended, and a move at its own point (the parser
    // copies the point): such a start takes the end already snapped instead of being snapped
    // again. The bits are compared, so that -0 and 0 stay apart.
    Point last_end{};          // the previous segment's end as parsed
    Point last_snapped_end{};  // and on the grid
    bool closed_loop = false;
    for (Segment& segment : segments) {
        // Before the snap: it compares the arc as parsed with the arc as it will be written.
        if (segment.command == 'A') keep_half_arc(segment, decimals);
        const Point end = segment.end;
        snap(segment.end);
        if (same_bits(segment.start, end)) {
            segment.start = segment.end;
        } else if (&segment != segments.data() && same_bits(segment.start, last_end)) {
            segment.start = last_snapped_end;
        } else {
            snap(segment.start);
        }
        last_end = end;
        last_snapped_end = segment.end;
        const bool returns = points_near(segment.start, segment.end);
        if (auto* cubic = std::get_if<CubicGeometry>(&segment.geometry)) {
            snap(cubic->c1);
            snap(cubic->c2);
            closed_loop = closed_loop || (returns && (!points_near(cubic->c1, segment.start) ||
                                                      !points_near(cubic->c2, segment.start)));
        } else if (auto* quadratic = std::get_if<QuadraticGeometry>(&segment.geometry)) {
            snap(quadratic->control);
            closed_loop = closed_loop || (returns && !points_near(quadratic->control, segment.start));
        }
    }
    return closed_loop;
}

}  // namespace

std::optional<std::string> shortest_path_data(PathDataCore& path, const DrawContext& context,
                                              std::uint64_t decimals) {
    // Read once: the two profiles never change. The optimizer's own writing forms are on.
    static const PathOptions safe = [] {
        PathOptions options = parse_optimize_options("safe");
        options.compact_forms = true;
        return options;
    }();
    static const PathOptions keep_segments = [] {
        PathOptions options = parse_optimize_options(KEEP_SEGMENTS_PROFILE);
        options.compact_forms = true;
        return options;
    }();
    const bool closed_loop = ready_for_writing(path.segments, decimals);
    const bool keep_all = context.stroked || context.markers || closed_loop;
    // Written with the profile's options, which optimising records on a path whose options are
    // empty after parsing.
    const PathOptions& profile = keep_all ? keep_segments : safe;
    path.run_optimize_passes(profile);
    return finite_path_text(path.segments, decimals, path.relative, profile);
}

void convert_path_data(SvgElement& root, const PluginArgs& args) {
    // One segment list for every path of the document.
    PathDataCore path;
    for (const auto& [element, context] : walk_with_context(root, has_style_rules(root, args))) {
        if (std::string_view(element->name) != "path") continue;
        // A path of many curves takes tens of microseconds: Ctrl-C is asked about per path.
        check_interrupt();
        // The path data is most often an attribute named "d" itself, which the result then
        // replaces where it stands; a prefixed one only is looked up and set as before.
        std::string* own_d = element->attributes.find("d");
        const auto d = own_d ? std::optional<std::string_view>(*own_d) : attr_value(*element, "d");
        if (!d) continue;
        std::optional<std::string> written;
        try {
            if (!parse_grammatical_path(*d, path.segments)) continue;
            written = shortest_path_data(path, context, args.decimals);
            if (!written) continue;
        } catch (const TarnelError& error) {
            // Only too many decimals ends the call; data that does not read stays as it is.
            if (args.decimals > MAX_DECIMALS) throw;
            continue;
        }
        // Never longer than what it replaces, as written out (escapes counted, which the data
        // written never holds): the data as it was draws the same.
        if (args.never_longer && written->size() > d->size() &&
            written_attribute_length("d", *written) > written_attribute_length("d", *d)) {
            continue;
        }
        if (own_d) {
            *own_d = std::move(*written);
        } else {
            element->attributes.set("d", std::move(*written));
        }
    }
}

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

// An axis-aligned box; empty until a point is added. Its points are never NaN (outlines take
// measurable points only), so plain comparisons do what fmin and fmax would, without the calls.
struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    void add(Point p) {
        x0 = p.x < x0 ? p.x : x0;
        y0 = p.y < y0 ? p.y : y0;
        x1 = p.x > x1 ? p.x : x1;
        y1 = p.y > y1 ? p.y : y1;
    }
    // True when the two boxes lie at least gap apart along an axis.
    bool apart(const Box& other, double gap) const {
        return other.x0 - x1 >= gap || x0 - other.x1 >= gap || other.y0 - y1 >= gap ||
               y0 - other.y1 >= gap;
    }
    void add(const Box& other) {
        // An empty box's corners are infinities in the wrong order: taken as points they would
        // make this box the whole plane.
        if (other.empty()) return;
        add(Point{other.x0, other.y0});
        add(Point{other.x1, other.y1});
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

// The most segment hulls a path, or a run of joined paths, keeps for the test of strokes alone:
// each test then costs at most a fixed number of steps per segment.
constexpr std::size_t MAX_PIECES = 64;
constexpr std::size_t MAX_RUN_PIECES = 128;

// One segment's hull (its ends and controls) and box.
struct Piece {
    Box box;
    std::array<Point, 4> hull;
    std::size_t corners = 0;
};

// What a path may draw in, bounded: the convex hull of its points (ends and controls; an arc by
// its cubics), which holds every filled area and outline of the path, and the hull's box. The
// hull is made when a test first needs it (most tests end at the boxes).
struct Outline {
    Box box;
    std::vector<Point> points;  // the hull's corners (counter-clockwise) when hulled, else points
    bool hulled = false;
    bool too_many_corners = false;  // the hull has more than MAX_HULL_CORNERS: boxes only
    double reach = 0;               // how far its stroke may reach past the hull
    // A path drawn by its stroke alone draws only near its segments: each segment's hull, when
    // there are at most MAX_PIECES of them (else pieces_known is false and the hull decides).
    std::vector<Piece> pieces{};
    bool pieces_known = false;
};

// Sorts a handful of items by insertion: stable (equal items keep their order), and on so few
// cheaper than the library's sorts, which would call out or take a buffer.
template <class Iterator, class Less>
void insertion_sort(Iterator first, Iterator last, Less less) {
    if (first == last) return;
    for (Iterator i = first + 1; i != last; ++i) {
        auto item = *i;
        Iterator j = i;
        for (; j != first && less(item, *(j - 1)); --j) *j = *(j - 1);
        *j = item;
    }
}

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
        std::unique(points, points + n,
                    [](Point a, Point b) { return a.x == b.x && a.y == b.y; }) -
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

// The lists an outline is read into, kept from one path to the next.
struct OutlineScratch {
    std::vector<Point> points;
    std::vector<Piece> pieces;
    std::vector<Segment> arc_cubics;
};

// One reading of path data for its outline: the points whose hull holds it, and how far past
// half the stroke width its corners and caps may reach, as a factor of half the width.
struct PathScan {
    std::vector<Point>& points;
    std::vector<Piece>& pieces;
    std::vector<Segment>& arc_cubics;  // an arc's cubics
    const DrawContext& context;
    // Only a stroke whose corners may be mitred needs the directions of the segments.
    const bool corners_matter = context.stroked && !context.short_joins;
    bool collect_pieces = false;      // keep each segment's hull in pieces
    double reach_factor = 1;
    std::optional<Point> first_direction{};  // of the subpath's first drawing segment
    std::optional<Point> last_direction{};   // of the last drawing segment
    bool drawing = false;                  // a segment of this subpath has been drawn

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

// The outline of path data drawn with the context, or none when it does not follow the path
// grammar whole or a coordinate is past MAX_MEASURED_COORDINATE (or not a number).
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

// Adds an outline to the outline of a run of joined paths.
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

// True when what the two outlines may draw, each grown by its stroke's reach, cannot overlap:
// painting them as one path then changes no pixel they would paint apart.
bool outlines_apart(Outline& a, Outline& b) {
    if (a.box.empty() || b.box.empty()) return true;
    const double gap = a.reach + b.reach;
    if (a.box.apart(b.box, gap)) return true;
    // Strokes alone: only their segments' surroundings are drawn.
    if (a.pieces_known && b.pieces_known) return pieces_apart(a.pieces, b.pieces, gap);
    if (!make_hull(a) || !make_hull(b)) return false;
    return hulls_apart(a.points, b.points, gap);
}

// The attribute pairs of a path without its "d", sorted by name, then value, into pairs.
using AttributePairs = std::vector<std::pair<std::string_view, std::string_view>>;
void attrs_without_d(const SvgElement& element, AttributePairs& pairs) {
    pairs.clear();
    for (const SvgAttribute& attribute : element.attributes) {
        if (!local_name_is(attribute.name, "d")) pairs.emplace_back(attribute.name, attribute.value);
    }
    // A path has a handful of attributes: sorted by insertion, which is stable as stable_sort
    // is (so the order is the same), without its buffer. Many are left to stable_sort.
    if (pairs.size() > 16) {
        std::stable_sort(pairs.begin(), pairs.end());
        return;
    }
    insertion_sort(pairs.begin(), pairs.end(), std::less<>{});
}

// How the attributes of two paths besides "d" compare: the same in the same order (their sorted
// pairs are then equal too, which is the usual case and needs no sorting to tell), as many of
// them (only the sorted pairs tell), or a different number of them (the pairs differ).
enum class AttrsAlike { InOrder, Maybe, No };

AttrsAlike compare_attrs(const SvgElement& a, const SvgElement& b) {
    const auto& x = a.attributes;
    const auto& y = b.attributes;
    auto i = x.begin(), j = y.begin();
    while (true) {
        while (i != x.end() && local_name_is(i->name, "d")) ++i;
        while (j != y.end() && local_name_is(j->name, "d")) ++j;
        if (i == x.end() || j == y.end()) {
            return i == x.end() && j == y.end() ? AttrsAlike::InOrder : AttrsAlike::No;
        }
        if (i->name != j->name || i->value != j->value) break;
        ++i, ++j;
    }
    // The rest is counted.
    std::ptrdiff_t more = 0;
    for (; i != x.end(); ++i) more += !local_name_is(i->name, "d");
    for (; j != y.end(); ++j) more -= !local_name_is(j->name, "d");
    return more == 0 ? AttrsAlike::Maybe : AttrsAlike::No;
}

// True when the element's own attributes, those named "d" left out, let it join another path
// without a visible change: no id (something may refer to it), no reference of any kind (a paint
// server or clip sized by the bounding box would see the joined box), no effect of its own.
bool may_join_besides_d(const SvgElement& element) {
    for (const SvgAttribute& attribute : element.attributes) {
        if (local_name_is(attribute.name, "id")) return false;
        if (local_name_is(attribute.name, "d")) continue;
        if (attribute.value.find("url(") != std::string::npos) return false;
    }
    return !has_own_effects(element);
}

// True when an attribute named "d" besides the path data read refers to something. The path
// data itself is not searched: data holding "url(" never reads as a path, so it never joins.
bool other_d_refers(const SvgElement& element, std::string_view d) {
    for (const SvgAttribute& attribute : element.attributes) {
        if (local_name_is(attribute.name, "d") && attribute.value.data() != d.data() &&
            attribute.value.find("url(") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// What a path's attributes (besides "d") say about joining it: whether they allow it, and the
// context it is drawn in. It follows from the attributes and their order alone, so it holds for
// every path with the same attributes in the same order under the same parent.
struct JoinRules {
    bool allowed = false;
    DrawContext context;
};

JoinRules join_rules(const SvgElement& element, const DrawContext& inherited) {
    JoinRules rules;
    if (!may_join_besides_d(element)) return rules;
    rules.context = child_context(element, inherited, false);
    const DrawContext& context = rules.context;
    rules.allowed = !context.markers && !context.fill_url &&
                    !(context.stroked && context.stroke_url) &&
                    std::isfinite(context.stroke_width) &&
                    !(context.stroked && attr_value(element, "vector-effect"));
    return rules;
}

// Appends the path data of a path drawn after the others to their joined data: one blank between
// them, white space trimmed from both ends of the whole, and a leading relative move made
// absolute (the first move of a path is absolute whatever its letter; after another subpath it
// would be taken from that one's current point). The numbers keep their text; pairs after the
// first stay relative lines. The joined data starts as the first path's. False, with the joined
// data unchanged, when the move cannot be read.
bool append_following_subpath(std::optional<std::string>& joined, std::string_view first,
                              std::string_view d) {
    const std::string_view text = trim_unicode_space_start(d);
    const bool relative_move = !text.empty() && text[0] == 'm';
    std::string_view numbers[2];
    std::string_view rest = d;
    bool lines = false;  // pairs follow the move's
    if (relative_move) {
        std::size_t i = 1;
        for (std::string_view& number : numbers) {
            while (i < text.size() && (is_list_separator(text[i]))) ++i;
            const std::size_t end = number_text_end(text, i);
            number = text.substr(i, end - i);
            if (end == i || !parse_decimal(number)) return false;
            i = end;
        }
        std::size_t next = i;
        while (next < text.size() && is_list_separator(text[next])) ++next;
        lines = next < text.size() && (is_ascii_digit(text[next]) || text[next] == '+' ||
                                       text[next] == '-' || text[next] == '.');
        rest = text.substr(lines ? next : i);
    }
    if (!joined) joined = std::string(first);
    std::string& out = *joined;
    out += ' ';
    if (relative_move) {
        out += 'M';
        out.append(numbers[0]);
        out += ' ';
        out.append(numbers[1]);
        if (lines) out += 'l';
    }
    out.append(rest);
    const std::string_view kept = trim_unicode_space(out);
    const std::size_t front = static_cast<std::size_t>(kept.data() - out.data());
    out.resize(front + kept.size());
    out.erase(0, front);
    return true;
}

// The run of joined paths that ends the new children list: the path that takes the others, its
// attribute pairs, its path data so far and its outline.
struct JoinRun {
    SvgElement* head = nullptr;
    AttributePairs pairs;
    bool pairs_known = false;           // pairs holds the head's pairs (computed when needed)
    std::optional<std::string> joined;  // set once a path has been joined
    std::optional<std::optional<Outline>> outline;  // computed when first needed
    // The rules of a path with the head's attributes in the head's order, once one was asked.
    std::optional<JoinRules> rules;

    // Writes the joined data into the head and forgets it.
    void finish() {
        if (head && joined) head->attributes.set("d", std::move(*joined));
        head = nullptr;
        joined.reset();
        outline.reset();
        rules.reset();
    }
};

// Joins runs of equal paths among one element's children (its own children already visited).
void merge_children(SvgElement& parent, const DrawContext& inherited, bool unknown_rules,
                    OutlineScratch& scratch) {
    // Only a path right after a path may join it: without such a pair the children stay as they
    // are, and are not moved to a new list.
    auto is_path = [](const SvgNode& node) {
        const SvgElement* element = node.element();
        return element != nullptr && std::string_view(element->name) == "path";
    };
    const auto& children = parent.children;
    bool candidates = false;
    for (std::size_t i = 1; i < children.size() && !candidates; ++i) {
        candidates = is_path(children[i]) && is_path(children[i - 1]);
    }
    if (!candidates) return;
    std::vector<SvgNode> old;
    old.swap(parent.children);
    // Reserved whole, so the run's head stays where it is while children are added.
    parent.children.reserve(old.size());
    JoinRun run;
    AttributePairs pairs;
    // The pairs of a path that did not join are kept too. Their views stay valid while the node
    // moves into the new list: the attribute list's storage moves with it.
    const SvgElement* pairs_for = nullptr;
    // The outline of a path that did not join is kept: it is the next run's head.
    const SvgElement* carried_for = nullptr;
    std::optional<std::optional<Outline>> carried;
    // The rules of that path too, when they were asked.
    std::optional<JoinRules> carried_rules;
    // The path data of the last node of the new list, looked up when it was the child: a run's
    // head has its data rewritten only once a node that did not join follows it.
    std::optional<std::string_view> last_d;
    for (SvgNode& node : old) {
        // Each path's outline is worked out to decide whether it joins: thousands of children
        // of one parent take seconds, so Ctrl-C is asked about per child.
        check_interrupt();
        SvgElement* child = node.element();
        const bool child_path = child && std::string_view(child->name) == "path";
        const std::optional<std::string_view> child_d =
            child_path ? attr_value(*child, "d") : std::nullopt;
        std::optional<std::optional<Outline>> child_outline;
        SvgElement* last = parent.children.empty() ? nullptr : parent.children.back().element();
        bool joinable = child_path && last && std::string_view(last->name) == "path" &&
                        child_d && last_d;
        bool child_pairs = false;  // pairs is computed for the child
        bool in_order = false;     // the child has the head's attributes in the head's order
        if (joinable) {
            if (run.head != last) {
                run.finish();
                run.head = last;
                run.pairs_known = pairs_for == last;
                if (run.pairs_known) run.pairs.swap(pairs);
                if (carried_for == last) run.rules = carried_rules;
            }
            const AttrsAlike alike = compare_attrs(*child, *last);
            in_order = alike == AttrsAlike::InOrder;
            if (alike == AttrsAlike::No) {
                joinable = false;
            } else if (!in_order) {
                if (!run.pairs_known) attrs_without_d(*last, run.pairs);
                run.pairs_known = true;
                attrs_without_d(*child, pairs);
                child_pairs = true;
                joinable = pairs == run.pairs;
            }
        }
        std::optional<JoinRules> child_rules;
        bool drawn_alike = true;  // the child drawn with the head's attributes looks the same
        if (joinable && !unknown_rules) {
            // Paths with the same attributes in the same order share their rules: a run asks
            // them once.
            child_rules = in_order && run.rules ? *run.rules : join_rules(*child, inherited);
            if (in_order) {
                run.rules = child_rules;
            } else {
                // Alike in another order, they may name one property twice (stroke and
                // xml:stroke), and each path takes the first it has.
                drawn_alike = join_rules(*last, inherited).context == child_rules->context;
            }
        }
        if (child_rules && child_rules->allowed && drawn_alike &&
            !other_d_refers(*child, *child_d)) {
            const DrawContext& context = child_rules->context;
            if (!run.outline) {
                run.outline = carried_for == last && carried
                                  ? std::move(*carried)
                                  : path_outline(*last_d, context, scratch);
            }
            if (*run.outline) {
                const std::string_view d = *child_d;
                child_outline = path_outline(d, context, scratch);
                if (auto& outline = *child_outline) {
                    if (outlines_apart(**run.outline, *outline)) {
                        if (append_following_subpath(run.joined, *last_d, d)) {
                            join_outline(**run.outline, *outline);
                            pairs_for = nullptr;
                            continue;
                        }
                    }
                }
            }
        }
        run.finish();
        parent.children.push_back(std::move(node));
        last_d = child_d;
        carried_for = parent.children.back().element();
        carried = std::move(child_outline);
        pairs_for = child_pairs ? carried_for : nullptr;
        carried_rules = std::move(child_rules);
    }
    run.finish();
}

}  // namespace

void merge_paths(SvgElement& root, const PluginArgs& args) {
    const bool unknown_rules = has_style_rules(root, args);
    // The elements that hold children, pre-order, with their contexts: only they can hold paths
    // to join, and the paths' own contexts are made only for those that may join.
    std::vector<ElementInContext> parents;
    std::vector<ElementInContext> stack{{&root, child_context(root, DrawContext{}, unknown_rules)}};
    while (!stack.empty()) {
        const ElementInContext current = stack.back();
        stack.pop_back();
        if (current.element->children.empty()) continue;
        parents.push_back(current);
        auto& children = current.element->children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            SvgElement* element = child->element();
            if (element && !element->children.empty()) {
                stack.push_back({element, child_context(*element, current.context, unknown_rules)});
            }
        }
    }
    // Reverse pre-order visits every element after all elements below it; changing one
    // children list leaves the elements still to visit where they are.
    OutlineScratch scratch;
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        merge_children(*it->element, it->context, unknown_rules, scratch);
    }
}

namespace {

// True when the child, a node of the old list, joins the last node of the new list, whose path
// data and that of the paths joined into it so far are run (the last node's own first). Asked
// afresh for every child: nothing is kept from an earlier answer.
bool joins_plainly(const SvgNode& node, const SvgNode& last_node,
                   const std::vector<std::string>& run, const DrawContext& inherited,
                   OutlineScratch& scratch) {
    const SvgElement* child = node.element();
    const SvgElement* last = last_node.element();
    if (!child || !last || run.empty() || std::string_view(child->name) != "path") return false;
    const std::optional<std::string_view> d = attr_value(*child, "d");
    if (!d) return false;
    AttributePairs child_pairs, last_pairs;
    attrs_without_d(*child, child_pairs);
    attrs_without_d(*last, last_pairs);
    if (child_pairs != last_pairs) return false;
    // The child is drawn with the last node's attributes once joined: it must draw as before.
    const JoinRules rules = join_rules(*child, inherited);
    if (!rules.allowed || !(join_rules(*last, inherited).context == rules.context) ||
        other_d_refers(*child, *d)) {
        return false;
    }
    std::optional<Outline> joined = path_outline(run.front(), rules.context, scratch);
    for (std::size_t i = 1; joined && i < run.size(); ++i) {
        const std::optional<Outline> more = path_outline(run[i], rules.context, scratch);
        if (!more) return false;
        join_outline(*joined, *more);
    }
    std::optional<Outline> outline = path_outline(*d, rules.context, scratch);
    return joined && outline && outlines_apart(*joined, *outline);
}

// One element's children (their own children merged already).
void merge_children_plainly(SvgElement& parent, const DrawContext& context, bool unknown_rules,
                            OutlineScratch& scratch) {
    std::vector<SvgNode> old;
    old.swap(parent.children);
    std::vector<std::string> run;  // the path data of the last node and of the paths it took
    std::optional<std::string> joined;
    const auto end_run = [&] {
        if (joined) parent.children.back().element()->attributes.set("d", std::move(*joined));
        joined.reset();
        run.clear();
    };
    for (SvgNode& node : old) {
        if (!unknown_rules && !parent.children.empty() &&
            joins_plainly(node, parent.children.back(), run, context, scratch)) {
            const std::string_view d = *attr_value(*node.element(), "d");
            if (append_following_subpath(joined, run.front(), d)) {
                run.emplace_back(d);
                continue;
            }
        }
        end_run();
        parent.children.push_back(std::move(node));
        const SvgElement* added = parent.children.back().element();
        if (added && std::string_view(added->name) == "path") {
            if (const auto d = attr_value(*added, "d")) run.emplace_back(*d);
        }
    }
    end_run();
}

}  // namespace

void merge_paths_plainly(SvgElement& root, const PluginArgs& args) {
    const bool unknown_rules = has_style_rules(root, args);
    const std::vector<ElementInContext> elements = walk_with_context(root, unknown_rules);
    OutlineScratch scratch;
    // Backwards from the pre-order, every element comes after the elements below it.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        merge_children_plainly(*it->element, it->context, unknown_rules, scratch);
    }
}

}  // namespace tarnel
