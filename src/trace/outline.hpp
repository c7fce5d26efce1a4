#pragma once
// 4-connected components of the colour groups and their pixel-edge outlines as path text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "trace/group.hpp"

namespace tarnel {

// Owner number of a component that is not traced.
inline constexpr std::uint32_t NO_OWNER = 0xFFFFFFFF;

// Component number of a pixel that is not drawn.
inline constexpr std::uint32_t NO_COMPONENT = NO_GROUP;

// One 4-connected component: its group, pixel count and pixel bounding box (inclusive).
struct Component {
    std::uint32_t group = 0;
    std::uint32_t area = 0;  // images hold at most MAX_IMAGE_PIXELS pixels
    std::uint32_t min_row = 0;
    std::uint32_t max_row = 0;
    std::uint32_t min_col = 0;
    std::uint32_t max_col = 0;
};

// Every component of every group. The raster keeps the pixels' groups (labels[y * width + x]);
// components are told by runs, a run being a longest stretch of one group's pixels within a
// row: runs[i] is the number of the component of the i-th run in raster order, which is all a
// pixel's component takes to find, since a row's runs are read off the raster. Pixels of one
// group next to each other along an edge are always of one component. Components are numbered
// in the raster order of their first pixel. Working memory is the group raster plus a word per
// run and a few per component: nothing is sized by the number of rows or columns alone.
struct ComponentMap {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    GroupRaster labels;
    std::vector<std::uint32_t> runs;
    std::vector<Component> list;
};

// The first pass of find_components, a row at a time, so that it can follow the rows as they
// are grouped: runs of one group take the provisional number of a touching run of the row above
// or a new one, and numbers that meet are joined (union-find, no recursion).
class RunLabeller {
public:
    // Takes the next row (top first) of width group labels.
    void add_row(BitLabels<const std::uint64_t> row, std::size_t width);
    void add_row(const std::uint8_t* row, std::size_t width);
    void add_row(const std::uint32_t* row, std::size_t width);

private:
    friend ComponentMap find_components(ColorGroups& groups, RunLabeller* rows);
    template <class P>
    void add(P row, std::size_t width);

    // A run of the row above or of this one, with its provisional number.
    struct Run {
        std::uint32_t first;
        std::uint32_t end;
        std::uint32_t number;
        std::uint32_t group;
    };
    std::vector<Run> above_;
    std::vector<Run> here_;
    // Each provisional number's parent, a smaller number of its set (itself for a root).
    std::vector<std::uint32_t> parent_;
    std::vector<std::uint32_t> group_of_;
    std::vector<std::uint32_t> numbers_;  // of the runs in raster order
};

// Splits each group into its 4-connected components (pixels touching only at a corner are
// apart): the runs are labelled (RunLabeller) unless rows has labelled every row of the groups'
// raster already, and a second pass gives them their final numbers. Takes the groups' label
// raster over.
ComponentMap find_components(ColorGroups& groups, RunLabeller* rows = nullptr);

// The texts of the coordinates 0, 1, 2, ... times scale, as fmt_number writes them at decimals
// (not minified). The first ones (at most MAX_CACHED, and only while each is short) are made
// once per call, each in a slot of `slot` bytes so it can be copied with a fixed-size move; the
// others are written when asked for, so a long thin image costs no text per row or column.
struct CoordinateTexts {
    static constexpr std::size_t MAX_CACHED = std::size_t{1} << 16;
    static constexpr std::size_t MAX_SLOT = 32;

    double scale = 1.0;
    std::uint64_t decimals = 0;
    std::size_t cached = 0;  // coordinates below this have a slot
    std::size_t slot = 0;
    std::string slots;
    std::vector<std::uint8_t> lengths;

    // Makes the texts of the coordinates below min(count, MAX_CACHED).
    CoordinateTexts(std::uint64_t count, double scale, std::uint64_t decimals);
    // Appends the text of coordinate i.
    void append(std::string& out, std::uint64_t i) const;

    // The length of the text of coordinate i; scratch holds it when it is not cached.
    std::size_t length(std::uint64_t i, std::string& scratch) const;
};

// Where one traced loop's text lies in Outlines::text.
struct LoopText {
    std::size_t begin;
    std::size_t end;
};

// The traced loops, grouped by owner: the loops of owner i are loops[first[i]] to
// loops[first[i + 1] - 1], in the raster order of their starts.
struct Outlines {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;  // bytes of text used
    std::vector<LoopText> loops;
    std::vector<std::size_t> first;

    bool empty(std::size_t owner) const { return first[owner] == first[owner + 1]; }
    // Appends the owner's loops joined by single blanks.
    void append(std::string& out, std::size_t owner) const;
};

// What the outlines of some owners take at most (outline_text_bound).
struct OutlineBound {
    std::uint64_t bytes = 0;  // of text, each owner's loops joined by blanks
    std::uint64_t loops = 0;
};

// Traces the outlines of the components that have an owner (owner_of[component number],
// NO_OWNER for none; owners numbered below `owners`). Each loop is "M{x} {y} L{x} {y} ... Z"
// over the corners of its axis-parallel polygon (none in the middle of a straight side), outer
// boundaries clockwise on the screen and holes anticlockwise. Where two pixels of a component
// touch only at a corner, the outline turns there, so every loop is simple.
// Room for the text and the loops is taken at once from room (outline_text_bound's answer
// leaves nothing to grow), or grown as tracing goes without it.
Outlines trace_outlines(const ComponentMap& components, const std::vector<std::uint32_t>& owner_of,
                        std::size_t owners, const CoordinateTexts& coordinates,
                        const OutlineBound& room = {});

// At least what trace_outlines writes for the same owners, found without tracing: every corner
// of every loop is counted with its text, and each loop taken to have four corners, the fewest
// one has, for the loops and the bytes their ends add. One pass over the raster and no memory.
OutlineBound outline_text_bound(const ComponentMap& components,
                                const std::vector<std::uint32_t>& owner_of,
                                const CoordinateTexts& coordinates);

}  // namespace tarnel
