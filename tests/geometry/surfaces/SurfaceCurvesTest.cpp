#include "tests/geometry/surfaces/CurveFixtures.h"

#include "geometry/surfaces/NurbsSurf.h"
#include "tests/geometry/GeoExpect.h"
#include "tests/geometry/surfaces/NurbsSurfFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace surfcurve_test;

namespace {

// The largest distance of the curve (sampled 20 times a segment) from the surface.
double DistanceFromSurface(const CSurface& s, const CGeo& curve)
{
    const CCseg& c = dynamic_cast<const CCseg&>(curve);
    CVertexArray samples;
    const int n = c.GetSegmentCount() * 20;
    for (int i = 0; i <= n; ++i)
        samples.Add(c.GetPoint(c.GetT0() + (c.GetTn() - c.GetT0()) * i / n));
    const std::unique_ptr<CVertexArray> params = s.ProjectPolylineToParams(samples);
    double worst = 0;
    for (std::int64_t i = 0; i < samples.GetSize(); ++i)
        worst = std::max(worst, samples[i].DistanceTo(s.Evaluate((*params)[i].x, (*params)[i].y)));
    return worst;
}

std::vector<int> Degrees(const CCseg& c)
{
    std::vector<int> out;
    for (int i = 0; i < c.GetSegmentCount(); ++i)
        out.push_back(c.GetSegmentDegree(i));
    return out;
}

} // namespace

