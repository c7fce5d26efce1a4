// Thinning visits, in each sub-iteration, only the pixels whose neighbourhood changed since they
// were last judged by that sub-iteration's rule: any other pixel would be judged the same way
// again. The removals of every sub-iteration, and so the skeleton, are exactly those of a full
// pass over the set, at a cost that follows the number of removals instead of the passes.
//
// The two-step rule judges every pixel against the set as it stood when the sub-iteration began
// and removes all marked pixels at once. Where a stroke is two pixels thick, both layers can be
// marked together, each relying on the other to carry the line: removed at once they erase
// whole diagonal strokes and every compact blob. So the marked pixels are taken away one at a
// time, in ascending pixel order, and each is judged again against what is left: it goes when
// the rule still removes it; but a pixel that the removals before it left as a line end (one
// neighbour, or two touching ones) goes only when it hangs on a pixel that stays this
// sub-iteration, as removing them all at once would have left. Every single removal then keeps
// the pixels around it connected, and no line is eaten away from an end.
//
// The rule leaves staircase pixels on diagonal and curved lines: a corner pixel whose two
// neighbours touch each other. Such a pixel gives its neighbours a third neighbour, so a plain
// curve would read as a row of junctions. A last sweep removes them: a pixel with two or more
// neighbours whose removal keeps its neighbours connected, and which does not open a hole.

#include "centerline/thin.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

#include "common/error.hpp"
#include "common/interrupt.hpp"

namespace tarnel {

namespace {

constexpr std::uint8_t QUEUED = 4;         // waiting in the last sweep's current pass
constexpr std::uint8_t ON_BORDER = 16;     // a mask pixel on the raster border, never removed
constexpr std::uint8_t MARKED = 32;        // marked by the current sub-iteration's rule

// How many pixels in from a line end place_line_ends walks at most, and how far its rays look
// across and ahead of a line: far past any end a line of that walk's length can reach.
constexpr std::size_t MAX_END_WALK = 64;
constexpr double MAX_END_REACH = 1024;

// Neighbour values P2..P9 (up, then clockwise) of an inner pixel at index i as bits 0..7.
// Inlined: it is the inner step of every pixel loop here.
[[gnu::always_inline]] inline std::uint32_t neighbour_bits(const std::uint8_t* cells, std::size_t i, std::size_t width) {
    const std::uint8_t* up = cells + i - width;
    const std::uint8_t* down = cells + i + width;
    auto on = [](std::uint8_t cell) { return (cell & SKELETON_BIT) ? 1u : 0u; };
    return on(up[0]) | on(up[1]) << 1 | on(cells[i + 1]) << 2 | on(down[1]) << 3 |
           on(down[0]) << 4 | on(down[-1]) << 5 | on(cells[i - 1]) << 6 | on(up[-1]) << 7;
}

// The connectivity number of a pixel with these neighbours: over the four direct neighbours k,
// the sum of (not k) − (not k)(not k+1)(not k+2). It is 1 exactly when the neighbours form one
// 8-connected group and a direct neighbour lies outside the set, that is when removing the
// pixel changes neither how the set is connected nor its holes.
constexpr int connectivity_number(std::uint32_t n) {
    auto out = [n](std::uint32_t k) { return ((n >> (k % 8)) & 1u) ? 0 : 1; };
    int number = 0;
    for (std::uint32_t k = 0; k < 8; k += 2) number += out(k) - out(k) * out(k + 1) * out(k + 2);
    return number;
}

// The removal test of one sub-iteration on the neighbour bits. The two-step rule asks for a
// single 0 → 1 transition around the circle, which also refuses a pixel whose neighbours touch
// only across a diagonal gap (right and down set, down right clear); every pixel of a diagonal
// band two pixels wide looks like that, so the band was never thinned and its ends were eaten
// cycle after cycle until the stroke was gone. The connectivity number accepts those pixels and
// refuses the same others.
constexpr bool removable_by_rule(std::uint32_t n, bool first) {
    const int b = std::popcount(n);
    if (b < 2 || b > 6) return false;
    if (connectivity_number(n) != 1) return false;
    const bool p2 = n & 1u, p4 = n & 4u, p6 = n & 16u, p8 = n & 64u;
    if (first) return !(p2 && p4 && p6) && !(p4 && p6 && p8);
    return !(p2 && p4 && p8) && !(p2 && p6 && p8);
}

// The test for every neighbour pattern, sub-iteration 1 in bit 0 and 2 in bit 1, worked out
// while compiling.
constexpr std::array<std::uint8_t, 256> REMOVABLE = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        table[n] = static_cast<std::uint8_t>((removable_by_rule(n, true) ? 1 : 0) |
                                             (removable_by_rule(n, false) ? 2 : 0));
    }
    return table;
}();

