// Centerline reconstruction below the Python surface, raster half: the outline reader,
// placement, the even-odd fill (against a sorted-crossings reference), thinning (against a
// full-pass reference), chamfer distances and the stroke-width estimate.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "centerline/flatten.hpp"
#include "centerline/raster.hpp"
#include "centerline/thin.hpp"
#include "centerline/width.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

using testing::error_of;

// Renders each subpath as a bracketed run of "(x,y)" pairs, so that a whole flattened result
// compares as one string. The %g format drops trailing zeros, so 10.0 prints as "10" and the
// expected texts can be written as integers.
std::string points_text(const std::vector<FlatSubpath>& subpaths) {
    std::string out;
    for (const auto& subpath : subpaths) {
        out += "[";
        for (const Point p : subpath) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "(%g,%g)", p.x, p.y);
            out += buffer;
        }
        out += "]";
    }
    return out;
}

// A grid from rows of text: '#' marks a mask pixel.
PixelGrid grid_from(const std::vector<std::string>& rows) {
    // The width comes from the first row, so every row is expected to be as long as the first.
    // With no rows the grid is 0 by 0.
    PixelGrid grid = PixelGrid::blank(rows.empty() ? 0 : rows[0].size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // Assigns MASK_BIT alone rather than OR-ing it in, so a fresh cell carries no other
            // bit.
            if (rows[r][c] == '#') grid.cells[r * grid.width + c] = MASK_BIT;
        }
    }
    return grid;
}

// Does the reverse of grid_from for one chosen bit: cell i sits at row i / width and column i %
// width, and it prints '#' when that bit is set. Comparing vectors of rows makes a failing
// expectation print as a picture.
std::vector<std::string> rows_with(const PixelGrid& grid, std::uint8_t bit) {
    std::vector<std::string> rows(grid.height, std::string(grid.width, '.'));
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
        if (grid.cells[i] & bit) rows[i / grid.width][i % grid.width] = '#';
    }
    return rows;
}

// These rows show how the reader behaves. A lone Z starts and closes at the origin. Z appends the
// subpath's start point, and a later L goes on from that start in the same subpath. Extra pairs
// after a relative m become relative line-tos. Repeated identical points collapse to one. A
// line-to with no move-to starts at its own point. An arc with a zero radius becomes a straight
// line. A trailing bare L adds nothing. A cubic whose control points all coincide collapses to its
// start.
TEST(CenterlineFlatten, PointsOfPlainPaths) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Z", "[(0,0)]"},
        {"M 0 0 L 10 0 L 10 10 Z", "[(0,0)(10,0)(10,10)(0,0)]"},
        {"M 0 0 L 10 0 Z L 0 10", "[(0,0)(10,0)(0,0)(0,10)]"},
        {"m 1 1 2 2 3 3", "[(1,1)(3,3)(6,6)]"},
        {"M 0 0 L 10 0 M 20 20 L 30 20", "[(0,0)(10,0)][(20,20)(30,20)]"},
        {"M 5 5", "[(5,5)]"},
        {"M 0 0 L 0 0 L 0 0", "[(0,0)]"},
        {"L 5 5 L 6 6", "[(5,5)(6,6)]"},
        {"M 0 0 A 0 10 0 0 1 10 0", "[(0,0)(10,0)]"},
        {"M 0 0 L 1 1 L", "[(0,0)(1,1)]"},
        {"M 1 2 h 3 v 4 H 0 V 0", "[(1,2)(4,2)(4,6)(0,6)(0,0)]"},
        {"M 0 0 C 0 0 0 0 0 0", "[(0,0)]"},
    };
    for (const auto& [path, expected] : rows) {
        // The 24 is the curve_samples limit. None of these rows reach it, because the paths
        // contain no real curves.
        EXPECT_EQ(points_text(flatten_outline(path, 24)), expected) << path;
    }
}

