#pragma once
// What mergePaths' files share: what a path may draw in and whether two such outlines can
// overlap (path_outlines.cpp), and the rules a path's attributes set for joining it and the
// writing of joined path data (merge_paths.cpp), which merge_paths_plainly.cpp asks too.

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pathdata/path.hpp"
#include "svg/optimizer/plugins/references.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel {

// An axis-aligned box; empty until a point is added. Its points are never NaN (outlines take
// measurable points only), so plain comparisons do what fmin and fmax would, without the calls.
struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    void add(Point p) {
        x0 = p.x < x0 ? p.x : x0;
        y0 = p.y < y0 ? p.y : y0;
        x1 = p.x > x1 ? p.x : x1;
        y1 = p.y > y1 ? p.y : y1;
    }
    // True when the two boxes lie at least gap apart along an axis.
    bool apart(const Box& other, double gap) const {
        return other.x0 - x1 >= gap || x0 - other.x1 >= gap || other.y0 - y1 >= gap ||
               y0 - other.y1 >= gap;
    }
    void add(const Box& other) {
        // An empty box's corners are infinities in the wrong order: taken as points they would
        // make this box the whole plane.
        if (other.empty()) return;
        add(Point{other.x0, other.y0});
        add(Point{other.x1, other.y1});
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

// One segment's hull (its ends and controls) and box.
struct Piece {
    Box box;
    std::array<Point, 4> hull;
    std::size_t corners = 0;
};

// What a path may draw in, bounded: the convex hull of its points (ends and controls; an arc by
// its cubics), which holds every filled area and outline of the path, and the hull's box. The
// hull is made when a test first needs it (most tests end at the boxes).
struct Outline {
    Box box;
    std::vector<Point> points;  // the hull's corners (counter-clockwise) when hulled, else points
    bool hulled = false;
    bool too_many_corners = false;  // the hull has more than MAX_HULL_CORNERS: boxes only
    double reach = 0;               // how far its stroke may reach past the hull
    // A path drawn by its stroke alone draws only near its segments: each segment's hull, when
    // there are at most MAX_PIECES of them (else pieces_known is false and the hull decides).
    std::vector<Piece> pieces{};
    bool pieces_known = false;
};

// Sorts a handful of items by insertion: stable (equal items keep their order), and on so few
// cheaper than the library's sorts, which would call out or take a buffer.
template <class Iterator, class Less>
void insertion_sort(Iterator first, Iterator last, Less less) {
    if (first == last) return;
    for (Iterator i = first + 1; i != last; ++i) {
        auto item = *i;
        Iterator j = i;
        for (; j != first && less(item, *(j - 1)); --j) *j = *(j - 1);
        *j = item;
    }
}

// The lists an outline is read into, kept from one path to the next.
struct OutlineScratch {
    std::vector<Point> points;
    std::vector<Piece> pieces;
    std::vector<Segment> arc_cubics;
};

// The outline of path data drawn with the context, or none when it does not follow the path
// grammar whole or a coordinate is past MAX_MEASURED_COORDINATE (or not a number).
std::optional<Outline> path_outline(std::string_view d, const DrawContext& context,
                                    OutlineScratch& scratch);

// Adds an outline to the outline of a run of joined paths.
void join_outline(Outline& run, const Outline& more);

// True when what the two outlines may draw, each grown by its stroke's reach, cannot overlap:
// painting them as one path then changes no pixel they would paint apart.
bool outlines_apart(Outline& a, Outline& b);

// The attribute pairs of a path without its "d", sorted by name, then value, into pairs.
using AttributePairs = std::vector<std::pair<std::string_view, std::string_view>>;
void attrs_without_d(const SvgElement& element, AttributePairs& pairs);

// True when an attribute named "d" besides the path data read refers to something. The path
// data itself is not searched: data holding "url(" never reads as a path, so it never joins.
bool other_d_refers(const SvgElement& element, std::string_view d);

// What a path's attributes (besides "d") say about joining it: whether they allow it, and the
// context it is drawn in. It follows from the attributes and their order alone, so it holds for
// every path with the same attributes in the same order under the same parent.
struct JoinRules {
    bool allowed = false;
    DrawContext context;
};

JoinRules join_rules(const SvgElement& element, const DrawContext& inherited);

// Appends the path data of a path drawn after the others to their joined data: one blank between
// them, white space trimmed from both ends of the whole, and a leading relative move made
// absolute (the first move of a path is absolute whatever its letter; after another subpath it
// would be taken from that one's current point). The numbers keep their text; pairs after the
// first stay relative lines. The joined data starts as the first path's. False, with the joined
// data unchanged, when the move cannot be read.
bool append_following_subpath(std::optional<std::string>& joined, std::string_view first,
                              std::string_view d);

}  // namespace tarnel
