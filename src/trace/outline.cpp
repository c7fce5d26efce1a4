// Components and outlines over a label raster of exactly the image's size: components join runs
// rather than pixels, every boundary edge is walked once, and no table is sized by the rows or
// columns alone, so working memory per pixel is the same at every aspect ratio.

#include "trace/outline.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/interrupt.hpp"
#include "common/numbers.hpp"
#include "trace/runs.hpp"

namespace tarnel {

namespace {

// Directions of a walk along pixel edges, y pointing down; turning right adds one.
enum Direction : unsigned { EAST = 0, SOUTH = 1, WEST = 2, NORTH = 3 };
constexpr std::uint32_t STEP_X[4] = {1, 0, ~0u, 0};
constexpr std::uint32_t STEP_Y[4] = {0, 1, 0, ~0u};
// Arriving at a corner in a direction: the pixels ahead on the right and ahead on the left, as
// column and row offsets (0 or -1, as unsigned) from the pixel whose top-left corner the corner
// is. An offset that leaves the image wraps to a value no coordinate reaches.
constexpr std::uint32_t RIGHT_DX[4] = {0, ~0u, ~0u, 0};
constexpr std::uint32_t RIGHT_DY[4] = {0, 0, ~0u, ~0u};
constexpr std::uint32_t LEFT_DX[4] = {0, 0, ~0u, ~0u};
constexpr std::uint32_t LEFT_DY[4] = {~0u, 0, 0, ~0u};

// Asks for the label at index i of the raster early. Only an address is made (as a number, so
// that one beyond the raster is no pointer), and nothing is read that could fault.
template <class T>
void prefetch_label(const T* labels, std::ptrdiff_t i) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(labels) +
                                                     static_cast<std::uintptr_t>(i) * sizeof(T)));
}
template <class Word>
void prefetch_label(BitLabels<Word> labels, std::ptrdiff_t i) {
    const std::uintptr_t word = (labels.at + static_cast<std::uintptr_t>(i)) >> 6;
    __builtin_prefetch(reinterpret_cast<const void*>(
        reinterpret_cast<std::uintptr_t>(labels.words) + word * sizeof(Word)));
}

// Walks loops over a raster of group labels read through P (a pointer, or BitLabels): pixels
// of one group next to each other along an edge are of one component, and a walk looks only at
// pixels next to one of its own that way, so it never leaves its component.
template <class P>
class OutlineWalker {
    using T = typename LabelsOf<P>::Label;

public:
    OutlineWalker(P labels, const ComponentMap& components, const CoordinateTexts& coordinates,
                  std::size_t text_room)
        : labels_(labels),
          width_(static_cast<std::uint32_t>(components.width)),
          height_(static_cast<std::uint32_t>(components.height)),
          coordinates_(coordinates),
          visited_top_((components.width * components.height + 63) / 64, 0) {
        if (text_room > 0) {
            text_ = std::make_unique_for_overwrite<char[]>(text_room);
            capacity_ = text_room;
        }
    }

