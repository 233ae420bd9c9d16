/*
 * Exercises the power-basis side of CPatch: turning a Bezier net into polynomial coefficients and
 * back, and integrating the volume under the patch from those coefficients. Conversion works in
 * place and changes what the net means: afterwards cell (c, r) holds the factor of u^c v^r. The
 * tests therefore keep a Bezier copy beside the converted one and call Evaluate on Bezier nets
 * only. VolumeIntegral reads the coefficients, while NumericVolume samples the Bezier copy through
 * Evaluate and GetDerivs, so the two volumes are reached by separate routes.
 */
#include "geometry/surfaces/Patch.h"

#include "tests/geometry/GeoExpect.h"
#include "tests/geometry/surfaces/PatchFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using patch_test::PatchNet;

// x = u, y = v, z = c in power-basis form.
CPatch FlatPower(double c)
{
    // Cells run row by row with u along the columns, so the four entries are the factors of 1, u,
    // v and uv.
    return PatchNet(2, 2, {{0, 0, c}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}});
}

// Bicubic without symmetry.
CPatch Bicubic()
{
    std::vector<CVertex> points;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            points.emplace_back(c + 0.2 * std::sin(c + 3 * r), r + 0.3 * std::cos(2 * c - r),
                                1.0 + 0.5 * std::sin(1.3 * c) * std::cos(0.7 * r) + 0.1 * c * r);
    return PatchNet(4, 4, points);
}