TEST(CenterlineFlatten, Messages) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "No SVG path tokens found"},
        {" , ,", "No SVG path tokens found"},
        {"10 10 L 20 20", "Path data must begin with a command"},
        {"L", "Path did not produce any drawable subpaths"},
        {"C", "Path did not produce any drawable subpaths"},
        {"M 0 0 B 1 1", "Unsupported path command: B"},
        {"M 0 0 b 1 1", "Unsupported path command: b"},
        {"M 5", "M command requires x y"},
        {"M 5 L 1 2", "M command requires x y"},
        {"M 0 0 A 10 10 0 2 0 20 0", "Arc command large-arc-flag must be 0 or 1"},
        {"M 0 0 A 10 10 0 1", "Arc command requires sweep-flag"},
        {"M 0 0 A 10", "Unexpected end of path data"},
        {"M 0 0 A 10 L", "ry requires a number"},
        {"M 0 0 L + 1", "Invalid numeric token: +"},
        {"M 0 0 L 10", "Unexpected number after L: 10"},
        {"M 0 0 10", "Unexpected number after L: 10"},
        {"M 0 0 C 1 1 2 2 3", "Unexpected number after C: 1"},
        {"M 0 0 L 1 1 Z 5", "Unexpected number after Z: 5"},
    };
    for (const auto& [path, message] : rows) {
        // Named in the capture: clang before 16 cannot capture a structured binding.
        EXPECT_EQ(error_of([&path = path] { flatten_outline(path, 24); }), message) << path;
    }
}

// Each count fits the curve's length divided by eight and rounded up, with a floor of 4. For
// example, the first row's control polygon is 50 + 0 + 50 = 100, and 100 / 8 = 12.5 rounds up to
// 13. Cubics are also held to curve_samples and to 160, as the 500-sample row shows. Arcs stop at
// 240 whatever curve_samples says.
TEST(CenterlineFlatten, SampleCounts) {
    // {path, curve_samples, points after the start}
    const std::vector<std::tuple<std::string, std::uint64_t, std::size_t>> rows = {
        {"M0 0 C0 50 0 50 0 100", 24, 13},     // control polygon 100: ceil(12.5)
        {"M0 0 C0 500 0 500 0 1000", 24, 24},  // capped by curve_samples
        {"M0 0 C0 1000 0 1000 0 2000", 500, 160},
        {"M0 0 C0 5 0 5 0 10", 1, 4},  // never fewer than 4
        {"M0 0 Q0 50 0 100", 24, 13},
        {"M0 0 A10 10 0 0 1 20 0", 24, 4},  // half circle: ceil(3.93)
        {"M0 0 A100 100 0 0 1 200 0", 24, 40},
        {"M0 0 A100 100 0 0 1 200 0", 1, 4},
        {"M0 0 A1000 1000 0 0 1 2000 0", 100, 240},
        {"M0 0 A1000 1000 0 0 1 2000 0", std::numeric_limits<std::uint64_t>::max(), 240},
        {"M0 0 A10 10 0 11 20 0", 24, 4},  // packed flags 1 1
    };
    for (const auto& [path, samples, count] : rows) {
        const auto subpaths = flatten_outline(path, samples);
        ASSERT_EQ(subpaths.size(), 1u) << path;
        // The start point is stored as well, hence the + 1.
        EXPECT_EQ(subpaths[0].size(), count + 1) << path;
    }
}

TEST(CenterlineFlatten, SmoothCurvesReflectOnlyAfterCurves) {
    // After C the S control reflects (2,2) about (3,3) to (4,4): equal steps make it a line.
    const auto after_curve = flatten_outline("M 0 0 C 1 1 2 2 3 3 S 5 5 6 6", 24)[0];
    // The S segment gets the minimum of four samples, at t = 0.25, 0.5, 0.75 and 1, so size − 4 is
    // its first sample. With controls 3, 4, 5, 6 evenly spaced, x = 3 + 3t, and t = 0.25 gives
    // 3.75.
    const Point first_s = after_curve[after_curve.size() - 4];
    EXPECT_DOUBLE_EQ(first_s.x, 3.75);
    const auto after_line = flatten_outline("M 0 0 L 3 3 S 5 5 6 6", 24)[0];
    // After L there is nothing to reflect, so the first control is the current point (3,3). The
    // controls are 3, 3, 5, 6, and at t = 0.25 this gives 1.265625 + 1.265625 + 0.703125 + 0.09375
    // = 3.328125. Index 2 follows (0,0) and (3,3).
    EXPECT_DOUBLE_EQ(after_line[2].x, 3.328125);
}

