#pragma once
// Outline flattening: path data of a filled outline to polylines in user units.

#include <cstdint>
#include <string_view>
#include <vector>

#include "pathdata/path.hpp"

namespace tarnel {

// One flattened subpath: each point lies more than 1e-9 from the one before it.
using FlatSubpath = std::vector<Point>;

// Reads path data with the outline reader (the ten SVG commands; curves sampled at up to
// curve_samples points, at least 4 and at most 160; arcs at up to 4 × curve_samples, at most
// 240) and returns the subpaths in the order begun. Throws TarnelError with the reader's
// messages; "Path did not produce any drawable subpaths" when nothing was drawn.
std::vector<FlatSubpath> flatten_outline(std::string_view path_data, std::uint64_t curve_samples);

// Appends point unless it lies within 1e-9 (Euclidean) of the list's last point.
void append_flat_point(FlatSubpath& points, Point point);

// A double to an unsigned count the way sizes are converted here: NaN and negative values
// give 0, values beyond the range the largest value; the fraction is dropped.
std::uint64_t saturating_count(double value);

}  // namespace tarnel
