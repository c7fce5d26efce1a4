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
// double breadth-first search from the first endpoint, or the smallest pixel of a loop) and
// keeps the longest of them. Any other mode cuts components at their node clusters, prunes the
// spurs shorter than min_length pixels (chains from a free end to a junction of three or more)
// and joins the chains that then meet two at a cluster, so every ring is one closed chain and
// every piece keeps at least one chain (a component of node pixels alone, down to a single
// pixel, gives its longest path, as in "longest"); the chains are sorted longest first
// (stable).
std::vector<PixelChain> trace_skeleton(const SkeletonSet& set, std::string_view mode,
                                       double min_length);

}  // namespace tarnel