TEST(CenterlinePlacement, SquareAtDefaultScale) {
    const auto subpaths = flatten_outline("M0 0 L10 0 L10 10 L0 10 Z", 24);
    // The width fits the scaled extent plus twice the pad plus 2: 10·2 + 2·16 + 2 = 54. Every
    // point is shifted by the pad, so (0,0) lands at (16,16).
    const Placement placement = place_raster(subpaths, 2.0, 1600);
    const RasterContext& ctx = placement.ctx;
    EXPECT_EQ(
        std::make_tuple(ctx.min_x, ctx.min_y, ctx.scale, ctx.pad, ctx.width, ctx.height),
        std::make_tuple(0.0, 0.0, 2.0, std::uint64_t{16}, std::uint64_t{54}, std::uint64_t{54}));
    ASSERT_EQ(placement.polylines.size(), 1u);
    EXPECT_EQ(points_text({placement.polylines[0]}), "[(16,16)(36,16)(36,36)(16,36)(16,16)]");
    const PixelGrid grid = rasterize_evenodd(placement.polylines, ctx.width, ctx.height);
    std::size_t filled = 0;
    for (std::size_t r = 0; r < 54; ++r) {
        for (std::size_t c = 0; c < 54; ++c) {
            // A pixel is filled when its centre (c + 0.5, r + 0.5) lies inside. The square spans
            // 16 to 36, so it covers centres 16.5 through 35.5, which is 20 × 20 = 400 pixels.
            const bool inside = r >= 16 && r <= 35 && c >= 16 && c <= 35;
            EXPECT_EQ(grid.has(r, c, MASK_BIT), inside) << r << "," << c;
            filled += grid.has(r, c, MASK_BIT);
        }
    }
    EXPECT_EQ(filled, 400u);
}

TEST(CenterlinePlacement, ScaleCapAndMargins) {
    struct Row {
        std::string path;
        double scale;
        std::uint64_t max_size;
        double s;
        std::uint64_t pad, width, height;
        double min_x, min_y;
    };
    // These rows fit a pad of eight times the scale, with a floor of 8 (1.6 gives 12.8, rounded to
    // 13), and an extent of at least one unit (the 0.5 square sizes like the 1 square). A nonzero
    // max_size lowers the scale to max_size over the longest side: 1600 / 1000 = 1.6, and 10 / 10
    // = 1. A max_size of 0 leaves the scale alone.
    const std::vector<Row> rows = {
        {"M0 0 L10 0 L10 10 L0 10 Z", 2, 10, 1, 8, 28, 28, 0, 0},
        {"M0 0 L10 0 L10 10 L0 10 Z", 0.1, 1600, 0.1, 8, 19, 19, 0, 0},
        {"M0 0 L0.5 0 L0.5 0.5 L0 0.5 Z", 2, 1600, 2, 16, 36, 36, 0, 0},
        {"M0 0 L1 0 L1 1 L0 1 Z", 2, 1600, 2, 16, 36, 36, 0, 0},
        {"M-5 -7 L5 -7 L5 3 Z", 2, 1600, 2, 16, 54, 54, -5, -7},
        {"M0 0 L1000 0 L1000 10 Z", 2, 1600, 1.6, 13, 1628, 44, 0, 0},
        {"M0 0 L10 0 L10 10 Z", 2, 0, 2, 16, 54, 54, 0, 0},
    };
    for (const auto& row : rows) {
        const auto ctx = place_raster(flatten_outline(row.path, 24), row.scale, row.max_size).ctx;
        EXPECT_EQ(std::make_tuple(ctx.scale, ctx.pad, ctx.width, ctx.height, ctx.min_x, ctx.min_y),
                  std::make_tuple(row.s, row.pad, row.width, row.height, row.min_x, row.min_y))
            << row.path << " at " << row.scale;
    }
}

