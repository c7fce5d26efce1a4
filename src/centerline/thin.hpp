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

// The chamfer distance of every cell to the nearest pixel outside the mask (steps 1 and
// sqrt 2, two passes), row-major; cells outside the mask hold 0.
std::vector<double> chamfer_distance(const PixelGrid& grid);

}  // namespace tarnel