// The number of neighbours of every pattern.
constexpr std::array<std::uint8_t, 256> NEIGHBOUR_COUNT = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) table[n] = static_cast<std::uint8_t>(std::popcount(n));
    return table;
}();

bool removable(std::uint32_t n, bool first) {
    return (REMOVABLE[n] & (first ? 1 : 2)) != 0;
}

// True for the end of a line: one neighbour, or two that touch each other (a line two pixels
// thick at its tip).
constexpr std::array<bool, 256> LINE_END = [] {
    std::array<bool, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        const std::uint32_t next = ((n >> 1) | (n << 7)) & 0xFFu;
        table[n] = std::popcount(n) == 1 || (std::popcount(n) == 2 && (n & next) != 0);
    }
    return table;
}();

// True when a pixel with these neighbours can go without changing how the set is connected.
constexpr std::array<bool, 256> SIMPLE = [] {
    std::array<bool, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) table[n] = connectivity_number(n) == 1;
    return table;
}();

// The last sweep, in passes over the skeleton in ascending pixel order until a pass removes
// nothing: a pixel goes when it has two or more neighbours and removing it changes nothing in
// how the set is connected. Only pixels next to a removal can change their verdict, so a pass
// visits those alone: a neighbour after the removed pixel joins the current pass (a min-heap),
// one before it the next pass.
void remove_staircase_pixels(std::uint8_t* cells, std::size_t size, std::size_t width,
                             const std::ptrdiff_t (&offsets)[8]) {
    std::vector<std::uint32_t> pass, next;
    const auto later = std::greater<std::uint32_t>();
    // Judges pixel i; when it goes, its neighbours after it join this pass (through `queue` when
    // given; the first pass visits every pixel anyway) and those before it the next pass.
    auto judge = [&](std::uint32_t i, std::vector<std::uint32_t>* queue) {
        const std::uint32_t n = neighbour_bits(cells, i, width);
        if (NEIGHBOUR_COUNT[n] < 2 || !SIMPLE[n]) return;
        cells[i] &= static_cast<std::uint8_t>(~SKELETON_BIT);
        for (const std::ptrdiff_t d : offsets) {
            const auto j = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(i) + d);
            if ((cells[j] & (SKELETON_BIT | ON_BORDER | QUEUED)) != SKELETON_BIT) continue;
            if (j < i) {
                next.push_back(j);
            } else if (queue) {
                cells[j] |= QUEUED;
                queue->push_back(j);
                std::push_heap(queue->begin(), queue->end(), later);
            }
        }
    };
    for (std::size_t i = 0; i < size; ++i) {
        if ((cells[i] & (SKELETON_BIT | ON_BORDER)) == SKELETON_BIT) {
            judge(static_cast<std::uint32_t>(i), nullptr);
        }
    }
    while (!next.empty()) {
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        pass.swap(next);
        next.clear();
        for (const std::uint32_t i : pass) cells[i] |= QUEUED;
        std::make_heap(pass.begin(), pass.end(), later);
        while (!pass.empty()) {
            std::pop_heap(pass.begin(), pass.end(), later);
            const std::uint32_t i = pass.back();
            pass.pop_back();
            cells[i] &= static_cast<std::uint8_t>(~QUEUED);
            if (cells[i] & SKELETON_BIT) judge(i, &pass);
        }
    }
}

// The pixels waiting to be judged, as two sets of bits: those queued during a sub-iteration of
// the first rule and those queued during one of the second. A pixel queued waits for one
// judgement by each rule, so each rule's turn judges both sets and then forgets its own: what
// the other rule queued still waits for the other rule. Each removal then queues its neighbours
// once, not once per rule. A second level of bits, one per word of pixels, lets a walk pass
// over empty stretches 4096 pixels at a time, so a sub-iteration that queued few pixels in a
// large raster costs little. The walk goes in ascending order, the order of the removals, which
// spares sorting the pixels a sub-iteration marks.
class JudgeQueue {
public:
    explicit JudgeQueue(std::size_t size) {
        for (Bits& set : sets_) {
            set.words.assign((size + 63) / 64, 0);
            set.summary.assign((set.words.size() + 63) / 64, 0);
        }
    }

