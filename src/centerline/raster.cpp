// Placement and the scanline fill. The fill keeps, per row, only a parity toggle per column
// instead of a sorted crossing list: a pixel centre v lies inside a crossing pair exactly when
// an odd number of crossings lie below v, or a crossing lies on v. That gives the pairs' result
// without sorting, and lets every edge toggle its crossings straight into the grid as it comes,
// so no edge is kept: an outline of millions of edges costs its raster and nothing more.

#include "centerline/raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/error.hpp"
#include "common/interrupt.hpp"

namespace tarnel {

namespace {

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > U64_MAX - b ? U64_MAX : a + b;
}

// Scratch bits of a grid cell while it is filled.
constexpr std::uint8_t TOGGLE_BIT = 4;    // a crossing toggles the parity from this column on
constexpr std::uint8_t CENTRE_ONE = 8;    // a crossing lies on this pixel's centre
constexpr std::uint8_t CENTRE_MANY = 16;  // two or more crossings lie on it

// True for an edge that crosses rows: not horizontal within 2^-52.
bool crosses_rows(Point p0, Point p1) {
    return std::fabs(p0.y - p1.y) > 2.220446049250313e-16;
}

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

RasterContext raster_context(const OutlineBox& box, double scale, std::uint64_t max_size) {
    if (!(scale > 0)) {
        throw OptionError::named("--scale", "scale", " must be greater than zero");
    }
    double w = box.max_x - box.min_x;
    double h = box.max_y - box.min_y;
    if (!(w > 1.0)) w = 1.0;
    if (!(h > 1.0)) h = 1.0;
    double s = scale;
    if (max_size != 0) s = std::min(s, static_cast<double>(max_size) / std::max(w, h));
    const std::uint64_t pad = std::max<std::uint64_t>(saturating_count(std::ceil(8 * s)), 8);
    const std::uint64_t margins = saturating_add(saturating_add(pad, pad), 2);
    const std::uint64_t width = saturating_add(saturating_count(std::ceil(w * s)), margins);
    const std::uint64_t height = saturating_add(saturating_count(std::ceil(h * s)), margins);
    check_raster_size(width, height);
    return RasterContext{box.min_x, box.min_y, s, pad, width, height};
}

Placement place_raster(const std::vector<FlatSubpath>& subpaths, double scale,
                       std::uint64_t max_size) {
    OutlineBox box;
    for (const auto& subpath : subpaths) {
        for (const Point p : subpath) box.add(p);
    }
    Placement placement{raster_context(box, scale, max_size), {}};
    const RasterContext& ctx = placement.ctx;
    const double pad_d = static_cast<double>(ctx.pad);
    for (const auto& subpath : subpaths) {
        if (subpath.size() < 2) continue;
        std::vector<Point> line;
        line.reserve(subpath.size());
        for (const Point p : subpath) {
            line.push_back(Point{(p.x - ctx.min_x) * ctx.scale + pad_d,
                                 (p.y - ctx.min_y) * ctx.scale + pad_d});
        }
        placement.polylines.push_back(std::move(line));
    }
    return placement;
}

void check_scanline_crossings(std::uint64_t crossings) {
    if (crossings > MAX_SCANLINE_CROSSINGS) {
        throw TarnelError("Outline is too complex to rasterize: more than " +
                          std::to_string(MAX_SCANLINE_CROSSINGS) + " edge crossings");
    }
}

ScanlineFill::ScanlineFill(std::uint64_t width, std::uint64_t height)
    : grid_(PixelGrid::blank(width, height)),
      odd_(height, 0),
      largest_(height, -std::numeric_limits<double>::infinity()),
      first_(height, std::numeric_limits<std::uint64_t>::max()),
      last_(height, 0) {}

std::uint64_t ScanlineFill::rows_crossed(Point p0, Point p1, std::uint64_t height) {
    if (!crosses_rows(p0, p1)) return 0;
    const std::uint64_t first = first_row_at_or_above(std::min(p0.y, p1.y), height);
    const std::uint64_t end = first_row_at_or_above(std::max(p0.y, p1.y), height);
    return end > first ? end - first : 0;
}

void ScanlineFill::add_edge(Point p0, Point p1) {
    if (!crosses_rows(p0, p1)) return;
    check_interrupt();
    const std::uint64_t width = grid_.width, height = grid_.height;
    // The lower end of an edge belongs to it, the upper end does not.
    const std::uint64_t first = first_row_at_or_above(std::min(p0.y, p1.y), height);
    const std::uint64_t end = first_row_at_or_above(std::max(p0.y, p1.y), height);
    for (std::uint64_t r = first; r < end; ++r) {
        const double yc = static_cast<double>(r) + 0.5;
        const double x = (p1.x - p0.x) * ((yc - p0.y) / (p1.y - p0.y)) + p0.x;
        // Coordinates that overflowed to NaN cannot be placed on the row; they are left out.
        if (std::isnan(x)) continue;
        odd_[r] ^= 1;
        largest_[r] = std::max(largest_[r], x);
        std::uint8_t* row = grid_.cells.data() + r * width;
        const std::uint64_t c = first_column_above(x, width);
        first_[r] = std::min(first_[r], c > 0 ? c - 1 : 0);
        last_[r] = std::max(last_[r], c);
        if (c < width) row[c] ^= TOGGLE_BIT;
        if (c > 0 && static_cast<double>(c - 1) + 0.5 == x) {
            std::uint8_t& cell = row[c - 1];
            cell |= (cell & CENTRE_ONE) ? CENTRE_MANY : CENTRE_ONE;
        }
    }
}

PixelGrid ScanlineFill::finish() {
    const std::uint64_t width = grid_.width, height = grid_.height;
    bool any = false;
    for (std::uint64_t r = 0; r < height; ++r) {
        check_interrupt();
        // A row that no edge crossed has nothing to fill.
        if (largest_[r] == -std::numeric_limits<double>::infinity() && !odd_[r]) continue;
        std::uint8_t* row = grid_.cells.data() + r * width;
        if (odd_[r]) {
            // The largest crossing has no partner and counts for nothing.
            const double x = largest_[r];
            const std::uint64_t c = first_column_above(x, width);
            if (c < width) row[c] ^= TOGGLE_BIT;
            if (c > 0 && static_cast<double>(c - 1) + 0.5 == x) {
                std::uint8_t& cell = row[c - 1];
                const std::uint8_t one_less = (cell & CENTRE_MANY) ? CENTRE_MANY : CENTRE_ONE;
                cell &= static_cast<std::uint8_t>(~one_less);
            }
        }
        std::uint8_t parity = 0;
        // Nothing lies left of the first crossing, and the crossings pair up by the last.
        const std::uint64_t from = first_[r], to = std::min(last_[r] + 1, width);
        for (std::uint64_t c = from; c < to; ++c) {
            const std::uint8_t cell = row[c];
            parity ^= (cell & TOGGLE_BIT) ? 1 : 0;
            const bool filled = parity != 0 || (cell & (CENTRE_ONE | CENTRE_MANY)) != 0;
            row[c] = filled ? MASK_BIT : 0;
            any = any || filled;
        }
    }
    if (!any) throw TarnelError("Rasterization produced an empty mask");
    return std::move(grid_);
}

PixelGrid rasterize_evenodd(const std::vector<std::vector<Point>>& polylines, std::uint64_t width,
                            std::uint64_t height) {
    check_raster_size(width, height);
    std::uint64_t crossings = 0;
    for (const auto& line : polylines) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            crossings =
                saturating_add(crossings, ScanlineFill::rows_crossed(line[i - 1], line[i], height));
        }
    }
    check_scanline_crossings(crossings);
    ScanlineFill fill(width, height);
    for (const auto& line : polylines) {
        for (std::size_t i = 1; i < line.size(); ++i) fill.add_edge(line[i - 1], line[i]);
    }
    return fill.finish();
}

}  // namespace tarnel
