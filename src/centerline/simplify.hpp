#pragma once
// From pixel chains to path data: back to user space, Ramer-Douglas-Peucker simplification and
// the chain texts.

#include <cstdint>
#include <string>
#include <vector>

#include "centerline/chains.hpp"
#include "centerline/options.hpp"

namespace tarnel {

// The user point of a pixel's centre: ((column + 0.5 − pad) / s + min_x, (row + 0.5 − pad) / s +
// min_y).
Point pixel_to_user(Pixel pixel, const RasterContext& ctx);

// Ramer-Douglas-Peucker against segment distances, with an explicit stack. Fewer than 3 points
// or a tolerance of 0 or less returns the points unchanged.
std::vector<Point> simplify_points(const std::vector<Point>& points, double tolerance);

// "M x y L x y ..." for at least two points.
std::string serialize_polyline(const std::vector<Point>& points, std::uint64_t decimals);

// The polyline text for two points or with polyline set; otherwise a Catmull-Rom spline as
// cubic segments through the points.
std::string chain_path_text(const std::vector<Point>& points, std::uint64_t decimals,
                            bool polyline);

// Maps, simplifies (tolerance max(simplify, 0), NaN as 0) and writes every chain, joined by
// blanks; chains left with fewer than 2 points are skipped. Throws "No centerline paths survived
// simplification" when nothing is written.
std::string join_chain_paths(const std::vector<PixelChain>& chains, const RasterContext& ctx,
                             double simplify, std::uint64_t decimals, bool polyline);

}  // namespace tarnel
