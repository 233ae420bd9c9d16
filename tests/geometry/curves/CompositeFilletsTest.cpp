#include "geometry/curves/Composite.h"

#include "geometry/core/GeoVertex.h"
#include "platform/ExceptionBase.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Edge.h"
#include "geometry/GeoExpect.h"
#include "geometry/curves/CompositeKinds.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {

CComposite Polyline(const std::vector<CVertex>& points)
{
    return CComposite(points);
}

// Every curve member ends where the next curve member starts.
void ExpectJoined(const CComposite& c, double tol = 1e-9)
{
    for (std::int32_t p = c.NextCurve(-1), n = c.NextCurve(p); !c.IsEnd(n); p = n, n = c.NextCurve(n)) {
        SCOPED_TRACE(p);
        ExpectNear(c.GetAt(p)->GetEndPoint(), c.GetAt(n)->GetStartPoint(), tol);
    }
}

TEST(CompositeFillets, RoundAllCornersOnTheUnitSquare)
{
    CComposite c = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
    for (std::int32_t i = 0; i < 4; ++i) {
        c.GetAt(i)->SetStartId(10 * i);
        c.GetAt(i)->SetEndId(10 * i + 5);
    }
    CComposite unchanged(c);
    unchanged.RoundAllCorners(-0.2);
    EXPECT_EQ(Kinds(unchanged), "EEEE");
    ExpectNear(unchanged.GetAt(0)->GetEndPoint(), {1, 0, 0});

    c.RoundAllCorners(0.2);
    ASSERT_EQ(Kinds(c), "EAEAEAE");
    for (std::int32_t i : {1, 3, 5}) {
        EXPECT_NEAR(c.GetAt(i)->GetRadius(), 0.2, 1e-12);
        EXPECT_NEAR(static_cast<const CCircle*>(c.GetAt(i))->GetSweepAngle(), kPi / 2, 1e-12);
    }
    ExpectNear(c.GetAt(1)->GetCenter(), {0.8, 0.2, 0});
    EXPECT_NEAR(c.GetAt(0)->GetLength(), 0.8, 1e-12);
    EXPECT_NEAR(c.GetAt(2)->GetLength(), 0.6, 1e-12);
    EXPECT_NEAR(c.GetAt(6)->GetLength(), 0.8, 1e-12);
    // The closing point is no joint of the chain and stays sharp.
    ExpectNear(c.GetStartPoint(), {0, 0, 0});
    ExpectNear(c.GetEndPoint(), {0, 0, 0});
    ExpectJoined(c);
    // The fillet between ids 5 and 10 gets the ids between them.
    EXPECT_EQ(c.GetAt(1)->GetStartId(), 6);
    EXPECT_EQ(c.GetAt(1)->GetEndId(), 7);
}

TEST(CompositeFillets, RoundAllCornersReplacesAMarkerAtTheCorner)
{
    CComposite c = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    c.InsertAt(1, std::make_unique<CGeoVertex>(CVertex(1, 0, 0)));
    c.GetAt(1)->SetIdent(42);
    c.GetAt(1)->SetStartId(3);
    c.RoundAllCorners(0.25);
    ASSERT_EQ(Kinds(c), "EAE");
    EXPECT_EQ(c.GetAt(1)->GetIdent(), 42);
    EXPECT_EQ(c.GetAt(1)->GetStartId(), 3);
}

TEST(CompositeFillets, OffsetBelowAMicronDoesNothing)
{
    CComposite c = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    EXPECT_TRUE(c.Offset(1e-7));
    EXPECT_EQ(Kinds(c), "EE");
    ExpectNear(c.GetAt(0)->GetEndPoint(), {10, 0, 0});
}

TEST(CompositeFillets, OffsetOutwardGrowsThePreliminaryFillet)
{
    CComposite c = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    std::int32_t steps = 0;
    EXPECT_TRUE(CompositeOffsetAccess::Offset(c, 1.0, steps));
    EXPECT_EQ(steps, 1);
    ASSERT_EQ(Kinds(c), "EAE");
    ExpectNear(c.GetAt(0)->GetStartPoint(), {0, -1, 0}, 1e-12);
    ExpectNear(c.GetAt(0)->GetEndPoint(), {9.999, -1, 0}, 1e-12);
    EXPECT_NEAR(c.GetAt(1)->GetRadius(), 1.001, 1e-12);
    ExpectNear(c.GetAt(2)->GetStartPoint(), {11, 0.001, 0}, 1e-12);
    ExpectNear(c.GetAt(2)->GetEndPoint(), {11, 10, 0}, 1e-12);
    ExpectJoined(c);
}