    // Walks the loop of the component of group `label` that starts with the top edge of the
    // pixel at raster index p (row, col), appending its text. The raster has no border: a pixel
    // beyond the image's edge reads as no group. Everything the loop reads is copied into
    // locals first: the text is written through a char pointer, which the compiler must
    // otherwise assume may change any member.
    void walk(T label, std::size_t p, std::uint32_t row, std::uint32_t col) {
        const P labels = labels_;
        std::uint64_t* visited = visited_top_.data();
        const std::uint32_t width = width_;
        const std::uint32_t height = height_;
        const auto w = static_cast<std::ptrdiff_t>(width);
        const std::ptrdiff_t right[4] = {0, -1, -w - 1, -w};
        const std::ptrdiff_t left[4] = {-w, 0, -1, -w - 1};
        const std::ptrdiff_t step[4] = {1, w, -1, -w};
        const TextSlots slots{coordinates_.slots.data(), coordinates_.lengths.data(),
                              coordinates_.slot, coordinates_.cached};
        const std::size_t room = 2 * slots.slot + 4;  // the longest cached point text
        constexpr std::ptrdiff_t AHEAD = 64;          // steps
        char* text = text_.get();
        std::size_t used = used_;
        std::size_t capacity = capacity_;
        const auto put = [&](char letter, std::uint32_t x, std::uint32_t y) {
            if (x < slots.cached && y < slots.cached) {
                if (capacity - used < room) text = grow(used, room, capacity);
                used += write_point(text + used, letter, x, y, slots);
            } else {
                text = write_long_point(text, used, capacity, letter, x, y);
            }
        };
        const auto at = [&](std::uint32_t x, std::uint32_t y, std::uint32_t dx, std::uint32_t dy,
                            std::ptrdiff_t q, std::ptrdiff_t offset) {
            return x + dx < width && y + dy < height ? labels[q + offset] : NO_LABEL<T>;
        };
        put('M', col, row);
        visited[p >> 6] |= std::uint64_t{1} << (p & 63);
        std::uint32_t x = col + 1;
        std::uint32_t y = row;
        auto q = static_cast<std::ptrdiff_t>(p) + 1;  // y * width + x
        unsigned dir = EAST;
        for (;;) {
            unsigned next;
            if (at(x, y, RIGHT_DX[dir], RIGHT_DY[dir], q, right[dir]) != label) {
                next = (dir + 1) & 3;  // turn right, also where two pixels touch at a corner
            } else if (at(x, y, LEFT_DX[dir], LEFT_DY[dir], q, left[dir]) != label) {
                next = dir;
            } else {
                next = (dir + 3) & 3;
            }
            if (next != dir) {
                if (next == EAST && x == col && y == row) break;
                put('L', x, y);
                dir = next;
            }
            // An edge walked east is the top edge of the pixel below it, which is drawn.
            if (dir == EAST) visited[q >> 6] |= std::uint64_t{1} << (q & 63);
            q += step[dir];
            // Down or up a side each step reads a row far from the last: the rows ahead are
            // asked for early, since a long side goes on.
            if (dir & 1) prefetch_label(labels, q + AHEAD * step[dir]);
            x += STEP_X[dir];
            y += STEP_Y[dir];
        }
        if (capacity - used < 2) text = grow(used, 2, capacity);
        text[used++] = ' ';
        text[used++] = 'Z';
        used_ = used;
    }

    // Hands the text over (its first used() bytes are the loops).
    std::unique_ptr<char[]> take_text() { return std::move(text_); }

    // Length of the text written so far.
    std::size_t used() const { return used_; }

    bool visited_top(std::size_t index) const {
        return (visited_top_[index >> 6] >> (index & 63)) & 1;
    }

private:
    // Grows the text (its new room left unfilled) so that `room` more bytes fit after `used`.
    char* grow(std::size_t used, std::size_t room, std::size_t& capacity) {
        const std::size_t next = std::max(2 * capacity_, used + room + 4096);
        auto bigger = std::make_unique_for_overwrite<char[]>(next);
        if (used > 0) std::memcpy(bigger.get(), text_.get(), used);
        text_ = std::move(bigger);
        capacity_ = capacity = next;
        return text_.get();
    }

    // Where the coordinate texts sit, as plain values.
    struct TextSlots {
        const char* text;
        const std::uint8_t* lengths;
        std::size_t slot;
        std::size_t cached;
    };

    // Writes "M{x} {y}" or " L{x} {y}" at b (room for it is there) from the cached texts;
    // returns its length.
    static std::size_t write_point(char* b, char letter, std::uint32_t x, std::uint32_t y,
                                   const TextSlots& slots) {
        std::size_t n = 0;
        if (letter == 'L') b[n++] = ' ';
        b[n++] = letter;
        std::memcpy(b + n, slots.text + x * slots.slot, slots.slot);
        n += slots.lengths[x];
        b[n++] = ' ';
        std::memcpy(b + n, slots.text + y * slots.slot, slots.slot);
        return n + slots.lengths[y];
    }

