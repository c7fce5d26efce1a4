#pragma once
// Skeleton chain tracing: the pixel chains that become the subpaths of a centerline.

#include <string_view>
#include <vector>

#include "centerline/skeleton.hpp"

namespace tarnel {

// An ordered list of pixels traced along the skeleton.
using PixelChain = std::vector<Pixel>;

// The pixel length of a chain: the Euclidean distances between consecutive pixels, summed.
double chain_pixel_length(const PixelChain& chain);

// Traces every component: "longest" gives the path between two far ends of each component (a
// double breadth-first search from the first endpoint, or the smallest pixel of a loop); any
// other mode cuts components at their node clusters (and gives one closed chain per loop; a
// component of node pixels alone gives its longest path, as in "longest").
// Chains shorter than min_length pixels are dropped, keeping the longest one when none is long
// enough; the rest are sorted longest first (stable), and "longest" keeps only the first.
std::vector<PixelChain> trace_skeleton(const SkeletonSet& set, std::string_view mode,
                                       double min_length);

}  // namespace tarnel
