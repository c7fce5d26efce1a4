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

// One 4-connected component: its group, pixel count and pixel bounding box (inclusive).
struct Component {
    std::uint32_t group = 0;
    std::uint64_t area = 0;
    std::uint32_t min_row = 0;
    std::uint32_t max_row = 0;
    std::uint32_t min_col = 0;
    std::uint32_t max_col = 0;
};

// A run of pixels of one group in one row: bordered-raster indexes first to last, inclusive.
struct PixelRun {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t row;
    std::uint32_t component;
};

// Every component of every group. The groups' bordered label raster is kept; each row's runs
// of equal labels are runs[row_runs[row]] to runs[row_runs[row + 1] - 1], left to right, each
// knowing its component. Components are numbered in the raster order of their first pixel.
struct ComponentMap {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::size_t stride = 0;
    std::vector<std::uint32_t> labels;
    std::vector<PixelRun> runs;
    std::vector<std::size_t> row_runs;
    std::vector<Component> list;
};

// Splits each group into its 4-connected components (pixels touching only at a corner are
// apart) by joining overlapping runs of adjacent rows (union-find, no recursion). Takes the
// groups' label raster over.
ComponentMap find_components(ColorGroups& groups);

// The text of the coordinates 0 to count - 1, each times scale, as fmt_number writes them at
// decimals (not minified); made once per call so the tracer never formats a number twice.
// Each text sits in a slot of `slot` bytes, so it can be copied with a fixed-size move.
struct CoordinateTexts {
    std::size_t slot = 0;
    std::string slots;
    std::vector<std::uint16_t> lengths;

    CoordinateTexts(std::uint64_t count, double scale, std::uint64_t decimals);
};

// One traced loop: its text in Outlines::text and the owner it was traced for.
struct LoopText {
    std::uint32_t owner;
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

// Traces the outlines of the components that have an owner (owner_of[component number],
// NO_OWNER for none; owners numbered below `owners`). Each loop is "M{x} {y} L{x} {y} ... Z"
// over the corners of its axis-parallel polygon (none in the middle of a straight side), outer
// boundaries clockwise on the screen and holes anticlockwise. Where two pixels of a component
// touch only at a corner, the outline turns there, so every loop is simple.
Outlines trace_outlines(const ComponentMap& components, const std::vector<std::uint32_t>& owner_of,
                        std::size_t owners, const CoordinateTexts& coordinates);

}  // namespace tarnel
