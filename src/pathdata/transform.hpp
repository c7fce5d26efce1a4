#pragma once
// Affine maps of path data, the centre form of elliptical arcs, and conversion to cubic curves.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pathdata/matrix.hpp"
#include "pathdata/path.hpp"

namespace tarnel {

// Centre form of one elliptical arc (SVG 1.1, appendix F.6.5).
struct ArcCenter {
    Point center;
    double rx = 0;  // non-negative, scaled up when the chord demands it
    double ry = 0;
    double phi = 0;          // x-axis rotation in radians, degrees reduced modulo 360 first
    double theta1 = 0;       // start angle in radians
    double delta_theta = 0;  // signed sweep; >= 0 when sweep is 1, <= 0 when sweep is 0
};

// Centre form of the arc from start to end; rx and ry of any sign, rotation in degrees, flags 0/1.
// Throws TarnelError "Degenerate arc cannot be center-parameterized" for a zero radius or for
// end points within 1e-9 of each other.
ArcCenter arc_to_center(Point start, double rx, double ry, double x_axis_rotation,
                        std::int32_t large_arc, std::int32_t sweep, Point end);

// The arc segment as 1 to 4 cubic pieces (the last ends exactly at the arc's end), or one L
// for a degenerate arc. Throws "arc_to_cubic_segments requires an A segment" for other geometry.
std::vector<Segment> arc_to_cubic_segments(const Segment& segment);
// Same, appending the pieces to out (no temporary list).
void append_arc_cubics(const Segment& segment, std::vector<Segment>& out);

// The cubic controls of the quadratic from start to end: each lies two thirds of the way from
// its end point to the quadratic's control, computed as ((q - s) + (q - s)) / 3 + s per axis.
// (The form s + (2 * (q - s)) / 3 gives the same number: doubling is exact and a sum of two
// terms does not depend on their order.)
inline CubicGeometry elevate_quadratic(Point s, Point q, Point e) {
    return CubicGeometry{
        {((q.x - s.x) + (q.x - s.x)) / 3 + s.x, ((q.y - s.y) + (q.y - s.y)) / 3 + s.y},
        {((q.x - e.x) + (q.x - e.x)) / 3 + e.x, ((q.y - e.y) + (q.y - e.y)) / 3 + e.y}};
}

// Appends the segment mapped by the matrix to out (the body of Segment::transformed).
void append_transformed(const Segment& segment, const AffineMatrix& matrix,
                        std::vector<Segment>& out);

// The walk of PathDataCore::to_cubics, one segment at a time: appends the cubic pieces that
// stand for a segment (M and Z stay, a Z away from its subpath start gets a closing cubic first).
// Starts are taken from the walk, not from the segments; the caller re-chains the result.
struct CubicConversion {
    Point current;
    Point subpath_start;

    // Appends the pieces of one segment; throws "Unsupported segment for cubic conversion: X".
    void append(const Segment& segment, std::vector<Segment>& next);
};

// Python transform_path: parse, map by the 6 or 9 matrix values, write absolute at decimals.
std::string transform_path_text(std::string_view path_data, const std::vector<double>& matrix,
                                std::uint64_t decimals, bool minify);

// Python path_to_cubics: parse, convert to cubics, write absolute at decimals.
std::string path_to_cubics_text(std::string_view path_data, std::uint64_t decimals, bool minify);

}  // namespace tarnel