TEST(CenterlinePlacement, Refusals) {
    const auto square = flatten_outline("M0 0 L10 0 L10 10 L0 10 Z", 24);
    for (const double scale : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(error_of([&] { place_raster(square, scale, 1600); }),
                  "--scale must be greater than zero");
    }
    const auto point = flatten_outline("M 3 4", 24);
    EXPECT_EQ(error_of([&] { place_raster(point, 0, 1600); }), "--scale must be greater than zero");
    // A single point gives no polylines at placement. Only the fill refuses it.
    const Placement placed = place_raster(point, 2, 1600);
    EXPECT_TRUE(placed.polylines.empty());
    EXPECT_EQ(error_of([&] { rasterize_evenodd(placed.polylines, 36, 36); }),
              "Rasterization produced an empty mask");
    // No cap and a huge scale: refused before any raster exists, as is an infinite scale.
    EXPECT_EQ(error_of([&] { place_raster(square, 1e9, 0); }),
              "Centerline raster is too large: 26000000002 x 26000000002 pixels is more than "
              "268435456");
    // 1e9 gives 10·1e9 + 2·8e9 + 2 = 26000000002 per side. An infinite scale appears as the
    // largest 64-bit value.
    EXPECT_EQ(error_of([&] { place_raster(square, INFINITY, 0); }),
              "Centerline raster is too large: 18446744073709551615 x 18446744073709551615 "
              "pixels is more than 268435456");
    // An open polyline has an odd number of crossings per row, and the unpaired last crossing
    // fills nothing, so both paths give an empty mask.
    for (const char* open : {"M0 0 L10 0", "M0 0 L10 0 L10 10"}) {
        const Placement p = place_raster(flatten_outline(open, 24), 2, 1600);
        EXPECT_EQ(error_of([&] { rasterize_evenodd(p.polylines, p.ctx.width, p.ctx.height); }),
                  "Rasterization produced an empty mask")
            << open;
    }
}

TEST(CenterlineFill, CrossingsFillCentresBetweenThem) {
    // A box whose vertical edges cross row 0 at the given x.
    auto row0 = [](double a, double b) {
        // The box's horizontal edges lie at y 0.2 and 0.8, on either side of row 0's centre 0.5.
        // Only the two vertical edges cross it, at x = a and x = b.
        const std::vector<std::vector<Point>> box = {
            {{a, 0.2}, {b, 0.2}, {b, 0.8}, {a, 0.8}, {a, 0.2}}};
        std::string out;
        const PixelGrid grid = rasterize_evenodd(box, 30, 1);
        for (std::size_t c = 0; c < 30; ++c) {
            if (grid.has(0, c, MASK_BIT)) out += std::to_string(c) + " ";
        }
        return out;
    };
    // The filled columns run from ceil(16.5 − 0.5) = 16 to floor(20.5 − 0.5) = 20. A crossing that
    // lies exactly on a centre counts at both ends.
    EXPECT_EQ(row0(16.5, 20.5), "16 17 18 19 20 ");
    // No pixel centre lies between 16.6 and 17.4, because 16.5 and 17.5 both fall outside.
    EXPECT_EQ(error_of([&] { row0(16.6, 17.4); }), "Rasterization produced an empty mask");
    // Crossings beyond the grid are clamped to columns 0 and 29.
    EXPECT_EQ(row0(-5, 2.5), "0 1 2 ");
    EXPECT_EQ(row0(27.5, 99), "27 28 29 ");
}

