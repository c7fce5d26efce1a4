// Path edits below the Python surface: the centre form of arcs, arc pieces, one-subpath
// reversal, segments whose letter and geometry disagree (a parsed path never holds them) and
// the quoting of matrix values.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "pathdata/matrix.hpp"
#include "pathdata/operations.hpp"
#include "pathdata/optimize.hpp"
#include "pathdata/path.hpp"
#include "pathdata/serialize.hpp"
#include "pathdata/transform.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

constexpr double PI = std::numbers::pi;

std::string write(const std::vector<Segment>& segments) {
    return serialize_path(segments, 4, false, false, PathOptions{});
}

using testing::error_of;

// Inputs in endpoint form come first (start, radii, rotation in degrees, the two flags, end),
// followed by the expected centre form. That form is the centre, the radii after any scaling, phi
// in radians, the start angle theta1 and the signed sweep delta_theta.
struct ArcRow {
    Point start;
    double rx, ry, rotation;
    int large_arc, sweep;
    Point end;
    Point center;
    double out_rx, out_ry, phi, theta1, delta_theta;
};

class ArcToCenterTest : public ::testing::TestWithParam<ArcRow> {};

TEST_P(ArcToCenterTest, Fields) {
    const ArcRow& r = GetParam();
    const ArcCenter c = arc_to_center(r.start, r.rx, r.ry, r.rotation, r.large_arc, r.sweep, r.end);
    EXPECT_NEAR(c.center.x, r.center.x, 1e-9);
    EXPECT_NEAR(c.center.y, r.center.y, 1e-9);
    EXPECT_NEAR(c.rx, r.out_rx, 1e-9);
    EXPECT_NEAR(c.ry, r.out_ry, 1e-9);
    EXPECT_NEAR(c.phi, r.phi, 1e-12);
    EXPECT_NEAR(c.theta1, r.theta1, 1e-9);
    EXPECT_NEAR(c.delta_theta, r.delta_theta, 1e-9);
}

// In the first row a radius of 1 cannot span the chord of 10, so both radii become 5, the centre
// is the chord's midpoint (5, 0), and the arc starts at PI and sweeps PI. For the quarter circle
// from (10, 0) to (0, 10), the centre is (0, 0) when the two flags differ and (10, 10) when they
// are equal, and the sign of delta_theta follows sweep.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArcToCenterTest,
    ::testing::Values(
        // Radii too small for the chord grow to half of it.
        ArcRow{{0, 0}, 1, 1, 0, 0, 1, {10, 0}, {5, 0}, 5, 5, 0, PI, PI},
        // The four flag choices of one quarter circle.
        ArcRow{{10, 0}, 10, 10, 0, 0, 1, {0, 10}, {0, 0}, 10, 10, 0, 0, PI / 2},
        ArcRow{{10, 0}, 10, 10, 0, 0, 0, {0, 10}, {10, 10}, 10, 10, 0, -PI / 2, -PI / 2},
        ArcRow{{10, 0}, 10, 10, 0, 1, 1, {0, 10}, {10, 10}, 10, 10, 0, -PI / 2, 3 * PI / 2},
        ArcRow{{10, 0}, 10, 10, 0, 1, 0, {0, 10}, {0, 0}, 10, 10, 0, 0, -3 * PI / 2},
        // Negative radii count by their size.
        ArcRow{{10, 0}, -10, -10, 0, 0, 1, {0, 10}, {0, 0}, 10, 10, 0, 0, PI / 2},
        // The rotation is reduced modulo 360 keeping its sign; a circle ignores it.
        ArcRow{{10, 0},
               10,
               10,
               370,
               0,
               1,
               {0, 10},
               {0, 0},
               10,
               10,
               10 * 0.017453292519943295,
               -10 * 0.017453292519943295,
               PI / 2},
        ArcRow{{10, 0},
               10,
               10,
               -30,
               0,
               1,
               {0, 10},
               {0, 0},
               10,
               10,
               -30 * 0.017453292519943295,
               30 * 0.017453292519943295,
               PI / 2},
        // An ellipse rotated by 90 degrees: rx runs along y.
        ArcRow{{0, 10}, 10, 5, 90, 0, 1, {-5, 0}, {0, 0}, 10, 5, PI / 2, 0, PI / 2}));

