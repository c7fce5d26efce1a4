// Skeleton sets, components and gap bridging.

#include "centerline/skeleton.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace tarnel {

namespace {

constexpr int MAX_BRIDGE_PASSES = 128;

// Sets the slots of every member; the slot grid is allocated once.
void index_members(SkeletonSet& set) {
    if (set.slots.size() != set.width * set.height) set.slots.assign(set.width * set.height, 0);
    for (std::size_t i = 0; i < set.pixels.size(); ++i) {
        const Pixel p = set.pixels[i];
        set.slots[p.row * set.width + p.column] = static_cast<std::uint32_t>(i + 1);
    }
}

// One endpoint taking part in the pair search.
struct EndpointRef {
    std::uint32_t component;
    std::uint32_t order;  // position in its component's endpoint list
    Pixel pixel;
};

// The pair to join: smallest distance, then the earliest in the search order (component i,
// component j, endpoint of i, endpoint of j).
struct BridgePair {
    double distance;
    std::uint32_t i, j, a, b;
    Pixel from, to;

    bool before(const BridgePair& other) const {
        return std::tie(distance, i, j, a, b) <
               std::tie(other.distance, other.i, other.j, other.a, other.b);
    }
};

// Finds the pair by growing search radii r = start, 2·start, ... up to max_gap: with cells of
// side ceil(r), every pair at most r apart lies in neighbouring cells, so the first radius that
// finds any pair finds every pair at the smallest distance. Cells live in one sorted list
// (cell row, cell column, component), so no grid the size of the raster is built, and each
// endpoint looks only at endpoints of later components. Returns the radius that found the pair,
// or 0 when none qualifies.
double find_bridge(const std::vector<EndpointRef>& ends, std::uint64_t width, std::uint64_t height,
                   double max_gap, double start, BridgePair& best) {
    struct Entry {
        std::uint64_t cell_row, cell_column;
        std::uint32_t component, end;
        auto key() const { return std::tie(cell_row, cell_column, component); }
    };
    const double diagonal = std::hypot(static_cast<double>(width), static_cast<double>(height));
    std::vector<Entry> entries(ends.size());
    for (double radius = std::min(start, max_gap);; radius = std::min(2 * radius, max_gap)) {
        const auto side = static_cast<std::uint64_t>(std::ceil(std::min(radius, diagonal)));
        const double reach = (radius + 1) * (radius + 1);
        for (std::uint32_t k = 0; k < ends.size(); ++k) {
            entries[k] =
                Entry{ends[k].pixel.row / side, ends[k].pixel.column / side, ends[k].component, k};
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& x, const Entry& y) { return x.key() < y.key(); });
        bool found = false;
        const auto less = [](const Entry& x, const Entry& y) { return x.key() < y.key(); };
        // One run of entries per cell; the three cell rows around it are found once per cell.
        for (std::size_t run = 0; run < entries.size();) {
            const std::uint64_t cr = entries[run].cell_row, cc = entries[run].cell_column;
            std::size_t run_end = run;
            while (run_end < entries.size() && entries[run_end].cell_row == cr &&
                   entries[run_end].cell_column == cc) {
                ++run_end;
            }
            for (std::uint64_t r = cr == 0 ? 0 : cr - 1; r <= cr + 1; ++r) {
                const Entry probe{r, cc == 0 ? 0 : cc - 1, 0, 0};
                const auto from = std::lower_bound(entries.begin(), entries.end(), probe, less);
                for (std::size_t k = run; k < run_end; ++k) {
                    const EndpointRef& a = ends[entries[k].end];
                    for (auto it = from;
                         it != entries.end() && it->cell_row == r && it->cell_column <= cc + 1;
                         ++it) {
                        // Each pair is judged once, from its earlier component.
                        if (it->component <= a.component) continue;
                        const EndpointRef& b = ends[it->end];
                        // A cheap test on the integer offsets first: only pairs that may lie
                        // within the radius pay for the hypotenuse.
                        const double dr =
                            static_cast<double>(a.pixel.row) - static_cast<double>(b.pixel.row);
                        const double dc = static_cast<double>(a.pixel.column) -
                                          static_cast<double>(b.pixel.column);
                        if (dr * dr + dc * dc > reach) continue;
                        const double distance = std::hypot(dr, dc);
                        // Farther pairs may have missed closer ones in cells not searched.
                        if (!(distance <= radius)) continue;
                        const BridgePair pair{distance, a.component, b.component, a.order,
                                              b.order,  a.pixel,     b.pixel};
                        if (!found || pair.before(best)) best = pair;
                        found = true;
                    }
                }
            }
            run = run_end;
        }
        if (found) return radius;
        if (radius >= max_gap || radius >= diagonal) return 0;
    }
}