TEST(CenterlineFill, RingLeavesItsHoleEitherWay) {
    // The hole is wound first one way and then the other. Even-odd filling leaves it empty in both
    // cases.
    for (const char* inner : {"M5 5 L15 5 L15 15 L5 15 Z", "M5 5 L5 15 L15 15 L15 5 Z"}) {
        const std::string path = std::string("M0 0 L20 0 L20 20 L0 20 Z ") + inner;
        const Placement p = place_raster(flatten_outline(path, 24), 1, 1600);
        const PixelGrid grid = rasterize_evenodd(p.polylines, p.ctx.width, p.ctx.height);
        // At scale 1 the pad is 8, so the outer square covers pixels 8 to 28 and the hole covers
        // 13 to 23.
        EXPECT_TRUE(grid.has(10, 10, MASK_BIT));   // in the ring
        EXPECT_FALSE(grid.has(18, 18, MASK_BIT));  // in the hole
        EXPECT_TRUE(grid.has(26, 26, MASK_BIT));
    }
}

// The fill as first written: every edge against every row, crossings sorted and paired.
PixelGrid reference_fill(const std::vector<std::vector<Point>>& lines, std::uint64_t width,
                         std::uint64_t height) {
    PixelGrid grid = PixelGrid::blank(width, height);
    for (std::uint64_t r = 0; r < height; ++r) {
        const double yc = static_cast<double>(r) + 0.5;
        std::vector<double> xs;
        for (const auto& line : lines) {
            for (std::size_t i = 1; i < line.size(); ++i) {
                const Point a = line[i - 1], b = line[i];
                // Edges whose ends differ in y by no more than DBL_EPSILON are treated as
                // horizontal and never cross a row centre.
                if (!(std::fabs(a.y - b.y) > 2.220446049250313e-16)) continue;
                // The half-open test counts a vertex that sits exactly on the row centre once, not
                // twice.
                if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y)) {
                    xs.push_back((b.x - a.x) * ((yc - a.y) / (b.y - a.y)) + a.x);
                }
            }
        }
        // Crossings are paired after sorting, first with second and third with fourth. An odd one
        // left over is dropped.
        std::stable_sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // This uses the same centre rule as the fill: columns ceil(x0 − 0.5) to floor(x1 −
            // 0.5), clamped to the grid.
            const auto first =
                std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(xs[k] - 0.5)), 0);
            const auto last =
                std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(xs[k + 1] - 0.5)),
                                       static_cast<std::int64_t>(width) - 1);
            for (std::int64_t c = first; c <= last; ++c) grid.cells[r * width + c] = MASK_BIT;
        }
    }
    return grid;
}

TEST(CenterlineFill, MatchesSortedCrossingsOnRandomOutlines) {
    std::mt19937 random(7);
    // Half-pixel coordinates put many crossings exactly on pixel centres and on row centres.
    std::uniform_int_distribution<int> coordinate(-4, 84);
    for (int round = 0; round < 300; ++round) {
        // Each round has one to four polylines. Every third round leaves them all open.
        std::vector<std::vector<Point>> lines(1 + round % 4);
        for (auto& line : lines) {
            const int n = 2 + static_cast<int>(random() % 7);
            for (int k = 0; k < n; ++k) {
                line.push_back({coordinate(random) * 0.5, coordinate(random) * 0.5});
            }
            if (round % 3 != 0) line.push_back(line.front());
        }
        const PixelGrid expected = reference_fill(lines, 40, 40);
        // Rounds whose reference is empty are skipped, because rasterize_evenodd refuses an empty
        // mask instead of returning it.
        if (std::none_of(expected.cells.begin(), expected.cells.end(), [](auto c) { return c; })) {
            continue;
        }
        EXPECT_EQ(rows_with(rasterize_evenodd(lines, 40, 40), MASK_BIT),
                  rows_with(expected, MASK_BIT))
            << "round " << round;
    }
}

