#pragma once
// Skeleton pixel sets and their graph primitives: neighbour lists, 8-connected components,
// component endpoints, and the bridging of gaps between pieces.

#include <array>
#include <cstdint>
#include <vector>

#include "centerline/raster.hpp"

namespace tarnel {

// A raster position; pixels compare by row, then column.
struct Pixel {
    std::uint64_t row = 0;
    std::uint64_t column = 0;

    friend bool operator==(const Pixel&, const Pixel&) = default;
    friend auto operator<=>(const Pixel&, const Pixel&) = default;
};

// The eight (row, column) neighbour offsets, straight up first, then clockwise. Every scan of a
// pixel's neighbours follows this order.
inline constexpr std::array<std::array<int, 2>, 8> NEIGHBOUR_OFFSETS = {
    {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}}};

// A set of pixels on a raster: the members in ascending order and, per raster cell, the
// member's position plus one (0 for no member), so lookups and per-member data are direct.
struct SkeletonSet {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<Pixel> pixels;
    std::vector<std::uint32_t> slots;

    // The SKELETON_BIT pixels of a grid.
    static SkeletonSet from_grid(const PixelGrid& grid);
    // Any pixels inside a width × height raster (duplicates dropped).
    static SkeletonSet from_pixels(std::uint64_t width, std::uint64_t height,
                                   std::vector<Pixel> pixels);
    // The member's position, or -1 for a position that is not a member (negative or beyond the
    // raster included).
    std::int64_t find(std::int64_t row, std::int64_t column) const;
    std::size_t size() const { return pixels.size(); }
};

// Positions of the members among the pixel's eight neighbours, in NEIGHBOUR_OFFSETS order;
// returns their count.
std::size_t skeleton_neighbours(const SkeletonSet& set, std::uint32_t member,
                                std::array<std::uint32_t, 8>& out);

// The 8-connected components as lists of member positions, each ascending, listed by their
// smallest pixel. An empty set has none.
std::vector<std::vector<std::uint32_t>> connected_components_skeleton(const SkeletonSet& set);

// The members of one component with fewer than 2 neighbours, ascending.
std::vector<std::uint32_t> skeleton_component_endpoints(
    const SkeletonSet& set, const std::vector<std::uint32_t>& component);

// Joins the closest endpoints of different pieces (distance at most max_gap pixels; ties go to
// the earliest pair in component and endpoint order) by Bresenham lines, one line per pass, at
// most 128 passes. max_gap of 0 or less, or NaN, joins nothing. Takes the skeleton by value.
SkeletonSet bridge_skeleton_gaps(SkeletonSet skeleton, double max_gap);

}  // namespace tarnel
