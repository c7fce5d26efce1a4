// Components and outlines over dense label rasters: every neighbour test is an array lookup,
// every pixel is queued once and every boundary edge is walked once.

#include "trace/outline.hpp"

#include <algorithm>

#include "pathdata/numbers.hpp"

namespace tarnel {

namespace {

// Directions of a walk along pixel edges, y pointing down; turning right adds one.
enum Direction : unsigned { EAST = 0, SOUTH = 1, WEST = 2, NORTH = 3 };
constexpr int STEP_X[4] = {1, 0, -1, 0};
constexpr int STEP_Y[4] = {0, 1, 0, -1};
// Arriving at a corner in a direction, the pixels ahead on the right and ahead on the left, as
// (row, column) offsets from the corner's pixel (the one whose top-left corner it is).
constexpr int AHEAD_RIGHT_ROW[4] = {0, 0, -1, -1};
constexpr int AHEAD_RIGHT_COL[4] = {0, -1, -1, 0};
constexpr int AHEAD_LEFT_ROW[4] = {-1, 0, 0, -1};
constexpr int AHEAD_LEFT_COL[4] = {0, 0, -1, -1};

// One traced loop's text in the scratch text and the owner it goes to.
struct LoopText {
    std::uint32_t owner;
    std::size_t begin;
    std::size_t end;
};

class OutlineWalker {
public:
    OutlineWalker(const ComponentMap& components, std::uint64_t width, std::uint64_t height,
                  const CoordinateTexts& coordinates)
        : labels_(components.labels.data()),
          width_(static_cast<std::int64_t>(width)),
          height_(static_cast<std::int64_t>(height)),
          coordinates_(coordinates),
          visited_top_(width * height, 0) {}

    // Walks the loop that starts with the top edge of pixel (row, col) of component k, writing
    // its text to out.
    void walk(std::uint32_t k, std::int64_t row, std::int64_t col, std::string& out) {
        const std::int64_t x0 = col;
        const std::int64_t y0 = row;
        point(out, 'M', x0, y0);
        visited_top_[static_cast<std::size_t>(row * width_ + col)] = 1;
        std::int64_t x = x0 + 1;
        std::int64_t y = y0;
        unsigned dir = EAST;
        for (;;) {
            unsigned next;
            if (!inside(k, y + AHEAD_RIGHT_ROW[dir], x + AHEAD_RIGHT_COL[dir])) {
                next = (dir + 1) & 3;  // turn right, also where two pixels touch at a corner
            } else if (!inside(k, y + AHEAD_LEFT_ROW[dir], x + AHEAD_LEFT_COL[dir])) {
                next = dir;
            } else {
                next = (dir + 3) & 3;
            }
            if (x == x0 && y == y0 && next == EAST) break;
            if (next != dir) {
                out += ' ';
                point(out, 'L', x, y);
                dir = next;
            }
            if (dir == EAST) visited_top_[static_cast<std::size_t>(y * width_ + x)] = 1;
            x += STEP_X[dir];
            y += STEP_Y[dir];
        }
        out += " Z";
    }

    bool visited_top(std::size_t index) const { return visited_top_[index] != 0; }

private:
    bool inside(std::uint32_t k, std::int64_t row, std::int64_t col) const {
        return row >= 0 && col >= 0 && row < height_ && col < width_ &&
               labels_[static_cast<std::size_t>(row * width_ + col)] == k;
    }

    void point(std::string& out, char letter, std::int64_t x, std::int64_t y) const {
        out += letter;
        coordinates_.append(out, static_cast<std::uint64_t>(x));
        out += ' ';
        coordinates_.append(out, static_cast<std::uint64_t>(y));
    }

