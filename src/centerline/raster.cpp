// Placement and the scanline fill. The fill keeps, per row, only a parity toggle per column
// instead of a sorted crossing list: a pixel centre v lies inside a crossing pair exactly when
// an odd number of crossings lie below v, or a crossing lies on v. That gives the pairs' result
// without sorting, and an active edge list keeps each row's work to the edges that span it.

#include "centerline/raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/error.hpp"

namespace tarnel {

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > U64_MAX - b ? U64_MAX : a + b;
}

// One non-horizontal edge and the rows [first_row, end_row) whose centre lines it crosses.
struct ScanEdge {
    Point p0, p1;
    std::uint64_t first_row = 0;
    std::uint64_t end_row = 0;
};

// The first row r with threshold ≤ r + 0.5, at most height.
std::uint64_t first_row_at_or_above(double threshold, std::uint64_t height) {
    if (!(threshold > 0.5)) return 0;
    std::uint64_t r = std::min(saturating_count(std::floor(threshold - 0.5)), height);
    while (r > 0 && threshold <= static_cast<double>(r - 1) + 0.5) --r;
    while (r < height && !(threshold <= static_cast<double>(r) + 0.5)) ++r;
    return r;
}

// The first column c with x < c + 0.5, at most width.
std::uint64_t first_column_above(double x, std::uint64_t width) {
    if (x < 0.5) return 0;
    std::uint64_t c = std::min(saturating_count(std::floor(x - 0.5)), width);
    while (c > 0 && x < static_cast<double>(c - 1) + 0.5) --c;
    while (c < width && !(x < static_cast<double>(c) + 0.5)) ++c;
    return c;
}

}  // namespace

void check_raster_size(std::uint64_t width, std::uint64_t height) {
    if (width != 0 && height > MAX_RASTER_PIXELS / width) {
        throw TarnelError("Centerline raster is too large: " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels is more than " +
                          std::to_string(MAX_RASTER_PIXELS));
    }
}

PixelGrid PixelGrid::blank(std::uint64_t width, std::uint64_t height) {
    check_raster_size(width, height);
    PixelGrid grid{width, height, {}};
    grid.cells.assign(width * height, 0);
    return grid;
}

Placement place_raster(const std::vector<FlatSubpath>& subpaths, double scale,
                       std::uint64_t max_size) {
    const double inf = std::numeric_limits<double>::infinity();
    double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    for (const auto& subpath : subpaths) {
        for (const Point p : subpath) {
            // A NaN coordinate fails every comparison and leaves the running value alone.
            if (p.x < min_x) min_x = p.x;
            if (p.y < min_y) min_y = p.y;
            if (p.x > max_x) max_x = p.x;
            if (p.y > max_y) max_y = p.y;
        }
    }
    if (!(scale > 0)) throw TarnelError("--scale must be greater than zero");
    double w = max_x - min_x;
    double h = max_y - min_y;
    if (!(w > 1.0)) w = 1.0;
    if (!(h > 1.0)) h = 1.0;
    double s = scale;
    if (max_size != 0) s = std::min(s, static_cast<double>(max_size) / std::max(w, h));
    const std::uint64_t pad = std::max<std::uint64_t>(saturating_count(std::ceil(8 * s)), 8);
    const std::uint64_t margins = saturating_add(saturating_add(pad, pad), 2);
    const std::uint64_t width = saturating_add(saturating_count(std::ceil(w * s)), margins);
    const std::uint64_t height = saturating_add(saturating_count(std::ceil(h * s)), margins);
    check_raster_size(width, height);

    Placement placement{RasterContext{min_x, min_y, s, pad, width, height}, {}};
    const double pad_d = static_cast<double>(pad);
    for (const auto& subpath : subpaths) {
        if (subpath.size() < 2) continue;
        std::vector<Point> line;
        line.reserve(subpath.size());
        for (const Point p : subpath) {
            line.push_back(Point{(p.x - min_x) * s + pad_d, (p.y - min_y) * s + pad_d});
        }
        placement.polylines.push_back(std::move(line));
    }
    return placement;
}

PixelGrid rasterize_evenodd(const std::vector<std::vector<Point>>& polylines, std::uint64_t width,
                            std::uint64_t height) {
    check_raster_size(width, height);
    std::vector<ScanEdge> edges;
    std::uint64_t crossings = 0;
    for (const auto& line : polylines) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            const Point p0 = line[i - 1], p1 = line[i];
            if (!(std::fabs(p0.y - p1.y) > 2.220446049250313e-16)) continue;
            const double lo = std::min(p0.y, p1.y), hi = std::max(p0.y, p1.y);
            ScanEdge edge{p0, p1, first_row_at_or_above(lo, height),
                          first_row_at_or_above(hi, height)};
            if (edge.first_row >= edge.end_row) continue;
            crossings = saturating_add(crossings, edge.end_row - edge.first_row);
            edges.push_back(edge);
        }
    }
    if (crossings > MAX_SCANLINE_CROSSINGS) {
        throw TarnelError("Outline is too complex to rasterize: more than " +
                          std::to_string(MAX_SCANLINE_CROSSINGS) + " edge crossings");
    }
    std::stable_sort(edges.begin(), edges.end(), [](const ScanEdge& a, const ScanEdge& b) {
        return a.first_row < b.first_row;
    });

    PixelGrid grid = PixelGrid::blank(width, height);
    std::vector<std::uint8_t> toggles(width + 1, 0);
    std::vector<std::uint32_t> on_centre(width, 0);
    std::vector<const ScanEdge*> active;
    std::size_t next_edge = 0;
    bool any = false;
    for (std::uint64_t r = 0; r < height; ++r) {
        while (next_edge < edges.size() && edges[next_edge].first_row <= r) {
            active.push_back(&edges[next_edge++]);
        }
        std::erase_if(active, [r](const ScanEdge* e) { return e->end_row <= r; });
        if (active.empty()) {
            if (next_edge == edges.size()) break;
            continue;
        }
        const double yc = static_cast<double>(r) + 0.5;
        std::uint64_t count = 0;
        double largest = -std::numeric_limits<double>::infinity();
        for (const ScanEdge* e : active) {
            const double x = (e->p1.x - e->p0.x) * ((yc - e->p0.y) / (e->p1.y - e->p0.y)) + e->p0.x;
            // Coordinates that overflowed to NaN cannot be placed on the row; they are left out.
            if (std::isnan(x)) continue;
            ++count;
            largest = std::max(largest, x);
            const std::uint64_t c = first_column_above(x, width);
            toggles[c] ^= 1;
            if (c > 0 && static_cast<double>(c - 1) + 0.5 == x) ++on_centre[c - 1];
        }
        if (count % 2 == 1) {
            // The largest crossing has no partner and counts for nothing.
            const std::uint64_t c = first_column_above(largest, width);
            toggles[c] ^= 1;
            if (c > 0 && static_cast<double>(c - 1) + 0.5 == largest) --on_centre[c - 1];
        }
        std::uint8_t* row = grid.cells.data() + r * width;
        std::uint8_t parity = 0;
        for (std::uint64_t c = 0; c < width; ++c) {
            parity ^= toggles[c];
            toggles[c] = 0;
            if (parity != 0 || on_centre[c] != 0) {
                row[c] = MASK_BIT;
                any = true;
            }
            on_centre[c] = 0;
        }
        toggles[width] = 0;
    }
    if (!any) throw TarnelError("Rasterization produced an empty mask");
    return grid;
}

}  // namespace tarnel
