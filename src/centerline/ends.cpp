// Line ends of traced chains.
//
// Thinning a stroke's end gives the skeleton's least reliable pixels: a round end traced from a
// raster is a staircase, and at a working scale finer than the tracing each of its steps thins
// to a little fork or a run out to a corner, so the chain's last pixels may run on to the
// outline, or turn aside. Placing only the last pixel (as the rest of the chain's pixels stay)
// leaves a chain that runs past the end and back, or ends in a hook. So the end is measured
// where the line is plain, and the chain is cut there.

#include "centerline/ends.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace tarnel {

namespace {

// How far the rays look: far past any end of a raster of the largest size.
constexpr double MAX_REACH = 65536;

struct Mask {
    const PixelGrid& grid;

    bool in(std::int64_t row, std::int64_t column) const {
        return row >= 0 && column >= 0 && static_cast<std::uint64_t>(row) < grid.height &&
               static_cast<std::uint64_t>(column) < grid.width &&
               grid.has(static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(column),
                        MASK_BIT);
    }

    // How far a ray from (x, y) along the unit vector (dx, dy) runs inside the mask, in pixels,
    // to where it leaves the last mask pixel it passes through: the outline of the pixels. The
    // ray visits the pixels it crosses one by one; through a pixel's corner it passes
    // diagonally, without touching the two pixels beside the corner.
    double reach(double x, double y, double dx, double dy) const {
        // Off the grid (or not a number) the ray starts outside the mask; checked before the
        // conversion, which a coordinate beyond the integers would make undefined.
        if (!(x >= 0 && y >= 0 && x < static_cast<double>(grid.width) &&
              y < static_cast<double>(grid.height))) {
            return 0;
        }
        auto column = static_cast<std::int64_t>(x), row = static_cast<std::int64_t>(y);
        if (!in(row, column)) return 0;
        const std::int64_t step_x = dx > 0 ? 1 : -1, step_y = dy > 0 ? 1 : -1;
        constexpr double NEVER = std::numeric_limits<double>::infinity();
        const double cross_x = dx != 0 ? 1 / std::fabs(dx) : NEVER;
        const double cross_y = dy != 0 ? 1 / std::fabs(dy) : NEVER;
        const double fx = x - static_cast<double>(column), fy = y - static_cast<double>(row);
        double next_x = dx != 0 ? (dx > 0 ? 1 - fx : fx) * cross_x : NEVER;
        double next_y = dy != 0 ? (dy > 0 ? 1 - fy : fy) * cross_y : NEVER;
        for (;;) {
            const double t = std::min(next_x, next_y);
            if (!(t < MAX_REACH)) return MAX_REACH;
            const bool both = std::fabs(next_x - next_y) <= 1e-9 * (1 + t);
            if (both || next_x < next_y) {
                column += step_x;
                next_x += cross_x;
            }
            if (both || !(t < next_y)) {
                row += step_y;
                next_y += cross_y;
            }
            if (!in(row, column)) return t;
        }
    }

    // The mean reach of rays from points spread along (ax, ay) around (x, y), `apart` pixels
    // apart: a staircase outline sits up to a step off the true one, and rays spread over a
    // few steps see it on average.
    double rays(double x, double y, double dx, double dy, double ax, double ay,
                double apart) const {
        constexpr int COUNT = 5;
        double sum = 0;
        for (int k = 0; k < COUNT; ++k) {
            const double o = (k - (COUNT - 1) / 2.0) * apart;
            sum += reach(x + ax * o, y + ay * o, dx, dy);
        }
        return sum / COUNT;
    }
};

}  // namespace

