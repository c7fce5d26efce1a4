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
// neighbour): the point half the measured width back from where the mask ends, straight ahead
// of the line; that is the centre of the stroke's round end, so a round cap drawn there covers
// the end without running past it. The line's direction, middle and width are measured on the
// mask well inside the line, one and a half to three drawn half-widths (`half_width`, raster
// pixels) in from its end, where the skeleton follows the line: nearer the end it runs out into
// whatever the outline does there (the steps of a traced round end), and its pixels past the
// placed end are dropped from the chain. That is done only where the line is plain: long
// enough for the stretch, straight and of one width there, and the end found ahead of it at the
// middle of the line's full width. Elsewhere (a short line or arm, a bend, a corner) the end
// pixel's point (place_line_end's, on the grid's skeleton before any bridging) stands for it,
// if it has one. Chains of fewer than three pixels, closed chains and the chains `joints` names
// keep their ends. `grid` holds the mask and that skeleton.
std::vector<ChainEndPair> place_chain_ends(std::vector<PixelChain>& chains, const PixelGrid& grid,
                                           const SkeletonSet& skeleton, double half_width,
                                           const std::vector<ChainJoint>& joints);

}  // namespace tarnel
