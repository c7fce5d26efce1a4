#pragma once
// 4-connected components of the colour groups and their pixel-edge outlines as path text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trace/group.hpp"

namespace tarnel {

// Label of a pixel that belongs to no component.
inline constexpr std::uint32_t NO_COMPONENT = 0xFFFFFFFF;

// One 4-connected component: its group, pixel count and pixel bounding box (inclusive).
struct Component {
    std::uint32_t group = 0;
    std::uint64_t area = 0;
    std::uint32_t min_row = 0;
    std::uint32_t max_row = 0;
    std::uint32_t min_col = 0;
    std::uint32_t max_col = 0;
};

// Every component of every group: labels[y * width + x] is the pixel's component (NO_COMPONENT
// for pixels not drawn), numbered in the raster order of their first pixel.
struct ComponentMap {
    std::vector<std::uint32_t> labels;
    std::vector<Component> list;
};

// Splits each group into its 4-connected components (pixels touching only at a corner are
// apart). Uses an explicit queue.
ComponentMap find_components(const ColorGroups& groups);

// The text of the coordinates 0 to count - 1, each times scale, as fmt_number writes them at
// decimals (not minified); made once per call so the tracer never formats a number twice.
struct CoordinateTexts {
    std::string text;
    std::vector<std::uint32_t> ends;  // text of value i is [ends[i - 1], ends[i])

    CoordinateTexts(std::uint64_t count, double scale, std::uint64_t decimals);
    void append(std::string& out, std::uint64_t value) const {
        const std::uint32_t begin = value == 0 ? 0 : ends[value - 1];
        out.append(text, begin, ends[value] - begin);
    }
};

// Path texts, one per owner: the text of owner i is text[begin(i), ends[i]).
struct OwnerTexts {
    std::string text;
    std::vector<std::size_t> ends;

    std::size_t begin(std::size_t owner) const { return owner == 0 ? 0 : ends[owner - 1]; }
    std::string_view of(std::size_t owner) const {
        return std::string_view(text).substr(begin(owner), ends[owner] - begin(owner));
    }
};

// Traces the outlines of the components that have an owner (owner_of[component], NO_COMPONENT
// for none) and gathers them by owner. Each loop is "M{x} {y} L{x} {y} ... Z" over the corners
// of its axis-parallel polygon (none in the middle of a straight side), outer boundaries
// clockwise on the screen and holes anticlockwise; the loops of one owner are joined by single
// blanks. Where two pixels of a component touch only at a corner, the outline turns there, so
// every loop is simple.
OwnerTexts trace_outlines(const ComponentMap& components, std::uint64_t width,
                          std::uint64_t height, const std::vector<std::uint32_t>& owner_of,
                          std::size_t owners, const CoordinateTexts& coordinates);

}  // namespace tarnel