// Zero and negative-zero radii are refused, as are ends about 1.4e-10 apart, while ends 1e-8 apart
// pass, so the cut-off for a chord lies between those distances.
TEST(ArcToCenterErrors, DegenerateArcs) {
    const std::string degenerate = "Degenerate arc cannot be center-parameterized";
    EXPECT_EQ(error_of([] { arc_to_center({0, 0}, 0, 5, 0, 0, 1, {10, 0}); }), degenerate);
    EXPECT_EQ(error_of([] { arc_to_center({0, 0}, 5, -0.0, 0, 0, 1, {10, 0}); }), degenerate);
    EXPECT_EQ(error_of([] {
                  arc_to_center({1, 1}, 5, 5, 0, 0, 1, {1 + 1e-10, 1 - 1e-10});
              }),
              degenerate);
    EXPECT_NO_THROW(arc_to_center({1, 1}, 5, 5, 0, 0, 1, {1 + 1e-8, 1}));
}

// A circular arc with rotation 0, index 7 and letter 'A', so each piece can be checked for keeping
// that index.
Segment arc_segment(Point start, double r, int large_arc, int sweep, Point end) {
    return Segment{ArcGeometry{r, r, 0, large_arc, sweep}, start, end, 7, 'A'};
}

struct PieceRow {
    Segment arc;
    std::size_t pieces;
    char command;
};

class ArcPiecesTest : public ::testing::TestWithParam<PieceRow> {};

// Pieces must chain exactly: each starts bit for bit where the one before ended, keeps index 7 and
// carries the row's letter.
TEST_P(ArcPiecesTest, CountAndEnds) {
    const PieceRow& r = GetParam();
    const auto pieces = arc_to_cubic_segments(r.arc);
    ASSERT_EQ(pieces.size(), r.pieces);
    Point previous = r.arc.start;
    for (const Segment& piece : pieces) {
        EXPECT_EQ(piece.command, r.command);
        EXPECT_EQ(piece.index, 7u);
        EXPECT_EQ(piece.start.x, previous.x);
        EXPECT_EQ(piece.start.y, previous.y);
        previous = piece.end;
    }
    // The last piece ends on the arc's end bit for bit.
    EXPECT_EQ(pieces.back().end.x, r.arc.end.x);
    EXPECT_EQ(pieces.back().end.y, r.arc.end.y);
}

// The counts match one piece per started quarter turn: 1 for a quarter, 2 for a half, 3 for three
// quarters and 4 for a nearly full turn. A zero radius or a zero chord gives a single line
// instead.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArcPiecesTest,
    ::testing::Values(PieceRow{arc_segment({0, 0}, 5, 0, 1, {10, 0}), 2, 'C'},     // half turn
                      PieceRow{arc_segment({10, 0}, 10, 0, 1, {0, 10}), 1, 'C'},   // quarter
                      PieceRow{arc_segment({10, 0}, 10, 1, 1, {0, 10}), 3, 'C'},   // 3 quarters
                      PieceRow{arc_segment({0, 0}, 5, 1, 1, {0.001, 0}), 4, 'C'},  // near full
                      PieceRow{arc_segment({0, 0}, 0, 0, 1, {10, 0}), 1, 'L'},     // rx 0
                      PieceRow{arc_segment({3, 3}, 5, 0, 1, {3, 3}), 1, 'L'}));    // no chord

TEST(ArcPieces, QuarterCircleControlPoints) {
    const auto pieces = arc_to_cubic_segments(arc_segment({10, 0}, 10, 0, 1, {0, 10}));
    ASSERT_EQ(pieces.size(), 1u);
    const auto& g = std::get<CubicGeometry>(pieces[0].geometry);
    // For a quarter turn of radius r the control distance is r * 4/3 * tan(PI/8), about 5.52 for r
    // = 10. The controls (10, 5.52) and (5.52, 10) keep the tangent vertical at the start and
    // horizontal at the end.
    const double k = 10 * 4.0 / 3.0 * std::tan(PI / 8);
    EXPECT_NEAR(g.c1.x, 10, 1e-12);
    EXPECT_NEAR(g.c1.y, k, 1e-12);
    EXPECT_NEAR(g.c2.x, k, 1e-12);
    EXPECT_NEAR(g.c2.y, 10, 1e-12);
}

