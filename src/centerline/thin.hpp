#pragma once
// Zhang-Suen thinning and the 3 × 3 chamfer distances of a filled mask.

#include <cstdint>
#include <vector>

#include "centerline/raster.hpp"

namespace tarnel {

// Thins the MASK_BIT pixels of the grid with the two-step Zhang-Suen rule until stable and
// marks what remains with SKELETON_BIT (MASK_BIT stays). Pixels on the raster border are never
// removed. Throws "Skeletonization produced an empty centerline" when nothing remains.
void zhang_suen_thin(PixelGrid& grid);

// Trims line ends that only reach into the rounded or square end of their stroke, and spurs that
// run out to the outline: an end pixel goes while its disc (its distance to the outside) lies,
// within a pixel, inside the disc of the pixel three steps further in, which draws the stroke's
// end just as well. Trimming stops at junctions and leaves every piece at least two pixels
// long. `distances` are chamfer_distance's of the same grid.
void trim_skeleton_ends(PixelGrid& grid, const std::vector<double>& distances);

// Where a line end belongs, in raster coordinates (the pixel (r, c) spans x from c to c + 1 and
// y from r to r + 1).
struct LineEnd {
    std::uint64_t index = 0;  // the end pixel, row * width + column
    double x = 0, y = 0;
};

// For an end of a line of the skeleton (a pixel i, row * width + column, with one neighbour):
// the point half the stroke's width back from where the mask ends, straight ahead of the line;
// that is the centre of a round end, so a round cap drawn there covers the stroke's end without
// running past it. The width and the end are measured on the mask across and along the line's
// last few pixels, the same way in every direction. An end moves at most half its line's length
// back, so the two ends of a short line never cross; a line of fewer than three pixels keeps its
// pixels. False, with `end` unchanged, for any other pixel.
bool place_line_end(const PixelGrid& grid, std::size_t i, LineEnd& end);

// The chamfer distance of every cell to the nearest pixel outside the mask (steps 1 and
// sqrt 2, two passes), row-major; cells outside the mask hold 0.
std::vector<double> chamfer_distance(const PixelGrid& grid);

}  // namespace tarnel
