/*
 * Checks the two ways between a patch and curves: iso curves taken out of a patch, and a patch
 * built from four border curves. Small helpers make one-segment curves from bare points, so that
 * expected control points can be written down by hand. The four curves come in the order v = 0, v
 * = 1, u = 0, u = 1, the first two running along u and the others along v. Border tangents use the
 * same order and are applied to a finished patch, where they move inner control points and leave
 * the border alone.
 */
#include "geometry/surfaces/Patch.h"

#include "geometry/curves/Cseg.h"
#include "tests/geometry/GeoExpect.h"
#include "tests/geometry/surfaces/PatchFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using patch_test::PatchNet;

// Cubic in u, quadratic in v, no symmetry: every index mix-up shows.
CPatch IrregularCurvePatch()
{
    // Each line of the list is one row of constant v. Four columns give degree 3 along u and three
    // rows degree 2 along v, the degrees the iso curves are checked for.
    return PatchNet(4, 3,
               {{0, 0, 0}, {1, 0.2, 0.5}, {2.1, -0.3, 0.2}, {3, 0.1, -0.4},
                {0.2, 1, 0.7}, {1.3, 1.4, 2.0}, {1.9, 0.8, -1.0}, {3.2, 1.1, 0.3},
                {-0.1, 2, 0.1}, {0.9, 2.3, -0.6}, {2.2, 1.7, 1.5}, {3.1, 2.2, 0.0}});
}

// One segment through the points (degree = points - 1).
CCseg Curve(std::vector<CVertex> points)
{
    // The size is read before the points are moved into the row, and the degree is then taken from
    // the row, as the vector can no longer be relied on.
    CPointGrid row(static_cast<std::uint32_t>(points.size()), 1);
    row.Cells() = std::move(points);
    return CCseg(row, static_cast<int>(row.GetColumns()) - 1);
}

CCseg Line(const CVertex& a, const CVertex& b)
{
    return Curve({a, b});
}

// The straight line a-b as a cubic with its inner points at thirds.
CCseg CubicLine(const CVertex& a, const CVertex& b)
{
    // Inner points at thirds keep the speed constant, so this is the same curve as Line(a, b)
    // raised to degree 3.
    const CVektor d = (b - a) / 3.0;
    return Curve({a, a + d, a + 2.0 * d, b});
}

} // namespace

