#include "geometry/core/RoundedCorners.h"
#include "geometry/core/Solvers.h"
#include "geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace {

TEST(AppendRoundedCorner, RightAngleFilletWritesStraightPieceAndArc)
{
    std::vector<CVertex> out(1, CVertex(0, 0, 0));
    const int last = AppendRoundedCorner(1.0, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, out, 0);
    ASSERT_EQ(last, 4);
    ExpectNear(out[1], {1, 0, 0}, 1e-4);
    ExpectNear(out[2], {1.5523, 0, 0}, 1e-4);
    ExpectNear(out[3], {2, 0.4477, 0}, 1e-4);
    ExpectNear(out[4], {2, 1, 0}, 1e-4);
    // A negative radius is used by its magnitude.
    std::vector<CVertex> negative(1, CVertex(0, 0, 0));
    EXPECT_EQ(AppendRoundedCorner(-1.0, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, negative, 0), 4);
    EXPECT_EQ(negative, out);
}

TEST(AppendRoundedCorner, GrowthTellsTheKindOfCorner)
{
    struct Case {
        const char* name;
        double rho;
        CVertex p0, p1, p2, lastWritten;
        int growth;
    };
    const Case cases[] = {
        {"radius 0 at a corner already written", 0.0, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {2, 0, 0}, 0},
        {"radius 0 elsewhere", 0.0, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 0, 0}, 1},
        {"straight continuation", 1.0, {0, 0, 0}, {2, 0, 0}, {4, 0.001, 0}, {0, 0, 0}, 1},
        {"arc starting at the last point", 1.0, {0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 0, 0}, 3},
        {"corner above 90.1 degrees is cut", 1.0, {0, 0, 0}, {4, 0, 0}, {2, 2, 0}, {0, 0, 0}, 7},
        {"spike whose arms coincide", 1.0, {0, 0, 0}, {4, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},
        {"spike whose tip is written", 1.0, {0, 0, 0}, {4, 0, 0}, {0, 0, 0}, {4, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<CVertex> out(3, c.lastWritten);
        EXPECT_EQ(AppendRoundedCorner(c.rho, c.p0, c.p1, c.p2, out, 2) - 2, c.growth) << c.name;
        for (const CVertex& p : out)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name;
    }
}

TEST(AppendRoundedCorner, CutCornerArcsJoinAndEndOnTheSecondArm)
{
    // 135 degree turn: two arcs of 67.5 degrees, the second starting where the first ends.
    std::vector<CVertex> out(1, CVertex(0, 0, 0));
    const int last = AppendRoundedCorner(1.0, {0, 0, 0}, {4, 0, 0}, {2, 2, 0}, out, 0);
    ASSERT_EQ(last, 7);
    EXPECT_NEAR(out[1].y, 0.0, 1e-12);                        // straight piece on the first arm
    const CVertex end = out[7];
    EXPECT_NEAR(end.x + end.y, 4.0, 1e-12);                  // on the second arm x + y = 4
    EXPECT_NEAR((end - CVertex(4, 0, 0)).Length(), std::tan(3 * std::acos(-1.0) / 8), 1e-9);
}

TEST(AppendRoundedCorner, CutCornerTooLargeForItsArmsKeepsTheArmDirections)
{
    // Radius 3 at the 135 degree corner cuts 5.24 off each arm, more than either arm holds.
    // The arcs are those of the same corner with long arms (they overshoot the short ones).
    const CVertex p1(4, 0, 0);
    const CVektor e2 = CVektor(-1, 1, 0).Normalized();
    std::vector<CVertex> shortArms(1, CVertex(0, 0, 0));
    std::vector<CVertex> longArms(1, CVertex(0, 0, 0));
    ASSERT_EQ(AppendRoundedCorner(3.0, {0, 0, 0}, p1, {2, 2, 0}, shortArms, 0), 7);
    ASSERT_EQ(AppendRoundedCorner(3.0, {-100, 0, 0}, p1, p1 + e2 * 100, longArms, 0), 7);
    for (std::size_t i = 0; i < longArms.size(); ++i)
        ExpectNear(shortArms[i], longArms[i], 1e-12);
}

TEST(LimitCornerRadii, NeighboursShareTheSegmentBetweenThem)
{
    const std::vector<CVertex> open = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}};
    EXPECT_EQ(LimitCornerRadii(open, {0, 10, 10, 7}), (std::vector<double>{0, 0.5, 0.5, 7}));
    const std::vector<double> limited = LimitCornerRadii(open, {0, 0.2, 10, 0});
    EXPECT_DOUBLE_EQ(limited[1], 0.2);
    EXPECT_DOUBLE_EQ(limited[2], 0.8);

    // Closed unit square: every corner gets half of each side; index 0 repeats the closing one.
    const std::vector<CVertex> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    const std::vector<double> r = LimitCornerRadii(square, {9, 9, 9, 9, 9});
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_NEAR(r[i], 0.5, 1e-12) << i;

    // A straight corner takes its wanted radius at once.
    const std::vector<CVertex> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(LimitCornerRadii(line, {0, 3, 0}), (std::vector<double>{0, 3, 0}));
    EXPECT_TRUE(LimitCornerRadii({}, {}).empty());
    EXPECT_THROW(LimitCornerRadii(line, {1}), std::invalid_argument);
}

