/*
 * Checks a list of 2D points used in two ways: as a table of y over ascending x, and as a plain
 * polyline. The table functions build on finding the interval that holds x, where -1 means none,
 * and must cope with empty tables, single points, repeated x and NaN. ClosestPoint follows the
 * stored order and needs no sorting. The remaining tests cover the bounding box, the thinning of
 * area curves and the stored byte form.
 */
#include "geometry/core/Point2DArray.h"

#include "geometry/core/VertexArray.h"
#include "platform/Archive.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace {

CPoint2DArray Table(std::vector<CPoint2D> pts)
{
    return CPoint2DArray(std::move(pts));
}

} // namespace

TEST(CPoint2DArray, FindIntervalAndInterpolate)
{
    const CPoint2DArray t = Table({{0, 0}, {1, 0}, {2, 0}});
    // Both ends of the table count as outside, so 0 and 2 give -1. An inner point belongs to the
    // interval that starts at it: 1.0 gives 1, not 0.
    for (auto [x, i] : {std::pair{0.0, -1}, {2.0, -1}, {1.0, 1}, {0.5, 0}, {1.5, 1}, {-3.0, -1}})
        EXPECT_EQ(t.FindInterval(x), i) << x;
    EXPECT_EQ(CPoint2DArray().FindInterval(1), -1);

    const CPoint2DArray line = Table({{0, 5}, {2, 7}});
    // Beyond the ends the y value is held while x is returned as asked: 9 gives (9, 7). Halfway
    // between the points, y is 5 + 2 / 2 = 6.
    for (auto [x, y] : {std::pair{-1.0, 5.0}, {1.0, 6.0}, {2.0, 7.0}, {9.0, 7.0}})
        EXPECT_EQ(line.Interpolate(x), CPoint2D(x, y)) << x;
    EXPECT_EQ(CPoint2DArray().Interpolate(4), CPoint2D(4, 0));

    // A damaged file can hold a NaN x; a single point still has no interval to read past.
    const CPoint2DArray nan = Table({{std::numeric_limits<double>::quiet_NaN(), 3}});
    EXPECT_EQ(nan.FindInterval(0.5), -1);
    EXPECT_EQ(nan.Interpolate(0.5).y, 3.0);
}

TEST(CPoint2DArray, InsertInterpolatedOnlyInside)
{
    CPoint2DArray t = Table({{0, 5}, {2, 7}});
    // The end points are already in the table and lie in no interval, so these two calls must
    // change nothing.
    t.InsertInterpolated(0);
    t.InsertInterpolated(2);
    EXPECT_EQ(t.GetSize(), 2);
    t.InsertInterpolated(1);
    EXPECT_EQ(t.Points(), (std::vector<CPoint2D>{{0, 5}, {1, 6}, {2, 7}}));
    t.InsertInterpolated(1); // an inner x inserts a second equal point
    EXPECT_EQ(t.Points(), (std::vector<CPoint2D>{{0, 5}, {1, 6}, {1, 6}, {2, 7}}));
}