    // The same for a point with a coordinate beyond the cached ones, formatted now.
    char* write_long_point(char* text, std::size_t& used, std::size_t& capacity, char letter,
                           std::uint32_t x, std::uint32_t y) {
        scratch_.clear();
        if (letter == 'L') scratch_ += ' ';
        scratch_ += letter;
        coordinates_.append(scratch_, x);
        scratch_ += ' ';
        coordinates_.append(scratch_, y);
        if (capacity - used < scratch_.size()) text = grow(used, scratch_.size(), capacity);
        std::memcpy(text + used, scratch_.data(), scratch_.size());
        used += scratch_.size();
        return text;
    }

    P labels_;
    std::uint32_t width_;
    std::uint32_t height_;
    const CoordinateTexts& coordinates_;
    std::vector<std::uint64_t> visited_top_;  // one bit per pixel
    std::unique_ptr<char[]> text_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::string scratch_;
};

// Calls run(first, last, value) for each run of equal values in a row, left to right, passing
// over pixels that are not drawn. run may overwrite the run it is given.
template <class P, class Run>
void for_each_run(P row, std::size_t width, Run&& run) {
    using T = typename LabelsOf<P>::Label;
    std::size_t x = 0;
    while (x < width) {
        const T value = row[x];
        if (value == NO_LABEL<T>) {
            x = run_end(row, x + 1, width, NO_LABEL<T>);
            continue;
        }
        const std::size_t end = run_end(row, x + 1, width, value);
        run(x, end - 1, value);
        x = end;
    }
}

// Where a row's component changes: at column x (0 to width) the component from x on (NO_COMPONENT
// for pixels not drawn) differs from the one left of x, a column beyond the row reading as no
// component.
struct Change {
    std::uint32_t x;
    std::uint32_t component;
};

// The changes of a row of group labels whose runs' components start at *run, which is moved
// past them. Neighbouring runs are of different groups, and so of different components.
template <class P>
void row_changes(P row, std::size_t width, const std::uint32_t*& run, std::vector<Change>& out) {
    out.clear();
    std::size_t end = 0;  // of the last run
    for_each_run(row, width, [&](std::size_t first, std::size_t last, auto) {
        if (!out.empty() && first != end) {
            out.push_back({static_cast<std::uint32_t>(end), NO_COMPONENT});
        }
        out.push_back({static_cast<std::uint32_t>(first), *run++});
        end = last + 1;
    });
    if (!out.empty()) out.push_back({static_cast<std::uint32_t>(end), NO_COMPONENT});
}

}  // namespace

void RunLabeller::add_row(BitLabels<const std::uint64_t> row, std::size_t width) {
    add(row, width);
}

void RunLabeller::add_row(const std::uint8_t* row, std::size_t width) {
    add(row, width);
}

void RunLabeller::add_row(const std::uint32_t* row, std::size_t width) {
    add(row, width);
}

template <class P>
void RunLabeller::add(P row, std::size_t width) {
    std::vector<std::uint32_t>& parent = parent_;
    const auto root = [&parent](std::uint32_t r) {
        while (parent[r] != r) {
            parent[r] = parent[parent[r]];
            r = parent[r];
        }
        return r;
    };
    here_.clear();
    std::size_t k = 0;  // the first run above that may touch this row's next run
    // Runs of one group take the number of the first touching run above of the same group; the
    // numbers of the other touching runs join its set.
    for_each_run(row, width, [&](std::size_t from, std::size_t to, auto label) {
        const auto first = static_cast<std::uint32_t>(from);
        const auto last = static_cast<std::uint32_t>(to);
        const std::uint32_t group = label;
        while (k < above_.size() && above_[k].end <= first) ++k;
        std::uint32_t mine = NO_COMPONENT;
        for (std::size_t j = k; j < above_.size() && above_[j].first <= last; ++j) {
            if (above_[j].group != group) continue;
            const std::uint32_t a = above_[j].number;
            if (mine == NO_COMPONENT) {
                mine = a;
                continue;
            }
            const std::uint32_t ra = root(a);
            const std::uint32_t rm = root(mine);
            if (ra < rm) parent[rm] = ra;
            if (rm < ra) parent[ra] = rm;
        }
        if (mine == NO_COMPONENT) {
            mine = static_cast<std::uint32_t>(parent.size());
            parent.push_back(mine);
            group_of_.push_back(group);
        }
        here_.push_back({first, last + 1, mine, group});
        numbers_.push_back(mine);
    });
    above_.swap(here_);
}

