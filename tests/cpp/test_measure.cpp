// Measurement internals that Python cannot reach: derivative roots and the length recursion caps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "measure/measure.hpp"

namespace tarnel {
namespace {

// Checks two measuring routines directly: cubic_derivative_roots against a table of one-axis
// control values, and cubic_length, whose halving stops once the control polygon exceeds the chord
// by no more than the tolerance or at CUBIC_LENGTH_MAX_DEPTH. cubic_length must also match
// plain_cubic_length, a direct recursive reference, bit for bit, and must spend its MeasureBudget
// one step per node. path_length_value is run with a large budget to show that scaling a curve up
// leaves its step count unchanged.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct RootsCase {
    const char* name;
    double p0, p1, p2, p3;
    std::vector<double> expected;  // formula order
};

// With d0 = p1 − p0, d1 = p2 − p1 and d2 = p3 − p2, the derivative is, up to a factor 3, d0 + 2(d1
// − d0)t + (d0 − 2d1 + d2)t². For 0, 10, −10, 0 that is 10 − 60t + 60t², with roots (3 ∓ √3)/6.
// Flipping every sign swaps the listed order, so the order follows the sign of the leading term,
// not the size of the roots.
const RootsCase ROOTS_CASES[] = {
    {"flat", 0, 0, 0, 0, {}},
    {"uniform line: derivative constant", 0, 1, 2, 3, {}},
    {"quadratic term vanishes: one root", 0, 1, 1, 0, {0.5}},
    {"two roots", 0, 10, -10, 0, {(3 - std::sqrt(3.0)) / 6, (3 + std::sqrt(3.0)) / 6}},
    {"negative leading term keeps formula order",
     0,
     -10,
     10,
     0,
     {(3 + std::sqrt(3.0)) / 6, (3 - std::sqrt(3.0)) / 6}},
    {"double root reported twice", 0, 1, 1, 1, {1.0, 1.0}},
    {"monotone: negative discriminant", 0, 1, 2, 4, {}},
    {"a root outside [0, 1] is kept", 0, 1, 3, 6, {-0.5}},
};

class DerivativeRoots_ : public ::testing::TestWithParam<RootsCase> {};

TEST_P(DerivativeRoots_, MatchesTable) {
    const RootsCase& c = GetParam();
    DerivativeRoots roots = cubic_derivative_roots(c.p0, c.p1, c.p2, c.p3);
    ASSERT_EQ(roots.count, c.expected.size()) << c.name;
    for (std::size_t i = 0; i < roots.count; ++i) {
        EXPECT_DOUBLE_EQ(roots.t[i], c.expected[i]) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DerivativeRoots_, ::testing::ValuesIn(ROOTS_CASES));

// A NaN coordinate does not drop roots: the count stays 2 and both slots hold NaN.
TEST(DerivativeRoots, NaNCoordinateGivesNaNRootsThatBoundsIgnore) {
    DerivativeRoots roots = cubic_derivative_roots(NaN, 1, 2, 3);
    ASSERT_EQ(roots.count, 2u);
    EXPECT_TRUE(std::isnan(roots.t[0]));
    EXPECT_TRUE(std::isnan(roots.t[1]));
}

TEST(DerivativeRoots, TinyLeadingTermFallsBackToLinear) {
    // a = 3 * 3e-13 < 1e-12: treated as the linear case.
    DerivativeRoots roots = cubic_derivative_roots(0, 1, 1, 3e-13);
    ASSERT_EQ(roots.count, 1u);
    EXPECT_DOUBLE_EQ(roots.t[0], 0.5);
}

// Chord A to D is 10 and each of the three control legs is 10, so the first estimate is (10 + 30)
// / 2 = 20.
const Point A{0, 0}, B{0, 10}, C{10, 10}, D{10, 0};  // chord 10, control polygon 30

// At or past the cap the mean is returned without testing the tolerance, and 1000 shows that
// depths beyond the cap are accepted.
TEST(CubicLength, DepthCapReturnsMeanOfChordAndPolygon) {
    EXPECT_EQ(cubic_length(CUBIC_LENGTH_MAX_DEPTH, A, B, C, D, 0.0), 20.0);
    EXPECT_EQ(cubic_length(1000, A, B, C, D, 0.0), 20.0);
    EXPECT_EQ(CUBIC_LENGTH_MAX_DEPTH, 16u);
}

TEST(CubicLength, ToleranceMetAtOnceStopsAtDepthZero) {
    EXPECT_EQ(cubic_length(0, A, B, C, D, 20.0), 20.0);
    EXPECT_NE(cubic_length(0, A, B, C, D, 19.99), 20.0);
}

// A negative tolerance is never met because the polygon is never shorter than the chord, and every
// comparison with NaN is false, so both runs split every branch down to the cap.
TEST(CubicLength, NaNToleranceHalvesToTheCapLikeAnUnreachableOne) {
    double full = cubic_length(0, A, B, C, D, -1.0);
    EXPECT_EQ(cubic_length(0, A, B, C, D, NaN), full);
    // Full depth agrees with a fine tolerance on this smooth curve.
    EXPECT_NEAR(full, cubic_length(0, A, B, C, D, 1e-9), 1e-9);
}

// The halving recursion exactly as documented, to check the explicit-stack version against.
double plain_cubic_length(unsigned depth, Point p0, Point p1, Point p2, Point p3, double tol) {
    // The midpoint is taken as (b − a) / 2 + a, and the legs are added in a fixed order.
    // Reordering these operations can change the last bit and break the bit-for-bit comparison.
    auto dist = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
    auto mid = [](Point a, Point b) {
        return Point{(b.x - a.x) * 0.5 + a.x, (b.y - a.y) * 0.5 + a.y};
    };
    double chord = dist(p0, p3);
    double polygon = dist(p2, p3) + (dist(p1, p2) + dist(p0, p1));
    if (depth >= 16 || polygon - chord <= tol) return (chord + polygon) * 0.5;
    // This is one de Casteljau split at t = 0.5. s lies on the curve, and the two halves have
    // control points p0, m01, m012, s and s, m123, m23, p3.
    Point m01 = mid(p0, p1), m12 = mid(p1, p2), m23 = mid(p2, p3);
    Point m012 = mid(m01, m12), m123 = mid(m12, m23), s = mid(m012, m123);
    return plain_cubic_length(depth + 1, p0, m01, m012, s, tol) +
           plain_cubic_length(depth + 1, s, m123, m23, p3, tol);
}

bool same_double(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The fixed seed 7 keeps the 400 cases repeatable. The scales span 1e-200 to 1e300 to probe
// extreme magnitudes, and depths 0, 9 and 16 start the recursion at the root, midway and at the
// cap.
TEST(CubicLength, EqualsThePlainRecursionBitForBit) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double scales[] = {1e-200, 1e-9, 1e-3, 1.0, 40.0, 1e6, 1e150, 1e300};
    const double tolerances[] = {1e-9, 1e-6, 0.01, 1.0, NaN};
    for (int i = 0; i < 400; ++i) {
        double scale = scales[i % 8];
        Point p[4];
        for (Point& q : p) q = {unit(random) * scale, unit(random) * scale};
        // Cases with i % 5 == 4 also take the NaN tolerance, so near-collinear controls are always
        // paired with it.
        if (i % 5 == 4) p[2] = {p[1].x * (1 + 1e-12), p[1].y};  // near-collinear controls
        // Every third case scales the tolerance with the coordinates. For i = 0 that is 1e-9 ×
        // 1e-200.
        double tol = tolerances[i % 5] * (i % 3 == 0 ? scale : 1.0);
        for (unsigned depth : {0u, 9u, 16u}) {
            double expected = plain_cubic_length(depth, p[0], p[1], p[2], p[3], tol);
            double actual = cubic_length(depth, p[0], p[1], p[2], p[3], tol);
            ASSERT_TRUE(same_double(actual, expected))
                << i << " depth " << depth << ": " << actual << " vs " << expected;
        }
    }
    // Non-finite and overflowing coordinates.
    const Point odd[][4] = {{{Inf, 0}, B, C, D},
                            {A, {NaN, 1}, C, D},
                            {{-1e308, 0}, {1e308, 1e308}, {1e308, -1e308}, {1e308, 0}},
                            {{0, -Inf}, {0, Inf}, C, {NaN, NaN}}};
    // Infinite, NaN and ±1e308 coordinates, whose differences overflow, must still give the same
    // bits, with NaN matching NaN.
    for (const auto& q : odd) {
        for (double tol : {0.0, 0.01, NaN}) {
            ASSERT_TRUE(same_double(cubic_length(0, q[0], q[1], q[2], q[3], tol),
                                    plain_cubic_length(0, q[0], q[1], q[2], q[3], tol)));
        }
    }
}

// The work of measuring a curve does not grow with its size: past some ten million units the
// halving stops at a fixed fraction of the curve, so a curve a trillion times larger takes the
// same steps (and gives the same length, scaled) as one of 1e7.
TEST(PathLength, WorkOfAHugeCurveDoesNotGrowWithItsSize) {
    // The budget starts at 2^40 steps, and the steps spent are that start minus what the budget
    // has left.
    auto steps_and_length = [](const std::string& d) {
        MeasureBudget budget{std::int64_t{1} << 40};
        const double length = path_length_value(d, std::nullopt, &budget);
        return std::pair((std::int64_t{1} << 40) - budget.steps, length);
    };
    for (const char* form : {"M0 0c%s 0 %s %s 0 %s", "M0 0a%s %s 0 1 1 0 %s"}) {
        auto path = [&](const char* size) {
            std::string d;
            for (const char* at = form; *at != 0; ++at) {
                if (at[0] == '%' && at[1] == 's') {
                    d += size;
                    ++at;
                } else {
                    d += *at;
                }
            }
            return d;
        };
        const auto [reference_steps, reference_length] = steps_and_length(path("1e7"));
        for (const char* size : {"1e20", "1e100", "1e200", "1e300", "1e307"}) {
            const auto [steps, length] = steps_and_length(path(size));
            EXPECT_EQ(steps, reference_steps) << path(size);
            // Length scales linearly: 1e20 over 1e7 is a factor of 1e13, and the ratio must be 1
            // within 1e-12.
            EXPECT_NEAR(length / (reference_length * (std::strtod(size, nullptr) / 1e7)), 1.0,
                        1e-12)
                << path(size);
        }
        // 2047 is the node count of a full binary tree of 11 levels.
        EXPECT_LE(reference_steps, 4 * 2047) << path("1e7");
    }
}

TEST(CubicLength, BudgetSpendsOneStepPerNodeAndStopsWhenSpent) {
    // An unreachable tolerance halves to the cap: every node of a full tree of 17 levels.
    const std::int64_t nodes = (std::int64_t{1} << (CUBIC_LENGTH_MAX_DEPTH + 1)) - 1;
    const double full = cubic_length(0, A, B, C, D, -1.0);
    // A budget of exactly 2^17 − 1 = 131071 steps ends with nothing left. One step fewer throws
    // rather than returning a partial length.
    MeasureBudget enough{nodes};
    EXPECT_TRUE(same_double(cubic_length(0, A, B, C, D, -1.0, &enough), full));
    EXPECT_EQ(enough.steps, 0);
    MeasureBudget short_of_one{nodes - 1};
    EXPECT_THROW(cubic_length(0, A, B, C, D, -1.0, &short_of_one), MeasureBudgetSpent);
}

// All four points lie on one line, so the polygon equals the chord (3) and a zero tolerance passes
// at the root.
TEST(CubicLength, StraightCubicIsItsChord) {
    EXPECT_EQ(cubic_length(0, {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0.0), 3.0);
}

// The depth cap ends these runs even though NaN comparisons never meet the tolerance.
TEST(CubicLength, NonFiniteCoordinatesTerminateWithNonFiniteLength) {
    EXPECT_FALSE(std::isfinite(cubic_length(0, {Inf, 0}, B, C, D, 0.01)));
    EXPECT_FALSE(std::isfinite(cubic_length(0, A, {NaN, 0}, C, D, 0.01)));
    EXPECT_FALSE(std::isfinite(cubic_length(0, {-1e308, 0}, {1e308, 1e308}, C, {1e308, 0}, 1e-9)));
}

}  // namespace
}  // namespace tarnel
