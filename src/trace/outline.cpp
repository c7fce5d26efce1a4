// Components and outlines over a bordered label raster: every neighbour test is one array load
// without bounds checks, components join runs rather than pixels, and every boundary edge is
// walked once.

#include "trace/outline.hpp"

#include <algorithm>
#include <cstring>

#include "pathdata/numbers.hpp"

namespace tarnel {

namespace {

// Directions of a walk along pixel edges, y pointing down; turning right adds one.
enum Direction : unsigned { EAST = 0, SOUTH = 1, WEST = 2, NORTH = 3 };
constexpr std::uint32_t STEP_X[4] = {1, 0, ~0u, 0};
constexpr std::uint32_t STEP_Y[4] = {0, 1, 0, ~0u};

class OutlineWalker {
public:
    OutlineWalker(const ComponentMap& components, const CoordinateTexts& coordinates)
        : labels_(components.labels.data()),
          coordinates_(coordinates),
          visited_top_(components.labels.size(), 0) {
        const auto w = static_cast<std::ptrdiff_t>(components.stride);
        // Arriving at a corner in a direction: the pixels ahead on the right and ahead on the
        // left, as offsets from the pixel whose top-left corner the corner is, and the step.
        const std::ptrdiff_t right[4] = {0, -1, -w - 1, -w};
        const std::ptrdiff_t left[4] = {-w, 0, -1, -w - 1};
        const std::ptrdiff_t step[4] = {1, w, -1, -w};
        std::copy(right, right + 4, ahead_right_);
        std::copy(left, left + 4, ahead_left_);
        std::copy(step, step + 4, step_);
    }

    // Walks the loop of the component labelled `label` that starts with the top edge of the
    // pixel at raster index p (row, col), appending its text. Everything the loop reads is
    // copied into locals first: the text is written through a char pointer, which the
    // compiler must otherwise assume may change any member.
    void walk(std::uint32_t label, std::ptrdiff_t p, std::uint32_t row, std::uint32_t col) {
        const std::uint32_t* labels = labels_;
        std::uint8_t* visited = visited_top_.data();
        const TextSlots slots{coordinates_.slots.data(), coordinates_.lengths.data(),
                              coordinates_.slot};
        const std::ptrdiff_t right[4] = {ahead_right_[0], ahead_right_[1], ahead_right_[2],
                                         ahead_right_[3]};
        const std::ptrdiff_t left[4] = {ahead_left_[0], ahead_left_[1], ahead_left_[2],
                                        ahead_left_[3]};
        const std::ptrdiff_t step[4] = {step_[0], step_[1], step_[2], step_[3]};
        const std::size_t room = 2 * slots.slot + 4;  // the longest point text
        char* text = text_.get();
        std::size_t used = used_;
        std::size_t capacity = capacity_;
        if (capacity - used < room) text = grow(used, room, capacity);
        used += write_point(text + used, 'M', col, row, slots);
        visited[p] = 1;
        std::uint32_t x = col + 1;
        std::uint32_t y = row;
        std::ptrdiff_t q = p + 1;  // the pixel whose top-left corner is the current corner
        unsigned dir = EAST;
        for (;;) {
            unsigned next;
            if (labels[q + right[dir]] != label) {
                next = (dir + 1) & 3;  // turn right, also where two pixels touch at a corner
            } else if (labels[q + left[dir]] != label) {
                next = dir;
            } else {
                next = (dir + 3) & 3;
            }
            if (next != dir) {
                if (q == p && next == EAST) break;
                if (capacity - used < room) text = grow(used, room, capacity);
                used += write_point(text + used, 'L', x, y, slots);
                dir = next;
            }
            if (dir == EAST) visited[q] = 1;
            q += step[dir];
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

    bool visited_top(std::size_t index) const { return visited_top_[index] != 0; }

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
        const std::uint16_t* lengths;
        std::size_t slot;
    };

    // Writes "M{x} {y}" or " L{x} {y}" at b (room for it is there); returns its length.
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

    const std::uint32_t* labels_;
    const CoordinateTexts& coordinates_;
    std::vector<std::uint8_t> visited_top_;
    std::unique_ptr<char[]> text_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::ptrdiff_t ahead_right_[4];
    std::ptrdiff_t ahead_left_[4];
    std::ptrdiff_t step_[4];
};

}  // namespace

ComponentMap find_components(ColorGroups& groups) {
    ComponentMap out;
    out.width = groups.width;
    out.height = groups.height;
    out.stride = groups.stride;
    out.labels = std::move(groups.labels);
    groups.labels = {};
    const std::size_t stride = out.stride;
    const std::uint32_t* label = out.labels.data();
    std::vector<PixelRun>& runs = out.runs;
    std::vector<std::uint32_t> parent;
    // The root of a run's set, halving the path on the way; a root is its set's first run.
    const auto root = [&parent](std::uint32_t r) {
        while (parent[r] != r) {
            parent[r] = parent[parent[r]];
            r = parent[r];
        }
        return r;
    };
    out.row_runs.assign(out.height + 1, 0);
    std::size_t above_first = 0;
    std::size_t above_end = 0;
    for (std::uint32_t row = 0; row < out.height; ++row) {
        std::size_t index = (row + 1) * stride + 1;
        const std::size_t row_end = index + out.width;
        std::size_t above = above_first;  // first run above that may still touch a run here
        while (index < row_end) {
            const std::uint32_t group = label[index];
            if (group == NO_GROUP) {
                ++index;
                continue;
            }
            const std::size_t first = index;
            while (label[index + 1] == group) ++index;  // the border ends every run
            const std::size_t last = index++;
            const auto r = static_cast<std::uint32_t>(runs.size());
            runs.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
                            row, 0});
            parent.push_back(r);
            // Runs of the row above sharing a column and the group join this run's set.
            while (above < above_end && runs[above].last + stride < first) ++above;
            for (std::size_t k = above; k < above_end && runs[k].first + stride <= last; ++k) {
                if (label[runs[k].first] != group) continue;
                const std::uint32_t a = root(static_cast<std::uint32_t>(k));
                const std::uint32_t b = root(r);
                if (a < b) parent[b] = a;
                if (b < a) parent[a] = b;
            }
        }
        above_first = above_end;
        above_end = runs.size();
        out.row_runs[row + 1] = runs.size();
    }
    // Number the sets in the order of their first runs, which is the raster order of their
    // first pixels, and sum up their areas and boxes.
    for (std::uint32_t r = 0; r < runs.size(); ++r) {
        PixelRun& run = runs[r];
        const std::uint32_t row_base = (run.row + 1) * static_cast<std::uint32_t>(stride) + 1;
        const std::uint32_t left = run.first - row_base;
        const std::uint32_t right = run.last - row_base;
        const std::uint32_t set = root(r);
        if (set == r) {
            run.component = static_cast<std::uint32_t>(out.list.size());
            Component c;
            c.group = label[run.first];
            c.min_row = c.max_row = run.row;
            c.min_col = left;
            c.max_col = right;
            out.list.push_back(c);
        } else {
            run.component = runs[set].component;
        }
        Component& c = out.list[run.component];
        c.area += run.last - run.first + 1;
        c.max_row = run.row;
        c.min_col = std::min(c.min_col, left);
        c.max_col = std::max(c.max_col, right);
    }
    return out;
}

