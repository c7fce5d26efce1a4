// Chain simplification and path text.

#include "centerline/simplify.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/error.hpp"
#include "common/numbers.hpp"

namespace tarnel {

namespace {

// Distance from p to the segment a-b (to a when the two coincide).
double segment_distance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double dd = dx * dx + dy * dy;
    if (dd == 0) return std::hypot(p.x - a.x, p.y - a.y);
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / dd;
    t = std::max(t, 0.0);
    t = std::min(t, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

void append_pair(std::string& out, const char* command, Point p, std::uint64_t decimals) {
    out += command;
    append_number(out, p.x, decimals, false);
    out += ' ';
    append_number(out, p.y, decimals, false);
}

// The vector t, shortened to the given length when it is longer. The factor is taken first: on
// huge coordinates t.x * limit alone would overflow.
Point at_most(Point t, double limit) {
    const double length = std::hypot(t.x, t.y);
    if (!(length > limit)) return t;
    const double factor = limit / length;
    return Point{t.x * factor, t.y * factor};
}

}  // namespace

Point pixel_to_user(Pixel pixel, const RasterContext& ctx) {
    const double pad = static_cast<double>(ctx.pad);
    return Point{(static_cast<double>(pixel.column) + 0.5 - pad) / ctx.scale + ctx.min_x,
                 (static_cast<double>(pixel.row) + 0.5 - pad) / ctx.scale + ctx.min_y};
}

std::vector<Point> simplify_points(const std::vector<Point>& points, double tolerance) {
    if (points.size() < 3 || !(tolerance > 0)) return points;
    std::vector<Point> out;
    for (const std::size_t k : simplify_indices(points, tolerance)) out.push_back(points[k]);
    return out;
}

std::vector<std::size_t> simplify_indices(const std::vector<Point>& points, double tolerance) {
    std::vector<std::size_t> out;
    if (points.size() < 3 || !(tolerance > 0)) {
        for (std::size_t k = 0; k < points.size(); ++k) out.push_back(k);
        return out;
    }
    // The ranges still to split; a range's ends are always kept.
    std::vector<bool> keep(points.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, points.size() - 1}};
    while (!ranges.empty()) {
        const auto [first, last] = ranges.back();
        ranges.pop_back();
        if (last - first < 2) continue;
        std::size_t farthest = 0;
        double greatest = -1;
        for (std::size_t k = first + 1; k < last; ++k) {
            const double d = segment_distance(points[k], points[first], points[last]);
            if (d > greatest) {
                greatest = d;
                farthest = k;
            }
        }
        if (farthest == 0 || !(greatest > tolerance)) continue;
        keep[farthest] = true;
        ranges.emplace_back(farthest, last);
        ranges.emplace_back(first, farthest);
    }
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (keep[k]) out.push_back(k);
    }
    return out;
}

std::string serialize_polyline(const std::vector<Point>& points, std::uint64_t decimals) {
    std::string out;
    append_pair(out, "M", points.front(), decimals);
    for (std::size_t k = 1; k < points.size(); ++k) append_pair(out, " L", points[k], decimals);
    return out;
}

std::string chain_path_text(const std::vector<Point>& points, std::uint64_t decimals, bool polyline,
                            const std::vector<double>& allowed,
                            const std::vector<std::size_t>& breaks) {
    const std::size_t n = points.size();
    if (polyline || n == 2) return serialize_polyline(points, decimals);
    // A closed chain takes its neighbours across the first (and last) point.
    const bool closed =
        n >= 4 && points.front().x == points.back().x && points.front().y == points.back().y;
    auto at = [&](std::ptrdiff_t k) {
        const auto last = static_cast<std::ptrdiff_t>(n) - 1;
        if (closed) {
            if (k < 0) k += last;
            if (k > last) k -= last;
        }
        return points[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(k, 0, last))];
    };
    // The tangent term of every point: (next − previous) / 6, the Catmull-Rom spline's.
    std::vector<Point> tangent(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto i = static_cast<std::ptrdiff_t>(k);
        const Point previous = at(i - 1), here = points[k], next = at(i + 1);
        Point t{(next.x - previous.x) / 6, (next.y - previous.y) / 6};
        // A sharp turn is a corner: the curve reaches it and leaves it straight.
        const double in_x = here.x - previous.x, in_y = here.y - previous.y;
        const double out_x = next.x - here.x, out_y = next.y - here.y;
        const double turn =
            std::fabs(std::atan2(in_x * out_y - in_y * out_x, in_x * out_x + in_y * out_y));
        const bool has_both = std::hypot(in_x, in_y) > 0 && std::hypot(out_x, out_y) > 0;
        if (has_both && turn > CORNER_TURN) t = Point{0, 0};
        // A curve segment strays from its chord by at most 3/4 of its longer tangent term.
        double bound = std::numeric_limits<double>::infinity();
        if (k > 0 && k - 1 < allowed.size()) bound = std::min(bound, allowed[k - 1]);
        if (k < allowed.size()) bound = std::min(bound, allowed[k]);
        if (closed && (k == 0 || k == n - 1) && !allowed.empty()) {
            bound = std::min({bound, allowed.front(), allowed.back()});
        }
        tangent[k] = at_most(t, bound * 4 / 3);
    }
    // At a break each side takes the tangent term of a chain's end: the segment's own
    // direction, bounded by the segment's allowance.
    std::vector<Point> arrive;
    if (!breaks.empty()) arrive = tangent;
    auto own = [&](std::size_t from, std::size_t to) {
        Point t{(points[to].x - points[from].x) / 6, (points[to].y - points[from].y) / 6};
        const std::size_t segment = std::min(from, to);
        return segment < allowed.size() ? at_most(t, allowed[segment] * 4 / 3) : t;
    };
    for (const std::size_t k : breaks) {
        if (k + 1 < n) tangent[k] = own(k, k + 1);
        if (k > 0) {
            const Point back = own(k, k - 1);
            arrive[k] = Point{-back.x, -back.y};
        }
    }
    std::string out;
    append_pair(out, "M", points.front(), decimals);
    for (std::size_t i = 1; i < n; ++i) {
        const Point previous = points[i - 1], here = points[i];
        // Near a line's end neither tangent term of a segment is longer than the segment: a
        // control point then lies no farther from its end than the other end does, and a short
        // segment beside a long one (as a line's last often is) does not loop out past the
        // line's end. Elsewhere a curve stays within its allowance of the chord, as above.
        const bool near_end = !closed && (i <= 2 || i + 2 >= n);
        const double reach = near_end ? std::hypot(here.x - previous.x, here.y - previous.y)
                                      : std::numeric_limits<double>::infinity();
        const Point out_term = at_most(tangent[i - 1], reach);
        const Point in = at_most(breaks.empty() ? tangent[i] : arrive[i], reach);
        const Point c1{out_term.x + previous.x, out_term.y + previous.y};
        const Point c2{here.x - in.x, here.y - in.y};
        append_pair(out, " C", c1, decimals);
        append_pair(out, " ", c2, decimals);
        append_pair(out, " ", here, decimals);
    }
    return out;
}

