// The outline reader: its own pass over the shared tokens, keeping nothing but points.

#include "centerline/flatten.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/error.hpp"
#include "common/numbers.hpp"
#include "pathdata/transform.hpp"

namespace tarnel {

namespace {

constexpr std::uint64_t MAX_CURVE_SAMPLES = 160;
constexpr std::uint64_t MAX_ARC_SAMPLES = 240;
// The floor a segment gets even when its control polygon is tiny or zero long, so even a
// degenerate curve yields four samples, though add drops those that repeat the last point.
constexpr std::uint64_t MIN_SAMPLES = 4;

// The state of one reading pass.
struct OutlineReader {
    TokenStream& tokens;
    // The caller's per-segment bound for Bézier curves; arcs are allowed four times it.
    std::uint64_t curve_samples;
    FlatSink& sink;
    std::size_t subpaths = 0;
    bool open = false;  // a subpath has begun and takes further points
    // Kept only for the repeat test in add; it is not updated when a near-repeat is dropped.
    Point last{0, 0};   // the last point handed to the sink
    // The pen position that relative coordinates and the next segment start from.
    Point current{0, 0};
    // Where the current subpath began, and the point Z draws back to.
    Point start{0, 0};
    // The absolute second control point of the last cubic, which S reflects about the current
    // point while has_cubic holds.
    Point last_cubic{0, 0};
    // The first control point of the last quadratic, including one reflected for T, so a run of T
    // commands keeps reflecting.
    Point last_quad{0, 0};
    bool has_cubic = false;
    bool has_quad = false;

    // True when k tokens remain and none of them is a command token.
    bool set_available(std::size_t k) const {
        if (tokens.tokens.size() - tokens.pos < k) return false;
        for (std::size_t i = 0; i < k; ++i) {
            if (is_letter_token(tokens.tokens[tokens.pos + i])) return false;
        }
        return true;
    }
    bool number_available() const { return set_available(1); }

    Point read_point(bool relative, Point base) {
        const double x = tokens.number("x");
        const double y = tokens.number("y");
        return relative ? Point{base.x + x, base.y + y} : Point{x, y};
    }

    // Hands a point to the sink, beginning a subpath when none is open, unless it repeats the
    // last point within 1e-9.
    void add(Point p) {
        // The first point after a move always reaches the sink, even if it equals the last point,
        // so every M yields a subpath of at least one point.
        if (!open) {
            open = true;
            ++subpaths;
            sink.begin_subpath();
        } else if (!(std::hypot(p.x - last.x, p.y - last.y) > 1e-9)) {
            return;
        }
        last = p;
        sink.point(p);
    }

    void line_to(Point p) {
        add(p);
        current = p;
    }

