#include "tests/geometry/surfaces/CurveFixtures.h"

#include "geometry/surfaces/BezSurf.h"

#include "tests/geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using surfcurve_test::Bilinear;
using surfcurve_test::Dome;

// A cylinder of radius 1 and height 1: four cubic quarter-circle patch columns around z,
// closed in u (domain u 0 .. 4, v 0 .. 1). Not CurveFixtures' Cylinder: its control points
// come out of another computation and differ from these in the last bits.
CBezSurf ProjectionCylinder()
{
    const double k = 4.0 / 3.0 * std::tan(std::numbers::pi / 8.0);
    CPointGrid g(13, 2);
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 13; ++c) {
            const double a = (c / 3 % 4) * std::numbers::pi / 2.0;
            const double b = a + std::numbers::pi / 2.0;
            const CVertex p0(std::cos(a), std::sin(a), r), p3(std::cos(b), std::sin(b), r);
            const CVektor t0(-std::sin(a), std::cos(a), 0), t3(std::cos(a), std::sin(a), 0);
            g(c, r) = c % 3 == 0 ? p0 : (c % 3 == 1 ? p0 + t0 * k : p3 + t3 * k);
        }
    CBezSurf s(g, COrder({3, 3, 3, 3}), COrder({1}), nullptr);
    s.CheckClosedU();
    return s;
}

} // namespace