std::vector<ChainEndPair> place_chain_ends(std::vector<PixelChain>& chains, const PixelGrid& grid,
                                           const SkeletonSet& skeleton, double half_width,
                                           const std::vector<ChainJoint>& joints) {
    std::vector<ChainEndPair> out(chains.size());
    if (!(half_width > 0)) return out;
    const Mask mask{grid};
    std::array<std::uint32_t, 8> near{};
    auto free_end = [&](Pixel p) {
        const std::int64_t member =
            skeleton.find(static_cast<std::int64_t>(p.row), static_cast<std::int64_t>(p.column));
        return member >= 0 &&
               skeleton_neighbours(skeleton, static_cast<std::uint32_t>(member), near) == 1;
    };
    auto centre = [](Pixel p) {
        return Point{static_cast<double>(p.column) + 0.5, static_cast<double>(p.row) + 0.5};
    };
    // The end pixel's own point, where the line is not plain.
    auto at_pixel = [&](Pixel p) {
        LineEnd end;
        if (!place_line_end(grid, p.row * grid.width + p.column, end)) return ChainEnd{};
        return ChainEnd{true, Point{end.x, end.y}, true};
    };
    // Where the line is plain: the stretch from `inner` to `outer` pixels of length in.
    const double inner = 1.5 * half_width + 2, outer = 3 * half_width + 4;
    // Measures the end at chain[0] where the line is plain, cuts the pixels past it and gives
    // its point; false, with the chain unchanged, where the line is not plain.
    auto plain = [&](PixelChain& chain, double total, ChainEnd& placed) {
        // The pixels at the two distances in. The line must be long enough to hold that
        // stretch well clear of its other end, and of a junction there, where the skeleton
        // bends into the junction; a short line, or a short arm of a figure, keeps its end
        // pixel's point.
        const double a_at = inner, b_at = outer;
        if (!(outer <= (free_end(chain.back()) ? total * 0.75 : total - inner))) return false;
        std::size_t a = 0, b = 0;
        double length = 0;
        for (std::size_t k = 1; k < chain.size(); ++k) {
            const Point p = centre(chain[k - 1]), q = centre(chain[k]);
            length += std::hypot(q.x - p.x, q.y - p.y);
            if (length <= a_at) a = k;
            if (length <= b_at) b = k;
        }
        if (b <= a + 1 || a == 0) return false;
        Point pa = centre(chain[a]), pb = centre(chain[b]);
        double ux = pa.x - pb.x, uy = pa.y - pb.y;
        double norm = std::hypot(ux, uy);
        if (!(norm > 0)) return false;
        ux /= norm;
        uy /= norm;
        // Moves a point across the line to halfway between the mask's sides; returns the
        // half width there and how far it moved. The sides are measured at points spread along
        // the line.
        struct Across {
            double half, moved;
        };
        auto to_middle = [&](Point& p) {
            const double apart = std::max(half_width / 6, 1.0 / 3);
            const double left = mask.rays(p.x, p.y, uy, -ux, ux, uy, apart);
            const double right = mask.rays(p.x, p.y, -uy, ux, ux, uy, apart);
            const double move = (left - right) / 2;
            p.x += uy * move;
            p.y -= ux * move;
            return Across{(left + right) / 2, std::fabs(move)};
        };
        const Across at_a = to_middle(pa), at_b = to_middle(pb);
        ux = pa.x - pb.x;
        uy = pa.y - pb.y;
        norm = std::hypot(ux, uy);
        if (!(norm > 0)) return false;
        ux /= norm;
        uy /= norm;
        const double half = to_middle(pa).half;
        // The stretch must be straight and of one width: a line that bends there, or whose
        // sides part (into a corner's inside, or a junction), has no one direction to measure
        // its end along.
        const double slack = half / 8 + 1;
        if (!(std::fabs(half - at_b.half) <= slack && at_a.moved <= slack && at_b.moved <= slack)) {
            return false;
        }
        // Half the width back from where the mask ends ahead. The stretch lies at least half
        // a width short of the end's round even where the skeleton ran out to the outline: an
        // end found much nearer lies in a corner or a bend, not ahead of a plain line.
        const double tip = mask.rays(pa.x, pa.y, ux, uy, -uy, ux, 1.0 / 3);
        const double at = tip - half;
        if (!(at >= half / 4)) return false;
        const Point end{pa.x + ux * at, pa.y + uy * at};
        // The skeleton follows the line from the stretch up to the end (past it, into the
        // end's round, it may not): a line that bends anywhere there has no one direction.
        for (std::size_t k = 0; k <= b; ++k) {
            const Point c = centre(chain[k]);
            const double along = (c.x - pa.x) * ux + (c.y - pa.y) * uy;
            if (along < at && !(std::fabs((c.x - pa.x) * uy - (c.y - pa.y) * ux) <= slack)) {
                return false;
            }
        }
        // And the end is the middle of the line's full width: a ray that left the line through
        // a side (along a direction the line does not keep to its end) stops short of that.
        Point middle = end;
        const Across at_end = to_middle(middle);
        if (!(at_end.moved <= slack && std::fabs(at_end.half - half) <= slack)) return false;
        // The skeleton's end lies on the line, about at the placed end or up to half the
        // width past it (where it ran out to the outline). Anywhere else the line is not
        // plain where it was measured (it bends, or ends on other ink), and the end stays.
        const Point last = centre(chain.front());
        const double last_along = (last.x - pa.x) * ux + (last.y - pa.y) * uy;
        const double last_across = std::fabs((last.x - pa.x) * uy - (last.y - pa.y) * ux);
        if (!(last_across <= half + 2 && std::fabs(last_along - at) <= half + 2)) return false;
        // The pixels within a pixel of the end or past it go, back to a.
        auto ahead = [&](Pixel p) {
            const Point c = centre(p);
            return (c.x - pa.x) * ux + (c.y - pa.y) * uy >= at - 1;
        };
        std::size_t cut = 0;
        while (cut < a && ahead(chain[cut])) ++cut;
        chain.erase(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(cut));
        placed = ChainEnd{true, end};
        return true;
    };
    std::size_t next_joint = 0;
    for (std::size_t number = 0; number < chains.size(); ++number) {
        bool has_joints = false;
        while (next_joint < joints.size() && joints[next_joint].chain <= number) {
            has_joints = has_joints || joints[next_joint].chain == number;
            ++next_joint;
        }
        PixelChain& chain = chains[number];
        if (has_joints || chain.size() < 3 || chain.front() == chain.back()) continue;
        double total = chain_pixel_length(chain);
        for (int side = 0; side < 2; ++side) {
            // The end is chain[0] here; the back end is placed on the reversed chain.
            if (side == 1) std::reverse(chain.begin(), chain.end());
            if (!free_end(chain.front())) continue;
            if (!plain(chain, total, out[number][side])) {
                out[number][side] = at_pixel(chain.front());
                continue;
            }
            total = chain_pixel_length(chain);
        }
        std::reverse(chain.begin(), chain.end());  // back in its first order
    }
    return out;
}

}  // namespace tarnel