    void run(char command);
    void move_to(bool relative);
    void cubic_sets(bool relative, bool smooth);
    void quadratic_sets(bool relative, bool smooth);
    void arc_sets(bool relative);
    void sample_cubic(Point p0, Point p1, Point p2, Point p3);
    void sample_quadratic(Point p0, Point p1, Point p2);
};

// One sample per 8 units of control-polygon length, cut to the caller's bound, raised to
// MIN_SAMPLES, then capped at largest: a length of 100 gives ceil(12.5) = 13, while a bound of 2
// still gives 4, since the floor is applied after the bound.
std::uint64_t curve_sample_count(double polygon_length, std::uint64_t bound,
                                 std::uint64_t largest) {
    std::uint64_t n = saturating_count(std::ceil(polygon_length * 0.125));
    n = std::min(n, bound);
    n = std::max(n, MIN_SAMPLES);
    return std::min(n, largest);
}

void OutlineReader::run(char command) {
    const bool relative = command >= 'a' && command <= 'z';
    const char upper = relative ? static_cast<char>(command - 'a' + 'A') : command;
    switch (upper) {
        case 'M':
            move_to(relative);
            return;
        case 'L':
            // Each non-curve command clears the reflection state, so a following S or T uses the
            // current point as its first control point.
            has_cubic = has_quad = false;
            while (set_available(2)) line_to(read_point(relative, current));
            return;
        case 'H':
            has_cubic = has_quad = false;
            while (number_available()) {
                const double x = tokens.number("x");
                line_to(Point{relative ? current.x + x : x, current.y});
            }
            return;
        case 'V':
            has_cubic = has_quad = false;
            while (number_available()) {
                const double y = tokens.number("y");
                line_to(Point{current.x, relative ? current.y + y : y});
            }
            return;
        case 'C':
        case 'S':
            cubic_sets(relative, upper == 'S');
            return;
        case 'Q':
        case 'T':
            quadratic_sets(relative, upper == 'T');
            return;
        case 'A':
            has_cubic = has_quad = false;
            arc_sets(relative);
            return;
        case 'Z':
            has_cubic = has_quad = false;
            // Closing does not end the subpath, since open stays set and drawing after Z continues
            // it from start; the closing point is dropped when the pen already lies within 1e-9 of
            // start.
            line_to(start);
            return;
        default:
            throw TarnelError("Unsupported path command: " + std::string(1, command));
    }
}

void OutlineReader::move_to(bool relative) {
    has_cubic = has_quad = false;
    if (!set_available(2)) throw TarnelError("M command requires x y");
    // Clearing open makes the add below begin a new subpath; any further pairs are treated as
    // line-tos.
    open = false;
    const Point p = read_point(relative, current);
    add(p);
    current = start = p;
    while (set_available(2)) line_to(read_point(relative, current));
}

void OutlineReader::cubic_sets(bool relative, bool smooth) {
    const std::size_t k = smooth ? 4 : 6;
    while (set_available(k)) {
        const Point p0 = current;
        Point p1 = p0;
        // For relative sets every control and end point is an offset from p0, the segment's start,
        // not from the point read before it.
        if (!smooth) {
            p1 = read_point(relative, p0);
        } else if (has_cubic) {
            // Without a preceding cubic, the first control point stays at p0.
            p1 = reflect_point(last_cubic, p0);
        }
        const Point p2 = read_point(relative, p0);
        const Point p3 = read_point(relative, p0);
        sample_cubic(p0, p1, p2, p3);
        current = p3;
        last_cubic = p2;
        has_cubic = true;
        has_quad = false;
    }
}

void OutlineReader::quadratic_sets(bool relative, bool smooth) {
    const std::size_t k = smooth ? 2 : 4;
    while (set_available(k)) {
        const Point p0 = current;
        Point p1 = p0;
        if (!smooth) {
            p1 = read_point(relative, p0);
        } else if (has_quad) {
            p1 = reflect_point(last_quad, p0);
        }
        const Point p2 = read_point(relative, p0);
        sample_quadratic(p0, p1, p2);
        current = p2;
        last_quad = p1;
        has_quad = true;
        has_cubic = false;
    }
}

void OutlineReader::arc_sets(bool relative) {
    // Only the first token of a set is checked; a set cut short fails inside the token stream.
    while (number_available()) {
        const double rx = tokens.number("rx");
        const double ry = tokens.number("ry");
        const double rotation = tokens.number("x-axis-rotation");
        const int large_arc = tokens.flag("large-arc-flag");
        const int sweep = tokens.flag("sweep-flag");
        const Point end = read_point(relative, current);
        ArcCenter arc;
        try {
            arc = arc_to_center(current, rx, ry, rotation, large_arc, sweep, end);
        } catch (const TarnelError&) {
            // A degenerate arc is drawn as the straight segment to its end.
            line_to(end);
            continue;
        }
        // Four times the curve bound, saturating to the largest value instead of wrapping when
        // curve_samples is huge.
        const std::uint64_t bound = curve_samples > std::numeric_limits<std::uint64_t>::max() / 4
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : 4 * curve_samples;
        // The angle swept times the larger radius bounds the arc's length; a quarter turn of
        // radius 40 gives about 62.8, so ceil(7.85) = 8 samples.
        const std::uint64_t count = curve_sample_count(
            std::fabs(arc.delta_theta) * std::max(arc.rx, arc.ry), bound, MAX_ARC_SAMPLES);
        const double cos_phi = std::cos(arc.phi), sin_phi = std::sin(arc.phi);
        // Sampling starts at i = 1 because the arc's start is already the current point; the final
        // sample is computed from the centre form, and current is then set to the exact end read
        // from the tokens.
        for (std::uint64_t i = 1; i <= count; ++i) {
            const double a =
                (static_cast<double>(i) / static_cast<double>(count)) * arc.delta_theta +
                arc.theta1;
            const double ca = std::cos(a), sa = std::sin(a);
            add(Point{arc.center.x + arc.rx * ca * cos_phi - arc.ry * sa * sin_phi,
                      arc.center.y + arc.rx * ca * sin_phi + arc.ry * sa * cos_phi});
        }
        current = end;
    }
}

void OutlineReader::sample_cubic(Point p0, Point p1, Point p2, Point p3) {
    const double length = std::hypot(p1.x - p0.x, p1.y - p0.y) +
                          std::hypot(p2.x - p1.x, p2.y - p1.y) +
                          std::hypot(p3.x - p2.x, p3.y - p2.y);
    const std::uint64_t n = curve_sample_count(length, curve_samples, MAX_CURVE_SAMPLES);
    for (std::uint64_t i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        const double mt = 1 - t;
        const double a = t * t * t, b = 3 * mt * t * t, c = 3 * mt * mt * t, d = mt * mt * mt;
        add(Point{a * p3.x + b * p2.x + c * p1.x + d * p0.x,
                  a * p3.y + b * p2.y + c * p1.y + d * p0.y});
    }
}

void OutlineReader::sample_quadratic(Point p0, Point p1, Point p2) {
    const double length =
        std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y);
    const std::uint64_t n = curve_sample_count(length, curve_samples, MAX_CURVE_SAMPLES);
    for (std::uint64_t i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        const double mt = 1 - t;
        const double a = t * t, b = 2 * mt * t, c = mt * mt;
        add(Point{a * p2.x + b * p1.x + c * p0.x, a * p2.y + b * p1.y + c * p0.y});
    }
}

}  // namespace

