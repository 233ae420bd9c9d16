/*
 * Pins the spread tables and the three-variable spread coefficient to known numbers. Table rows
 * are read back through the lookup, together with inputs between and outside them, so a changed
 * row or a changed rule at the ends shows up. The coefficient is compared at corners of its patch,
 * at an inner point rebuilt from Bernstein weights, and once past the reduction range. The tests
 * share no state and may run in any order.
 */
#include "rolling/SpreadTables.h"

#include <gtest/gtest.h>

namespace {

TEST(SpreadTables, LookupSegmentsAndEnds)
{
    struct Case {
        double x;
        int table;
        double y;
        const char* why;
    };
    const Case cases[] = {
        {0.11, 5, 1.389, "the segment (0.1, 1.376) .. (0.12, 1.402)"},
        {0.12, 5, 1.428, "a repeated x uses the later row"},
        {0.14, 5, 1.482, "beyond the last row the last segment goes on"},
        {-0.05, 0, 1.0, "below the first row floored at 1"},
        {0.6, 0, 3.97 + 0.38 * (0.1 / 0.03), "extrapolated over the last segment, unclamped"},
        {0.0, 3, 1.3, "a table that starts above 1"},
        {-0.06, 3, 1.3 - 0.55 * 0.5, "below the first row, above the floor"},
        {0.5, 1, 3.55, "the last row itself"},
        {0.2, 4, 2.32, "a row of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_NEAR(LookupSpreadTable(c.x, c.table), c.y, 1e-12);
    }
    // Table indices run from 0 to 5; one outside them gives exactly 1, hence no tolerance.
    EXPECT_EQ(LookupSpreadTable(0.2, 6), 1.0);
    EXPECT_EQ(LookupSpreadTable(0.2, -1), 1.0);
}

TEST(SpreadTables, RowCountsAndEveryRowReproduced)
{
    const int counts[kSpreadTableCount] = {15, 13, 13, 12, 14, 14};
    for (int n = 0; n < kSpreadTableCount; ++n) {
        SCOPED_TRACE(n);
        const auto rows = SpreadTableRows(n);
        ASSERT_EQ(static_cast<int>(rows.size()), counts[n]);
        EXPECT_EQ(rows[0].x, 0.0);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (n == 5 && r == 11)
                continue; // shadowed by the repeated x of the next row
            EXPECT_NEAR(LookupSpreadTable(rows[r].x, n), rows[r].y, 1e-12) << "row " << r;
        }
    }
    EXPECT_TRUE(SpreadTableRows(6).empty());
}

TEST(SpreadTables, CoefficientCorners)
{
    // No reduction: exactly 1 whatever the other two say.
    for (double b : {0.0, 6.0, 9.0, 14.0, 30.0})
        for (double c : {0.0, 0.6, 1.1, 2.0, 5.0})
            EXPECT_EQ(InterpolateSpreadCoefficient(0.0, b, c), 1.0) << b << " " << c;
    EXPECT_EQ(InterpolateSpreadCoefficient(-0.3, 10.0, 1.0), 1.0);

    // A reduction of 0.5 gives u = 1, where only the cubic's last control value counts; b runs
    // from 6 to 14 and c from 0.6 to 1.4, so these two calls read opposite corners unblended.
    EXPECT_NEAR(InterpolateSpreadCoefficient(0.5, 6.0, 0.6), 2.25107, 1e-12);
    EXPECT_NEAR(InterpolateSpreadCoefficient(0.5, 14.0, 1.4), 4.17259, 1e-12);
    // b and c are clamped to the patch.
    EXPECT_NEAR(InterpolateSpreadCoefficient(0.5, 40.0, 9.0), 4.17259, 1e-12);
    EXPECT_NEAR(InterpolateSpreadCoefficient(0.5, 2.0, 0.1), 2.25107, 1e-12);
}

TEST(SpreadTables, CoefficientInsideAndBeyondThePatch)
{
    // u = v = 0.5, w = 0: only the j = 0 row, all three diameter labels.
    const double a[4] = {0.125, 0.375, 0.375, 0.125};
    // Quadratic Bernstein weights at v = (10 - 6) / 8 = 0.5. Blended with the cubic weights in a,
    // the result is about 1.478.
    const double b[3] = {0.25, 0.5, 0.25};
    const double v[3][4] = {
        {1, 1.17961, 1.32288, 2.25107}, {1, 1.19949, 1.50654, 2.6452}, {1, 1.19267, 1.76248, 3.15021}};
    double expected = 0.0;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            expected += a[k] * b[i] * v[i][k];
    EXPECT_NEAR(InterpolateSpreadCoefficient(0.25, 10.0, 0.6), expected, 1e-12);

    // A reduction of 0.7 gives u = 1.4: the cubic is evaluated outside [0, 1].
    const double s = -0.4;
    const double u = 1.4;
    // Comes to about 3.794: the reduction, unlike b and c, is not clamped.
    const double beyond = s * s * s * 1.0 + 3 * u * s * s * 1.17961 + 3 * u * u * s * 1.32288 + u * u * u * 2.25107;
    EXPECT_NEAR(InterpolateSpreadCoefficient(0.7, 6.0, 0.6), beyond, 1e-12);
    EXPECT_GT(beyond, 2.25107);
}

} // namespace
