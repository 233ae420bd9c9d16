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
    // Two twisted bilinear patches: one straight piece in each.
    CPointGrid g(3, 2);
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            g(c, r) = CVertex(c, r, c == 1 && r == 1 ? 1 : 0);
    const CBezSurf twisted(g, COrder({1, 1}), COrder({1}), nullptr);
    const std::unique_ptr<CCseg> curve = twisted.GetCurveAlongSegment(CVertex(0, 0, 0), CVertex(2, 1, 0), 0.001);
    ASSERT_TRUE(curve);
    EXPECT_EQ(Degrees(*curve), (std::vector<int>{1, 1}));
    EXPECT_EQ(curve->GetPoint(1), CVertex(1, 0.5, 0.5));
    EXPECT_EQ(curve->GetEndPoint(), CVertex(2, 1, 0));

    // The same patch flat: GetCurveBetween gives one straight segment.
    const CBezSurf flat = Bilinear({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    const std::unique_ptr<CGeo> line = flat.GetCurveBetween(CVertex(0.1, 0.2, 0), CVertex(0.9, 0.7, 0), 0.01);
    ASSERT_TRUE(line && line->IsCseg());
    EXPECT_EQ(Degrees(dynamic_cast<const CCseg&>(*line)), std::vector<int>{1});
    ExpectNear(line->GetEndPoint(), CVertex(0.9, 0.7, 0));

    // A point segment whose image is one point adds nothing.
    EXPECT_FALSE(twisted.GetCurveAlongSegment(CVertex(0.5, 0.5, 0), CVertex(0.5, 0.5, 0), 0.01));
}

TEST(CurveAlongSegment, CurveBetweenOfACurvedSurfaceTakesTheGeneralCurve)
{
    const CBezSurf dome = Dome();
    const std::unique_ptr<CGeo> curve = dome.GetCurveBetween(CVertex(0.2, 0.1, 0), CVertex(2.8, 1.9, 0), 0.01);
    ASSERT_TRUE(curve && curve->IsCseg());
    EXPECT_EQ(curve->GetEndPoint(), dome.Evaluate(2.8, 1.9));
    EXPECT_LT(DistanceFromSurface(dome, *curve), 0.01);
}
