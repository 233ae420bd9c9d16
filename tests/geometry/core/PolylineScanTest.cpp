/*
 * Checks scanning a contour with an axis-parallel line, intersecting lists of intervals, and
 * joining two polylines at their nearest ends. ScanCrossings and IntersectIntervals share one
 * format: a flat list of ascending values in which two neighbours bound one interval, with the
 * number of values as the return value. The scan tests concentrate on lines that run through
 * vertices or along edges, first near zero and then at coordinates where a tiny shift is lost to
 * rounding. The join tests go through the four ways two pairs of ends can meet.
 */
#include "geometry/core/PolylineAlgorithms.h"
#include "geometry/core/VertexArray.h"

#include "geometry/GeoExpect.h"
#include "PolyPoints.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

const CVertexArray kSquare = Poly({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});

// A diamond with its side vertices on y = yc.
CVertexArray Diamond(double yc)
{
    return Poly({{0, yc - 1, 0}, {1, yc, 0}, {0, yc + 1, 0}, {-1, yc, 0}, {0, yc - 1, 0}});
}

// The ASSERT leaves only this helper, not the calling test, so a wrong size in one case does not
// keep later cases from running.
void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected, double tol)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << i;
}

} // namespace

TEST(PolylineScan, CrossingsPairUpIntoInsideIntervals)
{
    struct Case {
        const char* why;
        CVertexArray contour;
        int code;
        double value;
        std::vector<double> expected;
    };
    // Where the line meets a vertex or an edge, the expected values are the parts that are inside
    // both just above and just below it. At the notch, y = 1 has 0 to 4 inside below, but 0 to 2
    // and 2 to 4 above, hence {0, 2, 2, 4}. Along the bottom edge nothing is inside below, so the
    // list is empty.
    const Case cases[] = {
        {"a line across the square", kSquare, 2, 1.0, {0, 2}},
        {"codes 4 and 5 scan the same axes as 1 and 2", kSquare, 4, 0.5, {0, 2}},
        {"along the bottom edge: inside above, nothing below", kSquare, 2, 0.0, {}},
        {"along the top edge: nothing above", kSquare, 5, 2.0, {}},
        {"through two side vertices: inside on both sides", Diamond(0), 2, 0.0, {-1, 1}},
        {"through the tip only", Diamond(0), 2, 1.0, {}},
        {"touching a notch from above keeps the notch split",
         Poly({{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 1, 0}, {0, 2, 0}, {0, 0, 0}}), 2, 1.0, {0, 2, 2, 4}},
        {"an open contour is closed on a copy",
         Poly({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0.001, 0}}), 2, 0.0005, {0, 2}},
        {"z is not a scan axis", kSquare, 3, 1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The stale value shows that the output is replaced, not appended to.
        std::vector<double> out = {99.0};
        EXPECT_EQ(c.contour.ScanCrossings(c.code, c.value, out), static_cast<int>(c.expected.size()));
        ExpectValues(out, c.expected, 1e-8);
    }
    std::vector<double> out;
    EXPECT_EQ(CVertexArray().ScanCrossings(2, 0.0, out), 0);
}

TEST(PolylineScan, ThroughAVertexFarFromZeroEnds)
{
    // Here 1e-10 is below half a unit in the last place: a shift by the sum alone would
    // never leave the vertex.
    ASSERT_EQ(2e6 + 1e-10, 2e6);
    std::vector<double> out;
    // Doubles near 2e6 are about 2.3e-10 apart, so the line has to move by at least that much to
    // get off the side vertices.
    EXPECT_EQ(Diamond(2e6).ScanCrossings(2, 2e6, out), 2);
    ExpectValues(out, {-1, 1}, 1e-6);

    // Also when the line below lands on a vertex again.
    const CVertexArray steps = Poly({{-1, 2e6 - 1, 0}, {1, 2e6 - 1, 0}, {1, 2e6, 0}, {2, std::nextafter(2e6, 0.0), 0},
                                     {0, 2e6 + 1, 0}, {-1, 2e6, 0}, {-1, 2e6 - 1, 0}});
    // The next double below 2e6 is the height of the vertex at x = 2. Just above the line the
    // inside runs from -1 to about 2, just below from -1 to 1, which leaves -1 to 1.
    EXPECT_EQ(steps.ScanCrossings(2, 2e6, out), 2);
    ExpectValues(out, {-1, 1}, 1e-6);
}