    // Queues pixel i as if during a sub-iteration of rule `first`.
    void add(std::size_t i, bool first) {
        Bits& set = sets_[first ? 0 : 1];
        std::uint64_t& word = set.words[i >> 6];
        // Neighbours queue into the same few words: the summary is written only when a word
        // gets its first pixel.
        if (word == 0) set.summary[i >> 12] |= std::uint64_t{1} << ((i >> 6) & 63);
        word |= std::uint64_t{1} << (i & 63);
    }

    // Forgets pixel i, which has gone.
    void remove(std::size_t i) {
        const std::uint64_t keep = ~(std::uint64_t{1} << (i & 63));
        sets_[0].words[i >> 6] &= keep;
        sets_[1].words[i >> 6] &= keep;
    }

    // Calls visit(i) for every pixel waiting for rule `first`, in ascending order, and forgets
    // what that rule's own turn had queued. visit must not add.
    template <typename Visit>
    void drain(bool first, Visit visit) {
        // Held apart from the vectors, which a write in visit could touch as far as the
        // compiler knows.
        Bits& own = sets_[first ? 0 : 1];
        const Bits& other = sets_[first ? 1 : 0];
        std::uint64_t* own_words = own.words.data();
        std::uint64_t* own_summary = own.summary.data();
        const std::uint64_t* other_words = other.words.data();
        const std::uint64_t* other_summary = other.summary.data();
        const std::size_t groups = own.summary.size();
        for (std::size_t s = 0; s < groups; ++s) {
            for (std::uint64_t group = std::exchange(own_summary[s], 0) | other_summary[s];
                 group != 0; group &= group - 1) {
                const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(group));
                for (std::uint64_t bits = std::exchange(own_words[w], 0) | other_words[w];
                     bits != 0; bits &= bits - 1) {
                    visit(static_cast<std::uint32_t>(
                        w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
                }
            }
        }
    }

private:
    struct Bits {
        std::vector<std::uint64_t> words;
        std::vector<std::uint64_t> summary;
    };
    std::array<Bits, 2> sets_;
};

}  // namespace

void zhang_suen_thin(PixelGrid& grid) {
    // The size is held apart: a byte written through `cells` could be the vector's own, as far as
    // the compiler knows, which would keep it from reading many cells at a time.
    const std::size_t width = grid.width, height = grid.height, size = grid.cells.size();
    std::uint8_t* cells = grid.cells.data();
    // Every mask pixel starts in the set; written without a branch, the pass runs many cells to
    // an instruction.
    std::uint8_t seen = 0;
    for (std::size_t i = 0; i < size; ++i) {
        cells[i] = static_cast<std::uint8_t>(cells[i] | (cells[i] & MASK_BIT) << 1);
        seen = static_cast<std::uint8_t>(seen | cells[i]);
    }
    const bool any = (seen & SKELETON_BIT) != 0;
    auto guard_border = [&](std::size_t i) {
        if (cells[i] & MASK_BIT) cells[i] |= ON_BORDER;
    };
    for (std::size_t c = 0; c < width; ++c) {
        guard_border(c);
        guard_border((height - 1) * width + c);
    }
    for (std::size_t r = 0; r < height; ++r) {
        guard_border(r * width);
        guard_border(r * width + width - 1);
    }
    // A pixel with 7 or 8 neighbours cannot go until a neighbour goes, which queues it then; so
    // only the others wait for the first judgement. Queued as by the second rule, they wait for
    // both rules' first turns.
    JudgeQueue queue(size);
    for_each_cell_with(grid, SKELETON_BIT, [&](std::size_t i) {
        if (!(cells[i] & ON_BORDER) && NEIGHBOUR_COUNT[neighbour_bits(cells, i, width)] <= 6) {
            queue.add(i, false);
        }
    });

    std::vector<std::uint64_t> marked;  // pixel index << 8 | the neighbour bits it had
    const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(width);
    const std::ptrdiff_t offsets[8] = {-w, -w + 1, 1, w + 1, w, w - 1, -1, -w - 1};
    bool removed_in_cycle = any;
    while (removed_in_cycle) {
        removed_in_cycle = false;
        for (int sub = 0; sub < 2; ++sub) {
            check_interrupt();
            const bool first = sub == 0;
            // Judged against the set as the sub-iteration found it; the queue gives the pixels
            // in ascending order, the order they are taken away in.
            marked.clear();
            queue.drain(first, [&](std::uint32_t i) {
                if ((cells[i] & (SKELETON_BIT | ON_BORDER)) != SKELETON_BIT) return;
                const std::uint32_t n = neighbour_bits(cells, i, width);
                if (removable(n, first)) marked.push_back(std::uint64_t{i} << 8 | n);
            });
            for (const std::uint64_t m : marked) cells[m >> 8] |= MARKED;
            for (const std::uint64_t m : marked) {
                const auto i = static_cast<std::uint32_t>(m >> 8);
                const auto before = static_cast<std::uint32_t>(m & 0xFFu);
                const std::uint32_t n = neighbour_bits(cells, i, width);
                bool goes = false;
                if (LINE_END[n] && n != before) {
                    // Removals before it left it a line end: it goes only where it hangs on a
                    // pixel that stays, or the line would be eaten from this end.
                    for (std::uint32_t rest = n; rest != 0; rest &= rest - 1) {
                        const std::size_t j = static_cast<std::size_t>(
                            static_cast<std::ptrdiff_t>(i) + offsets[std::countr_zero(rest)]);
                        if (!(cells[j] & MARKED)) goes = true;
                    }
                } else {
                    goes = removable(n, first);
                }
                if (!goes) continue;
                cells[i] &= static_cast<std::uint8_t>(~SKELETON_BIT);
                removed_in_cycle = true;
                queue.remove(i);
                // Its neighbours are judged again by both rules. Those that go later in this
                // sub-iteration leave the queue then; those on the border are passed over when
                // their turn comes.
                for (std::uint32_t rest = n; rest != 0; rest &= rest - 1) {
                    const std::size_t j = static_cast<std::size_t>(
                        static_cast<std::ptrdiff_t>(i) + offsets[std::countr_zero(rest)]);
                    queue.add(j, first);
                }
            }
            for (const std::uint64_t m : marked) {
                cells[m >> 8] &= static_cast<std::uint8_t>(~MARKED);
            }
        }
    }
    remove_staircase_pixels(cells, size, width, offsets);
    std::uint8_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
        cells[i] &= static_cast<std::uint8_t>(MASK_BIT | SKELETON_BIT);
        kept = static_cast<std::uint8_t>(kept | cells[i]);
    }
    if (!(kept & SKELETON_BIT)) throw TarnelError("Skeletonization produced an empty centerline");
}