CoordinateTexts::CoordinateTexts(std::uint64_t count, double scale, std::uint64_t decimals) {
    std::vector<std::string> texts(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        texts[i] = fmt_number(static_cast<double>(i) * scale, decimals, false);
        slot = std::max(slot, texts[i].size());
    }
    slots.assign(count * slot, '\0');
    lengths.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::memcpy(slots.data() + i * slot, texts[i].data(), texts[i].size());
        lengths[i] = static_cast<std::uint16_t>(texts[i].size());
    }
}

void Outlines::append(std::string& out, std::size_t owner) const {
    for (std::size_t i = first[owner]; i < first[owner + 1]; ++i) {
        if (i > first[owner]) out += ' ';
        out.append(text.get() + loops[i].begin, loops[i].end - loops[i].begin);
    }
}

Outlines trace_outlines(const ComponentMap& components, const std::vector<std::uint32_t>& owner_of,
                        std::size_t owners, const CoordinateTexts& coordinates) {
    OutlineWalker walker(components, coordinates);
    const std::uint32_t* labels = components.labels.data();
    const std::size_t stride = components.stride;
    Outlines out;
    std::vector<LoopText> found;
    // Every loop has a top edge, and the first one met in raster order starts at a corner of
    // its polygon, so starting walks only there finds every loop once. Walking on the group
    // labels keeps each loop inside one component: every turn keeps 4-connected pixels on the
    // right.
    for (std::uint32_t row = 0; row < components.height; ++row) {
        const std::size_t row_base = (row + 1) * stride + 1;
        for (std::size_t r = components.row_runs[row]; r < components.row_runs[row + 1]; ++r) {
            const PixelRun& run = components.runs[r];
            const std::uint32_t owner = owner_of[run.component];
            if (owner == NO_OWNER) continue;
            const std::uint32_t group = labels[run.first];
            for (std::size_t index = run.first; index <= run.last; ++index) {
                if (labels[index - stride] == group || walker.visited_top(index)) continue;
                const std::size_t begin = walker.used();
                walker.walk(group, static_cast<std::ptrdiff_t>(index), row,
                            static_cast<std::uint32_t>(index - row_base));
                found.push_back({owner, begin, walker.used()});
            }
        }
    }
    out.size = walker.used();
    out.text = walker.take_text();
    // Group the loops by owner, keeping their order (a counting sort).
    out.first.assign(owners + 1, 0);
    for (const LoopText& loop : found) ++out.first[loop.owner + 1];
    for (std::size_t i = 0; i < owners; ++i) out.first[i + 1] += out.first[i];
    out.loops.resize(found.size());
    std::vector<std::size_t> cursor(out.first.begin(), out.first.end() - 1);
    for (const LoopText& loop : found) out.loops[cursor[loop.owner]++] = loop;
    return out;
}

}  // namespace tarnel
