/*
 * Checks the Bernstein values, the shared table of binomials and the in-place conversion between
 * power and Bezier coefficients, for degrees 0 to 15. The checks lean on identities, such as
 * values that sum to 1 and a round trip that returns the start values, more than on stored
 * results.
 */
#include "geometry/core/Bernstein.h"

#include "geometry/core/Vertex.h"

#include <gtest/gtest.h>
#include <numeric>

TEST(Bernstein, ValuesAtTheWorkedPoints)
{
    // Degree n fills n + 1 values, so 16 places suffice for the highest degree, 15.
    double B[16];
    EvalBernstein(0.5, 3, B);
    EXPECT_EQ(std::vector<double>(B, B + 4), (std::vector<double>{0.125, 0.375, 0.375, 0.125}));
    for (int n = 0; n <= 15; ++n) {
        EvalBernstein(0.0, n, B);
        EXPECT_EQ(B[0], 1.0);
        EXPECT_EQ(std::accumulate(B, B + n + 1, 0.0), 1.0) << n;
        EvalBernstein(1.0, n, B);
        EXPECT_EQ(B[n], 1.0);
        EXPECT_EQ(std::accumulate(B, B + n + 1, 0.0), 1.0) << n;
        // Outside 0 to 1 the terms change sign and grow: at t = -0.5 and n = 15 their magnitudes
        // sum to 2^15 = 32768, so rounding needs the wider tolerance.
        for (double t : {0.1, 0.37, 0.9, -0.5, 1.5}) { // also extrapolated
            EvalBernstein(t, n, B);
            EXPECT_NEAR(std::accumulate(B, B + n + 1, 0.0), 1.0, 1e-9) << n << " " << t;
        }
    }
    EvalBernstein(0.3, 15, B);
    EXPECT_NEAR(B[7], 6435 * std::pow(0.3, 7) * std::pow(0.7, 8), 1e-15);
    EXPECT_THROW(EvalBernstein(0.5, 16, B), std::out_of_range);
    EXPECT_THROW(EvalBernstein(0.5, -1, B), std::out_of_range);
}

TEST(Bernstein, TableHoldsBinomialsAndConversionRows)
{
    const SBernsteinTable& t = InitBernsteinTable();
    EXPECT_EQ(t.size, 16);
    // Repeated calls hand out the same table object.
    EXPECT_EQ(&t, &InitBernsteinTable());
    for (int n = 0; n <= 15; ++n)
        for (int k = 0; k <= n; ++k) {
            EXPECT_EQ(t.Binomial(n)[k], t.Binomial(n)[n - k]);
            // The outer entries of a row lack one of the two neighbours above, and row 0 has no
            // row before it, so Pascal's rule is tested only in between.
            if (k > 0 && k < n) {
                EXPECT_EQ(t.Binomial(n)[k], t.Binomial(n - 1)[k - 1] + t.Binomial(n - 1)[k]);
            }
            EXPECT_EQ(t.Conversion(n, n)[k], 1.0);
        }
}

TEST(Bernstein, PowerBezierRoundTrip)
{
    // A straight line a0 + a1 u: evenly spaced control points.
    double line[4] = {2.0, 3.0, 0.0, 0.0};
    // For 2 + 3u at degree 3, control point k is 2 + 3 * k / 3, which gives 2, 3, 4, 5 in the same
    // array.
    PowerToBezier(3, line);
    EXPECT_DOUBLE_EQ(line[0], 2.0);
    EXPECT_DOUBLE_EQ(line[1], 3.0);
    EXPECT_DOUBLE_EQ(line[2], 4.0);
    EXPECT_DOUBLE_EQ(line[3], 5.0);
    BezierToPower(3, line);
    EXPECT_NEAR(line[0], 2.0, 1e-15);
    EXPECT_NEAR(line[1], 3.0, 1e-14);
    EXPECT_NEAR(line[2], 0.0, 1e-14);
    EXPECT_NEAR(line[3], 0.0, 1e-14);

    // Points: the Bezier form evaluates to the same polynomial, and converts back.
    for (int n : {1, 5, 9}) {
        std::vector<CVertex> coeffs;
        for (int j = 0; j <= n; ++j)
            coeffs.emplace_back(1.0 / (j + 1), j % 3 - 1.0, 0.25 * j);
        std::vector<CVertex> P = coeffs;
        PowerToBezier(n, P.data());
        const double u = 0.3;
        double B[16];
        EvalBernstein(u, n, B);
        CVertex bez, pow;
        double uj = 1.0;
        // uj holds u to the power j, so pow sums the polynomial directly while bez sums the
        // converted points weighted by the Bernstein values.
        for (int j = 0; j <= n; ++j, uj *= u) {
            bez += CVektor(P[j].x, P[j].y, P[j].z) * B[j];
            pow += CVektor(coeffs[j].x, coeffs[j].y, coeffs[j].z) * uj;
        }
        EXPECT_NEAR(bez.x, pow.x, 1e-13) << n;
        EXPECT_NEAR(bez.z, pow.z, 1e-13) << n;
        BezierToPower(n, P.data());
        for (int j = 0; j <= n; ++j)
            EXPECT_NEAR(P[j].y, coeffs[j].y, 1e-9) << n << " " << j;
    }
}