// Sum of the tangent lengths of the two corners at the ends of every segment, minus the
// segment's length: at most 0 when the fillets fit. Corner i is every inner point of an open
// polyline and every point of a closed one (point 0 standing for the closing corner).
double WorstOverlap(const std::vector<CVertex>& p, const std::vector<double>& r)
{
    const int n = static_cast<int>(p.size());
    const bool closed = (p[0] - p[n - 1]).Length() < 1e-6;
    const auto tangent = [&](int i) {
        if (closed && (i == 0 || i == n - 1))
            return r[n - 1] * HalfAngleCotangent(p[n - 2], p[n - 1], p[1]);
        if (i == 0 || i == n - 1)
            return 0.0;
        return r[i] * HalfAngleCotangent(p[i - 1], p[i], p[i + 1]);
    };
    double worst = -1e300;
    for (int k = 0; k + 1 < n; ++k)
        worst = std::max(worst, tangent(k) + tangent(k + 1) - (p[k + 1] - p[k]).Length());
    return worst;
}

TEST(LimitCornerRadii, FilletsFitOnEverySegmentOpenOrClosed)
{
    // A 1 x 5 rectangle asks for radius 10 everywhere: each corner gets half of a short side.
    // The closing corner once drew on its own copy of the first side and took all of it.
    const std::vector<CVertex> rectangle = {{0, 0, 0}, {1, 0, 0}, {1, 5, 0}, {0, 5, 0}, {0, 0, 0}};
    const std::vector<double> r = LimitCornerRadii(rectangle, std::vector<double>(5, 10.0));
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_NEAR(r[i], 0.5, 1e-12) << i;

    // Random polylines of 3 to 9 points with random wanted radii, open and closed.
    std::mt19937_64 random(7);
    const auto uniform = [&random](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(random() >> 11) * 0x1.0p-53;
    };
    for (int trial = 0; trial < 400; ++trial) {
        const bool closed = trial % 2 == 1;
        const int corners = 2 + trial % 7;
        std::vector<CVertex> p;
        for (int i = 0; i < corners + (closed ? 0 : 1); ++i)
            p.emplace_back(uniform(-5, 5), uniform(-5, 5), 0.0);
        p.push_back(closed ? p.front() : CVertex(uniform(-5, 5), uniform(-5, 5), 0.0));
        std::vector<double> wanted;
        for (std::size_t i = 0; i < p.size(); ++i)
            wanted.push_back(uniform(0, 8));
        const std::vector<double> limited = LimitCornerRadii(p, wanted);
        EXPECT_LE(WorstOverlap(p, limited), 1e-9) << "trial " << trial;
        for (std::size_t i = 1; i + 1 < p.size(); ++i)
            EXPECT_LE(limited[i], wanted[i]) << "trial " << trial;
    }
}

} // namespace