TEST(ArcPieces, RefusesOtherGeometry) {
    // The letter is 'A' but the geometry is a line, and the call still refuses, so the letter
    // alone does not make an arc.
    const Segment line{LineGeometry{}, {0, 0}, {1, 1}, 0, 'A'};
    EXPECT_EQ(error_of([&] { arc_to_cubic_segments(line); }),
              "arc_to_cubic_segments requires an A segment");
}

struct ReverseRow {
    const char* path;
    const char* reversed;
};

class ReverseGroupTest : public ::testing::TestWithParam<ReverseRow> {};

TEST_P(ReverseGroupTest, Text) {
    const auto segments = PathDataCore::parse(GetParam().path).segments;
    EXPECT_EQ(write(reverse_group(segments)), GetParam().reversed);
}

// Reversal starts at the old end, lists segments backwards, swaps curve controls, and flips an
// arc's sweep flag while keeping its radii, rotation and large-arc flag. In a ring the implied
// closing becomes an explicit line, an existing closing line is not doubled, and a second Z is
// dropped. Drawing after a Z restarts at the ring's start, and an open tail is reversed to start
// at its own end.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReverseGroupTest,
    ::testing::Values(
        ReverseRow{"M0 0 L10 0 L10 10", "M10 10 L10 0 L0 0"},
        ReverseRow{"M0 0 L10 0 L10 10 Z", "M0 0 L10 10 L10 0 L0 0 Z"},
        ReverseRow{"M0 0 L10 0 L10 10 L0 0 Z", "M0 0 L10 10 L10 0 L0 0 Z"},
        ReverseRow{"M0 0 L1 0 Z Z", "M0 0 L1 0 L0 0 Z"},
        ReverseRow{"M0 0 C1 2 3 4 5 6", "M5 6 C3 4 1 2 0 0"},
        ReverseRow{"M0 0 Q1 2 3 4", "M3 4 Q1 2 0 0"},
        ReverseRow{"M0 0 A5 6 30 1 0 10 0", "M10 0 A5 6 30 1 1 0 0"},
        ReverseRow{"M0 0 A5 6 30 0 1 10 0", "M10 0 A5 6 30 0 0 0 0"},
        // Not starting with M, or drawing nothing: unchanged.
        ReverseRow{"L1 1 L2 2", "L1 1 L2 2"}, ReverseRow{"M1 1", "M1 1"},
        ReverseRow{"M1 1 Z", "M1 1 Z"},
        // A Z followed by more drawing: each ring is reversed on its own, the drawing is kept.
        ReverseRow{"M0 0 L10 0 L10 10 Z L0 10 L5 5 Z",
                   "M0 0 L10 10 L10 0 L0 0 Z M0 0 L5 5 L0 10 L0 0 Z"},
        ReverseRow{"M0 0 L10 0 Z L0 10", "M0 0 L10 0 L0 0 Z M0 10 L0 0"}));

TEST(ReverseGroup, IndexesAndEmpty) {
    EXPECT_TRUE(reverse_group({}).empty());
    const auto reversed = reverse_group(PathDataCore::parse("M0 0 L10 0 L10 10 Z").segments);
    std::vector<std::uint64_t> indexes;
    // For "M0 0 L10 0 L10 10 Z" with indexes 0 to 3, the reversed M keeps 0, L10 10 and L10 0 take
    // 2, L0 0 takes 1 and Z keeps 3.
    for (const Segment& s : reversed) indexes.push_back(s.index);
    // The explicit closing line takes the last drawing segment's index, the Z the last one's.
    EXPECT_EQ(indexes, (std::vector<std::uint64_t>{0, 2, 2, 1, 3}));
}

struct MismatchRow {
    Segment segment;
    const char* transform_message;
    const char* cubics_message;
    const char* reverse_message;
};

class MismatchTest : public ::testing::TestWithParam<MismatchRow> {};