void trim_skeleton_ends(PixelGrid& grid, const std::vector<double>& distances) {
    const std::size_t width = grid.width, height = grid.height;
    std::uint8_t* cells = grid.cells.data();
    const auto w = static_cast<std::ptrdiff_t>(width);
    const std::ptrdiff_t offsets[8] = {-w, -w + 1, 1, w + 1, w, w - 1, -1, -w - 1};
    // A skeleton pixel off the raster border, whose neighbours can all be looked at.
    auto inner = [&](std::size_t i) {
        const std::size_t r = i / width, c = i % width;
        return (cells[i] & SKELETON_BIT) && r > 0 && c > 0 && r + 1 < height && c + 1 < width;
    };
    auto degree = [&](std::size_t i) { return NEIGHBOUR_COUNT[neighbour_bits(cells, i, width)]; };
    // The neighbour of i other than `from` (i has two), or i's only neighbour.
    auto next = [&](std::size_t i, std::size_t from) {
        std::uint32_t n = neighbour_bits(cells, i, width);
        while (n) {
            const std::size_t j =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) +
                                         offsets[std::countr_zero(n)]);
            if (j != from) return j;
            n &= n - 1;
        }
        return from;
    };
    std::vector<std::size_t> ends;
    for_each_cell_with(grid, SKELETON_BIT, [&](std::size_t i) {
        if (inner(i) && degree(i) == 1) ends.push_back(i);
    });
    // An end goes while its disc fits, within a pixel, in the disc of the pixel three steps
    // further in: what it draws, that pixel draws too. Along a stroke of even width the discs
    // do not grow and the walk stops; into a rounded or square end, or along a spur to the
    // outline, they grow about a pixel a step. (The pixel of slack lets the walk pass the
    // kink that ends most spurs; looking three steps ahead keeps it from passing the slower
    // growth of the line into a junction's corner.)
    for (std::size_t end : ends) {
        while (inner(end) && degree(end) == 1) {
            const std::size_t one = next(end, end);
            if (!inner(one) || degree(one) != 2) break;  // a junction or a piece of two
            // The pixel three steps in, or the junction or end met before it.
            std::size_t previous = end, ahead = one;
            for (int step = 1; step < 3 && degree(ahead) == 2; ++step) {
                const std::size_t after = next(ahead, previous);
                if (!inner(after)) break;
                previous = ahead;
                ahead = after;
            }
            if (ahead == one) break;
            const double dr = static_cast<double>(end / width) - static_cast<double>(ahead / width);
            const double dc = static_cast<double>(end % width) - static_cast<double>(ahead % width);
            if (!(distances[end] + std::hypot(dr, dc) <= distances[ahead] + 1)) break;
            cells[end] &= static_cast<std::uint8_t>(~SKELETON_BIT);
            end = one;
        }
    }
}