std::string join_chain_paths(const std::vector<PixelChain>& chains, const RasterContext& ctx,
                             double simplify, std::uint64_t decimals, bool polyline, double reach,
                             const std::vector<ChainEndPair>* ends,
                             const std::vector<ChainJoint>* joints) {
    const double tolerance = simplify > 0 ? simplify : 0.0;
    std::string d;
    std::vector<Point> points, kept, piece;
    std::vector<double> allowed;
    std::vector<std::size_t> indices, breaks;
    std::size_t next_joint = 0;
    std::size_t chain_number = 0;
    auto to_user = [&](Point p) {
        const double pad = static_cast<double>(ctx.pad);
        return Point{(p.x - pad) / ctx.scale + ctx.min_x, (p.y - pad) / ctx.scale + ctx.min_y};
    };
    for (const auto& chain : chains) {
        const std::size_t number = chain_number++;
        points.clear();
        const ChainEndPair* placed =
            ends != nullptr && number < ends->size() ? &(*ends)[number] : nullptr;
        // A placed end lies past the chain's last pixel, which the placing left within the
        // line, or stands for that pixel.
        if (placed != nullptr && (*placed)[0].placed && !(*placed)[0].replaces) {
            points.push_back(to_user((*placed)[0].at));
        }
        for (const Pixel p : chain) points.push_back(pixel_to_user(p, ctx));
        if (placed != nullptr && (*placed)[1].placed && !(*placed)[1].replaces) {
            points.push_back(to_user((*placed)[1].at));
        }
        if (placed != nullptr && chain.size() >= 2) {
            const std::size_t first = (*placed)[0].placed && !(*placed)[0].replaces ? 1 : 0;
            if ((*placed)[0].replaces) points[first] = to_user((*placed)[0].at);
            if ((*placed)[1].replaces) {
                points[first + chain.size() - 1] = to_user((*placed)[1].at);
            }
        }
        breaks.clear();
        if (joints != nullptr && next_joint < joints->size() &&
            (*joints)[next_joint].chain == number) {
            // Arc by arc, from joint to joint: every joint is kept.
            indices.assign(1, 0);
            for (; next_joint < joints->size() && (*joints)[next_joint].chain == number;
                 ++next_joint) {
                const std::size_t to = std::min((*joints)[next_joint].pixel, points.size() - 1);
                const std::size_t from = indices.back();
                if (to <= from) continue;
                piece.assign(points.begin() + static_cast<std::ptrdiff_t>(from),
                             points.begin() + static_cast<std::ptrdiff_t>(to) + 1);
                const std::vector<std::size_t> kept_here = simplify_indices(piece, tolerance);
                for (std::size_t k = 1; k < kept_here.size(); ++k) {
                    indices.push_back(from + kept_here[k]);
                }
                breaks.push_back(indices.size() - 1);
            }
            if (indices.back() != points.size() - 1) indices.push_back(points.size() - 1);
            if (breaks.empty() || breaks.front() != 0) breaks.insert(breaks.begin(), 0);
        } else {
            indices = simplify_indices(points, tolerance);
        }
        if (indices.empty()) continue;
        if (!d.empty()) d += ' ';
        if (indices.size() == 1) {
            // A dot: a subpath of zero length, which a round cap draws as a dot.
            d += serialize_polyline({points.front(), points.front()}, decimals);
            continue;
        }
        kept.clear();
        allowed.clear();
        for (std::size_t k = 0; k < indices.size(); ++k) {
            kept.push_back(points[indices[k]]);
            if (k == 0) continue;
            // How far the chain's own pixels stray from this segment's chord.
            double strays = 0;
            for (std::size_t m = indices[k - 1] + 1; m < indices[k]; ++m) {
                strays = std::max(strays, segment_distance(points[m], points[indices[k - 1]],
                                                           points[indices[k]]));
            }
            allowed.push_back(std::max(reach, strays));
        }
        d += chain_path_text(kept, decimals, polyline, allowed, breaks);
    }
    if (d.empty()) throw TarnelError("No centerline paths survived simplification");
    return d;
}

}  // namespace tarnel
