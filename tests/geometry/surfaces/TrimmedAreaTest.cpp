#include "geometry/surfaces/TrimmedArea.h"

#include "geometry/surfaces/BezSurf.h"
#include "testsupport/geometry/FlatPatch.h"

#include <gtest/gtest.h>

namespace {

// Counterclockwise square [a, b] x [c, d], closed.
CVertexArray Box(double a, double b, double c, double d)
{
    return CVertexArray(std::vector<CVertex>{{a, c, 0}, {b, c, 0}, {b, d, 0}, {a, d, 0}, {a, c, 0}});
}

// The plane z = 0 over [0, 2] x [0, 1] (parameters x and y): untrimmed, with its domain loop,
// with a hole, and with a hole whose sides fall between the grid's cells.
TEST(TrimmedArea, IsTheAreaTheLoopsBoundOnAPlane)
{
    CBezSurf s = testsupport::FlatStrip();
    EXPECT_NEAR(TrimmedArea(s), 2.0, 1e-12);
    s.ResetTrim();
    EXPECT_NEAR(TrimmedArea(s), 2.0, 1e-12);
    const CVertexArray hole = Box(0.5, 1.5, 0.25, 0.75);
    ASSERT_EQ(s.AddInnerTrimLoop(&hole), 1);
    EXPECT_NEAR(TrimmedArea(s), 1.5, 1e-12);
    const CVertexArray odd = Box(0.013, 0.377, 0.101, 0.207); // 0.364 x 0.106
    ASSERT_EQ(s.AddInnerTrimLoop(&odd), 1);
    ASSERT_EQ(s.GetTrimLoopCount(), 3);
    // Scan lines 1/128 apart find the hole's height to within one of them.
    EXPECT_NEAR(TrimmedArea(s, 32, 4), 1.5 - 0.364 * 0.106, 0.364 / 128.0);
    EXPECT_EQ(TrimmedArea(s, 1, 4), 0.0); // arguments out of range
    EXPECT_EQ(TrimmedArea(s, 32, 0), 0.0);
}

} // namespace