namespace {

// The second pass of find_components over a raster of group labels read through P: every run's
// final number (from final_of, by provisional number) and the components' areas and boxes.
template <class P>
void number_components(P label, const std::vector<std::uint32_t>& final_of, ComponentMap& out) {
    const std::size_t width = out.width;
    std::uint32_t* number = out.runs.data();
    for (std::uint32_t row = 0; row < out.height; ++row) {
        check_interrupt();
        for_each_run(label + std::size_t{row} * width, width,
                     [&](std::size_t from, std::size_t to, auto) {
                         const auto first = static_cast<std::uint32_t>(from);
                         const auto last = static_cast<std::uint32_t>(to);
                         *number = final_of[*number];
                         Component& c = out.list[*number++];
                         if (c.area == 0) {
                             c.min_row = row;
                             c.min_col = first;
                             c.max_col = last;
                         }
                         c.area += last - first + 1;
                         c.max_row = row;
                         c.min_col = std::min(c.min_col, first);
                         c.max_col = std::max(c.max_col, last);
                     });
    }
}

}  // namespace

ComponentMap find_components(ColorGroups& groups, RunLabeller* rows) {
    ComponentMap out;
    out.width = groups.width;
    out.height = groups.height;
    out.labels = std::move(groups.labels);
    groups.labels = {};
    RunLabeller whole;
    if (rows == nullptr) {
        rows = &whole;
        const std::size_t width = out.width;
        out.labels.visit([&](const auto label) {
            for (std::size_t row = 0; row < out.height; ++row) {
                check_interrupt();
                rows->add_row(label + row * width, width);
            }
        });
    }
    // The labeller's tables are taken over, so that they go when the components are numbered
    // whoever holds the labeller.
    rows->above_ = {};
    rows->here_ = {};
    std::vector<std::uint32_t> parent = std::move(rows->parent_);
    // Every parent is smaller than its child, so one pass in order finds every root, and the
    // roots in order are the components in the raster order of their first pixels.
    std::vector<std::uint32_t> final_of = std::move(rows->group_of_);
    for (std::uint32_t r = 0; r < parent.size(); ++r) {
        parent[r] = parent[parent[r]];
        if (parent[r] == r) {
            Component c;
            c.group = final_of[r];
            final_of[r] = static_cast<std::uint32_t>(out.list.size());
            out.list.push_back(c);
        } else {
            final_of[r] = final_of[parent[r]];
        }
    }
    parent = {};
    out.runs = std::move(rows->numbers_);
    out.labels.visit([&](const auto label) { number_components(label, final_of, out); });
    return out;
}

CoordinateTexts::CoordinateTexts(std::uint64_t count, double scale_factor, std::uint64_t places)
    : scale(scale_factor), decimals(places) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, MAX_CACHED));
    std::string texts;
    std::vector<std::uint32_t> ends;
    ends.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        const std::size_t begin = texts.size();
        append(texts, i);
        const std::size_t length = texts.size() - begin;
        if (length > MAX_SLOT) {
            texts.resize(begin);
            break;  // long texts are written when asked for
        }
        slot = std::max(slot, length);
        ends.push_back(static_cast<std::uint32_t>(texts.size()));
    }
    cached = ends.size();
    slots.assign(cached * slot, '\0');
    lengths.resize(cached);
    std::uint32_t begin = 0;
    for (std::size_t i = 0; i < cached; ++i) {
        std::memcpy(slots.data() + i * slot, texts.data() + begin, ends[i] - begin);
        lengths[i] = static_cast<std::uint8_t>(ends[i] - begin);
        begin = ends[i];
    }
}