std::vector<LineEnd> place_line_ends(const PixelGrid& grid) {
    const std::size_t width = grid.width, height = grid.height;
    const std::uint8_t* cells = grid.cells.data();
    const auto w = static_cast<std::ptrdiff_t>(width);
    const std::ptrdiff_t offsets[8] = {-w, -w + 1, 1, w + 1, w, w - 1, -1, -w - 1};
    auto inner = [&](std::size_t i) {
        const std::size_t r = i / width, c = i % width;
        return r > 0 && c > 0 && r + 1 < height && c + 1 < width;
    };
    auto skeleton_bits = [&](std::size_t i) {
        return inner(i) ? neighbour_bits(cells, i, width) : 0u;
    };
    // How far a ray from (x, y) along (dx, dy) runs inside the mask, in pixels, to where it
    // leaves the last mask pixel: the outline lies between that pixel's centre and the next
    // one's, on average at that crossing. Steps of a twentieth of a pixel, up to
    // MAX_END_REACH; the mask never reaches the raster border, and the ray stops there all
    // the same.
    auto reach = [&](double x, double y, double dx, double dy) {
        constexpr double STEP = 0.05;
        double t = 0;
        for (; t < MAX_END_REACH; t += STEP) {
            const double px = x + dx * t, py = y + dy * t;
            if (!(px >= 0 && py >= 0)) break;
            const auto c = static_cast<std::size_t>(px), r = static_cast<std::size_t>(py);
            if (c >= width || r >= height || !(cells[r * width + c] & MASK_BIT)) break;
        }
        return t;
    };
    std::vector<LineEnd> out;
    std::vector<std::size_t> path;
    for_each_cell_with(grid, SKELETON_BIT, [&](std::size_t i) {
        if (!inner(i)) return;
        std::uint32_t n = skeleton_bits(i);
        if (NEIGHBOUR_COUNT[n] != 1) return;
        const double ex = static_cast<double>(i % width) + 0.5;
        const double ey = static_cast<double>(i / width) + 0.5;
        path.assign(1, i);
        std::size_t previous = i, current =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + offsets[std::countr_zero(n)]);
        // Walk in along the line, through pixels of two neighbours, far enough to know whether
        // the line is short.
        while (path.size() < MAX_END_WALK) {
            path.push_back(current);
            const std::uint32_t m = skeleton_bits(current);
            if (NEIGHBOUR_COUNT[m] != 2) break;
            std::size_t next = current;
            for (std::uint32_t rest = m; rest != 0; rest &= rest - 1) {
                const auto j = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(current) +
                                                        offsets[std::countr_zero(rest)]);
                if (j != previous) next = j;
            }
            previous = current;
            current = next;
        }
        if (path.size() < 3) return;
        // The direction from a pixel some way in. Both pixels may lie up to half a pixel off
        // the line's middle: each is moved across the line to halfway between the mask's sides,
        // and the direction taken again between the moved points.
        const std::size_t back = path[std::min(path.size() - 1, std::size_t{8})];
        double bx = static_cast<double>(back % width) + 0.5;
        double by = static_cast<double>(back / width) + 0.5;
        double length = std::hypot(ex - bx, ey - by);
        double ux = (ex - bx) / length, uy = (ey - by) / length;
        // Rays through pixel corners see a staircase outline up to 0.7 pixels off; three
        // parallel rays, a third of a pixel apart, average that out.
        auto rays = [&](double x, double y, double dx, double dy) {
            constexpr double APART = 1.0 / 3;
            return (reach(x, y, dx, dy) + reach(x - dy * APART, y + dx * APART, dx, dy) +
                    reach(x + dy * APART, y - dx * APART, dx, dy)) / 3;
        };
        auto to_middle = [&](double& x, double& y) {
            const double left = rays(x, y, uy, -ux), right = rays(x, y, -uy, ux);
            const double move = (left - right) / 2;
            x += uy * move;
            y -= ux * move;
            return (left + right) / 2;
        };
        double mx = ex, my = ey;
        to_middle(mx, my);
        to_middle(bx, by);
        length = std::hypot(mx - bx, my - by);
        if (!(length > 0)) return;
        ux = (mx - bx) / length;
        uy = (my - by) / length;
        const double half = to_middle(bx, by);
        // Half the width back from where the mask ends ahead of the line.
        const double tip = rays(bx, by, ux, uy);
        const double x = bx + (tip - half) * ux, y = by + (tip - half) * uy;
        // The line's own length bounds how far back an end may go.
        const double back_limit = 0.5 * static_cast<double>(path.size() - 1);
        const double shift = (x - ex) * ux + (y - ey) * uy;
        if (shift < -back_limit) {
            out.push_back(LineEnd{i, ex - back_limit * ux, ey - back_limit * uy});
        } else {
            out.push_back(LineEnd{i, x, y});
        }
    });
    return out;
}

