#include "geometry/surfaces/BezSurf.h"

#include "tests/geometry/GeoExpect.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

CBezSurf FromNet(std::uint32_t columns, std::uint32_t rows, std::vector<CVertex> points,
                 std::vector<std::uint8_t> du, std::vector<std::uint8_t> dv)
{
    CPointGrid net(columns, rows);
    net.Cells() = std::move(points);
    return CBezSurf(net, du, dv, nullptr);
}

// Two flat bilinear patches along u meeting at u = 1 with a kink of `degrees`.
CBezSurf Kinked(double degrees)
{
    const double c = std::cos(degrees * kPi / 180.0), s = std::sin(degrees * kPi / 180.0);
    return FromNet(3, 2, {{0, 0, 0}, {1, 0, 0}, {1 + c, 0, s}, {0, 1, 0}, {1, 1, 0}, {1 + c, 1, s}}, {1, 1}, {1});
}

// x = 2u, quadratic in v: the parabola z = y^2 / (2 r) over y in [-1, 1], apex at v = 0.5.
CBezSurf ParabolicCylinder(double r)
{
    const double z = 1.0 / (2.0 * r);
    return FromNet(2, 3, {{0, -1, z}, {2, -1, z}, {0, 0, -z}, {2, 0, -z}, {0, 1, z}, {2, 1, z}}, {1}, {2});
}

TEST(SurfaceIsoColour, KinkAngles)
{
    const CBezSurf surface = Kinked(10.0);
    EXPECT_NEAR(surface.GetKinkAngleU(1.0, 0.5), 0.17453292519943295, 1e-12);
    EXPECT_TRUE(std::isnan(surface.GetKinkAngleU(0.5, 0.5)));
    EXPECT_EQ(surface.GetKinkAngleV(0.5, 0.5), 0.0);
    EXPECT_EQ(surface.GetIsoColorValue(3, 0.5, 0.5).first, 0.0); // NaN u angle gives the v angle
    EXPECT_NEAR(surface.GetIsoColorValue(3, 1.0, 0.5).first, 0.17453292519943295, 1e-12);
    EXPECT_EQ(surface.GetIsoColorValue(1, 1.0, 0.5).second, 0.0);

    CBezSurf across = Kinked(10.0);
    across.SwapUV();
    EXPECT_NEAR(across.GetKinkAngleV(0.5, 1.0), 0.17453292519943295, 1e-12);
    EXPECT_EQ(across.GetKinkAngleV(0.5, 0.5), 0.0);
}

TEST(SurfaceIsoColour, CylinderCurvatures)
{
    const double r = 4.0;
    CBezSurf surface = ParabolicCylinder(r);
    auto [k1, k2] = surface.GetPrincipalCurvatures(0.5, 0.5);
    EXPECT_NEAR(k1, 0.0, 1e-12);
    EXPECT_NEAR(k2, 1.0 / r, 1e-12);
    EXPECT_NEAR(std::fabs(surface.GetIsoColorValue(4, 0.5, 0.5).first), 1.0 / r, 1e-12); // across x
    EXPECT_NEAR(surface.GetIsoColorValue(5, 0.5, 0.5).first, 0.0, 1e-12);               // along x
    EXPECT_EQ(surface.GetIsoColorValue(13, 0.5, 0.5), surface.GetIsoColorValue(4, 0.5, 0.5));

    surface.ReverseU(); // the other orientation
    std::tie(k1, k2) = surface.GetPrincipalCurvatures(0.5, 0.5);
    EXPECT_NEAR(k1, -1.0 / r, 1e-12);
    EXPECT_NEAR(k2, 0.0, 1e-12);
}

TEST(SurfaceIsoColour, DegeneratePointHasInfiniteDirectionalCurvature)
{
    // x = u + v: Su and Sv parallel everywhere.
    const CBezSurf surface = FromNet(2, 2, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1}, {1});
    EXPECT_EQ(surface.GetDirectionalCurvature(0.5, 0.5, 1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(surface.GetDirectionalCurvature(0.5, 0.5, 2), std::numeric_limits<double>::infinity());
}

TEST(SurfaceIsoColour, DraftAngles)
{
    // Su = (1, 0, 0), Sv = (0, sin a, -cos a): the normal (0, cos a, sin a) makes the angle a
    // with the y axis.
    for (double degrees : {0.0, 30.0, 90.0, 150.0}) {
        const double a = degrees * kPi / 180.0;
        const CBezSurf surface =
            FromNet(2, 2, {{0, 0, 0}, {1, 0, 0}, {0, std::sin(a), -std::cos(a)}, {1, std::sin(a), -std::cos(a)}}, {1}, {1});
        for (int kind : {7, 12, 14})
            EXPECT_NEAR(surface.GetIsoColorValue(kind, 0.5, 0.5).first, kPi / 2 - a, 1e-12) << degrees << " " << kind;
    }
    EXPECT_EQ(Kinked(0.0).GetIsoColorValue(8, 0.5, 0.5), std::make_pair(0.0, 0.0));
}

TEST(SurfaceIsoColour, IsoFrameTurnsAboutAxisForRollSurfaces)
{
    // At u = 0 the v curve passes (0, 3, 0), (2, 5, 0), (0, 7, 0): the circle about (0, 5).
    CBezSurf surface = FromNet(2, 3, {{0, 3, 0}, {0, 3, 1}, {4, 5, 0}, {4, 5, 1}, {0, 7, 0}, {0, 7, 1}}, {1}, {2});
    auto frame = surface.GetIsoFrame(0.0, 0.5);
    ExpectNear(frame[0], CVektor(1, 0, 0));
    for (std::int32_t ident : {6, 10}) {
        surface.SetIdent(ident);
        frame = surface.GetIsoFrame(0.0, 0.5);
        ExpectNear(frame[1], CVektor(1, 0, 0));
        ExpectNear(frame[0], CVektor(0, -1, 0));
        ExpectNear(frame[2], CVektor(0, 0, 1));
        ExpectNear(surface.GetIsoFrame(1.0, 0.0)[1], CVektor(0, -1, 0));
    }
}

} // namespace
