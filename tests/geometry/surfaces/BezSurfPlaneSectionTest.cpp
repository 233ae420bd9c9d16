#include "geometry/core/Plane.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"

#include "BezSurfFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Two bumps of height 1 side by side: two bicubic patches along u over x 0 .. 6, y 0 .. 3,
// the inner net points of each patch raised.
CBezSurf TwoBumps()
{
    CPointGrid net(7, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 7; ++c) {
            const bool inner = (r == 1 || r == 2) && c % 3 != 0;
            net(c, r) = CVertex(c, r, inner ? 1.0 : 0.0);
        }
    return CBezSurf(net, std::vector<std::uint8_t>{3, 3}, std::vector<std::uint8_t>{3}, nullptr);
}

} // namespace

TEST(BezSurfPlaneSection, PolylinePointsEvaluateOntoThePlane)
{
    // 3 x 2 curved cubic patches; the net point (c, r) lies at x = c, y = r.
    const CBezSurf s = bezsurf_test::Surface({3, 3, 3}, {3, 3});
    const CPlane planes[] = {CPlane(CVertex(4.5, 2.5, 0.0), CVektor(0, 1, 0)),
                             CPlane(CVertex(4.5, 3.5, 0.0), CVektor(0.2, 1, 0).Normalized()),
                             CPlane(CVertex(0.0, 0.0, 0.5), CVektor(0.05, 0.0, 1).Normalized())};
    for (const CPlane& plane : planes) {
        const std::unique_ptr<CVertexArray> line = s.GetSectionPolyline(plane);
        ASSERT_TRUE(line);
        ASSERT_GE(line->Points().size(), 2u);
        for (const CVertex& p : line->Points()) {
            EXPECT_EQ(p.z, 0.0);
            EXPECT_NEAR(plane.GetDistance(s.Evaluate(p.x, p.y)), 0.0, 1e-6);
        }
    }
    // The surface keeps no section of its own from the query, and hiding it changes nothing.
    EXPECT_EQ(s.GetSectionResult(), nullptr);
    CBezSurf hidden = bezsurf_test::Surface({3, 3, 3}, {3, 3});
    hidden.SetVisible(0);
    const std::unique_ptr<CVertexArray> a = hidden.GetSectionPolyline(planes[0]);
    const std::unique_ptr<CVertexArray> b = s.GetSectionPolyline(planes[0]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Points(), b->Points());
}

TEST(BezSurfPlaneSection, PlanesCutTogetherAsEachAlone)
{
    // Runs of parallel planes share one turned copy; the answers are those of one plane at a
    // time, in order, whatever the neighbours: misses, a zero normal and a change of normal.
    const CBezSurf s = bezsurf_test::Surface({3, 3, 3}, {3, 3});
    const std::vector<CPlane> planes = {
        CPlane(CVertex(1.5, 0.0, 0.0), CVektor(1, 0, 0)),  CPlane(CVertex(4.25, 0.0, 0.0), CVektor(1, 0, 0)),
        CPlane(CVertex(100.0, 0.0, 0.0), CVektor(1, 0, 0)), CPlane(CVertex(7.5, 0.0, 0.0), CVektor(1, 0, 0)),
        CPlane(CVertex(4.5, 2.5, 0.0), CVektor(0, 0, 0)),   CPlane(CVertex(4.5, 2.5, 0.0), CVektor(0, 1, 0)),
        CPlane(CVertex(4.5, 3.5, 0.0), CVektor(0, 1, 0)),   CPlane(CVertex(2.0, 0.0, 0.0), CVektor(1, 0, 0)),
    };
    const std::vector<std::unique_ptr<CVertexArray>> together = s.GetSectionPolylines(planes);
    ASSERT_EQ(together.size(), planes.size());
    for (std::size_t i = 0; i < planes.size(); ++i) {
        SCOPED_TRACE(i);
        const std::unique_ptr<CVertexArray> alone = s.GetSectionPolyline(planes[i]);
        ASSERT_EQ(bool(together[i]), bool(alone));
        if (alone) {
            EXPECT_EQ(together[i]->Points(), alone->Points());
            for (const CVertex& p : alone->Points())
                EXPECT_NEAR(planes[i].GetDistance(s.Evaluate(p.x, p.y)), 0.0, 1e-6);
        }
    }
    EXPECT_FALSE(together[2]); // beyond the surface
    EXPECT_FALSE(together[4]); // no normal
    EXPECT_TRUE(together[0] && together[1] && together[3] && together[5] && together[6] && together[7]);
    EXPECT_TRUE(s.GetSectionPolylines({}).empty());
}

