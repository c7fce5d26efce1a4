#pragma once
// Geometric measurement of path data: lengths, exact bounding boxes, metrics and the point at a
// distance. Every measurement first flattens the path into lines and cubics so that all of them
// agree on what is measured.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "pathdata/path.hpp"

namespace tarnel {

// Curve tolerance used when the caller gives none.
inline constexpr double DEFAULT_MEASURE_TOLERANCE = 0.01;
// Deepest halving of one cubic in cubic_length: at most 2^16 leaves per curve.
inline constexpr unsigned CUBIC_LENGTH_MAX_DEPTH = 16;

// A straight measuring segment from p0 to p1.
struct MeasureLine {
    Point p0, p1;
};
// A cubic measuring segment: start, first control, second control, end.
struct MeasureCubic {
    Point p0, p1, p2, p3;
};
// One measuring segment: a line or a cubic.
using MeasureSegment = std::variant<MeasureLine, MeasureCubic>;

// An axis-aligned box.
struct Bounds {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;

    // The box object ("x", "y", "x2", "y2", "width", "height", "cx", "cy"), each value through
    // round_json at the decimals (unrounded when absent, null when not finite).
    JsonValue to_json(std::optional<std::uint64_t> decimals) const;
};

// Parameters of the roots of one axis of a cubic's derivative: 0, 1 or 2 values.
struct DerivativeRoots {
    std::array<double, 2> t{};
    std::size_t count = 0;
};

// Parses path data and flattens it into measuring segments (moves and zero-length pieces are
// left out; arcs become cubics). Throws the parser's TarnelError; empty for a path of moves only.
std::vector<MeasureSegment> measurable_segments(std::string_view text);

// Appends a C segment as a Cubic unless it is degenerate (within 1e-9 per axis: start on end,
// first control on start, second control on end); throws "Cubic segment controls must be
// points" for a segment without cubic geometry.
void append_cubic_segment(std::vector<MeasureSegment>& out, const Segment& segment);

// A bound on the halving steps of one measurement, for a host that does short work with its
// lock kept: the length of a short path can still take many steps (huge curves, a fine
// tolerance), and such work must run without the lock. Once the steps are spent, the
// measurement stops by MeasureBudgetSpent and has no result.
struct MeasureBudget {
    std::int64_t steps;
};
struct MeasureBudgetSpent {};

// Length of a cubic by recursive halving until the control polygon exceeds the chord by no more
// than the tolerance, or depth reaches CUBIC_LENGTH_MAX_DEPTH. Callers pass depth 0. Each node
// visited spends a step of the budget, when one is given.
double cubic_length(unsigned depth, Point p0, Point p1, Point p2, Point p3, double tolerance,
                    MeasureBudget* budget = nullptr);

// Roots of the derivative of one axis of a cubic (coordinates p0..p3), in formula order (not
// sorted, not limited to [0, 1]); none where the derivative is flat.
DerivativeRoots cubic_derivative_roots(double p0, double p1, double p2, double p3);

// The exact box of the segments (cubics at their extremes); none for an empty list.
std::optional<Bounds> segments_bounds(const std::vector<MeasureSegment>& segments);

// The metrics object {"bbox", "length", "segments"} of path data; the tolerance is raised to
// 1e-9 when smaller or not a number. Throws the failure of measurable_segments, or "Path length
// is not a finite number" / "Bounding box width is not a finite number" (and x, y, x2, y2,
// height) for a value beyond the largest double or from a non-finite coordinate.
JsonValue path_metrics_value(std::string_view text, std::optional<std::uint64_t> decimals,
                             double tolerance, MeasureBudget* budget = nullptr);

// Total length of path data; error absent means 0.01, below 1e-9 (or NaN) means 1e-9; -0.0 for
// a path without measuring segments. A length that is not finite is refused by name.
double path_length_value(std::string_view text, std::optional<double> error,
                         MeasureBudget* budget = nullptr);

// The box object of path data at the decimals, or null when it has no measuring segment. A box
// value that is not finite is refused by name.
JsonValue path_bbox_value(std::string_view text, std::optional<std::uint64_t> decimals);

// The point at a distance along path data as compact JSON {"x","y"} (unrounded); error absent
// means 0.01. Every failure is of the value kind, "Path contains no drawable segments"
// for a path without measuring segments, "Point at length has a coordinate that is not a finite
// number" for a point that is not finite.
std::string point_at_length_json(std::string_view text, double distance,
                                 std::optional<double> error, MeasureBudget* budget = nullptr);

}  // namespace tarnel
