#pragma once
// From pixel chains to path data: back to user space, Ramer-Douglas-Peucker simplification and
// the chain texts.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "centerline/centerline_options.hpp"
#include "centerline/chains.hpp"
#include "centerline/ends.hpp"

namespace tarnel {

// The user point of a pixel's centre: ((column + 0.5 − pad) / s + min_x, (row + 0.5 − pad) / s +
// min_y).
Point pixel_to_user(Pixel pixel, const RasterContext& ctx);

// Ramer-Douglas-Peucker against segment distances, with an explicit stack. Fewer than 3 points
// or a tolerance of 0 or less returns the points unchanged.
std::vector<Point> simplify_points(const std::vector<Point>& points, double tolerance);
// The same as the positions of the kept points, ascending.
std::vector<std::size_t> simplify_indices(const std::vector<Point>& points, double tolerance);

// "M x y L x y ..." for at least two points.
std::string serialize_polyline(const std::vector<Point>& points, std::uint64_t decimals);

// The polyline text for two points or with polyline set; otherwise a Catmull-Rom spline as
// cubic segments through the points, with two limits that keep it on the stroke: at a turn
// sharper than CORNER_TURN the curve comes straight into the point and leaves straight, and
// where `allowed` gives segment k (points k to k + 1) a bound, that segment's curve stays within
// it of its chord (the tangents at both ends are shortened to 4/3 of it); near an open chain's
// ends (its first and last two segments) no tangent term is longer than its segment. A chain
// whose last point is its first is smooth across that point too. At the points `breaks` names
// (ascending) the curve is written as two chains meeting there would be: each side ends as a
// chain does.
std::string chain_path_text(const std::vector<Point>& points, std::uint64_t decimals, bool polyline,
                            const std::vector<double>& allowed = {},
                            const std::vector<std::size_t>& breaks = {});

// A turn of more than this many radians between two segments makes a corner of the curve.
inline constexpr double CORNER_TURN = 1.0471975511965976;  // 60 degrees

// Maps, simplifies (tolerance max(simplify, 0), NaN as 0) and writes every chain, joined by
// blanks; a chain of one pixel is written as a subpath of zero length (a dot under a round cap).
// A curve segment may stray from its chord by reach (half the stroke width, user units) or by as
// much as the chain's own pixels do, whichever is more. Throws "No centerline paths survived
// simplification" when there is no chain. A chain whose start or end `ends` gives as placed
// (place_chain_ends, by chain) starts or ends at that point, beyond its pixels. A chain with
// joints (sorted by chain and pixel) is simplified and written as the arcs between them would
// be, in one subpath.
std::string join_chain_paths(const std::vector<PixelChain>& chains, const RasterContext& ctx,
                             double simplify, std::uint64_t decimals, bool polyline,
                             double reach = std::numeric_limits<double>::infinity(),
                             const std::vector<ChainEndPair>* ends = nullptr,
                             const std::vector<ChainJoint>* joints = nullptr);

}  // namespace tarnel
