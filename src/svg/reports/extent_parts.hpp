#pragma once
// The pieces the drawn-extent walk (extent.cpp) and its markers and filters
// (extent_markers.cpp) share: the stroke and box records, the reference lookups and the marker
// and filter readings the walk calls. Each function is described where it is defined. Only
// those two files include this header.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "measure/measure.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/path.hpp"
#include "svg/xml/tree.hpp"

namespace tarnel::extent_parts {

// The stroke properties that decide how far ink reaches beyond the geometry.
struct Stroke {
    bool painted = false;    // stroke (none by default)
    double width = 1;        // stroke-width
    char join = 'm';         // stroke-linejoin: miter, round, bevel
    double miter_limit = 4;  // stroke-miterlimit
    char cap = 'b';          // stroke-linecap: butt, round, square
};

// A growing box of finite points.
struct Extent {
    std::optional<Bounds> box;

    void add(Point p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        if (!box) {
            box = Bounds{p.x, p.y, p.x, p.y};
            return;
        }
        box->min_x = std::min(box->min_x, p.x);
        box->min_y = std::min(box->min_y, p.y);
        box->max_x = std::max(box->max_x, p.x);
        box->max_y = std::max(box->max_y, p.y);
    }

    void add(const Bounds& b) {
        add(Point{b.min_x, b.min_y});
        add(Point{b.max_x, b.max_y});
    }
};

using IdMap = std::unordered_map<std::string_view, const SvgElement*>;

// In extent.cpp.
std::optional<double> length_value(std::string_view text);
std::string lowered(std::string_view text);
Stroke element_stroke(const SvgElement& element, const Stroke& parent);
std::optional<Point> unit(Point v);
void append_pieces(const Segment& segment, std::vector<Segment>& out);
std::optional<Point> start_tangent(const Segment& piece);
std::optional<Point> end_tangent(const Segment& piece);
std::optional<AffineMatrix> viewbox_mapping(const SvgElement& element, double width, double height);
std::optional<std::string_view> local_reference(std::string_view text, bool as_url);
const SvgElement* referenced(std::string_view text, bool as_url, const IdMap& ids,
                             std::string_view name);

// What an element hands down to its children besides its transform: its stroke and the markers
// its paths draw (marker-start, marker-mid, marker-end; none where none is drawn).
struct Inherited {
    Stroke stroke;
    std::array<const SvgElement*, 3> markers{};
};

// One marker to draw: which (0 start, 1 mid, 2 end), where, and at what angle (radians).
struct MarkerAt {
    std::size_t which;
    Point at;
    double angle;
};

// Where a marker instance draws: the matrix of its content in the path's user space, and the box
// its ink is clipped to there, when it clips.
struct MarkerPlacement {
    AffineMatrix viewport;  // of the marker's viewport, where the clip is given
    AffineMatrix content;   // of its content: the viewport's, after the viewBox
    std::optional<Bounds> clip;
    bool drawn = true;
};

// One function of a filter list: its name in lower case and the text between its parentheses.
struct FilterFunction {
    std::string name;
    std::string_view arguments;
};

// In extent_markers.cpp.
Inherited element_inherited(const SvgElement& element, const Inherited& parent, const IdMap& ids,
                            bool markers);
std::unordered_map<const SvgElement*, Inherited> marker_contexts(const SvgElement& root,
                                                                 const IdMap& ids);
bool markable(const SvgElement& element);
void marker_instances(const std::vector<Segment>& segments, const Inherited& inherited,
                      std::vector<MarkerAt>& out);
std::optional<double> fraction_value(std::string_view text);
std::optional<double> length_of(std::string_view text, double side);
MarkerPlacement marker_placement(const SvgElement& marker, const MarkerAt& instance,
                                 double stroke_width, Point viewport);
Bounds mapped_box(const Bounds& box, const AffineMatrix& m);
std::optional<std::string_view> element_filter(const SvgElement& element);
std::optional<std::vector<FilterFunction>> filter_functions(std::string_view text);
std::vector<double> function_lengths(std::string_view arguments);
double blur_reach(double deviation);
Bounds joined(const Bounds& a, const Bounds& b);
std::optional<std::string_view> filter_attribute(const SvgElement& filter, std::string_view name,
                                                 const IdMap& ids);

}  // namespace tarnel::extent_parts