void CoordinateTexts::append(std::string& out, std::uint64_t i) const {
    append_number(out, static_cast<double>(i) * scale, decimals, false);
}

std::size_t CoordinateTexts::length(std::uint64_t i, std::string& scratch) const {
    if (i < cached) return lengths[i];
    scratch.clear();
    append(scratch, i);
    return scratch.size();
}

namespace {

// outline_text_bound over a raster of group labels read through P.
template <class P>
OutlineBound bound_text(P labels, const ComponentMap& components,
                        const std::vector<std::uint32_t>& owner_of,
                        const CoordinateTexts& coordinates) {
    const std::uint64_t width = components.width;
    const std::uint64_t height = components.height;
    std::string scratch;
    std::uint64_t corners = 0;
    std::uint64_t bytes = 0;
    // The corner (x, y) is the top-left corner of pixel (x, y); around it lie a (up left), b (up
    // right), c (down left) and d (down right), pixels beyond the image in no component. A loop
    // turns only where a differs from b or c from d, so only the columns where one of the two
    // rows changes are looked at: each row's changes are found once, a run at a time, and serve
    // both corner rows it borders.
    std::vector<Change> up_changes;
    std::vector<Change> down_changes;
    const std::uint32_t* run = components.runs.data();
    for (std::uint64_t y = 0; y <= height; ++y) {
        up_changes.swap(down_changes);
        if (y < height) {
            row_changes(labels + static_cast<std::ptrdiff_t>(y * width), width, run, down_changes);
        } else {
            down_changes.clear();  // below the image
        }
        std::size_t y_length = 0;  // measured at the row's first corner
        std::size_t i = 0, j = 0;
        // The components left of the next change of each row.
        std::uint32_t up_before = NO_COMPONENT, down_before = NO_COMPONENT;
        while (i < up_changes.size() || j < down_changes.size()) {
            const std::uint64_t x = std::min(i < up_changes.size() ? up_changes[i].x : ~0u,
                                             j < down_changes.size() ? down_changes[j].x : ~0u);
            const std::uint32_t a = up_before, c = down_before;
            if (i < up_changes.size() && up_changes[i].x == x)
                up_before = up_changes[i++].component;
            if (j < down_changes.size() && down_changes[j].x == x) {
                down_before = down_changes[j++].component;
            }
            const std::uint32_t b = up_before, d = down_before;
            // Inside a component, or on a straight side: no loop turns here.
            if ((a == b && c == d) || (a == c && b == d)) continue;
            const std::uint32_t around[4] = {a, b, c, d};
            std::uint64_t here = 0;
            for (unsigned k = 0; k < 4; ++k) {
                const std::uint32_t l = around[k];
                if (l == NO_COMPONENT || owner_of[l] == NO_OWNER) continue;
                const unsigned mask = (a == l ? 1u : 0u) | (b == l ? 2u : 0u) | (c == l ? 4u : 0u) |
                                      (d == l ? 8u : 0u);
                // Each label once, at its first place among the four.
                if ((mask & ((1u << k) - 1)) != 0) continue;
                const int count = std::popcount(mask);
                // Two pixels touching at a corner only: the outline turns there twice.
                if (count == 1 || count == 3) here += 1;
                if (mask == 9 || mask == 6) here += 2;
            }
            if (here == 0) continue;
            if (y_length == 0) y_length = coordinates.length(y, scratch);
            corners += here;
            // " L{x} {y}"; a loop's "M" and the blank before it cost as much.
            bytes += here * (coordinates.length(x, scratch) + y_length + 3);
        }
    }
    // Each loop adds " Z" and the blank before the next one, less the blank its "M" lacks.
    return {bytes + 2 * (corners / 4), corners / 4};
}

}  // namespace