TEST(CompositeFillets, OffsetInwardTrimsAtTheIntersection)
{
    CComposite c = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    EXPECT_TRUE(c.Offset(-1.0));
    ASSERT_EQ(Kinds(c), "EE");
    ExpectNear(c.GetAt(0)->GetStartPoint(), {0, 1, 0}, 1e-12);
    ExpectNear(c.GetAt(0)->GetEndPoint(), {9, 1, 0}, 1e-12);
    ExpectNear(c.GetAt(1)->GetStartPoint(), {9, 1, 0}, 1e-12);
    ExpectNear(c.GetAt(1)->GetEndPoint(), {9, 10, 0}, 1e-12);
}

TEST(CompositeFillets, OffsetInwardPastAnArcRadius)
{
    // Edge, quarter arc of radius 2 about (8, 2), edge.
    CComposite c(std::vector<CVertex>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, std::vector<double>{0.0, 2.0, 0.0});
    ASSERT_EQ(Kinds(c), "EAE");
    c.GetAt(1)->SetIdent(9);
    EXPECT_TRUE(c.Offset(-3.0));
    ASSERT_EQ(Kinds(c), "EVE");
    EXPECT_EQ(c.GetAt(1)->GetIdent(), 9);
    ExpectNear(c.GetAt(0)->GetStartPoint(), {0, 3, 0}, 1e-12);
    ExpectNear(c.GetAt(0)->GetEndPoint(), {7, 3, 0}, 1e-12);
    ExpectNear(c.GetAt(1)->GetStartPoint(), {7, 3, 0}, 1e-12);
    ExpectNear(c.GetAt(2)->GetStartPoint(), {7, 3, 0}, 1e-12);
    ExpectNear(c.GetAt(2)->GetEndPoint(), {7, 10, 0}, 1e-12);
}

TEST(CompositeFillets, OffsetAnArcOutward)
{
    CComposite c(std::vector<CVertex>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, std::vector<double>{0.0, 2.0, 0.0});
    EXPECT_TRUE(c.Offset(0.5));
    ASSERT_EQ(Kinds(c), "EAE");
    EXPECT_NEAR(c.GetAt(1)->GetRadius(), 2.5, 1e-12);
    ExpectNear(c.GetAt(1)->GetCenter(), {8, 2, 0});
    ExpectJoined(c, 1e-12);
}

TEST(CompositeFillets, OffsetOfAZigZagSqueezesOutManyMembersInOneStep)
{
    // 40 flanks with corner radii 0.5 and 3: offset by 20 to either side, dozens of arcs and
    // edges vanish within one step. The chain must come out closed, every point 20 from the
    // contour away from its open ends.
    std::vector<CVertex> points;
    std::vector<double> radii;
    for (int i = 0; i <= 40; ++i) {
        points.emplace_back(8.0 * i, i % 2 ? 6.0 : 0.0, 0.0);
        radii.push_back(i % 4 < 2 ? 0.5 : 3.0);
    }
    const CComposite contour(points, radii);
    std::vector<CVertex> dense;
    for (std::int32_t i = 0; i < contour.GetSize(); ++i)
        for (int k = 0; k <= 200; ++k)
            dense.push_back(contour.GetAt(i)->GetPoint(k / 200.0));
    for (double d : {20.0, -20.0}) {
        SCOPED_TRACE(d);
        CComposite c(contour);
        std::int32_t steps = 0;
        EXPECT_TRUE(CompositeOffsetAccess::Offset(c, d, steps));
        EXPECT_LE(steps, 5);
        ExpectJoined(c);
        double nearest = 1e9;
        double farthest = 0.0;
        for (std::int32_t i = c.NextCurve(-1); !c.IsEnd(i); i = c.NextCurve(i))
            for (int k = 0; k <= 10; ++k) {
                const CVertex q = c.GetAt(i)->GetPoint(k / 10.0);
                if (q.x < 60.0 || q.x > 260.0)
                    continue;
                double best = 1e9;
                for (const CVertex& o : dense)
                    best = std::min(best, o.DistanceTo(q));
                nearest = std::min(nearest, best);
                farthest = std::max(farthest, best);
            }
        EXPECT_NEAR(nearest, 20.0, 1e-9);
        EXPECT_NEAR(farthest, 20.0, 1e-3); // the contour is sampled, not exact
    }
}