TEST(SurfaceProjection, SnapToKnotOnlyWithinTheSpanShare)
{
    const CBezSurf s = Dome();
    struct Case {
        double u, v;
        bool moved;
        double su, sv;
    } const cases[] = {
        {1 + 5e-7, 0.5, true, 1, 0.5},
        {1 + 5e-6, 0.5, false, 1 + 5e-6, 0.5},
        {0.5, 2 - 4e-7, true, 0.5, 2},
        {1 - 3e-7, 1 + 3e-7, true, 1, 1},
        {1, 1, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        CVertex p(c.u, c.v, 0);
        EXPECT_EQ(s.SnapToKnot(p), c.moved);
        EXPECT_EQ(p, CVertex(c.su, c.sv, 0));
    }

    // An explicit vector with spans of 1000: 5e-4 off is within 1e-6 x 1000 but the absolute
    // limit of 0.001 still applies only below it.
    CKnotenvektor u, v(0, 1);
    u.SetKnots(0, {0, 1000, 2000, 3000});
    CPointGrid g(10, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 10; ++c)
            g(c, r) = CVertex(c, r, 0);
    const CBezSurf wide(g, COrder({3, 3, 3}), COrder({3}), u, v, nullptr);
    CVertex p(1000 + 5e-4, 0.5, 0);
    EXPECT_TRUE(wide.SnapToKnot(p));
    EXPECT_EQ(p.x, 1000);
    p = CVertex(1000 + 2e-3, 0.5, 0);
    EXPECT_FALSE(wide.SnapToKnot(p));
}

TEST(SurfaceProjection, NewtonFindsPointsOnTheSurfaceFromAcrossKnotLines)
{
    const CBezSurf s = Dome();
    struct Case {
        double u, v, su, sv;
    } const cases[] = {
        {0.7, 1.3, 0.5, 0.5},  // within one span of the start
        {0.4, 0.3, 2.8, 1.9},  // two knot lines away in u, one in v
        {2.9, 1.95, 0.1, 0.1}, // the far corner
        {3.0, 2.0, 1.5, 1.0},  // exactly the domain corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        CVertex r(-7, -7, -7);
        ASSERT_TRUE(s.ProjectPointNewton(s.Evaluate(c.u, c.v), CVertex(c.su, c.sv, 0), r));
        EXPECT_NEAR(r.x, c.u, 1e-6);
        EXPECT_NEAR(r.y, c.v, 1e-6);
        EXPECT_EQ(r.z, 0);
    }
    // A point off the surface lands on its foot: the offset is along the normal.
    const CVertex foot = s.Evaluate(1.6, 0.8);
    CVertex r;
    ASSERT_TRUE(s.ProjectPointNewton(foot + s.GetNormal(1.6, 0.8) * 0.05, CVertex(1.2, 1.2, 0), r));
    EXPECT_NEAR(r.x, 1.6, 1e-6);
    EXPECT_NEAR(r.y, 0.8, 1e-6);
}

TEST(SurfaceProjection, NewtonFallsBackAtADegenerateCornerAndOnASingularSystem)
{
    // Row 0 collapsed into one point: Su vanishes along v = 0.
    const CBezSurf fan = Bilinear({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0});
    CVertex r(-7, -7, -7);
    ASSERT_TRUE(fan.ProjectPointNewton(CVertex(0.3, 0.6, 0), CVertex(0.5, 0, 0), r));
    ExpectNear(fan.Evaluate(r.x, r.y), CVertex(0.3, 0.6, 0), 1e-5);

    // Su and Sv parallel (every corner on the x axis): the Newton system is singular (D = 0)
    // everywhere. It used to divide by zero and run out of steps with NaN parameters.
    const CBezSurf line = Bilinear({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0});
    r = CVertex(-7, -7, -7);
    ASSERT_TRUE(line.ProjectPointNewton(CVertex(1.5, 0, 0), CVertex(0.5, 0.5, 0), r));
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
    ExpectNear(line.Evaluate(r.x, r.y), CVertex(1.5, 0, 0), 1e-5);
}

TEST(SurfaceProjection, GridSearchWalksTowardsAFarPointAndStaysInTheDomain)
{
    const CBezSurf s = Dome();
    CVertex r(-7, -7, -7);
    ASSERT_TRUE(s.ProjectPoint(s.Evaluate(2.5, 1.5), CVertex(0.2, 0.2, 0), r));
    EXPECT_NEAR(r.x, 2.5, 1e-5);
    EXPECT_NEAR(r.y, 1.5, 1e-5);

    // Beyond the corner of the domain: the window stops at the domain's ends.
    ASSERT_TRUE(s.ProjectPoint(CVertex(5, 5, 0), CVertex(0.2, 0.2, 0), r));
    EXPECT_NEAR(r.x, 3, 1e-6);
    EXPECT_NEAR(r.y, 2, 1e-6);
    EXPECT_LE(r.x, 3);
    EXPECT_LE(r.y, 2);
}

TEST(SurfaceProjection, SeamCrossingLiesOnTheStartSide)
{
    const CBezSurf cyl = ProjectionCylinder();
    ASSERT_TRUE(cyl.IsClosedU());
    ASSERT_FALSE(cyl.IsClosedV());
    struct Case {
        double pu, qu, seam;
    } const cases[] = {{0.4, 3.6, 0}, {3.6, 0.4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pu);
        const CVertex x = cyl.FindSeamCrossing(CVertex(c.pu, 0.5, 0), CVertex(c.qu, 0.5, 0));
        EXPECT_EQ(x.x, c.seam);
        EXPECT_NEAR(x.y, 0.5, 1e-4);
    }
    // Not closed: the start point itself.
    const CBezSurf s = Dome();
    EXPECT_EQ(s.FindSeamCrossing(CVertex(0.4, 0.5, 0), CVertex(2.6, 0.5, 0)), CVertex(0.4, 0.5, 0));
}

TEST(SurfaceProjection, NewtonWrapsAcrossTheSeamOfAClosedSurface)
{
    const CBezSurf cyl = ProjectionCylinder();
    // Start just below the seam's upper end, target just past it.
    CVertex r;
    ASSERT_TRUE(cyl.ProjectPointNewton(cyl.Evaluate(0.3, 0.4), CVertex(3.8, 0.4, 0), r));
    ExpectNear(cyl.Evaluate(r.x, r.y), cyl.Evaluate(0.3, 0.4), 1e-6);
}

TEST(SurfaceProjection, SegmentImageLength)
{
    const CBezSurf flat = Bilinear({0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 3, 0});
    EXPECT_NEAR(flat.GetSegmentImageLength(CVertex(0, 0, 0), CVertex(1, 1, 0)), 5, 1e-12);
    // A half turn of the cylinder: ten chords of 18 degrees (the cubic arcs are nearly
    // circular and nearly uniform in angle).
    const CBezSurf cyl = ProjectionCylinder();
    EXPECT_NEAR(cyl.GetSegmentImageLength(CVertex(0, 0, 0), CVertex(2, 0, 0)),
                20 * std::sin(std::numbers::pi / 20), 2e-3);
}

TEST(SurfaceProjection, RelaxedStepsStopAtKnotsAndStillArrive)
{
    const CBezSurf s = Dome();
    for (const CVertex start : {CVertex(0.2, 0.2, 0), CVertex(2.9, 1.9, 0)}) {
        SCOPED_TRACE(start.x);
        const CVertex r = s.ProjectPointFrom(s.Evaluate(1.7, 1.2), start);
        EXPECT_NEAR(r.x, 1.7, 1e-5);
        EXPECT_NEAR(r.y, 1.2, 1e-5);
        EXPECT_EQ(r.z, 0);
    }
    // A target far outside the domain: every step stops at the next knot line, so the
    // steps end on the domain's last knots.
    EXPECT_EQ(s.ProjectPointFrom(CVertex(50, 50, 0), CVertex(0.5, 0.5, 0)), CVertex(3, 2, 0));
}

TEST(SurfaceLoopCurves, TrimBoundaryCurves)
{
    // Untrimmed: loop 0 is the domain rectangle, one chained closed curve through the corners.
    CBezSurf s = Dome();
    const std::unique_ptr<CGeo> outer = s.GetTrimBoundaryCurve(0, 0.01);
    ASSERT_TRUE(outer);
    ExpectNear(outer->GetStartPoint(), s.Evaluate(0, 0), 1e-9);
    ExpectNear(outer->GetEndPoint(), s.Evaluate(0, 0), 1e-9);
    EXPECT_FALSE(s.GetTrimBoundaryCurve(1, 0.01));

    // A square hole along knot-free iso lines: its own boundary; an index past the loops: null.
    CVertexArray domain, hole;
    for (const CVertex& q : {CVertex(0, 0, 0), CVertex(3, 0, 0), CVertex(3, 2, 0), CVertex(0, 2, 0), CVertex(0, 0, 0)})
        domain.Add(q);
    for (const CVertex& q : {CVertex(1.5, 0.5, 0), CVertex(0.5, 0.5, 0), CVertex(0.5, 1.5, 0), CVertex(1.5, 1.5, 0),
                             CVertex(1.5, 0.5, 0)})
        hole.Add(q);
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{domain, hole}));
    const std::unique_ptr<CGeo> h = s.GetTrimBoundaryCurve(1, 0.01);
    ASSERT_TRUE(h);
    ExpectNear(h->GetStartPoint(), s.Evaluate(1.5, 0.5), 1e-9);
    ExpectNear(h->GetEndPoint(), s.Evaluate(1.5, 0.5), 1e-9);
    EXPECT_FALSE(s.GetTrimBoundaryCurve(2, 0.01));

    // Fewer than two points: no curve.
    CVertexArray single;
    single.Add(CVertex(1, 1, 0));
    EXPECT_FALSE(s.LoopToCurve(single, 0.01));
}