OutlineBound outline_text_bound(const ComponentMap& components,
                                const std::vector<std::uint32_t>& owner_of,
                                const CoordinateTexts& coordinates) {
    return components.labels.visit(
        [&](const auto labels) { return bound_text(labels, components, owner_of, coordinates); });
}

void Outlines::append(std::string& out, std::size_t owner) const {
    for (std::size_t i = first[owner]; i < first[owner + 1]; ++i) {
        if (i > first[owner]) out += ' ';
        out.append(text.get() + loops[i].begin, loops[i].end - loops[i].begin);
    }
}

namespace {

// Where each loop starts in the text and whose it is, in the order traced: a loop ends where the
// next one starts.
struct LoopStart {
    std::size_t begin;
    std::uint32_t owner;
};

// The loops of trace_outlines over a raster of group labels read through P, with their text.
template <class P>
std::vector<LoopStart> walk_loops(P labels, const ComponentMap& components,
                                  const std::vector<std::uint32_t>& owner_of,
                                  OutlineWalker<P>& walker, const OutlineBound& room) {
    const std::size_t width = components.width;
    std::vector<LoopStart> found;
    found.reserve(static_cast<std::size_t>(room.loops));
    const std::uint32_t* run = components.runs.data();
    // Every loop has a top edge, and the first one met in raster order starts at a corner of
    // its polygon, so starting walks only there finds every loop once. A pixel above of the
    // same group is of the same component.
    for (std::uint32_t row = 0; row < components.height; ++row) {
        check_interrupt();
        const P here = labels + static_cast<std::ptrdiff_t>(std::size_t{row} * width);
        const P above = here - static_cast<std::ptrdiff_t>(row == 0 ? 0 : width);
        for_each_run(here, width, [&](std::size_t first, std::size_t last, auto group) {
            const std::uint32_t owner = owner_of[*run++];
            if (owner == NO_OWNER) return;
            for (std::size_t col = first; col <= last; ++col) {
                if (row != 0 && above[static_cast<std::ptrdiff_t>(col)] == group) {
                    col = run_end(above, col + 1, last + 1, group) - 1;  // top edges not exposed
                    continue;
                }
                const std::size_t index = std::size_t{row} * width + col;
                if (walker.visited_top(index)) continue;
                found.push_back({walker.used(), owner});
                walker.walk(group, index, row, static_cast<std::uint32_t>(col));
            }
        });
    }
    return found;
}

}  // namespace

Outlines trace_outlines(const ComponentMap& components, const std::vector<std::uint32_t>& owner_of,
                        std::size_t owners, const CoordinateTexts& coordinates,
                        const OutlineBound& room) {
    Outlines out;
    const std::vector<LoopStart> found = components.labels.visit([&](const auto labels) {
        OutlineWalker<std::remove_const_t<decltype(labels)>> walker(
            labels, components, coordinates, static_cast<std::size_t>(room.bytes));
        std::vector<LoopStart> loops = walk_loops(labels, components, owner_of, walker, room);
        out.size = walker.used();
        out.text = walker.take_text();
        return loops;
    });
    // Group the loops by owner, keeping their order (a counting sort).
    out.first.assign(owners + 1, 0);
    for (const LoopStart& loop : found) ++out.first[loop.owner + 1];
    for (std::size_t i = 0; i < owners; ++i) out.first[i + 1] += out.first[i];
    out.loops.resize(found.size());
    std::vector<std::size_t> cursor(out.first.begin(), out.first.end() - 1);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::size_t end = i + 1 < found.size() ? found[i + 1].begin : out.size;
        out.loops[cursor[found[i].owner]++] = {found[i].begin, end};
    }
    return out;
}

}  // namespace tarnel
