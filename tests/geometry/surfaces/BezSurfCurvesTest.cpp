/*
 * Checks the curves a Bezier surface yields along constant u or v, and the choice between the two
 * made by GetCurveBetween. The end points are passed as vertices with u in x and v in y. The
 * resulting curve has one segment per patch crossed and its own uniform parameter, so the tests
 * convert between curve and surface parameters before comparing points. One further test checks
 * that COrder and byte lists cut a net into the same patches.
 */
#include "geometry/surfaces/BezSurf.h"

#include "geometry/curves/Cseg.h"
#include "tests/geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A net whose points are all different.
CPointGrid CurvesNet(std::uint32_t columns, std::uint32_t rows)
{
    CPointGrid g(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            g(c, r) = CVertex(c + 0.1 * r * r, r, std::sin(c) + std::cos(2.0 * r) + 0.1 * c * r);
    return g;
}

// The reference points into the object owned by g, so that pointer must stay alive as long as the
// curve is used.
const CCseg& AsCseg(const std::unique_ptr<CGeo>& g)
{
    EXPECT_TRUE(g && g->IsCseg());
    return static_cast<const CCseg&>(*g);
}

} // namespace

TEST(BezSurfIsoCurves, AlongUCrossesPatchesAndEndsOnTheSurface)
{
    // Patch columns of degrees 3 and 2 over explicit u knots 0, 2, 3.
    CKnotenvektor u, v(0, 1);
    u.SetKnots(0, {0, 2, 3});
    const CBezSurf surf(CurvesNet(6, 3), COrder({3, 2}), COrder({2}), u, v, nullptr);

    const auto g = surf.GetIsoCurveU(CVertex(0.5, 0.4, 0), CVertex(2.6, 0.4, 0));
    const CCseg& curve = AsCseg(g);
    ASSERT_EQ(curve.GetSegmentCount(), 2);
    EXPECT_EQ(curve.GetSegmentDegree(0), 3);
    EXPECT_EQ(curve.GetSegmentDegree(1), 2);
    EXPECT_TRUE(curve.GetKnots().IsUniform());
    EXPECT_EQ(curve.GetControlPoints()(0, 0), surf.Evaluate(0.5, 0.4));
    // Degrees 3 and 2 share one control point, so the last index is 3 + 2 = 5. Both ends must
    // equal the evaluated surface points exactly.
    EXPECT_EQ(curve.GetControlPoints()(5, 0), surf.Evaluate(2.6, 0.4));
    // Segment 0 covers u 0.5 .. 2, segment 1 covers 2 .. 2.6.
    for (const double t : {0.3, 0.8, 1.25, 1.9}) {
        SCOPED_TRACE(t);
        // Each segment stretches its own piece of u to length 1: t = 0.3 gives 0.5 + 0.45 = 0.95
        // and t = 1.25 gives 2 + 0.15 = 2.15.
        const double uu = t < 1 ? 0.5 + 1.5 * t : 2 + 0.6 * (t - 1);
        ExpectNear(curve.GetPoint(t), surf.Evaluate(uu, 0.4), 1e-9);
    }

    // Ending on a knot takes no piece of the next patch.
    const auto toKnot = surf.GetIsoCurveU(CVertex(0, 0.4, 0), CVertex(2, 0.4, 0));
    ASSERT_EQ(AsCseg(toKnot).GetSegmentCount(), 1);
    EXPECT_EQ(AsCseg(toKnot).GetSegmentDegree(0), 3);
    ExpectNear(AsCseg(toKnot).GetPoint(0.5), surf.Evaluate(1, 0.4), 1e-9);

    // Running backwards gives the same curve reversed.
    const auto back = surf.GetIsoCurveU(CVertex(2.6, 0.4, 0), CVertex(0.5, 0.4, 0));
    // Over two segments, reversing maps t to 2 - t, so 0.5 here meets 1.5 on the forward curve.
    ExpectNear(AsCseg(back).GetPoint(0.5), curve.GetPoint(1.5), 1e-9);
    EXPECT_EQ(AsCseg(back).GetControlPoints()(0, 0), surf.Evaluate(2.6, 0.4));
}

