#pragma once
// Skeleton chain tracing: the pixel chains that become the subpaths of a centerline.

#include <cstddef>
#include <string_view>
#include <vector>

#include "centerline/skeleton.hpp"

namespace tarnel {

// An ordered list of pixels traced along the skeleton.
using PixelChain = std::vector<Pixel>;

// The pixel length of a chain: the Euclidean distances between consecutive pixels, summed.
double chain_pixel_length(const PixelChain& chain);

// A pixel of a traced chain where arcs of a ring meet: the ring's first and last pixel and the
// junctions on it that branches hang off, which its arcs would end at were it cut there.
struct ChainJoint {
    std::size_t chain;  // the chain's place in the traced list
    std::size_t pixel;  // the pixel's place in the chain
};

// Traces every component: "longest" gives the path between two far ends of each component (a
// double breadth-first search from the first endpoint, or the smallest pixel of a loop) and
// keeps the longest of them. Any other mode cuts components at their node clusters, prunes the
// spurs shorter than min_length pixels (chains from a free end to a junction of three or more)
// and joins the chains that then meet two at a cluster, so every ring is one closed chain and
// every piece keeps at least one chain (a component of node pixels alone, down to a single
// pixel, gives its longest path, as in "longest"); the chains are sorted longest first
// (stable). A ring that branches hang off is one closed chain too, the branches ending on it;
// where joints is given, it receives the joints of such rings, by chain and pixel, ascending.
// Where distances (chamfer_distance's, per raster cell) are given, "all" also prunes the spurs
// of any length that only run out to the outline: the free end's disc inside the junction's.
std::vector<PixelChain> trace_skeleton(const SkeletonSet& set, std::string_view mode,
                                       double min_length, std::vector<ChainJoint>* joints = nullptr,
                                       const std::vector<double>* distances = nullptr);

}  // namespace tarnel