// The pixels of Bresenham's line from a to b inside the raster, both ends included.
void bresenham(Pixel from, Pixel to, std::uint64_t width, std::uint64_t height,
               std::vector<Pixel>& out) {
    std::int64_t x = static_cast<std::int64_t>(from.column),
                 y = static_cast<std::int64_t>(from.row);
    const std::int64_t x1 = static_cast<std::int64_t>(to.column),
                       y1 = static_cast<std::int64_t>(to.row);
    const std::int64_t dx = std::abs(x1 - x), dy = std::abs(y1 - y);
    const std::int64_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    std::int64_t err = dx - dy;
    while (true) {
        if (x >= 0 && y >= 0 && static_cast<std::uint64_t>(x) < width &&
            static_cast<std::uint64_t>(y) < height) {
            out.push_back(Pixel{static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(x)});
        }
        if (x == x1 && y == y1) break;
        const std::int64_t e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace

SkeletonSet SkeletonSet::from_grid(const PixelGrid& grid) {
    SkeletonSet set{grid.width, grid.height, {}, {}};
    for_each_cell_with(grid, SKELETON_BIT, [&](std::size_t i) {
        set.pixels.push_back(Pixel{i / grid.width, i % grid.width});
    });
    index_members(set);
    return set;
}

SkeletonSet SkeletonSet::from_pixels(std::uint64_t width, std::uint64_t height,
                                     std::vector<Pixel> pixels) {
    check_raster_size(width, height);
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    SkeletonSet set{width, height, std::move(pixels), {}};
    index_members(set);
    return set;
}

std::int64_t SkeletonSet::find(std::int64_t row, std::int64_t column) const {
    if (row < 0 || column < 0) return -1;
    const auto r = static_cast<std::uint64_t>(row), c = static_cast<std::uint64_t>(column);
    if (r >= height || c >= width) return -1;
    return static_cast<std::int64_t>(slots[r * width + c]) - 1;
}

std::size_t skeleton_neighbours(const SkeletonSet& set, std::uint32_t member,
                                std::array<std::uint32_t, 8>& out) {
    const Pixel p = set.pixels[member];
    std::size_t count = 0;
    if (p.row > 0 && p.column > 0 && p.row + 1 < set.height && p.column + 1 < set.width) {
        // Inside the border every neighbour is a cell of the slot grid.
        const std::uint32_t* at = set.slots.data() + p.row * set.width + p.column;
        const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(set.width);
        for (const auto& [dr, dc] : NEIGHBOUR_OFFSETS) {
            const std::uint32_t slot = at[dr * w + dc];
            if (slot != 0) out[count++] = slot - 1;
        }
        return count;
    }
    for (const auto& [dr, dc] : NEIGHBOUR_OFFSETS) {
        const std::int64_t found = set.find(static_cast<std::int64_t>(p.row) + dr,
                                            static_cast<std::int64_t>(p.column) + dc);
        if (found >= 0) out[count++] = static_cast<std::uint32_t>(found);
    }
    return count;
}

std::vector<std::vector<std::uint32_t>> connected_components_skeleton(const SkeletonSet& set) {
    std::vector<std::vector<std::uint32_t>> components;
    std::vector<bool> assigned(set.size(), false);
    std::array<std::uint32_t, 8> near{};
    for (std::uint32_t seed = 0; seed < set.size(); ++seed) {
        if (assigned[seed]) continue;
        assigned[seed] = true;
        std::vector<std::uint32_t> component{seed};
        // The component doubles as the breadth-first queue.
        for (std::size_t head = 0; head < component.size(); ++head) {
            const std::size_t count = skeleton_neighbours(set, component[head], near);
            for (std::size_t k = 0; k < count; ++k) {
                if (assigned[near[k]]) continue;
                assigned[near[k]] = true;
                component.push_back(near[k]);
            }
        }
        std::sort(component.begin(), component.end());
        components.push_back(std::move(component));
    }
    return components;
}

std::vector<std::uint32_t> skeleton_component_endpoints(
    const SkeletonSet& set, const std::vector<std::uint32_t>& component) {
    std::vector<std::uint32_t> endpoints;
    std::array<std::uint32_t, 8> near{};
    for (const std::uint32_t member : component) {
        if (skeleton_neighbours(set, member, near) < 2) endpoints.push_back(member);
    }
    return endpoints;
}

SkeletonSet bridge_skeleton_gaps(SkeletonSet skeleton, double max_gap) {
    SkeletonSet set = std::move(skeleton);
    if (!(max_gap > 0)) return set;
    std::vector<EndpointRef> ends;
    std::vector<Pixel> line;
    double radius = 2;  // pieces are never closer than 2 pixels
    for (int pass = 0; pass < MAX_BRIDGE_PASSES; ++pass) {
        const auto components = connected_components_skeleton(set);
        if (components.size() < 2) break;
        ends.clear();
        for (std::uint32_t i = 0; i < components.size(); ++i) {
            const auto endpoints = skeleton_component_endpoints(set, components[i]);
            for (std::uint32_t k = 0; k < endpoints.size(); ++k) {
                ends.push_back(EndpointRef{i, k, set.pixels[endpoints[k]]});
            }
        }
        BridgePair best{};
        if (ends.empty()) break;
        // Joining only merges pieces and turns endpoints into inner pixels, so the closest
        // pair never gets closer: the next search starts at this pass's radius.
        radius = find_bridge(ends, set.width, set.height, max_gap, radius, best);
        if (radius == 0) break;
        line.clear();
        bresenham(best.from, best.to, set.width, set.height, line);
        std::erase_if(line, [&](Pixel p) {
            return set.find(static_cast<std::int64_t>(p.row),
                            static_cast<std::int64_t>(p.column)) >= 0;
        });
        if (line.empty()) break;
        std::sort(line.begin(), line.end());
        line.erase(std::unique(line.begin(), line.end()), line.end());
        const auto middle = static_cast<std::ptrdiff_t>(set.pixels.size());
        set.pixels.insert(set.pixels.end(), line.begin(), line.end());
        std::inplace_merge(set.pixels.begin(), set.pixels.begin() + middle, set.pixels.end());
        index_members(set);
    }
    return set;
}

}  // namespace tarnel