    const std::uint32_t* labels_;
    std::int64_t width_;
    std::int64_t height_;
    const CoordinateTexts& coordinates_;
    std::vector<std::uint8_t> visited_top_;
};

}  // namespace

ComponentMap find_components(const ColorGroups& groups) {
    const std::size_t width = groups.width;
    const std::size_t height = groups.height;
    const std::size_t total = width * height;
    const std::uint32_t* group = groups.labels.data();
    ComponentMap out;
    out.labels.assign(total, NO_COMPONENT);
    std::uint32_t* label = out.labels.data();
    std::vector<std::uint32_t> queue;
    for (std::size_t seed = 0; seed < total; ++seed) {
        const std::uint32_t g = group[seed];
        if (g == NO_GROUP || label[seed] != NO_COMPONENT) continue;
        const auto id = static_cast<std::uint32_t>(out.list.size());
        Component c;
        c.group = g;
        c.min_row = c.max_row = static_cast<std::uint32_t>(seed / width);
        c.min_col = c.max_col = static_cast<std::uint32_t>(seed % width);
        label[seed] = id;
        queue.clear();
        queue.push_back(static_cast<std::uint32_t>(seed));
        const auto visit = [&](std::size_t p) {
            if (group[p] == g && label[p] == NO_COMPONENT) {
                label[p] = id;
                queue.push_back(static_cast<std::uint32_t>(p));
            }
        };
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::size_t p = queue[head];
            const auto row = static_cast<std::uint32_t>(p / width);
            const auto col = static_cast<std::uint32_t>(p - std::size_t{row} * width);
            c.min_row = std::min(c.min_row, row);
            c.max_row = std::max(c.max_row, row);
            c.min_col = std::min(c.min_col, col);
            c.max_col = std::max(c.max_col, col);
            if (row > 0) visit(p - width);
            if (row + 1 < height) visit(p + width);
            if (col > 0) visit(p - 1);
            if (col + 1 < width) visit(p + 1);
        }
        c.area = queue.size();
        out.list.push_back(c);
    }
    return out;
}

CoordinateTexts::CoordinateTexts(std::uint64_t count, double scale, std::uint64_t decimals) {
    ends.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        append_number(text, static_cast<double>(i) * scale, decimals, false);
        ends.push_back(static_cast<std::uint32_t>(text.size()));
    }
}

OwnerTexts trace_outlines(const ComponentMap& components, std::uint64_t width,
                          std::uint64_t height, const std::vector<std::uint32_t>& owner_of,
                          std::size_t owners, const CoordinateTexts& coordinates) {
    OutlineWalker walker(components, width, height, coordinates);
    const std::uint32_t* labels = components.labels.data();
    std::string scratch;
    std::vector<LoopText> loops;
    // Every loop has a top edge, and the first one met in raster order starts at a corner of
    // its polygon, so starting walks only there finds every loop once.
    for (std::size_t row = 0, index = 0; row < height; ++row) {
        for (std::size_t col = 0; col < width; ++col, ++index) {
            const std::uint32_t k = labels[index];
            if (k == NO_COMPONENT || owner_of[k] == NO_COMPONENT) continue;
            if (row > 0 && labels[index - width] == k) continue;
            if (walker.visited_top(index)) continue;
            const std::size_t begin = scratch.size();
            walker.walk(k, static_cast<std::int64_t>(row), static_cast<std::int64_t>(col),
                        scratch);
            loops.push_back({owner_of[k], begin, scratch.size()});
        }
    }
    // Gather the loops by owner, keeping their order, joined by blanks.
    OwnerTexts out;
    out.ends.assign(owners, 0);
    for (const LoopText& loop : loops) {
        out.ends[loop.owner] += (loop.end - loop.begin) + (out.ends[loop.owner] > 0 ? 1 : 0);
    }
    std::vector<std::size_t> cursor(owners);
    std::size_t total = 0;
    for (std::size_t i = 0; i < owners; ++i) {
        cursor[i] = total;
        total += out.ends[i];
        out.ends[i] = total;
    }
    out.text.assign(total, ' ');
    for (const LoopText& loop : loops) {
        std::size_t& at = cursor[loop.owner];
        if (at != out.begin(loop.owner)) ++at;  // the blank between two loops
        std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(loop.begin),
                  scratch.begin() + static_cast<std::ptrdiff_t>(loop.end),
                  out.text.begin() + static_cast<std::ptrdiff_t>(at));
        at += loop.end - loop.begin;
    }
    return out;
}

}  // namespace tarnel