// Thinning by full passes over the whole set, written plainly: each sub-iteration marks by the
// two-step rule (with the connectivity number in place of the transition count) against the
// set as it stood, then takes the marked pixels away in ascending order, each judged again (a
// pixel left a line end by earlier removals goes only when it hangs on an unmarked pixel); a
// last sweep removes staircase pixels until none is left.
std::vector<std::string> reference_thin(PixelGrid grid) {
    // The grid is taken by value, so the caller's mask stays intact for zhang_suen_thin.
    const std::size_t w = grid.width, h = grid.height;
    // The eight neighbours run clockwise from north: p[0] is N, then NE, E, SE, S, SW, W and NW.
    const int dr[8] = {-1, -1, 0, 1, 1, 1, 0, -1}, dc[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    // Any set bit counts as on, not only MASK_BIT.
    auto on = [&](std::size_t r, std::size_t c) { return grid.cells[r * w + c] ? 1 : 0; };
    auto around = [&](std::size_t r, std::size_t c, int(&p)[8]) {
        int b = 0;
        // This fills p and returns the neighbour count b. Callers only pass interior pixels, so
        // every neighbour index is inside the grid.
        for (int k = 0; k < 8; ++k) b += p[k] = on(r + dr[k], c + dc[k]);
        return b;
    };
    auto simple = [](const int(&p)[8]) {
        int number = 0;
        for (int k = 0; k < 8; k += 2) {
            // For each empty edge neighbour it adds 1, then subtracts 1 again when the next corner
            // and edge neighbour are also empty. Take a pixel inside a vertical line, with only N
            // and S on: E and W each add 1, giving 2, so the pixel is not removable.
            number += (1 - p[k]) - (1 - p[k]) * (1 - p[(k + 1) % 8]) * (1 - p[(k + 2) % 8]);
        }
        return number == 1;
    };
    auto rule = [&](std::size_t r, std::size_t c, int sub) {
        int p[8];
        const int b = around(r, c, p);
        // Sub-iteration 0 needs N·E·S = 0 and E·S·W = 0. Sub-iteration 1 needs N·E·W = 0 and N·S·W
        // = 0. Together they peel opposite sides in turn, so a stroke wears down from both faces.
        const bool sides = sub == 0 ? (p[0] * p[2] * p[4] == 0 && p[2] * p[4] * p[6] == 0)
                                    : (p[0] * p[2] * p[6] == 0 && p[0] * p[4] * p[6] == 0);
        return b >= 2 && b <= 6 && simple(p) && sides;
    };
    bool changed = true;
    while (changed) {
        changed = false;
        for (int sub = 0; sub < 2; ++sub) {
            std::vector<std::size_t> marked;
            // Rows and columns 0 and the last are never visited, so border pixels stay as they
            // are.
            for (std::size_t r = 1; r + 1 < h; ++r) {
                for (std::size_t c = 1; c + 1 < w; ++c) {
                    if (on(r, c) && rule(r, c, sub)) marked.push_back(r * w + c);
                }
            }
            // These neighbourhoods are recorded at marking time. A marked pixel whose surroundings
            // changed during removal is then recognised below.
            std::vector<std::array<int, 8>> before;
            for (const std::size_t i : marked) {
                int p[8];
                around(i / w, i % w, p);
                before.push_back({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]});
            }
            // A pixel counts as a line end when it has exactly one neighbour, or two neighbours
            // that sit next to each other around the ring (the pair p[7], p[0] included).
            auto line_end = [](const int* p) {
                int b = 0, touching = 0;
                for (int k = 0; k < 8; ++k) {
                    b += p[k];
                    touching += p[k] && p[(k + 1) % 8];
                }
                return b == 1 || (b == 2 && touching == 1);
            };
            for (std::size_t m = 0; m < marked.size(); ++m) {
                const std::size_t i = marked[m], r = i / w, c = i % w;
                int p[8];
                around(r, c, p);
                bool goes = rule(r, c, sub);
                // The pixel is a line end only because earlier removals in this pass made it one.
                // It is still removed if one of its remaining neighbours was never marked.
                if (line_end(p) && !std::equal(p, p + 8, before[m].begin())) {
                    goes = false;
                    for (int k = 0; k < 8; ++k) {
                        const std::size_t j = (r + dr[k]) * w + (c + dc[k]);
                        if (p[k] && std::find(marked.begin(), marked.end(), j) == marked.end()) {
                            goes = true;
                        }
                    }
                }
                if (goes) {
                    grid.cells[i] = 0;
                    changed = true;
                }
            }
        }
    }
    // Removal here is immediate and in reading order, so each pixel is judged against the pixels
    // already swept away. It repeats until a full sweep removes nothing.
    for (bool swept = true; swept;) {
        swept = false;
        for (std::size_t r = 1; r + 1 < h; ++r) {
            for (std::size_t c = 1; c + 1 < w; ++c) {
                int p[8];
                // Two or more neighbours keep line ends, and simple() keeps pixels whose removal
                // would split the set.
                if (on(r, c) && around(r, c, p) >= 2 && simple(p)) {
                    grid.cells[r * w + c] = 0;
                    swept = true;
                }
            }
        }
    }
    return rows_with(grid, MASK_BIT);
}

