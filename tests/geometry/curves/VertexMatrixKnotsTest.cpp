/*
 * Checks that MapU and MapV carry x and y of a point from one knot vector to another in place,
 * keeping its relative position in its span, and that a failed mapping changes nothing.
 */
#include "geometry/curves/VertexMatrixKnots.h"

#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Knotenvektor.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

CKnotenvektor Breakpoints(std::vector<double> values)
{
    CKnotenvektor k;
    k.SetKnots(0, std::move(values));
    return k;
}

CVertexMatrix OnePoint(double u, double v)
{
    return CVertexMatrix({CVertexArray(std::vector<CVertex>{{u, v, 7}})});
}

} // namespace

TEST(VertexMatrixKnots, MapKeepsThePlaceWithinTheSpan)
{
    // Span 2 of `from` is [3, 7]: 4 lies at a quarter of it.
    const CKnotenvektor from = Breakpoints({0, 1, 3, 7, 8});
    struct Case {
        CKnotenvektor to;
        double u;
        double expected;
        const char* why;
    };
    // In [3, 7], 4 has local parameter 0.25, so the explicit target's span [20, 40] gives 20 +
    // 0.25 * 20 = 25; in [0, 1], -1 has local parameter -1, giving 0 - 10.
    const Case cases[] = {
        {CKnotenvektor(0, 4), 4, 2.25, "uniform target: span index plus local parameter"},
        {CKnotenvektor(4, 4), 4, 2.25, "uniform B-spline target"},
        {Breakpoints({0, 10, 20, 40, 50}), 4, 25, "explicit target: its span knots"},
        {Breakpoints({0, 10, 20, 40, 50}), 8, 50, "the end of the range belongs to the last span"},
        {Breakpoints({0, 10, 20, 40, 50}), -1, -10, "before the range: the first span, extended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CVertexMatrix m = OnePoint(c.u, 4);
        MapU(m, from, c.to);
        EXPECT_DOUBLE_EQ(m.Rows()[0][0].x, c.expected);
        EXPECT_EQ(m.Rows()[0][0].y, 4); // v untouched
        // A fresh point, since MapU has already changed x in m.
        m = OnePoint(4, c.u);
        MapV(m, from, c.to);
        EXPECT_DOUBLE_EQ(m.Rows()[0][0].y, c.expected);
        EXPECT_EQ(m.Rows()[0][0].x, 4);
        EXPECT_EQ(m.Rows()[0][0].z, 7);
    }
}

TEST(VertexMatrixKnots, MissingTargetSpanLeavesTheMatrixAlone)
{
    // 0.5 lies in span 0, which the target has, 7.5 in span 3, which it lacks: 0.5 mapped before
    // the throw would read 1.
    CVertexMatrix m({CVertexArray(std::vector<CVertex>{{0.5, 0, 0}, {7.5, 0, 0}})});
    EXPECT_THROW(MapU(m, Breakpoints({0, 1, 3, 7, 8}), Breakpoints({0, 2})), std::out_of_range);
    EXPECT_EQ(m.Rows()[0][0].x, 0.5);
    EXPECT_EQ(m.Rows()[0][1].x, 7.5);
}