std::uint64_t saturating_count(double value) {
    // Guards the cast to an integer: NaN, zero and negatives give 0, and values at or above 2^64
    // saturate instead of overflowing the conversion.
    if (!(value > 0)) return 0;  // NaN too
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

void flatten_outline_into(TokenStream& tokens, std::uint64_t curve_samples, FlatSink& sink) {
    // Rewinds the shared stream so this pass starts at the first token, whatever position earlier
    // readers left it at.
    tokens.pos = 0;
    OutlineReader reader{tokens, curve_samples, sink};
    if (reader.tokens.tokens.empty()) throw TarnelError("No SVG path tokens found");
    char command = 0;
    // A number token arriving while a command is set runs that command again, which handles the
    // implicit repeated sets of path data.
    while (!reader.tokens.at_end()) {
        const std::size_t before = reader.tokens.pos;
        const std::string& token = reader.tokens.tokens[before];
        if (is_letter_token(token)) {
            command = token[0];
            ++reader.tokens.pos;
        } else if (command == 0) {
            throw TarnelError("Path data must begin with a command");
        }
        reader.run(command);
        if (reader.tokens.pos == before) {
            // A number the current command cannot take: an incomplete set, a lone number
            // after the pairs of M, or any number after Z.
            throw TarnelError("Unexpected number after " + std::string(1, command) + ": " +
                              reader.tokens.tokens[before]);
        }
        // M turns into the line command for the pairs that follow it.
        if (command == 'M') command = 'L';
        if (command == 'm') command = 'l';
    }
    // Reached only when no point was ever handed to the sink.
    if (reader.subpaths == 0) throw TarnelError("Path did not produce any drawable subpaths");
}

std::vector<FlatSubpath> flatten_outline(std::string_view path_data, std::uint64_t curve_samples) {
    struct Collect final : FlatSink {
        std::vector<FlatSubpath> subpaths;
        // add calls begin_subpath before the first point of every subpath, so back() in point
        // always has a subpath to append to.
        void begin_subpath() override { subpaths.emplace_back(); }
        void point(Point p) override { subpaths.back().push_back(p); }
    } collect;
    TokenStream tokens(tokenize_path(path_data));
    flatten_outline_into(tokens, curve_samples, collect);
    return std::move(collect.subpaths);
}

}  // namespace tarnel