TEST_P(MismatchTest, EveryEditRefusesAndKeepsThePath) {
    const MismatchRow& r = GetParam();
    // The path gets a mismatched segment, a relative flag and default options. After every edit
    // throws, the text, the flag and the options are checked unchanged, so a refused edit must
    // leave no partial change.
    PathDataCore path = PathDataCore::parse("M0 0 L1 1");
    path.segments.push_back(r.segment);
    path.relative = true;
    const std::string before = write(path.segments);

    EXPECT_EQ(error_of([&] { r.segment.transformed(AffineMatrix{}); }), r.transform_message);
    EXPECT_EQ(error_of([&] { path.transform(AffineMatrix{}); }), r.transform_message);
    // to_cubics runs on a copy because in the second row it succeeds, and a change to path would
    // spoil the unchanged-text check at the end.
    PathDataCore copy = path;
    EXPECT_EQ(error_of([&] { copy.to_cubics(); }), r.cubics_message);
    EXPECT_EQ(error_of([&] { path.reverse(std::nullopt); }), r.reverse_message);
    EXPECT_EQ(error_of([&] { path.optimize("size"); }), r.reverse_message);
    EXPECT_EQ(write(path.segments), before);
    EXPECT_TRUE(path.relative);
    EXPECT_EQ(path.options, PathOptions{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MismatchTest,
    ::testing::Values(MismatchRow{Segment{LineGeometry{}, {1, 1}, {2, 2}, 2, 'Q'},
                                  "Unsupported segment for transform: Q",
                                  "Unsupported segment for cubic conversion: Q",
                                  "Unsupported segment for reverse: Q"},
                      MismatchRow{Segment{QuadraticGeometry{{5, 5}}, {1, 1}, {2, 2}, 2, 'C'},
                                  "Unsupported segment for transform: C", "<no error>",
                                  "Unsupported segment for reverse: C"},
                      MismatchRow{Segment{LineGeometry{}, {1, 1}, {2, 2}, 2, 'X'},
                                  "Unsupported segment for transform: X",
                                  "Unsupported segment for cubic conversion: X",
                                  "Unsupported segment for reverse: X"}));

TEST(OptimizeOptions, ProfilesAndAliases) {
    // "all" names seven options and an empty text names four.
    EXPECT_EQ(parse_optimize_options("all").named().size(), 7u);
    EXPECT_EQ(parse_optimize_options("").named().size(), 4u);
    // Entries are split at commas and trimmed of Unicode blanks such as an em space or a no-break
    // space, and empty entries are skipped. Kebab-case aliases map to full names, named() lists
    // them sorted by name, and the error names the trimmed entry.
    const auto listed = parse_optimize_options("\xe2\x80\x83use-hv\xc2\xa0, ,remove-orphan-dots");
    using Named = std::vector<std::pair<std::string_view, bool>>;
    EXPECT_EQ(listed.named(),
              (Named{{"removeOrphanDots", true}, {"useHorizontalAndVerticalLines", true}}));
    EXPECT_EQ(error_of([] { parse_optimize_options("use-hv,\xe2\x80\x83 bad \t"); }),
              "Unknown optimize option: bad");
}

// A restored state names options off and names no profile knows: they change nothing written and
// are given back as given, until a profile turns the option on.
TEST(OptimizeOptions, RestoredNamesAreGivenBack) {
    using Named = std::vector<std::pair<std::string_view, bool>>;
    // set_named accepts names no profile knows, and named() lists every entry sorted by name,
    // whatever order they were set in.
    PathDataCore path = PathDataCore::parse("M0 0 L5 0 L5 5");
    path.options.set_named("zeta", true);
    path.options.set_named("useHorizontalAndVerticalLines", false);
    path.options.set_named("alpha", false);
    EXPECT_EQ(path.options.named(),
              (Named{{"alpha", false}, {"useHorizontalAndVerticalLines", false}, {"zeta", true}}));
    // Neither the unknown names nor the turned-off option change the written text.
    EXPECT_EQ(serialize_path(path.segments, 4, false, false, path.options), "M0 0 L5 0 L5 5");
    // "safe" turns on its four options, overriding the false useHorizontalAndVerticalLines, and
    // leaves alpha false and zeta true.
    path.optimize("safe");
    EXPECT_EQ(path.options.named(), (Named{{"alpha", false},
                                           {"removeUselessCommands", true},
                                           {"useHorizontalAndVerticalLines", true},
                                           {"useRelativeAbsolute", true},
                                           {"useShorthands", true},
                                           {"zeta", true}}));
    // Equal to the same names given in any order.
    PathOptions same = parse_optimize_options("safe");
    // name[0] == 'z' sets zeta true and alpha false, the reverse of the order used on the restored
    // state.
    for (const char* name : {"zeta", "alpha"}) same.set_named(name, name[0] == 'z');
    EXPECT_EQ(path.options, same);
    // Turning alpha on makes the two differ, so an entry set to false still counts in equality.
    same.set_named("alpha", true);
    EXPECT_NE(path.options, same);
}

}  // namespace
}  // namespace tarnel
