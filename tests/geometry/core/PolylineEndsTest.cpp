/*
 * Checks how a nearly closed polyline is recognised and closed. ClassifyEnds describes the
 * relation between the first and the last segment as a set of flags, ApplyEndActions edits the
 * points according to such flags, and CloseEnds must reach the same points in one call. The main
 * test is a table that sends each contour through both routes and compares the results. The other
 * tests cover the bit values of the flags, end segments of zero length and arrays with too few
 * points.
 */
#include "geometry/core/VertexArray.h"

#include "geometry/GeoExpect.h"
#include "PolyPoints.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

} // namespace

// The flags are combined with |, so each needs a bit of its own: ENDS_DROP_FIRST is 1, ENDS_CLOSE
// is 1 << 6 = 64 and ENDS_LAST_T_HIGH is 1 << 15 = 32768.
TEST(PolylineEnds, FlagValuesAreOneBitEachInTheirOrder)
{
    const std::int32_t flags[] = {ENDS_DROP_FIRST,   ENDS_DROP_LAST,   ENDS_MOVE_FIRST,
                                  ENDS_MOVE_LAST,    ENDS_COPY_LAST_TO_FIRST, ENDS_COPY_FIRST_TO_LAST,
                                  ENDS_CLOSE,        ENDS_CLOSED,      ENDS_PARALLEL,
                                  ENDS_CROSSING,     ENDS_FIRST_T_LOW, ENDS_FIRST_T_MID,
                                  ENDS_FIRST_T_HIGH, ENDS_LAST_T_LOW,  ENDS_LAST_T_MID,
                                  ENDS_LAST_T_HIGH};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(flags[k], 1 << k) << k;
}

TEST(PolylineEnds, ClassifiesAndClosesContours)
{
    struct Case {
        const char* why;
        CVertexArray points;
        std::int32_t flags;
        // The points after closing. ENDS_CLOSE does not add a point in every case: once
        // ENDS_MOVE_LAST has put the last point on the first, or when the gap is small enough to
        // merge, the count stays the same.
        CVertexArray closed;
    };
    // The expected T flags of the last segment fit a parameter that runs backwards from the last
    // point. In the first case the crossing (0, 0) is 1 of 6 units in from (0, -1), so t = 1/6 is
    // MID; in the second it lies beyond (0, 0.5), so t = -0.5 / 4.5 is LOW.
    const Case cases[] = {
        {"last segment overshoots the first point: both ends move to the crossing",
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, -1, 0}}),
         ENDS_CROSSING | ENDS_FIRST_T_LOW | ENDS_LAST_T_MID | ENDS_MOVE_FIRST | ENDS_MOVE_LAST,
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 0, 0}})},
        {"last segment falls short: the first point is appended",
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 0.5, 0}}),
         ENDS_CROSSING | ENDS_FIRST_T_LOW | ENDS_LAST_T_LOW | ENDS_CLOSE,
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 0.5, 0}, {0, 0, 0}})},
        {"a gap below 1e-4 is merged; the horizontal first segment keeps its y",
         Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1e-5, 0}}),
         ENDS_CROSSING | ENDS_FIRST_T_LOW | ENDS_LAST_T_LOW | ENDS_CLOSE,
         Poly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}})},
        {"ends within 1e-6: merged onto the last point, x kept from the vertical first segment",
         Poly({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {3e-7, 2e-7, 0}}), ENDS_CLOSED,
         Poly({{0, 2e-7, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 2e-7, 0}})},
        {"last segment comes back along the first line short of it: parallel, closed by a segment",
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {-3, 5, 0}, {-3, 0, 0}, {-1, 0, 0}}),
         ENDS_PARALLEL | ENDS_FIRST_T_LOW | ENDS_LAST_T_LOW | ENDS_CLOSE,
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {-3, 5, 0}, {-3, 0, 0}, {-1, 0, 0}, {0, 0, 0}})},
        {"last segment overshoots along the first line: parallel, the last point moves onto the first",
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {1, 5, 0}, {1, 0, 0}, {-1, 0, 0}}),
         ENDS_PARALLEL | ENDS_FIRST_T_LOW | ENDS_LAST_T_MID | ENDS_MOVE_LAST | ENDS_CLOSE,
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {1, 5, 0}, {1, 0, 0}, {0, 0, 0}})},
        {"first point lies short of the last segment: the first segment is extended back to it",
         Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {-3, 5, 0}, {-3, 1, 0}, {-3, -1, 0}}),
         ENDS_CROSSING | ENDS_FIRST_T_LOW | ENDS_LAST_T_MID | ENDS_MOVE_FIRST | ENDS_MOVE_LAST,
         Poly({{-3, 0, 0}, {10, 0, 0}, {10, 5, 0}, {-3, 5, 0}, {-3, 1, 0}, {-3, 0, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.points.ClassifyEnds(), c.flags);
        CVertexArray a = c.points;
        // Takes the flags from the table, not from ClassifyEnds, so a wrong classification is not
        // reported a second time as wrong points.
        a.ApplyEndActions(c.flags);
        // Must stop the test on a mismatch, because the loop below indexes both arrays by the size
        // of one.
        ASSERT_EQ(a.GetSize(), c.closed.GetSize());
        for (std::int64_t i = 0; i < a.GetSize(); ++i)
            ExpectNear(a[i], c.closed[i]);
        // A fresh copy, since a is already closed; the points must then match exactly, without a
        // tolerance.
        CVertexArray b = c.points;
        EXPECT_TRUE(b.CloseEnds());
        EXPECT_EQ(b.Points(), a.Points());
    }
}

TEST(PolylineEnds, ZeroLengthEndSegmentsLeaveNoNaN)
{
    // Zero length at the first segment, at the last, at both, and at both with the remaining
    // points on one line. Such a segment has no direction, and dividing by its length would give
    // NaN.
    const CVertexArray cases[] = {
        Poly({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}}),
        Poly({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 5, 0}}),
        Poly({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 5, 0}}),
        Poly({{0, 0, 0}, {0, 0, 0}, {0, 5, 0}, {0, 5, 0}}),
    };
    for (const CVertexArray& c : cases) {
        SCOPED_TRACE(c.GetSize());
        CVertexArray a = c;
        a.CloseEnds();
        for (const CVertex& p : a)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // Compared exactly: the contour has to end on the very coordinates it starts with.
        EXPECT_EQ(a[0], a[a.GetSize() - 1]);
    }
}

TEST(PolylineEnds, TooFewPointsRaise)
{
    EXPECT_THROW(CVertexArray().ClassifyEnds(), CInvalidArgException);
    CVertexArray one = Poly({{1, 2, 3}});
    // With a single point the first and the last are the same one, so the ends coincide and the
    // result is ENDS_CLOSED. Applying that flag still raises, as the next check shows.
    EXPECT_EQ(one.ClassifyEnds(), ENDS_CLOSED);
    EXPECT_THROW(one.ApplyEndActions(ENDS_CLOSED), CInvalidArgException);
    one.ApplyEndActions(0); // no flags: nothing to do
    EXPECT_EQ(one.GetSize(), 1);
}