std::vector<double> chamfer_distance(const PixelGrid& grid) {
    constexpr double DIAGONAL = 1.4142135623730951;
    constexpr double FAR = 1e12;
    const std::size_t width = grid.width, height = grid.height;
    const std::uint8_t* cells = grid.cells.data();
    std::vector<double> d(grid.cells.size(), 0.0);
    // Cells outside the mask hold 0 and never change, so the passes cover the rows and columns
    // of the mask's bounding box only.
    std::size_t top = height, bottom = 0, left = width, right = 0;
    for (std::size_t r = 0; r < height; ++r) {
        const std::uint8_t* row = cells + r * width;
        std::size_t first = 0, end = width;
        while (first < width && !(row[first] & MASK_BIT)) ++first;
        if (first == width) continue;
        while (!(row[end - 1] & MASK_BIT)) --end;
        top = std::min(top, r);
        bottom = r + 1;
        left = std::min(left, first);
        right = std::max(right, end);
    }
    if (top >= bottom) return d;
    // A cell takes the least of its own value and those of the cell before it in the row and
    // the three in the row before, each plus its step. Done in two sweeps per row: first what
    // the row before gives, for all cells at once, which the compiler does many cells to an
    // instruction; then the cells before in the row, one after the other. The minimum of the
    // same sums in another order, the values are the same.
    auto pass = [&](bool forward) {
        const std::ptrdiff_t row_step = forward ? -static_cast<std::ptrdiff_t>(width)
                                                : static_cast<std::ptrdiff_t>(width);
        for (std::size_t k = 0; k < bottom - top; ++k) {
            const std::size_t r = forward ? top + k : bottom - 1 - k;
            const std::uint8_t* row = cells + r * width;
            double* out = d.data() + r * width;
            if (forward) {
                for (std::size_t c = left; c < right; ++c) out[c] = (row[c] & MASK_BIT) ? FAR : 0;
            }
            if (forward ? r > 0 : r + 1 < height) {
                const double* beside = out + row_step;
                // The columns with both diagonal neighbours inside the raster, then the others.
                const std::size_t from = std::max<std::size_t>(left, 1);
                const std::size_t to = std::min<std::size_t>(right, width - 1);
                for (std::size_t c = from; c < to; ++c) {
                    const double v = std::min(
                        std::min(out[c], beside[c] + 1),
                        std::min(beside[c - 1] + DIAGONAL, beside[c + 1] + DIAGONAL));
                    out[c] = (row[c] & MASK_BIT) ? v : 0.0;
                }
                for (const std::size_t c : {left, right - 1}) {
                    if (c >= from && c < to) continue;
                    if (!(row[c] & MASK_BIT)) continue;
                    double v = std::min(out[c], beside[c] + 1);
                    if (c > 0) v = std::min(v, beside[c - 1] + DIAGONAL);
                    if (c + 1 < width) v = std::min(v, beside[c + 1] + DIAGONAL);
                    out[c] = v;
                }
            }
            // Along the row. The cell before the box, when there is one, is outside the mask.
            const std::size_t first = forward ? left : right - 1;
            double before = (forward ? first > 0 : first + 1 < width) ? 0 : FAR;
            for (std::size_t n = 0; n < right - left; ++n) {
                const std::size_t c = forward ? left + n : right - 1 - n;
                if (row[c] & MASK_BIT) {
                    before = std::min(out[c], before + 1);
                    out[c] = before;
                } else {
                    before = 0;
                }
            }
        }
    };
    pass(true);
    pass(false);
    return d;
}

}  // namespace tarnel
