// Thinning judges, in each sub-iteration, only the words of 64 pixels whose neighbourhood
// changed since that sub-iteration's rule last judged them: any other word would be judged the
// same way again. The removals of every sub-iteration, and so the skeleton, are exactly those of
// a full pass over the set, at a cost that follows the removals instead of the passes.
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
#include <cstring>
#include <functional>
#include <utility>

#include "common/error.hpp"
#include "common/interrupt.hpp"

namespace tarnel {

namespace {

constexpr std::uint8_t QUEUED = 4;      // waiting in the last sweep's current pass
constexpr std::uint8_t ON_BORDER = 16;  // a mask pixel on the raster border, never removed

// How many pixels in from a line end place_line_end walks at most, and how far its rays look
// across and ahead of a line: far past any end a line of that walk's length can reach.
constexpr std::size_t MAX_END_WALK = 64;
constexpr double MAX_END_REACH = 1024;

// Neighbour values P2..P9 (up, then clockwise) of an inner pixel at index i as bits 0..7.
// Inlined: it is the inner step of every pixel loop here.
[[gnu::always_inline]] inline std::uint32_t neighbour_bits(const std::uint8_t* cells, std::size_t i,
                                                           std::size_t width) {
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
// one before it the next pass. each_pixel(visit) calls visit(i) for every skeleton pixel in
// ascending order.
template <typename EachPixel>
void remove_staircase_pixels(std::uint8_t* cells, std::size_t width,
                             const std::ptrdiff_t (&offsets)[8], EachPixel each_pixel) {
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
    // Only the pixel judged can go, so every pixel is still there when its turn comes.
    each_pixel([&](std::size_t i) {
        if (!(cells[i] & ON_BORDER)) judge(static_cast<std::uint32_t>(i), nullptr);
    });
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

// The marks of one sub-iteration for 64 pixels at once, from the words of their eight
// neighbours (P2..P9: up, then clockwise), each bit of a word one pixel: the same test as
// REMOVABLE, in bitwise operations.
constexpr std::uint64_t removable_word(std::uint64_t p2, std::uint64_t p3, std::uint64_t p4,
                                       std::uint64_t p5, std::uint64_t p6, std::uint64_t p7,
                                       std::uint64_t p8, std::uint64_t p9, bool first) {
    // Two or more neighbours, and two or more missing.
    std::uint64_t one_set = 0, two_set = 0, one_clear = 0, two_clear = 0;
    for (const std::uint64_t x : {p2, p3, p4, p5, p6, p7, p8, p9}) {
        two_set |= one_set & x;
        one_set |= x;
        two_clear |= one_clear & ~x;
        one_clear |= ~x;
    }
    // The connectivity number's four terms; it is 1 when exactly one of them is.
    const std::uint64_t t2 = ~p2 & (p3 | p4), t4 = ~p4 & (p5 | p6);
    const std::uint64_t t6 = ~p6 & (p7 | p8), t8 = ~p8 & (p9 | p2);
    const std::uint64_t two_terms = (t2 & t4) | (t6 & t8) | ((t2 | t4) & (t6 | t8));
    const std::uint64_t one_term = (t2 ^ t4 ^ t6 ^ t8) & ~two_terms;
    const std::uint64_t side =
        first ? ~(p2 & p4 & p6) & ~(p4 & p6 & p8) : ~(p2 & p4 & p8) & ~(p2 & p6 & p8);
    return two_set & two_clear & one_term & side;
}

// Every neighbour pattern, one to a bit, gets the table's verdict.
static_assert([] {
    for (std::uint32_t n = 0; n < 256; ++n) {
        auto p = [n](int k) { return ((n >> k) & 1u) ? ~std::uint64_t{0} : std::uint64_t{0}; };
        for (const bool first : {true, false}) {
            const std::uint64_t word =
                removable_word(p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7), first);
            if ((word != 0) != ((REMOVABLE[n] & (first ? 1 : 2)) != 0)) return false;
        }
    }
    return true;
}());

// The neighbour bits (as neighbour_bits gives them) of a 3 × 3 window: the row above in bits
// 0..2, the pixel's own row in 3..5 and the row below in 6..8, left to right.
constexpr std::array<std::uint8_t, 512> WINDOW_NEIGHBOURS = [] {
    std::array<std::uint8_t, 512> table{};
    // The window bit of each of P2..P9.
    constexpr int at[8] = {1, 2, 5, 8, 7, 6, 3, 0};
    for (std::uint32_t window = 0; window < 512; ++window) {
        std::uint32_t n = 0;
        for (int k = 0; k < 8; ++k) n |= ((window >> at[k]) & 1u) << k;
        table[window] = static_cast<std::uint8_t>(n);
    }
    return table;
}();

// A raster of one bit a pixel, for judging 64 pixels at once. Each row is `stride` words: a
// clear word, the row's pixels (column c at bit c % 64 of word 1 + c / 64), a clear word; a
// clear row lies above and below. So every pixel's neighbours, and the words beside every word
// of pixels, can be read without a test.
struct BitRows {
    std::size_t row_words = 0, stride = 0;
    std::vector<std::uint64_t> words;

    BitRows(std::size_t width, std::size_t height)
        : row_words((width + 63) / 64), stride(row_words + 2), words((height + 2) * stride, 0) {}

    // The word holding pixel (r, c) and the pixel's bit in it.
    std::size_t word(std::size_t r, std::size_t c) const { return (r + 1) * stride + 1 + c / 64; }
};

// The three bits of columns b - 1, b and b + 1 around bit b of word `at`.
[[gnu::always_inline]] inline std::uint32_t three_bits(const std::uint64_t* at, int b) {
    if (b == 0) return static_cast<std::uint32_t>((at[0] << 1 | at[-1] >> 63) & 7u);
    std::uint64_t x = at[0] >> (b - 1);
    if (b == 63) x |= at[1] << 2;
    return static_cast<std::uint32_t>(x & 7u);
}

// The neighbour bits of bit b of word w.
[[gnu::always_inline]] inline std::uint32_t window_neighbours(const std::uint64_t* words,
                                                              std::size_t w, std::size_t stride,
                                                              int b) {
    return WINDOW_NEIGHBOURS[three_bits(words + w - stride, b) | three_bits(words + w, b) << 3 |
                             three_bits(words + w + stride, b) << 6];
}

}  // namespace

// Each sub-iteration first marks, 64 pixels to an operation, every pixel the rule removes
// against the set as the sub-iteration found it, in the words whose neighbourhood changed since
// that rule last judged them (any other word would be marked the same way again). Then the
// marked pixels are taken away in ascending order as described above. A marked pixel none of
// whose neighbours went before it in this sub-iteration has the neighbours it was marked with,
// and goes; only the others are judged again.
void zhang_suen_thin(PixelGrid& grid) {
    // The size is held apart: a byte written through `cells` could be the vector's own, as far as
    // the compiler knows, which would keep it from reading many cells at a time.
    const std::size_t width = grid.width, height = grid.height, size = grid.cells.size();
    std::uint8_t* cells = grid.cells.data();
    BitRows set(width, height);
    std::uint64_t* const bits = set.words.data();
    const std::size_t stride = set.stride, row_words = set.row_words;
    // Every mask pixel starts in the set, eight cells to a step: their mask bits gathered into
    // one byte by a multiplication.
    bool any = false;
    for (std::size_t r = 0; r < height; ++r) {
        const std::uint8_t* row = cells + r * width;
        std::uint64_t* out = bits + set.word(r, 0);
        std::size_t c = 0;
        if constexpr (std::endian::native == std::endian::little) {
            static_assert(MASK_BIT == 1);
            for (; c + 8 <= width; c += 8) {
                std::uint64_t eight;
                std::memcpy(&eight, row + c, sizeof eight);
                eight &= 0x0101010101010101u;
                if (eight == 0) continue;
                out[c / 64] |= ((eight * 0x0102040810204080u) >> 56) << (c % 64);
                any = true;
            }
        }
        for (; c < width; ++c) {
            if (!(row[c] & MASK_BIT)) continue;
            out[c / 64] |= std::uint64_t{1} << (c % 64);
            any = true;
        }
    }
    // Pixels on the raster border are never removed: the words of a row hold the inner columns
    // only, and the first and last rows are never judged.
    std::vector<std::uint64_t> inner(stride, 0);
    for (std::size_t c = 1; c + 1 < width; ++c) inner[1 + c / 64] |= std::uint64_t{1} << (c % 64);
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

    // The words waiting to be judged, one bit each: those whose neighbourhood changed during a
    // sub-iteration of the first rule and during one of the second. A word waits for one
    // judgement by each rule, so each rule's turn judges both sets and then forgets its own.
    // At the start every word of the set waits for both rules' first turns.
    const std::size_t words = set.words.size();
    std::array<std::vector<std::uint64_t>, 2> waiting;
    for (auto& bitset : waiting) bitset.assign((words + 63) / 64, 0);
    for (std::size_t w = 0; w < words; ++w) {
        if (bits[w]) waiting[1][w / 64] |= std::uint64_t{1} << (w % 64);
    }
    // Words of rows 1 .. height - 2: the rows judged.
    const std::size_t first_judged = 2 * stride, end_judged = height >= 2 ? height * stride : 0;

    std::vector<std::uint64_t> marks(words, 0);
    std::uint64_t* const marked = marks.data();
    std::vector<std::uint32_t> marked_words;
    bool removed_in_cycle = any;
    while (removed_in_cycle) {
        removed_in_cycle = false;
        for (int sub = 0; sub < 2; ++sub) {
            check_interrupt();
            const bool first = sub == 0;
            std::uint64_t* own = waiting[first ? 0 : 1].data();
            const std::uint64_t* other = waiting[first ? 1 : 0].data();
            marked_words.clear();
            // The first word of the row of the word judged, followed as the words ascend: a
            // division for every word would cost more than judging it.
            std::size_t row_start = 0;
            for (std::size_t s = 0; s < waiting[0].size(); ++s) {
                for (std::uint64_t group = std::exchange(own[s], 0) | other[s]; group != 0;
                     group &= group - 1) {
                    const std::size_t w =
                        s * 64 + static_cast<std::size_t>(std::countr_zero(group));
                    if (w < first_judged || w >= end_judged || bits[w] == 0) continue;
                    if (w - row_start >= stride) {
                        row_start =
                            w - row_start < 2 * stride ? row_start + stride : w - w % stride;
                    }
                    const std::uint64_t centre = bits[w] & inner[w - row_start];
                    if (centre == 0) continue;
                    const std::uint64_t* up = bits + w - stride;
                    const std::uint64_t* mid = bits + w;
                    const std::uint64_t* down = bits + w + stride;
                    // The neighbour to the left or right of every pixel of a word.
                    auto left = [](const std::uint64_t* at) { return at[0] << 1 | at[-1] >> 63; };
                    auto right = [](const std::uint64_t* at) { return at[0] >> 1 | at[1] << 63; };
                    const std::uint64_t m =
                        centre & removable_word(up[0], right(up), right(mid), right(down), down[0],
                                                left(down), left(mid), left(up), first);
                    if (m == 0) continue;
                    marked[w] = m;
                    marked_words.push_back(static_cast<std::uint32_t>(w));
                }
            }
            // Taken away in ascending order, each against what the removals before it left.
            for (const std::uint32_t w : marked_words) {
                for (std::uint64_t rest = marked[w]; rest != 0; rest &= rest - 1) {
                    const int b = std::countr_zero(rest);
                    const std::uint32_t n = window_neighbours(bits, w, stride, b);
                    const std::uint32_t marked_n = window_neighbours(marked, w, stride, b);
                    // The marked pixels gone are what the set lacks of what it was.
                    const std::uint32_t before = n | marked_n;
                    bool goes = true;
                    if (n != before) {
                        // Removals before it left it a line end: it goes only where it hangs on
                        // a pixel that stays, or the line would be eaten from this end.
                        goes = LINE_END[n] ? (n & ~marked_n) != 0 : removable(n, first);
                    }
                    if (goes) bits[w] &= ~(std::uint64_t{1} << b);
                }
            }
            // The words around every removal wait for both rules' judgement again.
            auto wait = [&](std::size_t w) { own[w / 64] |= std::uint64_t{1} << (w % 64); };
            for (const std::uint32_t w : marked_words) {
                const std::uint64_t gone = marked[w] & ~bits[w];
                marked[w] = 0;
                if (gone == 0) continue;
                removed_in_cycle = true;
                for (const std::size_t row : {w - stride, std::size_t{w}, w + stride}) {
                    wait(row);
                    if (gone & 1u) wait(row - 1);
                    if (gone >> 63) wait(row + 1);
                }
            }
        }
    }
    // The skeleton's pixels in ascending order.
    auto each_pixel = [&](auto visit) {
        for (std::size_t r = 0; r < height; ++r) {
            const std::uint64_t* row = bits + set.word(r, 0);
            for (std::size_t k = 0; k < row_words; ++k) {
                for (std::uint64_t rest = row[k]; rest != 0; rest &= rest - 1) {
                    visit(r * width + k * 64 + static_cast<std::size_t>(std::countr_zero(rest)));
                }
            }
        }
    };
    each_pixel([&](std::size_t i) { cells[i] |= SKELETON_BIT; });
    const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(width);
    const std::ptrdiff_t offsets[8] = {-w, -w + 1, 1, w + 1, w, w - 1, -1, -w - 1};
    remove_staircase_pixels(cells, width, offsets, each_pixel);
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
            const std::size_t j = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) +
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

bool place_line_end(const PixelGrid& grid, std::size_t i, LineEnd& end) {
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
    std::vector<std::size_t> path;
    {
        if (!inner(i) || !(cells[i] & SKELETON_BIT)) return false;
        std::uint32_t n = skeleton_bits(i);
        if (NEIGHBOUR_COUNT[n] != 1) return false;
        const double ex = static_cast<double>(i % width) + 0.5;
        const double ey = static_cast<double>(i / width) + 0.5;
        path.assign(1, i);
        std::size_t previous = i,
                    current = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) +
                                                       offsets[std::countr_zero(n)]);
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
        if (path.size() < 3) return false;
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
                    reach(x + dy * APART, y - dx * APART, dx, dy)) /
                   3;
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
        if (!(length > 0)) return false;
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
            end = LineEnd{i, ex - back_limit * ux, ey - back_limit * uy};
        } else {
            end = LineEnd{i, x, y};
        }
        return true;
    }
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
        const std::ptrdiff_t row_step =
            forward ? -static_cast<std::ptrdiff_t>(width) : static_cast<std::ptrdiff_t>(width);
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
                auto take = [&](std::size_t c) {
                    const double v =
                        std::min(std::min(out[c], beside[c] + 1),
                                 std::min(beside[c - 1] + DIAGONAL, beside[c + 1] + DIAGONAL));
                    out[c] = (row[c] & MASK_BIT) ? v : 0.0;
                };
                // Eight cells outside the mask hold 0 already and are passed over.
                std::size_t c = from;
                for (; c + 8 <= to; c += 8) {
                    std::uint64_t eight;
                    std::memcpy(&eight, row + c, sizeof eight);
                    if ((eight & 0x0101010101010101u * MASK_BIT) == 0) continue;
                    for (std::size_t k = 0; k < 8; ++k) take(c + k);
                }
                for (; c < to; ++c) take(c);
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
            // A cell outside the mask holds 0 already and stays so, and a cell gains nothing
            // from the one before it unless that one plus 1 is less than its own value: four
            // cells none of which gains are passed over with tests that do not wait on each
            // other, and only the others wait for the cell before them.
            const std::ptrdiff_t step = forward ? 1 : -1;
            std::ptrdiff_t c = static_cast<std::ptrdiff_t>(forward ? left : right - 1);
            double before = (forward ? left > 0 : right < width) ? 0 : FAR;
            std::size_t count = right - left;
            for (; count >= 4; count -= 4, c += 4 * step) {
                const double a = out[c], b = out[c + step], e = out[c + 2 * step];
                const double f = out[c + 3 * step];
                if ((before + 1 >= a) & (a + 1 >= b) & (b + 1 >= e) & (e + 1 >= f)) {
                    before = f;
                    continue;
                }
                for (std::ptrdiff_t k = 0; k < 4; ++k) {
                    before = std::min(out[c + k * step], before + 1);
                    out[c + k * step] = before;
                }
            }
            for (; count > 0; --count, c += step) {
                before = std::min(out[c], before + 1);
                out[c] = before;
            }
        }
    };
    pass(true);
    pass(false);
    return d;
}

}  // namespace tarnel
