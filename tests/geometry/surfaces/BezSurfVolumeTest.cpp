#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/VertexArray.h"
#include "platform/ParallelFor.h"
#include "tests/geometry/GeoExpect.h"
#include "tests/geometry/surfaces/BezSurfFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Bilinear patches over nu x nv spans: x = L v, y = W u, z = c + k x.
CBezSurf Slab(int nu, int nv, double W, double L, double c, double k = 0.0)
{
    CPointGrid net(static_cast<std::uint32_t>(nu + 1), static_cast<std::uint32_t>(nv + 1));
    for (int r = 0; r <= nv; ++r)
        for (int i = 0; i <= nu; ++i)
            net(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(r)) = CVertex(L * r, W * i, c + k * L * r);
    const std::vector<std::uint8_t> du(static_cast<std::size_t>(nu), 1), dv(static_cast<std::size_t>(nv), 1);
    return CBezSurf(net, du, dv, nullptr);
}

// x = u, y = v, z = c over nu x nv unit spans.
CBezSurf FlatVolumeSurf(int nu, int nv, double c)
{
    CPointGrid net(static_cast<std::uint32_t>(nu + 1), static_cast<std::uint32_t>(nv + 1));
    for (int r = 0; r <= nv; ++r)
        for (int i = 0; i <= nu; ++i)
            net(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(r)) = CVertex(i, r, c);
    const std::vector<std::uint8_t> du(static_cast<std::size_t>(nu), 1), dv(static_cast<std::size_t>(nv), 1);
    return CBezSurf(net, du, dv, nullptr);
}

TEST(BezSurfVolume, TotalVolume)
{
    EXPECT_NEAR(FlatVolumeSurf(1, 1, 0.0).GetTotalVolume(), 0.0, 1e-15);
    EXPECT_NEAR(FlatVolumeSurf(1, 1, 1.0).GetTotalVolume(), 1.0, 1e-14);
    EXPECT_NEAR(FlatVolumeSurf(3, 2, 0.5).GetTotalVolume(), 3.0, 1e-13);

    // The volume belongs to the geometry, not to the parametrisation: other knot spans give
    // the same value, a reversed u direction the opposite sign.
    CBezSurf curved = bezsurf_test::Surface({3, 2}, {3}, 2.0);
    const double volume = curved.GetTotalVolume();
    CBezSurf stretched = curved;
    stretched.KnotsU().SetKnots(0, {0.0, 2.5, 3.0});
    EXPECT_NEAR(stretched.GetTotalVolume(), volume, 1e-12);
    curved.ReverseU();
    EXPECT_NEAR(curved.GetTotalVolume(), -volume, 1e-12);
}

TEST(BezSurfVolume, PowerBasisCopyScaledBySpans)
{
    CBezSurf surface = bezsurf_test::Surface({3, 2}, {3}, 1.0);
    surface.KnotsU().SetKnots(0, {0.0, 2.0, 2.5});
    auto copy = surface.CopyToPowerBasis();
    copy->ScalePatchesBySpans();
    // Patch 1 spans u in [2, 2.5]: its scaled coefficients take s = u - 2.
    const CPointGrid& a = copy->GetPatch(1, 0).GetNet();
    for (double u : {2.0, 2.2, 2.5})
        for (double v : {0.0, 0.4, 1.0}) {
            CVertex sum;
            for (std::uint32_t r = 0; r < a.GetRows(); ++r)
                for (std::uint32_t c = 0; c < a.GetColumns(); ++c) {
                    const double f = std::pow(u - 2.0, c) * std::pow(v, r);
                    sum += CVektor(a(c, r).x * f, a(c, r).y * f, a(c, r).z * f);
                }
            ExpectNear(sum, surface.Evaluate(u, v), 1e-12);
        }
    // The original keeps its Bezier points.
    ExpectNear(surface.GetPatch(0, 0).GetNet()(1, 0), bezsurf_test::BezNet(6, 4, 1.0)(1, 0));
}

