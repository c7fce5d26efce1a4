#pragma once
// Line ends of traced chains: where a stroke's end lies, measured on the filled mask.

#include <array>
#include <cstdint>
#include <vector>

#include "centerline/chains.hpp"
#include "centerline/raster.hpp"
#include "centerline/thin.hpp"

namespace tarnel {

// Where one end of a chain belongs, in raster coordinates (the pixel (r, c) spans x from c to
// c + 1 and y from r to r + 1), when it was placed.
struct ChainEnd {
    bool placed = false;
    Point at{};
    bool replaces = false;  // the point stands for the chain's end pixel, not beyond it
};

// The start and the end of a chain.
using ChainEndPair = std::array<ChainEnd, 2>;

// For every end of an open chain that is a free end of the skeleton (a pixel with one
// neighbour): the point half the drawn width back from where the mask ends, straight ahead of
// the line; a round cap of that width drawn there covers the stroke's end without running past
// it. The line's direction and middle are measured on the mask well inside the line, one and a
// half to three drawn half-widths (`half_width`, raster pixels) in from its end, where the
// skeleton follows the line: nearer the end it runs out into whatever the outline does there
// (the steps of a traced round end, a corner), and its pixels past the placed end are dropped
// from the chain. An end never moves back past the middle of its line. Where the line is not
// plain there (it bends, or is too short to have such a stretch), the end pixel's point in
// `at_pixels` (place_line_ends', sorted by index) stands for it instead, if there is one.
// Chains of fewer than three pixels, closed chains and the chains `joints` names keep their
// ends.
std::vector<ChainEndPair> place_chain_ends(std::vector<PixelChain>& chains, const PixelGrid& grid,
                                           const SkeletonSet& skeleton, double half_width,
                                           const std::vector<ChainJoint>& joints,
                                           const std::vector<LineEnd>& at_pixels);

}  // namespace tarnel