TEST(CPatchIsoCurves, FollowThePatchInsideAndTakeBordersAsTheyAre)
{
    const CPatch patch = IrregularCurvePatch();
    for (const double fixed : {0.0, 5e-7, 0.37, 0.9999995, 1.0}) {
        SCOPED_TRACE(fixed);
        const auto alongU = patch.GetIsoCurveU(fixed);
        const auto alongV = patch.GetIsoCurveV(fixed);
        ASSERT_EQ(alongU->GetSegmentCount(), 1);
        EXPECT_EQ(alongU->GetSegmentDegree(0), 3);
        EXPECT_EQ(alongV->GetSegmentDegree(0), 2);
        for (const double t : {0.0, 0.25, 0.6, 1.0}) {
            // The tolerance leaves room for fixed = 5e-7 and 0.9999995, where the curve is the
            // border itself and so differs slightly from the patch at that parameter.
            ExpectNear(alongU->GetPoint(t), patch.Evaluate(t, fixed), 1e-5);
            ExpectNear(alongV->GetPoint(t), patch.Evaluate(fixed, t), 1e-5);
        }
    }
    // Near the ends the border lines are copied, not blended.
    const auto bottom = patch.GetIsoCurveU(5e-7);
    const auto right = patch.GetIsoCurveV(0.9999995);
    for (std::uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(bottom->GetControlPoints()(c, 0), patch.GetNet()(c, 0));
    // Exact equality tells a copy from a blend, which would be off by a tiny amount here. The
    // curve along v at u near 1 is the last column, 3.
    for (std::uint32_t r = 0; r < 3; ++r)
        EXPECT_EQ(right->GetControlPoints()(r, 0), patch.GetNet()(3, r));
}

TEST(CPatchIsoCurves, BilinearPatchGivesStraightLines)
{
    const CPatch patch = PatchNet(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    const auto u = patch.GetIsoCurveU(0.5);
    const auto v = patch.GetIsoCurveV(0.25);
    ASSERT_EQ(u->GetSegmentDegree(0), 1);
    ExpectNear(u->GetControlPoints()(0, 0), CVertex(0, 0.5, 0));
    ExpectNear(u->GetControlPoints()(1, 0), CVertex(1, 0.5, 0));
    ExpectNear(v->GetControlPoints()(0, 0), CVertex(0.25, 0, 0));
    ExpectNear(v->GetControlPoints()(1, 0), CVertex(0.25, 1, 0));
}

TEST(CPatchFromCurves, FourLinesGiveTheBilinearPatch)
{
    const CVertex a(0, 0, 0), b(2, 0, 1), c(0, 3, 0), d(2, 3, 2);
    // Neighbouring curves must meet in the corners: a, b, c, d sit at (0, 0), (1, 0), (0, 1), (1,
    // 1) in (u, v).
    const std::array<CCseg, 4> curves{Line(a, b), Line(c, d), Line(a, c), Line(b, d)};
    const CPatch patch(curves);
    const CPointGrid& n = patch.GetNet();
    ASSERT_EQ(n.GetColumns(), 2u);
    ASSERT_EQ(n.GetRows(), 2u);
    EXPECT_EQ(n(0, 0), a);
    EXPECT_EQ(n(1, 0), b);
    EXPECT_EQ(n(0, 1), c);
    EXPECT_EQ(n(1, 1), d);
    // The inputs are left as they were.
    EXPECT_EQ(curves[0].GetSegmentDegree(0), 1);
}

TEST(CPatchFromCurves, OneCubicCurveRaisesItsDirection)
{
    const CVertex a(0, 0, 0), b(3, 0, 0), c(0, 1, 0), d(3, 1, 0);
    const CCseg top = Curve({c, {1, 1.5, 0}, {2, 1.5, 0}, d});
    const std::array<CCseg, 4> curves{Line(a, b), top, Line(a, c), Line(b, d)};
    const CPatch patch(curves);
    const CPointGrid& n = patch.GetNet();
    ASSERT_EQ(n.GetColumns(), 4u);
    ASSERT_EQ(n.GetRows(), 2u);
    // The straight bottom line is raised to degree 3 to match the top, which puts its points at x
    // = 0, 1, 2, 3. The top already has that degree and is taken over exactly.
    for (std::uint32_t i = 0; i < 4; ++i) {
        ExpectNear(n(i, 0), CVertex(i, 0, 0));
        EXPECT_EQ(n(i, 1), top.GetControlPoints()(i, 0));
    }
}

TEST(CPatchFromCurves, BicubicParallelogramFillsTheBilinearNet)
{
    // A skewed parallelogram: the parallelogram completions are exact bilinear points.
    const CVertex a(0, 0, 0), b(3, 0, 1.5), c(1, 3, 0), d = b + (c - a);
    const std::array<CCseg, 4> curves{CubicLine(a, b), CubicLine(c, d), CubicLine(a, c), CubicLine(b, d)};
    const CPatch patch(curves);
    const CPointGrid& n = patch.GetNet();
    ASSERT_EQ(n.GetColumns(), 4u);
    ASSERT_EQ(n.GetRows(), 4u);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t col = 0; col < 4; ++col)
            ExpectNear(n(col, r), a + (col / 3.0) * (b - a) + (r / 3.0) * (c - a));
}

TEST(CPatchFromCurves, BorderTangentsMoveTheInnerPointsOfTheirCorners)
{
    const CVertex a(0, 0, 0), b(3, 0, 0), c(0, 3, 0), d(3, 3, 0);
    const std::array<CCseg, 4> border{CubicLine(a, b), CubicLine(c, d), CubicLine(a, c), CubicLine(b, d)};
    CPatch patch(border);
    // This has to be a copy: GetNet gives access to the patch's own net, which the tangents
    // change.
    const CPointGrid before = patch.GetNet();

    // Only along v = 0: a tangent turning from +z to +y. Raised to degree 3 its vectors are
    // (0, j / 3, 1 - j / 3), each rescaled to the width 3 across the patch.
    const CVertex o(0, 0, 0);
    const CCseg zero = Line(o, o);
    const std::array<CCseg, 4> tangents{Line({0, 0, 1}, {0, 1, 0}), zero, zero, zero};
    patch.ApplyBorderTangents(tangents);

    // At j = 1 the vector (0, 1/3, 2/3) has length sqrt(5) / 3. Scaled to length 3 it becomes (0,
    // s, 2s) with s = 3 / sqrt(5), about 1.34.
    const double s = 3.0 / std::sqrt(5.0);
    const CVektor t0(0, 0, 3), t1(0, s, 2 * s), t2(0, 2 * s, s), t3(0, 3, 0);
    const CPointGrid& n = patch.GetNet();
    // An inner point moves by a sixth of the difference between its own tangent and the one at the
    // nearer corner, here by about (0, 0.224, -0.053).
    ExpectNear(n(1, 1), before(1, 1) + (t1 - t0) / 6.0);
    ExpectNear(n(2, 1), before(2, 1) + (t2 - t3) / 6.0);
    // The tangents along the other three borders are zero, so the inner row next to v = 1 stays
    // put.
    EXPECT_EQ(n(1, 2), before(1, 2));
    EXPECT_EQ(n(2, 2), before(2, 2));
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(n(i, 0), before(i, 0));
        EXPECT_EQ(n(0, i), before(0, i));
    }

    // Nets smaller than 4 x 4 are left alone.
    const std::array<CCseg, 4> lines{Line(a, b), Line(c, d), Line(a, c), Line(b, d)};
    CPatch bilinear(lines);
    const CPointGrid small = bilinear.GetNet();
    bilinear.ApplyBorderTangents(tangents);
    EXPECT_EQ(bilinear.GetNet().Cells(), small.Cells());
}