TEST(CompositeFillets, MergeJointOfCollinearEdges)
{
    CComposite c = Polyline({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    c.GetAt(0)->SetEndId(1);
    c.GetAt(1)->SetStartId(2);
    c.GetAt(1)->SetEndId(3);
    // The first edge has no start id: the second edge is kept with its own ids.
    EXPECT_EQ(c.MergeJoint(0, 1), 1);
    ASSERT_EQ(Kinds(c), "VE");
    EXPECT_EQ(c.GetAt(1)->GetStartId(), 2);
    EXPECT_EQ(c.GetAt(1)->GetEndId(), 3);
    ExpectNear(c.GetAt(1)->GetStartPoint(), {0, 0, 0});
    EXPECT_EQ(c.GetAt(0)->GetStartId(), -1);

    CComposite d = Polyline({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    d.GetAt(0)->SetStartId(7);
    EXPECT_EQ(d.MergeJoint(0, 0), 1); // the edge tries its joints itself
    ASSERT_EQ(Kinds(d), "EV");
    EXPECT_EQ(d.GetAt(0)->GetStartId(), 7);
    ExpectNear(d.GetAt(0)->GetEndPoint(), {3, 0, 0});

    // A corner stays.
    CComposite corner = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EXPECT_EQ(corner.MergeJoint(0, 1), 0);
    EXPECT_EQ(Kinds(corner), "EE");
}

TEST(CompositeFillets, MergeJointSmoothsATinyKink)
{
    const double kink = 0.005 * kPi / 180.0;
    CComposite c = Polyline({{0, 0, 0}, {1, 0, 0}, {1 + 2 * std::cos(kink), 2 * std::sin(kink), 0}});
    EXPECT_EQ(c.MergeJoint(0, 1), 1);
    // The shorter first edge became an arc tangent to the second.
    ASSERT_EQ(Kinds(c), "AE");
    ExpectNear(c.GetAt(0)->GetStartPoint(), {0, 0, 0});
    ExpectJoined(c, 1e-12);
    EXPECT_LT(c.GetAt(0)->GetEndTangent().Angle(c.GetAt(1)->GetStartTangent()), 1e-9);
}

TEST(CompositeFillets, ReplaceRangePutsACopyBetweenTheCurvesAround)
{
    const std::vector<CVertex> step = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {4, 1, 0}};
    CComposite c = Polyline(step);
    c.GetAt(0)->SetEndId(5);
    c.GetAt(2)->SetStartId(6);
    const CEdge diagonal(CVertex(1, 0, 0), CVertex(3, 1, 0));
    EXPECT_EQ(c.ReplaceRange(0, 2, diagonal), 0); // corners on both sides: nothing merges
    ASSERT_EQ(Kinds(c), "EEE");
    ExpectNear(c.GetAt(0)->GetEndPoint(), {1, 0, 0});
    ExpectNear(c.GetAt(2)->GetStartPoint(), {3, 1, 0});
    EXPECT_EQ(c.GetAt(1)->GetStartId(), 5); // unset ids taken from the neighbours
    EXPECT_EQ(c.GetAt(1)->GetEndId(), 6);
    ExpectJoined(c, 0.0);

    // A copy running on along the edge before it merges with that edge.
    CComposite d = Polyline(step);
    EXPECT_EQ(d.ReplaceRange(0, 2, CEdge(CVertex(1, 0, 0), CVertex(3, 0, 0))), 1);
    ASSERT_EQ(Kinds(d), "EVE");
    ExpectNear(d.GetAt(0)->GetStartPoint(), {0, 0, 0});
    ExpectNear(d.GetAt(0)->GetEndPoint(), {3, 0, 0});
    ExpectNear(d.GetAt(2)->GetStartPoint(), {3, 0, 0});
}

TEST(CompositeFillets, BridgeSegments)
{
    const std::vector<CVertex> corner = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    CComposite c(corner, std::vector<double>{0.0, 1.0, 0.0});
    const CComposite before(c);
    // The arc of radius 1 inside the stretch is tighter than a fillet of 0.5.
    EXPECT_EQ(c.BridgeSegments(0, 2, 0.5), c.End());
    ASSERT_EQ(Kinds(c), "EAE");
    EXPECT_EQ(c.GetAt(1)->GetRadius(), before.GetAt(1)->GetRadius());
    ExpectNear(c.GetAt(0)->GetEndPoint(), before.GetAt(0)->GetEndPoint(), 0.0);

    EXPECT_EQ(c.BridgeSegments(0, 2, 3.0), 1);
    ASSERT_EQ(Kinds(c), "EAVE");
    EXPECT_NEAR(c.GetAt(1)->GetRadius(), 3.0, 1e-12);
    ExpectNear(c.GetAt(1)->GetCenter(), {7, 3, 0}, 1e-12);
    ExpectNear(c.GetAt(0)->GetEndPoint(), {7, 0, 0}, 1e-12);
    ExpectNear(c.GetAt(3)->GetStartPoint(), {10, 3, 0}, 1e-12);

    // A marker at the end of the stretch, or no turn, fails.
    CComposite straight = Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(straight.BridgeSegments(0, 1, 1.0), straight.End());
}

TEST(CompositeFillets, RoundCornerAtAMarker)
{
    CComposite c = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    c.InsertAt(1, std::make_unique<CGeoVertex>(CVertex(10, 0, 0)));
    EXPECT_EQ(c.RoundCorner(1, -2.0), c.End()); // a left turn takes no clockwise fillet
    EXPECT_EQ(c.RoundCorner(0, 2.0), c.End());  // an edge is no corner
    EXPECT_EQ(c.RoundCorner(1, 2.0), 1);
    ASSERT_EQ(Kinds(c), "EAE");
    ExpectNear(c.GetAt(1)->GetCenter(), {8, 2, 0}, 1e-12);
    ExpectNear(c.GetAt(0)->GetEndPoint(), {8, 0, 0}, 1e-12);
    ExpectNear(c.GetAt(2)->GetStartPoint(), {10, 2, 0}, 1e-12);
    // The same radius again: nothing to do.
    EXPECT_EQ(c.RoundCorner(1, 2.0005), 1);
    EXPECT_NEAR(c.GetAt(1)->GetRadius(), 2.0, 1e-12);
}

TEST(CompositeFillets, RoundCornerBehindACornerThatTheOffsetFillets)
{
    // Up, right turn, along x, marker, left turn, up. The offset copy gets a fillet of its own
    // at the right turn, which shifts its members by one.
    CComposite c = Polyline({{0, -10, 0}, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    c.InsertAt(2, std::make_unique<CGeoVertex>(CVertex(10, 0, 0)));
    EXPECT_EQ(c.RoundCorner(2, 2.0), 2);
    ASSERT_EQ(Kinds(c), "EEAE");
    ExpectNear(c.GetAt(2)->GetCenter(), {8, 2, 0}, 1e-12);
    ExpectNear(c.GetAt(1)->GetEndPoint(), {8, 0, 0}, 1e-12);
    ExpectNear(c.GetAt(0)->GetEndPoint(), {0, 0, 0}, 1e-12);
}

TEST(CompositeFillets, RoundCornerSkipsANeighbourThatTheRadiusSwallows)
{
    // A chamfer of 0.5 x 0.5 between an edge along x and an edge up; markers at both of its
    // corners. A fillet of radius 3 at the chamfer's upper corner cannot touch the chamfer
    // and joins the two long edges, consuming it.
    CComposite c = Polyline({{0, 0, 0}, {10, 0, 0}, {10.5, 0.5, 0}, {10.5, 10, 0}});
    c.InsertAt(2, std::make_unique<CGeoVertex>(CVertex(10.5, 0.5, 0)));
    c.InsertAt(1, std::make_unique<CGeoVertex>(CVertex(10, 0, 0)));
    ASSERT_EQ(Kinds(c), "EVEVE");
    EXPECT_EQ(c.RoundCorner(3, 3.0), 3);
    ASSERT_EQ(Kinds(c), "EVVAE");
    ExpectNear(c.GetAt(3)->GetCenter(), {7.5, 3, 0}, 1e-12);
    ExpectNear(c.GetAt(0)->GetEndPoint(), {7.5, 0, 0}, 1e-12);
    ExpectNear(c.GetAt(4)->GetStartPoint(), {10.5, 3, 0}, 1e-12);
    ExpectNear(c.GetAt(2)->GetStartPoint(), {7.5, 0, 0}, 1e-12);
}

// A fillet wider than both legs of its corner leaves the offset chain no curve on one side:
// the corner stays as it was, told apart from the program errors (a wrong index) that its
// callers must not take for it.
TEST(CompositeFillets, RoundCornerWhoseOffsetLosesASideLeavesTheCorner)
{
    static_assert(!std::is_base_of_v<std::logic_error, CCornerNotRounded>);
    static_assert(!std::is_base_of_v<CExceptionBase, CCornerNotRounded>);
    CComposite c = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    c.InsertAt(1, std::make_unique<CGeoVertex>(CVertex(1, 0, 0)));
    EXPECT_THROW(c.RoundCorner(1, 2.0), CCornerNotRounded);
    ASSERT_EQ(Kinds(c), "EVE");
    ExpectNear(c.GetAt(0)->GetEndPoint(), {1, 0, 0}, 0.0);
    ExpectNear(c.GetAt(2)->GetStartPoint(), {1, 0, 0}, 0.0);
    EXPECT_EQ(c.RoundCorner(1, 0.9), 1); // within the legs it fits
    EXPECT_EQ(Kinds(c), "EAE");
}

} // namespace