// Gauss-Legendre (8 points on [0, 1]) nested: exact for the polynomial integrand of a
// bicubic over a trapezoid up to rounding, taken on the Bezier form.
double NumericVolume(const CPatch& bezier, double u0, double vl0, double vh0, double u1, double vl1, double vh1)
{
    // Nodes and weights belong to [-1, 1]; (x + 1) / 2 and w / 2 carry them to [0, 1], so the node
    // 0.1834 is used at 0.5917.
    static const double x[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                                0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
    static const double w[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                                0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    double sum = 0.0;
    for (int i = 0; i < 8; ++i) {
        const double a = (x[i] + 1.0) / 2.0;
        const double u = u0 + a * (u1 - u0);
        // Both v limits move linearly with u: limits 0.2 to 0.9 at u0 and 0.05 to 0.6 at u1 give
        // 0.125 to 0.75 halfway.
        const double vl = vl0 + a * (vl1 - vl0);
        const double vh = vh0 + a * (vh1 - vh0);
        double inner = 0.0;
        for (int j = 0; j < 8; ++j) {
            const double v = vl + (x[j] + 1.0) / 2.0 * (vh - vl);
            CVektor d[5];
            bezier.GetDerivs(u, v, d);
            const CVektor& su = d[0];
            const CVektor& sv = d[2];
            // Height times the z part of Su x Sv, the signed area in the xy plane per unit of u
            // and v. GetDerivs fills Su, Suu, Sv, Svv, Suv in that order, hence index 2 for Sv.
            inner += w[j] / 2.0 * bezier.Evaluate(u, v).z * (su.x * sv.y - sv.x * su.y);
        }
        sum += w[i] / 2.0 * inner * (vh - vl);
    }
    // The factor keeps its sign, so a range running backwards in u gives a negative volume, just
    // as VolumeIntegral is expected to.
    return sum * (u1 - u0);
}

TEST(PatchPowerBasis, VolumeIntegralOfFlatPatch)
{
    const double c = 2.5;
    struct Case {
        double u0, vl0, vh0, u1, vl1, vh1, expected;
    };
    // The last case is 5e-11 wide in u and 0.2 high in v, a volume of 2.5 * 0.2 * 5e-11 = 2.5e-11.
    // That is far above the 1e-13 limit, so the integral has to treat such a narrow strip as empty
    // rather than return a small number.
    const Case cases[] = {
        {0, 0, 1, 1, 0, 1, c},        // unit square
        {0, 0, 0, 1, 0, 1, c / 2},    // triangle under v = u
        {1, 0, 1, 0, 0, 1, -c},       // u running backwards
        {0.5, 0, 1, 0.5, 0, 1, 0.0},  // no u extent
        {0.2, 0.1, 0.3, 0.2 + 5e-11, 0.1, 0.3, 0.0},
    };
    const CPatch patch = FlatPower(c);
    for (const Case& k : cases)
        EXPECT_NEAR(patch.VolumeIntegral(k.u0, k.vl0, k.vh0, k.u1, k.vl1, k.vh1), k.expected, 1e-13)
            << k.u0 << " " << k.vl0 << " " << k.vh0 << " " << k.u1 << " " << k.vl1 << " " << k.vh1;
}

TEST(PatchPowerBasis, VolumeIntegralMatchesQuadratureOnBicubic)
{
    const CPatch bezier = Bicubic();
    CPatch power = bezier;
    power.ToPowerBasis();
    struct Case {
        double u0, vl0, vh0, u1, vl1, vh1;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0, 1},
        {0.1, 0.2, 0.9, 0.8, 0.05, 0.6},  // both lines sloped
        {0.7, 0.3, 0.4, 0.2, 0.1, 0.95},  // backwards
        {0.3, 0.25, 0.75, 0.6, 0.25, 0.75}, // constant limits
    };
    for (const Case& k : cases)
        EXPECT_NEAR(power.VolumeIntegral(k.u0, k.vl0, k.vh0, k.u1, k.vl1, k.vh1),
                    NumericVolume(bezier, k.u0, k.vl0, k.vh0, k.u1, k.vl1, k.vh1), 1e-10)
            << k.u0 << " " << k.u1;
}

TEST(PatchPowerBasis, VolumeIntegralAgreesAcrossDegreeRaising)
{
    // Patches of u degree 1 .. 3 (cubic in v) and the same surfaces raised to u degree 4 take
    // different paths through the integral; the volumes agree to rounding.
    struct Range {
        double u0, vl0, vh0, u1, vl1, vh1;
    };
    const Range ranges[] = {{0, 0, 1, 1, 0, 1}, {0.1, 0.2, 0.9, 0.8, 0.05, 0.6}, {0.3, 0.25, 0.75, 0.6, 0.25, 0.75}};
    for (std::uint32_t p = 1; p <= 3; ++p) {
        std::vector<CVertex> points;
        for (std::uint32_t r = 0; r < 4; ++r)
            for (std::uint32_t c = 0; c <= p; ++c)
                points.emplace_back(c + 0.2 * std::sin(c + 3.0 * r), r + 0.3 * std::cos(2.0 * c - r),
                                    1.0 + 0.5 * std::sin(1.3 * c) * std::cos(0.7 * r) + 0.1 * c * r);
        const CPatch bezier = PatchNet(p + 1, 4, points);
        CPatch raised = bezier;
        // Raising works on Bezier points, so it must come before the conversion to coefficients.
        raised.ElevateDegreeU(4);
        CPatch power = bezier, raisedPower = raised;
        power.ToPowerBasis();
        raisedPower.ToPowerBasis();
        for (const Range& k : ranges) {
            const double a = power.VolumeIntegral(k.u0, k.vl0, k.vh0, k.u1, k.vl1, k.vh1);
            const double b = raisedPower.VolumeIntegral(k.u0, k.vl0, k.vh0, k.u1, k.vl1, k.vh1);
            EXPECT_NEAR(a, b, 1e-11) << "u degree " << p << " from u " << k.u0;
            EXPECT_NEAR(a, NumericVolume(bezier, k.u0, k.vl0, k.vh0, k.u1, k.vl1, k.vh1), 1e-10) << p;
        }
    }
}

TEST(PatchPowerBasis, Conversions)
{
    // The uv coefficient is P00 - P10 - P01 + P11, here (0 - 2 - 0 + 2, 0 - 0 - 3 + 3, 0) = 0, so
    // the last cell ends up at the origin although its corner was (2, 3, 0).
    CPatch bilinear = PatchNet(2, 2, {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {2, 3, 0}});
    bilinear.ToPowerBasis();
    ExpectNear(bilinear.GetNet()(0, 0), CVertex(0, 0, 0));
    ExpectNear(bilinear.GetNet()(1, 0), CVertex(2, 0, 0));
    ExpectNear(bilinear.GetNet()(0, 1), CVertex(0, 3, 0));
    ExpectNear(bilinear.GetNet()(1, 1), CVertex(0, 0, 0));

    CPatch line = PatchNet(2, 1, {{0, 0, 0}, {1, 0, 0}});
    // The net is read as x = s with s in [0, 2]; put on [0, 1] that is x = 2u, whose Bezier points
    // are 0 and 2.
    line.FromPowerBasis(2.0, 1.0);
    ExpectNear(line.GetNet()(0, 0), CVertex(0, 0, 0));
    ExpectNear(line.GetNet()(1, 0), CVertex(2, 0, 0));

    const CPatch original = Bicubic();
    CPatch roundTrip = original;
    roundTrip.ToPowerBasis();
    roundTrip.FromPowerBasis(1.0, 1.0);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            ExpectNear(roundTrip.GetNet()(c, r), original.GetNet()(c, r), 1e-12);
}

TEST(PatchPowerBasis, FromPowerBasisOverSpans)
{
    // Coefficients in (s, t), s in [0, 2], t in [0, 0.5]: the Bezier patch at (u, v) equals
    // the polynomial at (2 u, 0.5 v).
    CPatch power = Bicubic();
    // The conversion overwrites the net, so the coefficients are copied first. The Bicubic points
    // serve here as plain numbers, not as a Bezier patch.
    const CPatch coefficients = power;
    power.FromPowerBasis(2.0, 0.5);
    const auto poly = [&](double s, double t) {
        CVertex sum;
        for (std::uint32_t r = 0; r < 4; ++r)
            for (std::uint32_t c = 0; c < 4; ++c) {
                // std::pow(0, 0) is 1, which keeps the constant term when s or t is 0.
                const double f = std::pow(s, c) * std::pow(t, r);
                const CVertex& a = coefficients.GetNet()(c, r);
                sum += CVektor(a.x * f, a.y * f, a.z * f);
            }
        return sum;
    };
    for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.6, 1.0})
            ExpectNear(power.Evaluate(u, v), poly(2.0 * u, 0.5 * v), 1e-11);
}

} // namespace
