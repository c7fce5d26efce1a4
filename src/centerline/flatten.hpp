#pragma once
// Outline flattening: path data of a filled outline to polylines in user units.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/numbers.hpp"
#include "pathdata/path.hpp"

namespace tarnel {

// One flattened subpath: each point lies more than 1e-9 from the one before it.
using FlatSubpath = std::vector<Point>;

// Reads path data with the outline reader (the ten SVG commands; curves sampled at up to
// curve_samples points, at least 4 and at most 160; arcs at up to 4 × curve_samples, at most
// 240) and returns the subpaths in the order begun. Throws TarnelError with the reader's
// messages; "Path did not produce any drawable subpaths" when nothing was drawn.
std::vector<FlatSubpath> flatten_outline(std::string_view path_data, std::uint64_t curve_samples);

// Receives a flattened outline as it is read: begin_subpath before the first point of every
// subpath, then its points, repeats already dropped.
class FlatSink {
public:
    virtual void begin_subpath() = 0;
    virtual void point(Point p) = 0;

protected:
    ~FlatSink() = default;
};

// The same reading from the path's tokens (read from the first, so a caller can read them
// again), handing the points to sink instead of keeping them: a pass costs no memory of its
// own, however many points the outline's curves give.
void flatten_outline_into(TokenStream& tokens, std::uint64_t curve_samples, FlatSink& sink);

// A double to an unsigned count the way sizes are converted here: NaN and negative values
// give 0, values beyond the range the largest value; the fraction is dropped.
std::uint64_t saturating_count(double value);

}  // namespace tarnel