TEST(BezSurfIsoCurves, AlongVUsesTheMiddleUAndRefusesAZeroRun)
{
    const CBezSurf surf(CurvesNet(3, 6), COrder({2}), COrder({2, 3}), nullptr);
    const auto g = surf.GetIsoCurveV(CVertex(0.4, 0.2, 0), CVertex(0.4, 1.7, 0));
    const CCseg& curve = AsCseg(g);
    ASSERT_EQ(curve.GetSegmentCount(), 2);
    EXPECT_EQ(curve.GetSegmentDegree(1), 3);
    // Segment 0 covers v from 0.2 to 1 with its middle at 0.6, and segment 1 covers 1 to 1.7 with
    // its middle at 1.35.
    ExpectNear(curve.GetPoint(0.5), surf.Evaluate(0.4, 0.6), 1e-9);
    ExpectNear(curve.GetPoint(1.5), surf.Evaluate(0.4, 1.35), 1e-9);

    // u of the two points differs: the curve runs at their mean, its ends on the points.
    const auto skew = surf.GetIsoCurveV(CVertex(0.3, 0.2, 0), CVertex(0.5, 1.7, 0));
    const CPointGrid& cp = AsCseg(skew).GetControlPoints();
    EXPECT_EQ(cp(0, 0), surf.Evaluate(0.3, 0.2));
    EXPECT_EQ(cp(5, 0), surf.Evaluate(0.5, 1.7));
    // The mean of 0.3 and 0.5 is 0.4, the u of the first curve, so the inner control points agree
    // and only the two ends are moved.
    for (std::uint32_t i = 1; i < 5; ++i)
        ExpectNear(cp(i, 0), curve.GetControlPoints()(i, 0));

    // A run of 5e-7 in the curve's own direction counts as zero however far apart the other
    // parameter is. The result is then null, as it is for a surface without patches.
    EXPECT_EQ(surf.GetIsoCurveV(CVertex(0.3, 0.5, 0), CVertex(0.6, 0.5000005, 0)), nullptr);
    EXPECT_EQ(surf.GetIsoCurveU(CVertex(0.3, 0.5, 0), CVertex(0.3000005, 0.9, 0)), nullptr);
    EXPECT_EQ(CBezSurf().GetIsoCurveU(CVertex(0, 0, 0), CVertex(1, 0, 0)), nullptr);
}

TEST(BezSurfIsoCurves, DegreeListsAsCOrderBuildTheSameSurface)
{
    const CPointGrid net = CurvesNet(6, 3);
    const std::vector<std::uint8_t> du{3, 2}, dv{2};
    const CBezSurf fromBytes(net, du, dv, nullptr);
    const CBezSurf fromOrder(net, COrder(du), COrder(dv), nullptr);
    ASSERT_EQ(fromOrder.GetNu(), 2);
    ASSERT_EQ(fromOrder.GetNv(), 1);
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(fromOrder.GetPatches().Cells()[k].GetNet().Cells(),
                  fromBytes.GetPatches().Cells()[k].GetNet().Cells());
}

TEST(BezSurfIsoCurves, CurveBetweenPicksTheIsoDirection)
{
    const CBezSurf surf(CurvesNet(6, 3), COrder({3, 2}), COrder({2}), nullptr);
    const CVertex a(0.5, 0.4, 0);
    // The points differ by 5e-7 in v, well inside the tolerance of 0.01, so the curve runs along
    // u. It crosses the knot at 1, and its first segment covers 0.5 to 1 with the middle at 0.75.
    const auto alongU = surf.GetCurveBetween(a, CVertex(1.5, 0.4000005, 0), 0.01);
    const auto alongV = surf.GetCurveBetween(a, CVertex(0.5000005, 0.9, 0), 0.01);
    ASSERT_NE(alongU, nullptr);
    ASSERT_NE(alongV, nullptr);
    // The curve may run between the two slightly different v values, so the comparison allows 1e-6
    // instead of 1e-9.
    ExpectNear(alongU->GetPoint(0.5), surf.Evaluate(0.75, 0.4), 1e-6);
    ExpectNear(alongV->GetPoint(0.5), surf.Evaluate(0.5, 0.65), 1e-6);
    EXPECT_EQ(AsCseg(alongU).GetSegmentCount(), 2);
    EXPECT_EQ(AsCseg(alongV).GetSegmentCount(), 1);
}
