// Chain simplification and path text.

#include "centerline/simplify.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/error.hpp"
#include "pathdata/numbers.hpp"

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

}  // namespace

Point pixel_to_user(Pixel pixel, const RasterContext& ctx) {
    const double pad = static_cast<double>(ctx.pad);
    return Point{(static_cast<double>(pixel.column) + 0.5 - pad) / ctx.scale + ctx.min_x,
                 (static_cast<double>(pixel.row) + 0.5 - pad) / ctx.scale + ctx.min_y};
}

std::vector<Point> simplify_points(const std::vector<Point>& points, double tolerance) {
    if (points.size() < 3 || !(tolerance > 0)) return points;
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
    std::vector<Point> out;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (keep[k]) out.push_back(points[k]);
    }
    return out;
}

std::string serialize_polyline(const std::vector<Point>& points, std::uint64_t decimals) {
    std::string out;
    append_pair(out, "M", points.front(), decimals);
    for (std::size_t k = 1; k < points.size(); ++k) append_pair(out, " L", points[k], decimals);
    return out;
}

std::string chain_path_text(const std::vector<Point>& points, std::uint64_t decimals,
                            bool polyline) {
    const std::size_t n = points.size();
    if (polyline || n == 2) return serialize_polyline(points, decimals);
    auto at = [&](std::ptrdiff_t k) {
        return points[static_cast<std::size_t>(
            std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(n) - 1))];
    };
    std::string out;
    append_pair(out, "M", points.front(), decimals);
    for (std::ptrdiff_t i = 1; i < static_cast<std::ptrdiff_t>(n); ++i) {
        const Point before = at(i - 2), previous = at(i - 1), here = at(i), after = at(i + 1);
        const Point c1{(here.x - before.x) / 6 + previous.x, (here.y - before.y) / 6 + previous.y};
        const Point c2{here.x - (after.x - previous.x) / 6, here.y - (after.y - previous.y) / 6};
        append_pair(out, " C", c1, decimals);
        append_pair(out, " ", c2, decimals);
        append_pair(out, " ", here, decimals);
    }
    return out;
}

std::string join_chain_paths(const std::vector<PixelChain>& chains, const RasterContext& ctx,
                             double simplify, std::uint64_t decimals, bool polyline) {
    const double tolerance = simplify > 0 ? simplify : 0.0;
    std::string d;
    std::vector<Point> points;
    for (const auto& chain : chains) {
        points.clear();
        for (const Pixel p : chain) points.push_back(pixel_to_user(p, ctx));
        const std::vector<Point> kept = simplify_points(points, tolerance);
        if (kept.size() < 2) continue;
        if (!d.empty()) d += ' ';
        d += chain_path_text(kept, decimals, polyline);
    }
    if (d.empty()) throw TarnelError("No centerline paths survived simplification");
    return d;
}

}  // namespace tarnel
