#pragma once
// Shared checks and small curves of the CCseg operation tests.

#include "geometry/curves/CsegFixture.h"
#include "geometry/GeoExpect.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace cseg_ops {

inline std::vector<double> Knots(const CCseg& c)
{
    return c.GetKnots().GetExpandedKnots();
}

inline std::vector<int> Degrees(const CCseg& c)
{
    return {c.GetOrder().Degrees().begin(), c.GetOrder().Degrees().end()};
}

// The same curve points at `samples` parameters across [a, b].
inline void ExpectSameShape(const CCseg& actual, const CCseg& expected, double a, double b, double tol = 1e-12)
{
    const int samples = 17;
    for (int k = 0; k <= samples; ++k) {
        const double t = a + (b - a) * k / samples;
        SCOPED_TRACE(testing::Message() << "t " << t);
        ExpectNear(actual.GetPoint(t), expected.GetPoint(t), tol);
    }
}

// Counts, degree list, segment table, knots and points all as before.
inline void ExpectUnchanged(const CCseg& c, const CCseg& before)
{
    EXPECT_EQ(c.GetSegmentCount(), before.GetSegmentCount());
    EXPECT_EQ(c.GetPointCount(), before.GetPointCount());
    EXPECT_EQ(Degrees(c), Degrees(before));
    EXPECT_EQ(c.GetSegmentStarts(), before.GetSegmentStarts());
    EXPECT_EQ(c.GetKnots().IsUniform(), before.GetKnots().IsUniform());
    EXPECT_EQ(Knots(c), Knots(before));
    EXPECT_EQ(c.GetControlPoints().Cells(), before.GetControlPoints().Cells());
}

// Every count consistent and every value a number.
inline void ExpectSound(const CCseg& c)
{
    EXPECT_EQ(c.GetPointCount(), c.GetOrder().GetDegreeSum() + 1);
    EXPECT_EQ(static_cast<int>(c.GetControlPoints().GetColumns()), c.GetPointCount());
    EXPECT_EQ(c.GetKnots().GetSpans(), c.GetSegmentCount());
    for (double k : Knots(c))
        EXPECT_TRUE(std::isfinite(k));
    for (const CVertex& p : c.GetControlPoints().Cells())
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// A line and a cubic bow on explicit knots 0, 2, 3.
inline CCseg LineAndBow()
{
    return MakeCseg({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {4, 1, 0}, {5, 0, 0}}, {1, 3}, {0.0, 2.0, 3.0});
}

// (0, 0) -> (10, 0) -> (10, 10): a right-angled corner at t = 1.
inline CCseg Corner()
{
    return MakeCseg({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {1, 1});
}

// The quarter of the circle of radius r about the origin, from (r, 0) to (0, r), one cubic.
inline CCseg QuarterCircle(double r)
{
    const double k = r * 4.0 / 3.0 * std::tan(std::numbers::pi / 8);
    return MakeCseg({{r, 0, 0}, {r, k, 0}, {k, r, 0}, {0, r, 0}}, {3});
}

// Every point the same: no length, no direction, no tangent.
inline CCseg Collapsed()
{
    const CVertex p(3, 4, 0);
    return MakeCseg({p, p, p, p, p}, {1, 3});
}

} // namespace cseg_ops