TEST(CenterlineThin, SmallMasks) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> rows = {
        {{".....", "..#..", "....."}, {".....", "..#..", "....."}},
        {{".....", ".##..", "....."}, {".....", ".##..", "....."}},
        {{"..........", ".########.", ".........."}, {"..........", ".########.", ".........."}},
        // Border pixels stay whatever their neighbours.
        {{"###", "...", "..."}, {"###", "...", "..."}},
    };
    // A single pixel, a pair, a one-pixel line and pixels on the border all survive thinning
    // unchanged.
    for (const auto& [mask, skeleton] : rows) {
        PixelGrid grid = grid_from(mask);
        zhang_suen_thin(grid);
        EXPECT_EQ(rows_with(grid, SKELETON_BIT), skeleton);
        EXPECT_EQ(rows_with(grid, MASK_BIT), mask);  // the mask itself is kept
    }
}

TEST(CenterlineThin, BarOfThreeRowsAndBlockOfFour) {
    std::vector<std::string> bar(5, std::string(22, '.'));
    for (int r = 1; r <= 3; ++r) bar[r].replace(1, 20, std::string(20, '#'));
    PixelGrid grid = grid_from(bar);
    zhang_suen_thin(grid);
    const auto rows = rows_with(grid, SKELETON_BIT);
    // The 20-column bar thins to its middle row, and each end loses one pixel: columns 2 through
    // 18, 17 pixels in all.
    EXPECT_EQ(rows[2], ".." + std::string(17, '#') + "...");
    EXPECT_EQ(rows[1] + rows[3], std::string(44, '.'));

    // A block of four keeps two pixels: taken away one by one, the last two are line ends.
    PixelGrid block = grid_from({"....", ".##.", ".##.", "...."});
    zhang_suen_thin(block);
    EXPECT_EQ(rows_with(block, SKELETON_BIT),
              (std::vector<std::string>{"....", "..#.", ".#..", "...."}));
}

TEST(CenterlineThin, MatchesFullPassesOnRandomMasks) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        // Grids run from 5 to 44 on each side. Disc radii run from 1 to 9.
        const std::size_t w = 5 + random() % 40, h = 5 + random() % 40;
        PixelGrid grid = PixelGrid::blank(w, h);
        // Blobs of random discs, so that thick parts thin over many cycles.
        for (int k = 0; k < 4; ++k) {
            const double cr = random() % h, cc = random() % w, radius = 1 + random() % 9;
            for (std::size_t r = 0; r < h; ++r) {
                for (std::size_t c = 0; c < w; ++c) {
                    if (std::hypot(r - cr, c - cc) <= radius) grid.cells[r * w + c] = MASK_BIT;
                }
            }
        }
        // Twenty random toggles may add or remove pixels, leaving specks and pinholes in the
        // discs.
        for (int k = 0; k < 20; ++k) grid.cells[random() % (w * h)] ^= MASK_BIT;
        const auto expected = reference_thin(grid);
        // Rounds whose reference skeleton is entirely empty are skipped.
        if (expected == rows_with(PixelGrid::blank(w, h), MASK_BIT)) continue;
        zhang_suen_thin(grid);
        EXPECT_EQ(rows_with(grid, SKELETON_BIT), expected) << "round " << round;
    }
}

