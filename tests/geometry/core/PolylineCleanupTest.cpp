#include "geometry/core/VertexArray.h"

#include "geometry/GeoExpect.h"
#include "PolyPoints.h"

#include <gtest/gtest.h>

namespace {

// Area under a profile y(x) by trapezoids.
double Area(const CVertexArray& a)
{
    double s = 0.0;
    for (std::int64_t i = 1; i < a.GetSize(); ++i)
        s += (a[i].y + a[i - 1].y) / 2.0 * (a[i].x - a[i - 1].x);
    return s;
}

} // namespace

TEST(PolylineCleanup, RemoveDuplicatesKeepsTheInputsLastPoint)
{
    struct Case {
        const char* why;
        CVertexArray in;
        CVertexArray out;
    };
    const Case cases[] = {
        {"the last point replaces the kept point it is near",
         Poly({{0, 0, 0}, {0.1, 0, 0}, {1, 0, 0}, {1.2, 0, 0}}), Poly({{0, 0, 0}, {1.2, 0, 0}})},
        {"everything near p0 leaves the input's last point alone",
         Poly({{0, 0, 0}, {0.1, 0, 0}, {0.2, 0, 0}}), Poly({{0.2, 0, 0}})},
        {"two points stay as they are", Poly({{0, 0, 0}, {0, 0, 0}}), Poly({{0, 0, 0}, {0, 0, 0}})},
        {"distances are compared with the last kept point, not the previous input point",
         Poly({{0, 0, 0}, {0.4, 0, 0}, {0.8, 0, 0}, {2, 0, 0}}), Poly({{0, 0, 0}, {0.8, 0, 0}, {2, 0, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CVertexArray a = c.in;
        a.RemoveDuplicates(0.5);
        EXPECT_EQ(a.Points(), c.out.Points());
        EXPECT_EQ(a.Points().capacity(), a.Points().size());
    }
}

TEST(PolylineCleanup, RemoveCollinearDropsOnlyPointsBetween)
{
    CVertexArray a = Poly({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}});
    EXPECT_EQ(a.RemoveCollinear(1e-6), 3);
    EXPECT_EQ(a.Points(), Poly({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}}).Points());

    // Behind the last kept point, or beyond the next one: a turn back, which stays.
    CVertexArray back = Poly({{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(back.RemoveCollinear(1e-6), 4);

    // Within the tolerance of the line, but not outside it.
    CVertexArray bent = Poly({{0, 0, 0}, {1, 1e-7, 0}, {2, 0, 0}, {3, 2e-6, 0}, {4, 0, 0}});
    EXPECT_EQ(bent.RemoveCollinear(1e-6), 4);
    EXPECT_EQ(bent.Points(), Poly({{0, 0, 0}, {2, 0, 0}, {3, 2e-6, 0}, {4, 0, 0}}).Points());

    CVertexArray two = Poly({{0, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(two.RemoveCollinear(1e-6), 2);
}

TEST(PolylineCleanup, ReduceProfileKeepsTheArea)
{
    CVertexArray ramp = Poly({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
    ramp.ReduceProfile();
    EXPECT_EQ(ramp.Points(), Poly({{0, 0, 0}, {3, 3, 0}}).Points());

    // A bend ends the first segment at the input point before it.
    CVertexArray bend = Poly({{0, 0, 5}, {1, 1, 5}, {2, 2, 5}, {3, 2, 5}, {4, 2, 5}});
    bend.ReduceProfile();
    EXPECT_EQ(bend.Points(), Poly({{0, 0, 5}, {2, 2, 0}, {4, 2, 0}}).Points());

    // Noise below max(ymax, 0) * 1e-4 goes; the last height is the one that keeps the area,
    // not the input's last y.
    CVertexArray noisy = Poly({{0, 1, 0}, {1, 1, 0}, {2, 1.0001, 0}, {3, 1, 0}});
    const double area = Area(noisy);
    noisy.ReduceProfile();
    ASSERT_EQ(noisy.GetSize(), 2);
    EXPECT_NEAR(noisy[1].y, 1.0 + 0.0002 / 3.0, 1e-12);
    EXPECT_NEAR(Area(noisy), area, 1e-12);
}