TEST(SurfaceProjection, StraightnessAndSnappingAcrossTheSeam)
{
    const CBezSurf cyl = ProjectionCylinder();
    // Along the axis: straight. Half way round: not. Images closer than 0.001: straight.
    EXPECT_TRUE(cyl.IsStraightOnSurface(CVertex(0.5, 0, 0), CVertex(0.5, 1, 0)));
    EXPECT_FALSE(cyl.IsStraightOnSurface(CVertex(0.5, 0, 0), CVertex(3.5, 0, 0)));
    EXPECT_TRUE(cyl.IsStraightOnSurface(CVertex(0.5, 0, 0), CVertex(0.5002, 0.0005, 0)));

    // q at the range end, p just past the seam: q moves to the other end.
    CVertex q(4, 0.5, 0);
    EXPECT_TRUE(cyl.SnapAcrossSeam(CVertex(0.1, 0.5, 0), q));
    EXPECT_EQ(q, CVertex(0, 0.5, 0));
    q = CVertex(0.0005, 0.5, 0);
    EXPECT_TRUE(cyl.SnapAcrossSeam(CVertex(3.9, 0.5, 0), q));
    EXPECT_EQ(q, CVertex(4, 0.5, 0));
    // Not near the seam, or straight only on this side of it: unchanged.
    q = CVertex(0.01, 0.5, 0);
    EXPECT_FALSE(cyl.SnapAcrossSeam(CVertex(3.9, 0.5, 0), q));
    EXPECT_EQ(q, CVertex(0.01, 0.5, 0));
    q = CVertex(0, 0.5, 0);
    EXPECT_FALSE(cyl.SnapAcrossSeam(CVertex(0.1, 0.5, 0), q));
    EXPECT_EQ(q, CVertex(0, 0.5, 0));
    // Open surfaces never snap.
    q = CVertex(0, 0.5, 0);
    EXPECT_FALSE(Dome().SnapAcrossSeam(CVertex(2.9, 0.5, 0), q));
}
