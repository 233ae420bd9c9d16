#include "geometry/surfaces/IsoColour.h"

#include "geometry/surfaces/BezSurf.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

SIsoColorSettings Settings(std::int32_t kind, std::int32_t radiusMode = 2)
{
    SIsoColorSettings s;
    s.line_mode = kind;
    s.show_convex = radiusMode;
    return s;
}

TEST(IsoColourTexture, ConvertIsoValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::int32_t kind, mode;
        IsoValuePair value;
        double expected;
    };
    const Case cases[] = {
        {1, 2, {0.5, 0}, 0.5 * 57.29577951308232},
        {7, 2, {-0.1, 0}, -0.1 * 57.29577951308232},
        {12, 2, {-0.1, 0}, 0.1 * 57.29577951308232},
        {8, 2, {0.3, 0}, 30.0},
        {9, 2, {0.3, 7}, 0.3},
        // Radii are magnitudes; the display mode says which sign is shown, the rest sits at 1000.
        {4, 2, {0.01, 0}, 100.0},
        {4, 0, {-0.01, 0}, 100.0},
        {4, 1, {-0.01, 0}, 1000.0},
        {4, 2, {-0.25, 0}, 4.0},
        {4, 0, {-0.0005, 0}, 1000.0}, // a concave radius beyond the limit
        {4, 0, {0.25, 0}, 1000.0},
        {4, 1, {0.25, 0}, 4.0},
        {4, 1, {0.0005, 0}, 1000.0},
        {4, 2, {1e-6, 0}, 1000.0},
        {4, 2, {-1e-6, 0}, 1000.0},
        {5, 2, {0.0, 0}, 1000.0},  // flat
        {5, 0, {-0.0, 0}, 1000.0}, // flat, whatever the sign of zero
        {13, 2, {inf, 0}, 0.0},
        {4, 3, {-0.25, 0}, -4.0}, // an unknown display mode keeps the sign
        // Both directions: the same sign decides alone, mixed signs by the display mode.
        {6, 2, {-0.02, -0.05}, 50.0},
        {6, 2, {0.05, 0.02}, 50.0},
        {6, 1, {-0.02, -0.05}, 1000.0},
        {6, 0, {0.05, 0.02}, 1000.0},
        {6, 2, {0.02, -0.05}, 20.0},
        {6, 2, {-0.05, 0.02}, 20.0},
        {6, 0, {-0.5, 0.25}, 2.0},
        {6, 1, {-0.5, 0.25}, 4.0},
        {6, 2, {-0.5, 0.25}, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ConvertIsoValue(Settings(c.kind, c.mode), c.value), c.expected, 1e-12) << c.kind << " " << c.mode;
}

TEST(IsoColourTexture, KinkReachesTheEdgeColumn)
{
    const double c = std::cos(10.0 * std::numbers::pi / 180.0), s = std::sin(10.0 * std::numbers::pi / 180.0);
    CPointGrid net(3, 2);
    net.Cells() = {{0, 0, 0}, {1, 0, 0}, {1 + c, 0, s}, {0, 1, 0}, {1, 1, 0}, {1 + c, 1, s}};
    const CBezSurf surface(net, std::vector<std::uint8_t>{1, 1}, std::vector<std::uint8_t>{1}, nullptr);

    std::array<float, 1024> texels{};
    ComputeIsoColorTexture(surface, 0, 0, Settings(1), nullptr, texels);
    for (int j = 0; j < 32; ++j) {
        EXPECT_NEAR(texels[static_cast<std::size_t>(j * 32 + 31)], 10.0f, 1e-4f) << j;
        EXPECT_TRUE(std::isnan(texels[static_cast<std::size_t>(j * 32 + 15)])) << j;
    }
    ComputeIsoColorTexture(surface, 1, 0, Settings(1), nullptr, texels);
    EXPECT_NEAR(texels[0], 10.0f, 1e-4f);
    // Inset for other kinds: the border is not sampled.
    ComputeIsoColorTexture(surface, 0, 0, Settings(2), nullptr, texels);
    EXPECT_EQ(texels[31], 0.0f);

    // Quantities above 7 come from the value function, (0, 0) without one.
    const IsoValueFunction height = [](const CSurface&, const CVertex& p, const SIsoColorSettings&) {
        return IsoValuePair{p.y, 0.0};
    };
    ComputeIsoColorTexture(surface, 0, 0, Settings(8), &height, texels);
    EXPECT_NEAR(texels[31 * 32], 100.0f * (1.0f - 1.0f / 64.0f), 1e-4f);
    ComputeIsoColorTexture(surface, 0, 0, Settings(8), nullptr, texels);
    EXPECT_EQ(texels[31 * 32], 0.0f);
}

} // namespace