TEST(BezSurfPlaneSection, TheNearestOfTwoPiecesIsChosen)
{
    const CBezSurf s = TwoBumps();
    // z = 0.3 rings both bumps; the plane's origin says which ring is wanted.
    for (const double x : {1.5, 4.5}) {
        const CPlane plane(CVertex(x, 1.5, 0.3), CVektor(0, 0, 1));
        const std::unique_ptr<CVertexArray> line = s.GetSectionPolyline(plane);
        ASSERT_TRUE(line);
        ASSERT_GE(line->Points().size(), 4u);
        for (const CVertex& p : line->Points()) {
            EXPECT_EQ(p.x < 1.0, x < 3.0) << p.x;
            EXPECT_NEAR(s.Evaluate(p.x, p.y).z, 0.3, 1e-6);
        }
    }
}

TEST(BezSurfPlaneSection, IntersectPlaneGivesCubicSegmentsOnSurfaceAndPlane)
{
    CBezSurf s = bezsurf_test::Surface({3, 3, 3}, {3, 3});
    const CPlane plane(CVertex(4.5, 2.5, 0.0), CVektor(0, 1, 0));
    const std::unique_ptr<CCseg> curve = s.IntersectPlane(plane);
    ASSERT_TRUE(curve);
    const std::vector<CVertex> pts(curve->GetControlPoints().Cells().begin(),
                                   curve->GetControlPoints().Cells().end());
    ASSERT_EQ(pts.size(), 10u);
    // Joints: the surface points at the section's knot crossings, on the plane.
    const std::unique_ptr<CVertexArray> line = s.GetSectionPolyline(plane);
    ASSERT_TRUE(line);
    for (int h = 0; h <= 3; ++h) {
        const CVertex& joint = pts[std::size_t(3 * h)];
        EXPECT_NEAR(plane.GetDistance(joint), 0.0, 1e-6) << h;
        double nearest = 1e300;
        for (const CVertex& p : line->Points())
            if (std::fabs(p.x - h) <= 1e-12)
                nearest = std::min(nearest, (s.Evaluate(p.x, p.y) - joint).Length());
        EXPECT_EQ(nearest, 0.0) << h;
    }
    // y runs linearly with v (y = 3 v), so the plane is the iso line v = 5/6: the curve is
    // the section itself, not only a curve in the plane.
    for (double t = 0.0; t <= 3.0; t += 0.05) {
        EXPECT_NEAR(plane.GetDistance(curve->GetPoint(t)), 0.0, 1e-6) << t;
        EXPECT_NEAR((curve->GetPoint(t) - s.Evaluate(t, 2.5 / 3.0)).Length(), 0.0, 1e-6) << t;
    }
}

TEST(BezSurfPlaneSection, IntersectPlaneWithAnObliquePlaneStaysInThePlane)
{
    CBezSurf s = bezsurf_test::Surface({3, 3, 3}, {3, 3});
    const CPlane plane(CVertex(4.5, 2.5, 0.0), CVektor(0.1, 1, 0).Normalized());
    const std::unique_ptr<CCseg> curve = s.IntersectPlane(plane);
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->GetControlPoints().GetCellCount(), 10u);
    for (const CVertex& p : curve->GetControlPoints().Cells())
        EXPECT_GT((p - CVertex(0, 0, 0)).Length(), 0.5); // every point was set
    for (double t = 0.0; t <= 3.0; t += 0.05)
        EXPECT_NEAR(plane.GetDistance(curve->GetPoint(t)), 0.0, 1e-6) << t;
    // Its ends are the surface points where the section leaves the outer columns.
    EXPECT_NEAR(plane.GetDistance(curve->GetStartPoint()), 0.0, 1e-6);
    EXPECT_NEAR(curve->GetStartPoint().x, 0.0, 1e-9);
    EXPECT_NEAR(curve->GetEndPoint().x, 9.0, 1e-9);
}

TEST(BezSurfPlaneSection, MissingPlaneAndZeroNormalGiveNull)
{
    CBezSurf s = bezsurf_test::Surface({3, 3, 3}, {3, 3});
    const CPlane misses(CVertex(0, 100, 0), CVektor(0, 1, 0));
    const CPlane degenerate(CVertex(4.5, 2.5, 0.0), CVektor(0, 0, 0));
    EXPECT_EQ(s.GetSectionPolyline(misses), nullptr);
    EXPECT_EQ(s.IntersectPlane(misses), nullptr);
    EXPECT_EQ(s.GetSectionPolyline(degenerate), nullptr);
    EXPECT_EQ(s.IntersectPlane(degenerate), nullptr);
    EXPECT_EQ(s.GetSectionPolyline(CPlane()), nullptr);
}