TEST(CenterlineDistances, RingsCornersAndBends) {
    const PixelGrid block =
        grid_from({".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."});
    // Distances are returned in the grid's row-major order. Pixels outside the mask are 0.
    const auto d = chamfer_distance(block);
    auto at = [&](std::size_t r, std::size_t c) { return d[r * 7 + c]; };
    // The expected values fit steps to the nearest pixel outside the mask: 1 for an orthogonal
    // step and √2 for a diagonal one. The centre is three orthogonal steps from the edge.
    EXPECT_EQ(at(3, 3), 3.0);
    EXPECT_EQ(at(2, 3), 2.0);
    EXPECT_EQ(at(2, 2), 2.0);
    EXPECT_EQ(at(1, 1), 1.0);
    EXPECT_EQ(at(5, 5), 1.0);
    EXPECT_EQ(at(1, 3), 1.0);
    EXPECT_EQ(at(0, 0), 0.0);
    // The inner bend of an L band two pixels wide touches the outside only at a corner.
    const PixelGrid band = grid_from({"......", ".##...", ".##...", ".####.", ".####.", "......"});
    // Row 3, column 2 has mask pixels above it and to its right. Its nearest outside pixel, (2,3),
    // is one diagonal step away, giving √2.
    EXPECT_EQ(chamfer_distance(band)[3 * 6 + 2], 1.4142135623730951);
}

TEST(CenterlineWidth, GivenTexts) {
    const PixelGrid empty = PixelGrid::blank(3, 3);
    const std::vector<double> none(9, 0.0);
    // A numeric width comes back as given, whatever the second argument.
    EXPECT_EQ(estimate_stroke_width("3", 7, empty, none), 3.0);
    EXPECT_EQ(estimate_stroke_width("0.5e1", 7, empty, none), 5.0);
    EXPECT_EQ(estimate_stroke_width("+2", 7, empty, none), 2.0);
    // These texts pass as numbers but fail because they are not greater than zero.
    for (const char* text : {"0", "-1", "nan", "-inf"}) {
        EXPECT_EQ(error_of([&] { estimate_stroke_width(text, 1, empty, none); }),
                  "--stroke-width must be greater than zero")
            << text;
    }
    // Case, spaces and units are all rejected. Only the bare word "auto" or a plain number is
    // accepted.
    for (const char* text : {"Auto", "auto ", "3px", "", " 3"}) {
        EXPECT_EQ(error_of([&] { estimate_stroke_width(text, 1, empty, none); }),
                  "--stroke-width must be a number or 'auto'")
            << text;
    }
    // The blank grid and all-zero distances leave "auto" nothing to measure.
    EXPECT_EQ(error_of([&] { estimate_stroke_width("auto", 1, empty, none); }),
              "Could not estimate stroke width from skeleton distances");
}

TEST(CenterlineWidth, MiddleOfThePercentileSlice) {
    auto estimate = [](const std::vector<double>& values, double s) {
        PixelGrid grid = PixelGrid::blank(values.size(), 1);
        // Every cell is both mask and skeleton, so each value in the list is a skeleton distance.
        for (auto& cell : grid.cells) cell = MASK_BIT | SKELETON_BIT;
        return estimate_stroke_width("auto", s, grid, values);
    };
    // Each result fits twice the chosen distance divided by s: 2·2 / 1 = 4, and 2·2 / 2 = 2.
    EXPECT_EQ(estimate({2, 2, 2}, 1), 4.0);
    EXPECT_EQ(estimate({2, 2, 2}, 2), 2.0);
    // Sorted, these are 1 to 10, and the result 10 means the distance chosen was 5.
    EXPECT_EQ(estimate({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 1), 10.0);
    EXPECT_EQ(estimate({5, 1}, 1), 2.0);
    EXPECT_EQ(estimate({3, 1, 2}, 1), 4.0);
    std::vector<double> twenty;
    for (int k = 20; k >= 1; --k) twenty.push_back(k);
    // From 1 to 20 the distance chosen is 11, giving 2·11 = 22.
    EXPECT_EQ(estimate(twenty, 1), 22.0);
    // Pixels without a positive distance do not count.
    EXPECT_EQ(estimate({0, 0, 3}, 1), 6.0);
}

}  // namespace
}  // namespace tarnel