TEST(CPoint2DArray, VerticalStepTakesTheValueRightOfIt)
{
    // The search meets the first of the equal x, where the interval has no width.
    struct {
        std::vector<CPoint2D> points;
        // The y of the last point at x = 1, which is the value the table takes just right of the
        // step.
        double right;
    } const cases[] = {
        {{{0, 0}, {1, 0}, {1, 5}, {2, 5}}, 5},
        {{{0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 4}}, 3}, // three points at x = 1
    };
    for (const auto& c : cases) {
        CPoint2DArray t = Table(c.points);
        EXPECT_EQ(t.Interpolate(1), CPoint2D(1, c.right));
        // The new point joins others with the same x. Dividing by the zero width there would give
        // NaN, and a wrong place in the order would change the value read at the step, hence the
        // second Interpolate below.
        t.InsertInterpolated(1);
        ASSERT_EQ(t.GetSize(), static_cast<std::int64_t>(c.points.size()) + 1);
        for (const CPoint2D& p : t.Points())
            EXPECT_FALSE(std::isnan(p.y));
        EXPECT_EQ(t.Interpolate(1), CPoint2D(1, c.right));
    }
    // A NaN x lies in no interval and is never inserted.
    CPoint2DArray t = Table({{0, 0}, {1, 0}, {1, 5}, {2, 5}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(t.FindInterval(nan), -1);
    t.InsertInterpolated(nan);
    EXPECT_EQ(t.GetSize(), 4);
}

TEST(CPoint2DArray, NearestCrossingAtY)
{
    const CPoint2DArray peak = Table({{0, 0}, {2, 2}, {4, 0}});
    const CPoint2DArray plateau = Table({{0, 0}, {1, 2}, {3, 2}, {4, 0}});
    struct {
        const CPoint2DArray& table;
        CPoint2D q, expected;
    } const cases[] = {
        {peak, {1, 1}, {1, 1}},     {peak, {2.9, 1}, {3, 1}},     {peak, {5, 1}, {0, 1}},
        {peak, {2, 0}, {0, 0}},     {plateau, {2, 2}, {2, 2}},    {plateau, {0.5, 2}, {1, 2}},
    };
    // The peak reaches y = 1 at x = 1 and x = 3, so 2.9 gives 3. On the plateau a query inside the
    // level piece is its own answer, and one left of it gets the near end. A query beyond the
    // table, such as x = 5, gives x = 0, as does a table without a segment; 0 can also be a real
    // crossing, as for (2, 0).
    for (const auto& c : cases)
        EXPECT_EQ(c.table.NearestCrossingAtY(c.q), c.expected) << c.q.x << "," << c.q.y;
    EXPECT_EQ(Table({{1, 1}}).NearestCrossingAtY({1, 1}), CPoint2D(0, 1));
}

TEST(CPoint2DArray, ClosestPointLiesOnTheNearestSegment)
{
    const CPoint2DArray peak = Table({{0, 0}, {2, 2}, {4, 0}});
    struct {
        CPoint2D q, expected;
        const char* why;
    } const cases[] = {
        {{1, 3}, {2, 2}, "equally near both slopes: the first segment's end, the vertex"},
        {{0, 2}, {1, 1}, "foot inside the first segment"},
        {{4, 2}, {3, 1}, "foot inside the second segment"},
        {{-3, -1}, {0, 0}, "beyond the start: the start point"},
        {{9, 0}, {4, 0}, "beyond the end: the end point"},
        {{2, 1}, {1.5, 1.5}, "under the peak, nearer the first slope on ties"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const CPoint2D p = peak.ClosestPoint(c.q);
        EXPECT_NEAR(p.x, c.expected.x, 1e-12);
        EXPECT_NEAR(p.y, c.expected.y, 1e-12);
    }
    // Points not ordered by x (the polyline's order counts, not the table's), repeated points.
    const CPoint2DArray loop = Table({{0, 0}, {10, 0}, {10, 0}, {0, 5}});
    // The repeated point forms a segment of zero length, which must not lead to a division by
    // zero. On the last segment, from (10, 0) to (0, 5), the foot falls before its start, so (10,
    // 0) remains the nearest.
    EXPECT_EQ(loop.ClosestPoint({12, 1}), CPoint2D(10, 0));
    EXPECT_EQ(Table({{1, 1}}).ClosestPoint({5, 5}), CPoint2D(1, 1));
    // With no points at all, the query itself comes back.
    EXPECT_EQ(CPoint2DArray().ClosestPoint({5, 5}), CPoint2D(5, 5));
}

TEST(CPoint2DArray, BoundingBoxAndConstructionFromVertices)
{
    EXPECT_TRUE(CPoint2DArray().GetBoundingBox().IsEmpty());
    // Only x and y are taken from the vertices: their z of 9 is dropped, and the box has z from 0
    // to 0.
    const CPoint2DArray t(CVertexArray(std::vector<CVertex>{{1, -2, 9}, {3, 4, 9}}));
    EXPECT_EQ(t.GetBoundingBox(), (SBox3D{1, 3, -2, 4, 0, 0}));
}

TEST(CPoint2DArray, SimplifyAreaCurve)
{
    const double pi = std::numbers::pi;
    // The y values are circle areas, so pi stands for radius 1. The middle point adds nothing to a
    // constant radius and is removed.
    CPoint2DArray constant = Table({{0, pi}, {1, pi}, {2, pi}});
    constant.SimplifyAreaCurve();
    EXPECT_EQ(constant.Points(), (std::vector<CPoint2D>{{0, pi}, {2, pi}}));

    // A nearly level step is raised to the larger radius; a straight cone keeps only its ends.
    CPoint2DArray curve = Table({{0, pi}, {10, pi * 1.001 * 1.001}, {11, 4 * pi}, {12, 9 * pi}});
    // The radii are 1, 1.001, 2 and 3. The first step is nearly level, so the start is raised to
    // 1.001. From x = 10 to 12 the radius grows almost evenly, so the point at 11 goes, although
    // the areas themselves do not lie on a line.
    curve.SimplifyAreaCurve();
    ASSERT_EQ(curve.GetSize(), 3);
    EXPECT_NEAR(curve.Points()[0].y, pi * 1.001 * 1.001, 1e-12);
    EXPECT_EQ(curve.Points()[1].x, 10.0);
    EXPECT_NEAR(curve.Points()[2].y, 9 * pi, 1e-12);
}

TEST(CPoint2DArray, StoredFormWithMarker)
{
    CPoint2DArray t = Table({{1, 2}, {3, 4}});
    CArchive out(CArchive::store);
    t.Serialize(out);
    const std::vector<std::uint8_t> bytes = out.Detach();
    // Two 32-bit integers come first, the point count and a 1, followed by two points of two
    // 8-byte doubles each: 8 + 32 bytes.
    ASSERT_EQ(bytes.size(), 8u + 32u);
    std::int32_t head[2];
    std::memcpy(head, bytes.data(), 8);
    EXPECT_EQ(head[0], 2);
    EXPECT_EQ(head[1], 1);

    CPoint2DArray back;
    CArchive in{std::span<const std::uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.Points(), t.Points());

    // Dropping 8 bytes removes the last y while the count still announces two points, so reading
    // runs out of data and must throw.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 8);
    CArchive short_{std::span<const std::uint8_t>(cut)};
    try {
        back.Serialize(short_);
        FAIL() << "a cut block must not load";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
    }
}