TEST(CurveAlongSegment, CubicPiecesFollowTheSurfaceBetweenExactEnds)
{
    const CBezSurf dome = Dome();
    const CNurbsSurf nurbs = nurbs_test::Bicubic(true);
    struct Case {
        const CSurface* surface;
        CVertex p, q;
        int minPieces; // at least one piece per knot span passed
    } const cases[] = {
        {&dome, {0.2, 0.1, 0}, {2.8, 1.9, 0}, 4},
        {&dome, {2.5, 1.5, 0}, {0.5, 0.25, 0}, 4},
        {&nurbs, {0.5, 0.2, 0}, {3.5, 1.2, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.x);
        const std::unique_ptr<CCseg> curve = c.surface->GetCurveAlongSegment(c.p, c.q, 0.01);
        ASSERT_TRUE(curve);
        EXPECT_GE(curve->GetSegmentCount(), c.minPieces);
        for (int d : Degrees(*curve))
            EXPECT_EQ(d, 3);
        EXPECT_EQ(curve->GetStartPoint(), c.surface->Evaluate(c.p.x, c.p.y));
        EXPECT_EQ(curve->GetEndPoint(), c.surface->Evaluate(c.q.x, c.q.y));
        EXPECT_LT(DistanceFromSurface(*c.surface, *curve), 0.01);
    }
}

TEST(CurveAlongSegment, BilinearPatchesGiveStraightPiecesAndAPlaneOneLine)
{
    // Two twisted bilinear patches: straight pieces in each, as many as keep the chords of the
    // diagonal's parabola (z = t^2 / 2 in each patch) within the tolerance of the surface; one
    // piece ends at the knot crossing. The first patch bends the parabola straight away from
    // its surface near its flat corner, the second partly within its tilted surface: the first
    // may need more pieces.
    CPointGrid g(3, 2);
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            g(c, r) = CVertex(c, r, c == 1 && r == 1 ? 1 : 0);
    const CBezSurf twisted(g, COrder({1, 1}), COrder({1}), nullptr);
    const std::unique_ptr<CCseg> curve = twisted.GetCurveAlongSegment(CVertex(0, 0, 0), CVertex(2, 1, 0), 0.001);
    ASSERT_TRUE(curve);
    const std::vector<int> degrees = Degrees(*curve);
    EXPECT_EQ(degrees, std::vector<int>(degrees.size(), 1));
    bool atCrossing = false;
    for (std::size_t i = 1; i < degrees.size(); ++i)
        atCrossing = atCrossing || curve->GetPoint(double(i)) == CVertex(1, 0.5, 0.5);
    EXPECT_TRUE(atCrossing) << "a piece ends at the knot crossing";
    EXPECT_EQ(curve->GetEndPoint(), CVertex(2, 1, 0));
    EXPECT_LT(DistanceFromSurface(twisted, *curve), 1.1 * 0.001);

    // The same patch flat: GetCurveBetween gives one straight segment.
    const CBezSurf flat = Bilinear({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    const std::unique_ptr<CGeo> line = flat.GetCurveBetween(CVertex(0.1, 0.2, 0), CVertex(0.9, 0.7, 0), 0.01);
    ASSERT_TRUE(line && line->IsCseg());
    EXPECT_EQ(Degrees(dynamic_cast<const CCseg&>(*line)), std::vector<int>{1});
    ExpectNear(line->GetEndPoint(), CVertex(0.9, 0.7, 0));

    // A point segment whose image is one point adds nothing.
    EXPECT_FALSE(twisted.GetCurveAlongSegment(CVertex(0.5, 0.5, 0), CVertex(0.5, 0.5, 0), 0.01));
    // No patches: nothing to follow, whatever the tolerance.
    EXPECT_FALSE(CBezSurf().GetCurveAlongSegment(CVertex(0, 0, 0), CVertex(1, 1, 0), 0));
    EXPECT_FALSE(CBezSurf().MapParamSegment(CVertex(0, 0, 0), CVertex(1, 1, 0), 0));
}

TEST(CurveAlongSegment, CurveBetweenOfACurvedSurfaceTakesTheGeneralCurve)
{
    const CBezSurf dome = Dome();
    const std::unique_ptr<CGeo> curve = dome.GetCurveBetween(CVertex(0.2, 0.1, 0), CVertex(2.8, 1.9, 0), 0.01);
    ASSERT_TRUE(curve && curve->IsCseg());
    EXPECT_EQ(curve->GetEndPoint(), dome.Evaluate(2.8, 1.9));
    EXPECT_LT(DistanceFromSurface(dome, *curve), 0.01);
}

TEST(SurfaceCurves, MapParamSegmentIsAnIsoCurveAlongAParameterLineElseCubicPieces)
{
    const CBezSurf dome = Dome();
    const std::unique_ptr<CGeo> iso = dome.MapParamSegment(CVertex(0.2, 0.5, 0), CVertex(0.8, 0.5, 0), 0.01);
    ASSERT_TRUE(iso && iso->IsCseg());
    EXPECT_EQ(iso->GetStartPoint(), dome.Evaluate(0.2, 0.5));
    EXPECT_EQ(iso->GetEndPoint(), dome.Evaluate(0.8, 0.5));
    ExpectNear(iso->GetPoint(0.5), dome.Evaluate(0.5, 0.5), 1e-9); // the exact iso curve

    const std::unique_ptr<CGeo> general = dome.MapParamSegment(CVertex(2.6, 1.8, 0), CVertex(0.3, 0.2, 0), 0.01);
    ASSERT_TRUE(general && general->IsCseg());
    for (int d : Degrees(dynamic_cast<const CCseg&>(*general)))
        EXPECT_EQ(d, 3);
    EXPECT_EQ(general->GetStartPoint(), dome.Evaluate(2.6, 1.8));
    EXPECT_EQ(general->GetEndPoint(), dome.Evaluate(0.3, 0.2));
    EXPECT_LT(DistanceFromSurface(dome, *general), 0.01);

    EXPECT_FALSE(dome.MapParamSegment(CVertex(1, 1, 0), CVertex(1 + 5e-7, 1 - 5e-7, 0), 0.01));
}

TEST(SurfaceCurves, PolylineAndLoopCurvesJoinTheirPiecesFromEndToEnd)
{
    const CBezSurf dome = Dome();
    // A run along u (three points), one diagonal step, a run along v.
    CVertexArray polyline;
    for (const CVertex& p : {CVertex(0.2, 0.3, 0), CVertex(0.9, 0.3, 0), CVertex(1.7, 0.3, 0), CVertex(2.4, 1.1, 0),
                             CVertex(2.4, 1.8, 0)})
        polyline.Add(p);
    const std::unique_ptr<CCseg> curve = dome.ParamPolylineToCurve(polyline, 0.01);
    ASSERT_TRUE(curve);
    ExpectNear(curve->GetStartPoint(), dome.Evaluate(0.2, 0.3), 1e-9);
    ExpectNear(curve->GetEndPoint(), dome.Evaluate(2.4, 1.8), 1e-9);
    EXPECT_LT(DistanceFromSurface(dome, *curve), 0.01);
    CVertexArray single;
    single.Add(CVertex(1, 1, 0));
    EXPECT_FALSE(dome.ParamPolylineToCurve(single, 0.01));

    // Untrimmed: loop 0 is the boundary of the domain, counterclockwise from (umin, vmin).
    const std::unique_ptr<CCseg> loop = dome.GetLoopCurve(0, 0.01);
    ASSERT_TRUE(loop);
    ExpectNear(loop->GetStartPoint(), dome.Evaluate(0, 0), 1e-9);
    EXPECT_TRUE(loop->IsClosed(1e-9));
    ExpectNear(loop->GetPoint(1.5), dome.Evaluate(1.5, 0), 1e-9); // along the first side
    EXPECT_FALSE(dome.GetLoopCurve(1, 0.01));
    EXPECT_FALSE(dome.GetLoopCurve(-1, 0.01));

    CBezSurf trimmed = Dome();
    CVertexArray hole;
    for (const CVertex& p : {CVertex(1, 0.5, 0), CVertex(2, 0.5, 0), CVertex(2, 1.5, 0), CVertex(1, 1.5, 0),
                             CVertex(1, 0.5, 0)})
        hole.Add(p);
    ASSERT_EQ(trimmed.AddInnerTrimLoop(&hole), 1);
    const std::unique_ptr<CCseg> inner = trimmed.GetLoopCurve(1, 0.01);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->IsClosed(1e-9));
    EXPECT_LT(DistanceFromSurface(trimmed, *inner), 1e-5); // iso curves: exact up to the projection
    EXPECT_FALSE(trimmed.GetLoopCurve(2, 0.01));
}

TEST(SurfaceCurves, SilhouetteFollowsWhereTheNormalTurnsAwayFromZ)
{
    const CBezSurf tube = HalfTube();
    for (double u : {0.0, 1.3, 4.0}) {
        const CVertex p = tube.FindSilhouetteParam(u);
        EXPECT_EQ(p.x, u);
        EXPECT_NEAR(p.y, 1.5, 2e-6);
        EXPECT_EQ(p.z, 0);
    }
    const std::unique_ptr<CCseg> outline = tube.GetSilhouetteCurve();
    ASSERT_TRUE(outline);
    ExpectNear(outline->GetStartPoint(), CVertex(0, 1, 0), 1e-5);
    ExpectNear(outline->GetEndPoint(), CVertex(4, 1, 0), 1e-5);
    for (double t : {0.25, 0.5, 0.75}) {
        const CVertex p = outline->GetPoint(outline->GetT0() + t * (outline->GetTn() - outline->GetT0()));
        EXPECT_NEAR(p.y, 1, 1e-5);
        EXPECT_NEAR(p.z, 0, 1e-5);
    }

    // Facing +z everywhere: no bracket wider than the last two knots; a flat patch gives
    // (u, vmin) as its bracket is a single knot.
    const CBezSurf flat = Bilinear({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    EXPECT_EQ(flat.FindSilhouetteParam(0.5), CVertex(0.5, 0, 0));
}

TEST(BezSurfBorderCurves, IsoAndBoundaryCurvesRunAlongPatchBorders)
{
    // Patch columns of u degree 3, 2, 1 and rows of v degree 2, 3.
    CPointGrid g(7, 6);
    for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t c = 0; c < 7; ++c)
            g(c, r) = CVertex(c, r, std::sin(c) + std::cos(r));
    const CBezSurf s(g, COrder({3, 2, 1}), COrder({2, 3}), nullptr);

    struct Case {
        std::int32_t patchRow, netRow;
        double v; // the knot line the curve runs on
    } const cases[] = {{-1, 5, 0}, {1, 0, 1}, {2, 0, 2}, {0, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patchRow);
        const std::unique_ptr<CCseg> iso = s.GetIsoCurve(c.patchRow, 3, c.netRow);
        ASSERT_TRUE(iso);
        EXPECT_EQ(Degrees(*iso), (std::vector<int>{3, 2, 1}));
        for (double u : {0.0, 0.4, 1.5, 2.0, 3.0})
            ExpectNear(iso->GetPoint(u), s.Evaluate(u, c.v), 1e-9);
    }
    EXPECT_EQ(Degrees(*s.GetIsoCurve(0, 2, 0)), (std::vector<int>{3, 2}));
    EXPECT_FALSE(s.GetIsoCurve(0, 0, 0));
    EXPECT_THROW(s.GetIsoCurve(0, 1, 3), std::invalid_argument); // the first patch row has 3 control rows

    for (std::int32_t column : {-2, 1, 2, 3, 7}) {
        SCOPED_TRACE(column);
        const double u = std::clamp(column, 0, 3);
        const std::unique_ptr<CCseg> b = s.GetBoundaryCurve(column, 0, 2);
        ASSERT_TRUE(b);
        EXPECT_EQ(Degrees(*b), (std::vector<int>{2, 3}));
        for (double v : {0.0, 0.7, 1.0, 1.6, 2.0})
            ExpectNear(b->GetPoint(v), s.Evaluate(u, v), 1e-9);
    }
    EXPECT_FALSE(s.GetBoundaryCurve(1, 1, 1));

    const std::unique_ptr<CGroupArray> lines = s.GetBoundary();
    ASSERT_EQ(lines->GetSize(), 3); // u = 1, u = 2, then v = 1
    ExpectNear(lines->GetAt(0)->GetStartPoint(), s.Evaluate(1, 0), 1e-9);
    ExpectNear(lines->GetAt(1)->GetEndPoint(), s.Evaluate(2, 2), 1e-9);
    ExpectNear(lines->GetAt(2)->GetEndPoint(), s.Evaluate(3, 1), 1e-9);
    EXPECT_EQ(Dome().GetBoundary()->GetSize(), 3);
    EXPECT_EQ(Bilinear({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}).GetBoundary()->GetSize(), 0);
}

TEST(BezSurfBorderCurves, MatchCurveDegreesWritesSegmentsIntoAControlRow)
{
    CPointGrid g(7, 3);
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 7; ++c)
            g(c, r) = CVertex(c, r, 0);
    CBezSurf s(g, COrder({3, 2, 1}), COrder({2}), nullptr);
    // Segments of degree 2 (below the patch's 3), 2 (equal) and 3 (above 1).
    CVertexArray points;
    for (int i = 0; i <= 7; ++i)
        points.Add(CVertex(i, 5, i * i));
    const CCseg curve(points, COrder({2, 2, 3}));
    s.MatchCurveDegrees(2, 1, curve);

    CCseg raised(curve);
    raised.ElevateSegmentDegree(0, 3);
    const CPointGrid& first = s.GetPatch(0, 0).GetNet();
    for (std::uint32_t c = 0; c < 4; ++c)
        ExpectNear(first(c, 1), raised.GetSegmentPoints(0)(c, 0));
    const CPointGrid& second = s.GetPatch(1, 0).GetNet();
    for (std::uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(second(c, 1), points[2 + c]);
    const CPointGrid& third = s.GetPatch(2, 0).GetNet();
    EXPECT_EQ(third(0, 1), points[4]);
    EXPECT_EQ(third(1, 1), points[7]);
    EXPECT_EQ(first(0, 0), CVertex(0, 0, 0)); // other rows untouched

    EXPECT_THROW(s.MatchCurveDegrees(3, 1, curve), std::invalid_argument);
}

TEST(CurveAlongSegment, ATrimLoopWithSlantedSidesBecomesOneClosedBoundaryCurve)
{
    // A triangle hole: one side along u, two slanted ones that need the general curve.
    CBezSurf s = Dome();
    CVertexArray hole;
    for (const CVertex& p : {CVertex(0.5, 0.5, 0), CVertex(2.5, 0.5, 0), CVertex(1.5, 1.7, 0), CVertex(0.5, 0.5, 0)})
        hole.Add(p);
    ASSERT_EQ(s.AddInnerTrimLoop(&hole), 1);
    const std::unique_ptr<CGeo> curve = s.GetTrimBoundaryCurve(1, 0.01);
    ASSERT_TRUE(curve && curve->IsCseg());
    EXPECT_TRUE(curve->IsClosed(1e-9));
    EXPECT_LT(DistanceFromSurface(s, *curve), 0.01);
    // Chained end to end: every corner is a point of the curve.
    const CCseg& c = dynamic_cast<const CCseg&>(*curve);
    for (const CVertex& corner : {CVertex(0.5, 0.5, 0), CVertex(2.5, 0.5, 0), CVertex(1.5, 1.7, 0)}) {
        const CVertex p = s.Evaluate(corner.x, corner.y);
        EXPECT_LT(c.GetPoint(c.GetParameter(p)).DistanceTo(p), 1e-9);
    }
}