TEST(BezSurfVolume, RegionVolume)
{
    const auto power = FlatVolumeSurf(2, 2, 1.0).CopyToPowerBasis();
    struct Case {
        std::vector<CVertex> lower, upper;
        double expected;
    };
    const Case cases[] = {
        // Along the knot lines: whole rows, nothing subtracted.
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 2, 0}, {1, 2, 0}, {2, 2, 0}}, 4.0},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, 2.0},
        // Inside the rows.
        {{{0, 0.5, 0}, {1, 0.5, 0}, {2, 0.5, 0}}, {{0, 1.5, 0}, {1, 1.5, 0}, {2, 1.5, 0}}, 2.0},
        // Sloped lower line in one column, across a knot line in the other (the crossing is a
        // polyline point, as the section polylines have it).
        {{{0, 0.2, 0}, {1, 0.8, 0}, {4.0 / 3.0, 1, 0}, {2, 1.4, 0}}, {{0, 2, 0}, {1, 2, 0}, {2, 2, 0}}, 4.0 - 0.5 - 1.1},
        // Upper line partly below the top row.
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 2, 0}, {1, 1.5, 0}, {2, 0.5, 0}}, 4.0 - 0.25 - 1.0},
    };
    // The whole-patch volumes taken once give the same sums to the last bit; a table of the
    // wrong size is not used.
    const std::vector<double> whole = power->WholePatchVolumes();
    ASSERT_EQ(whole.size(), power->GetPatches().GetCellCount());
    const std::vector<double> wrong(whole.size() - 1, 1e9);
    for (const Case& k : cases) {
        const double plain = power->CalcRegionVolume(k.lower, k.upper);
        EXPECT_NEAR(plain, k.expected, 1e-13);
        EXPECT_EQ(power->CalcRegionVolume(k.lower, k.upper, whole), plain);
        EXPECT_EQ(power->CalcRegionVolume(k.lower, k.upper, wrong), plain);
    }
}

TEST(BezSurfVolume, AreaDistributionOfWedge)
{
    // Cross-section W nu x (c + k x): linear in x, so the slice means are exact and the
    // resampling reproduces it away from the two end half-slices.
    const double W = 2.0, L = 10.0, c = 3.0, k = 0.05;
    const CBezSurf wedge = Slab(2, 3, W, L, c, k);
    const auto area = wedge.CalcAreaDistribution();
    ASSERT_EQ(area->GetSize(), 1000);
    EXPECT_EQ(area->Points().front().x, 0.0);
    EXPECT_EQ(area->Points().back().x, 3 * L);
    for (std::size_t i = 1; i < 1000; ++i)
        EXPECT_GT(area->Points()[i].x, area->Points()[i - 1].x);
    for (const CVertex& p : area->Points()) {
        if (p.x < 0.05 * L || p.x > 2.95 * L)
            continue;
        EXPECT_NEAR(p.y, W * 2 * (c + k * p.x), 1e-9) << p.x;
    }
}

TEST(BezSurfVolume, AreaDistributionIndependentOfThreads)
{
    const CBezSurf curved = bezsurf_test::Surface({3, 3}, {3, 2, 3, 3}, 4.0);
    platform::SetParallelThreadCount(1);
    const auto serial = curved.CalcAreaDistribution();
    platform::SetParallelThreadCount(4);
    const auto parallel = curved.CalcAreaDistribution();
    platform::SetParallelThreadCount(0);
    ASSERT_EQ(serial->GetSize(), 1000);
    EXPECT_EQ(serial->Points(), parallel->Points());
}

TEST(BezSurfVolume, AreaDistributionSliceWithoutExtent)
{
    // A patch column collapsed to one x: its slices have no x extent and count as area 0.
    CBezSurf flatEnd = Slab(1, 2, 1.0, 5.0, 1.0);
    CPointGrid& net = flatEnd.Patches()(0, 1).GetNet();
    net(0, 1) = net(0, 0);
    net(1, 1) = net(1, 0);
    const auto area = flatEnd.CalcAreaDistribution();
    ASSERT_EQ(area->GetSize(), 1000);
    for (const CVertex& p : area->Points())
        EXPECT_TRUE(std::isfinite(p.y)) << p.x;
}

TEST(SurfaceNormalOffset, FindsOffsetPoint)
{
    // x = v, y = u, z = 0: the normal is (0, 0, -1) and has no x part, so the offset point
    // reaches x = r at v = r.
    CPointGrid net(2, 2);
    net(0, 0) = {0, 0, 0};
    net(1, 0) = {0, 1, 0};
    net(0, 1) = {2, 0, 0};
    net(1, 1) = {2, 1, 0};
    CBezSurf plane(net, std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{1}, nullptr);
    plane.KnotsV().SetKnots(0, {0.0, 2.0});

    std::array<CVertex, 4> arc;
    const CVertex found = plane.FindNormalOffsetPoint(0.5, 0.55, arc);
    EXPECT_EQ(found.x, 0.5);
    EXPECT_NEAR(found.y, 0.55, 1e-6);
    ExpectNear(arc[3], plane.Evaluate(0.5, found.y));
    EXPECT_EQ(arc[0].x, 0.0);
    EXPECT_EQ(arc[1].x, 0.0);

    // r <= 0 does not march.
    EXPECT_EQ(plane.FindNormalOffsetPoint(0.5, 0.0, arc).y, 0.0);
    EXPECT_EQ(plane.FindNormalOffsetPoint(0.5, -1.0, arc).y, 0.0);
    // Out of reach: the march stops at the end of the v range instead of running on.
    EXPECT_NEAR(plane.FindNormalOffsetPoint(0.5, 100.0, arc).y, 2.0, 1e-6);
}

} // namespace