TEST(PolylineScan, IntersectIntervals)
{
    struct Case {
        const char* why;
        std::vector<double> a, b, expected;
    };
    // Intervals of zero length are dropped, as the touching ends show. In the third case [0, 2]
    // and [3, 6] against [1, 4] and [5, 7] give [1, 2], [3, 4] and [5, 6]: one interval can take
    // part in several results.
    const Case cases[] = {
        {"overlap", {0, 2}, {1, 3}, {1, 2}},
        {"one interval holds several", {0, 10}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"several against several", {0, 2, 3, 6}, {1, 4, 5, 7}, {1, 2, 3, 4, 5, 6}},
        {"touching ends give nothing", {0, 1}, {1, 2}, {}},
        {"an empty side gives nothing", {}, {1, 2}, {}},
        {"an unpaired last value is ignored", {0, 5, 7}, {1, 9}, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<double> out = {99.0};
        EXPECT_EQ(IntersectIntervals(c.a, c.b, out), static_cast<int>(c.expected.size()));
        EXPECT_EQ(out, c.expected);
    }
    // The output may be the same vector as an input. Clearing it before the input is read would
    // lose the intervals and give an empty result.
    std::vector<double> inPlace = {0, 2, 3, 6};
    EXPECT_EQ(IntersectIntervals(inPlace, {1, 4}, inPlace), 4);
    EXPECT_EQ(inPlace, (std::vector<double>{1, 2, 3, 4}));
}

TEST(PolylineJoin, JoinsAtTheNearestEndsSharingOthersEnd)
{
    const CVertexArray a = Poly({{0, 0, 0}, {1, 0, 0}});
    struct Case {
        const char* why;
        CVertexArray other;
        CVertexArray expected;
    };
    // The joint appears once and takes its coordinates from other: in case 1 (1, 0.1) replaces (1,
    // 0). Case 2 reverses other, and case 4 reverses a, so there the result starts at a's last
    // point. In the last case all four distances are sqrt(0.25 + 1), about 1.118, and last to
    // first is chosen.
    const Case cases[] = {
        {"1: last to first", Poly({{1, 0.1, 0}, {2, 0, 0}}), Poly({{0, 0, 0}, {1, 0.1, 0}, {2, 0, 0}})},
        {"2: last to last", Poly({{2, 0, 0}, {1, 0.1, 0}}), Poly({{0, 0, 0}, {1, 0.1, 0}, {2, 0, 0}})},
        {"3: first to last", Poly({{-1, 0, 0}, {0, 0.1, 0}}), Poly({{-1, 0, 0}, {0, 0.1, 0}, {1, 0, 0}})},
        {"4: first to first", Poly({{0, 0.1, 0}, {-1, 0, 0}}), Poly({{1, 0, 0}, {0, 0.1, 0}, {-1, 0, 0}})},
        {"equal distances: the first case wins", Poly({{0.5, 1, 0}, {0.5, -1, 0}}),
         Poly({{0, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::unique_ptr<CVertexArray> joined = a.JoinAtNearestEnds(c.other, 2.0);
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->Points(), c.expected.Points());
    }
    // The last points coincide, so the distance is 0 and other is appended in reverse.
    const std::unique_ptr<CVertexArray> example =
        a.JoinAtNearestEnds(Poly({{3, 0, 0}, {1, 0, 0}}), 1e-6);
    ASSERT_TRUE(example);
    EXPECT_EQ(example->Points(), Poly({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}).Points());

    // The nearest ends are 0.5 apart, more than the 0.4 allowed: the result is null, whereas an
    // empty polyline on either side raises.
    EXPECT_FALSE(a.JoinAtNearestEnds(Poly({{1.5, 0, 0}, {3, 0, 0}}), 0.4));
    EXPECT_THROW(a.JoinAtNearestEnds(CVertexArray(), 1.0), CInvalidArgException);
    EXPECT_THROW(CVertexArray().JoinAtNearestEnds(a, 1.0), CInvalidArgException);
}
