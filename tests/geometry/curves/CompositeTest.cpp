/*
 * Exercises CComposite, a chain of curve members in which a parameter t means member floor(t) at
 * the local parameter left over. The tests build a chain from points, from points with corner
 * radii or member by member, run one operation on it and compare the size, member types, points
 * and ids. Operations that remove or insert members shift the indices behind them, so later checks
 * count in the new numbering. An id of -1 means unset, and a search without a hit answers with the
 * parameter -1.0.
 */
#include "geometry/curves/Composite.h"

#include "geometry/core/GeoVertex.h"
#include "geometry/core/Plane.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "platform/Archive.h"
#include "geometry/GeoExpect.h"

#include "ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

// Edges P0-P1, P1-P2, ... with start ids 10 * i and end ids 10 * i + 1.
CComposite Chain(const std::vector<CVertex>& points)
{
    // n points give n - 1 edges whose ids are unset. The loop below makes each id unique, so after
    // an edit an id tells which member it came from: 20 can only be the start of member 2.
    CComposite c(points);
    for (std::int32_t i = 0; i < c.GetSize(); ++i) {
        c.GetAt(i)->SetStartId(10 * i);
        c.GetAt(i)->SetEndId(10 * i + 1);
    }
    return c;
}

TEST(Composite, IdentityAndClone)
{
    const CComposite created;
    // A default chain has ident -1, while one built from points has ident 0.
    EXPECT_EQ(created.GetIdent(), -1);
    EXPECT_EQ(created.GetType(), GEO_COMPOSITE);
    EXPECT_TRUE(created.IsComposite());
    EXPECT_TRUE(created.IsGroupArray());
    EXPECT_TRUE(created.IsType(GEO_GROUPARRAY));
    // IsType answers for the group array kind but not for GEO_COMPOSITE, although GetType returns
    // that value. IsComposite is the query that recognises a chain.
    EXPECT_FALSE(created.IsType(GEO_COMPOSITE));

    CComposite built({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    EXPECT_EQ(built.GetIdent(), 0);
    built.SetName(CString(u"groove"));
    const std::unique_ptr<CGeo> copy = CGeo::Clone(&built, 1);
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->IsComposite());
    // The cast relies on the IsComposite assertion before it.
    const auto& chain = static_cast<const CComposite&>(*copy);
    EXPECT_EQ(chain.GetSize(), 2);
    EXPECT_EQ(chain.GetName(), CString(u"groove"));
    // The copy owns members of its own, so the addresses must differ. A shared member would let an
    // edit of one chain change the other.
    EXPECT_NE(chain.GetAt(0), built.GetAt(0));
    ExpectNear(chain.GetEndPoint(), {1, 1, 0});
}

TEST(Composite, EmptyChainGivesDefaultAnswers)
{
    // With no member to ask, end points and tangents come back default constructed and searches
    // give -1.0. GetPoint has no such fallback and throws even for t = 0.
    const CComposite empty;
    EXPECT_EQ(empty.GetStartPoint(), CVertex());
    EXPECT_EQ(empty.GetEndPoint(), CVertex());
    EXPECT_EQ(empty.GetStartTangent(), CVektor());
    EXPECT_EQ(empty.GetEndTangent(), CVektor());
    EXPECT_EQ(empty.GetParameter({1, 1, 0}), -1.0);
    EXPECT_EQ(empty.IntersectRay({{0, 0, 0}, {1, 0, 0}}), -1.0);
    EXPECT_THROW(empty.GetPoint(0.0), std::out_of_range);
}

TEST(Composite, ParameterSelectsMemberAndLocalParameter)
{
    const CComposite c({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    struct Row {
        double t;
        CVertex point;
        const char* why;
    };
    // The whole part of t picks the member and the rest is its local parameter: 1.25 is member 1
    // at 0.25, hence (1, 0.25, 0). From the member count upwards the end of the last member is
    // returned, so 2.0 and 7.5 give the same point.
    const Row rows[] = {
        {0.0, {0, 0, 0}, "start of the chain"},
        {0.5, {0.5, 0, 0}, "inside the first member"},
        {1.0, {1, 0, 0}, "a joint is the start of the next member"},
        {1.25, {1, 0.25, 0}, "inside the second member"},
        {2.0, {1, 1, 0}, "the member count is the end of the last member"},
        {7.5, {1, 1, 0}, "beyond the count too"},
        {-0.5, {-0.5, 0, 0}, "a small negative t extrapolates the first member"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ExpectNear(c.GetPoint(row.t), row.point);
    }
    // At the joint the tangent is the second member's start tangent.
    ExpectNear(c.GetTangent(1.0), {0, 1, 0});
    // -0.5 still belongs to member 0, but from -1.0 downwards no member is left to extrapolate and
    // the call throws.
    EXPECT_THROW(c.GetPoint(-1.0), std::out_of_range);
    EXPECT_THROW(c.GetTangent(-3.2), std::out_of_range);
}

TEST(Composite, Constructors)
{
    // The box spans x from 0 to 2 and y from 0 to 1. Its outline starts at the upper left corner
    // and runs down, right, up and back left, which is counter-clockwise, so the last member ends
    // at the start point.
    const CComposite rect(SBox2D{0.0, 2.0, 0.0, 1.0});
    ASSERT_EQ(rect.GetSize(), 4);
    ExpectNear(rect.GetStartPoint(), {0, 1, 0});
    ExpectNear(rect.GetAt(0)->GetEndPoint(), {0, 0, 0});
    ExpectNear(rect.GetAt(1)->GetEndPoint(), {2, 0, 0});
    ExpectNear(rect.GetAt(2)->GetEndPoint(), {2, 1, 0});
    ExpectNear(rect.GetEndPoint(), {0, 1, 0});
    EXPECT_EQ(rect.GetAt(0)->GetStartId(), -1);

    const std::vector<CVertex> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    EXPECT_EQ(CComposite(points).GetSize(), 3);
    // The second argument counts edges, not points: 2 edges use the first three points and end at
    // (1, 1, 0). Four edges would need a fifth point, so that call throws.
    const CComposite two(points, 2);
    EXPECT_EQ(two.GetSize(), 2);
    ExpectNear(two.GetEndPoint(), {1, 1, 0});
    EXPECT_THROW(CComposite(points, 4), std::invalid_argument);
}

TEST(Composite, PointsAndRadii)
{
    // Corner radius 0 at (10, 0): a sharp corner; radius 2 at (10, 10): a quarter arc.
    const std::vector<CVertex> open = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    // Each point has its own radius. At the right angle in (10, 10) a radius of 2 takes 2 off both
    // neighbours, so the edge stops at (10, 8), the arc about (8, 8) ends at (8, 10), and the
    // members are edge, edge, arc, edge.
    const CComposite c(open, {0.0, 0.0, 2.0, 0.0});
    ASSERT_EQ(c.GetSize(), 4);
    EXPECT_TRUE(c.GetAt(0)->IsEdge());
    ExpectNear(c.GetAt(0)->GetEndPoint(), {10, 0, 0});
    ExpectNear(c.GetAt(1)->GetEndPoint(), {10, 8, 0});
    ASSERT_TRUE(c.GetAt(2)->IsCircle());
    EXPECT_NEAR(c.GetAt(2)->GetRadius(), 2.0, 1e-12);
    ExpectNear(c.GetAt(2)->GetCenter(), {8, 8, 0});
    ExpectNear(c.GetAt(2)->GetEndPoint(), {8, 10, 0});
    ExpectNear(c.GetEndPoint(), {0, 10, 0});
    EXPECT_EQ(c.GetIdent(), 0);

    // Closed square with radius 1 everywhere: the first edge starts after the closing
    // corner's tangent length and the chain ends with that corner's arc.
    const std::vector<CVertex> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
    // The last point repeats the first, which closes the chain. The shared corner is rounded once,
    // giving 4 edges and 4 arcs, 8 members in all.
    const CComposite closed(square, {1.0, 1.0, 1.0, 1.0, 1.0});
    ASSERT_EQ(closed.GetSize(), 8);
    ExpectNear(closed.GetStartPoint(), {1, 0, 0});
    ExpectNear(closed.GetEndPoint(), {1, 0, 0}, 1e-12);
    EXPECT_TRUE(closed.GetAt(7)->IsCircle());
    ExpectNear(closed.GetAt(7)->GetCenter(), {1, 1, 0});
    // Trimmed edges and arcs must meet without gaps. The bound i + 1 < size leaves out the closing
    // joint, which the start and end points above cover.
    for (std::int32_t i = 0; i + 1 < closed.GetSize(); ++i)
        ExpectNear(closed.GetAt(i)->GetEndPoint(), closed.GetAt(i + 1)->GetStartPoint(), 1e-12);

    // One point makes no edge, so the chain is empty. Two points have no corner between them, so
    // the radii of 5 have no effect on the single edge. A radius list of another length than the
    // point list is refused.
    EXPECT_EQ(CComposite(std::vector<CVertex>{{0, 0, 0}}, std::vector<double>{1.0}).GetSize(), 0);
    EXPECT_EQ(CComposite(std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}}, {5.0, 5.0}).GetSize(), 1);
    EXPECT_THROW(CComposite(open, std::vector<double>{1.0}), std::invalid_argument);
}

TEST(Composite, GetParameterTakesTheFirstOfEqualDistancesInXY)
{
    // Two edges meeting at (1, 0, 0); the point lies off the joint along the bisector's
    // normal, so both members' nearest points are the joint, at the same distance.
    CComposite c({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    EXPECT_DOUBLE_EQ(c.GetParameter({1, 5, 0}), 1.0);
    // z does not count: the point above the second edge is found on it.
    EXPECT_DOUBLE_EQ(c.GetParameter({1.5, 0, 30}), 1.5);
    // Beyond both ends nothing qualifies.
    EXPECT_EQ(c.GetParameter({-1, 0, 0}), -1.0);
}

TEST(Composite, RayAndPlaneTakeTheNearestHit)
{
    // A U: down, across, up.
    const CComposite u(std::vector<CVertex>{{0, 10, 0}, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // The ray along y = 5 crosses both legs of the U. The left one is nearer and is hit halfway
    // down, member 0 at 0.5.
    EXPECT_NEAR(u.IntersectRay({{-5, 5, 0}, {1, 0, 0}}), 0.5, 1e-12);
    // From (5, 5) the left leg lies behind the ray, so the hit is halfway up member 2. From (20,
    // 5) both legs lie behind and the answer is -1.0.
    EXPECT_NEAR(u.IntersectRay({{5, 5, 0}, {1, 0, 0}}), 2.5, 1e-12);
    EXPECT_EQ(u.IntersectRay({{20, 5, 0}, {1, 0, 0}}), -1.0);

    double t = 0.0;
    // The plane x = 8 cuts the bottom edge at 8 of its 10 units, which is member 1 at 0.8.
    EXPECT_TRUE(u.IntersectPlaneNearest(CPlane({8, 0, 0}, {1, 0, 0}), t));
    EXPECT_NEAR(t, 1.8, 1e-12);
    // The plane y = 2 cuts both legs, at 0.8 and at 2.2. Distance is measured from the plane's
    // base point (9, 2): 1 to the right leg and 9 to the left one.
    EXPECT_TRUE(u.IntersectPlaneNearest(CPlane({9, 2, 0}, {0, 1, 0}), t));
    EXPECT_NEAR(t, 2.2, 1e-12); // (10, 2) is nearer than (0, 2)
    // A miss overwrites t with -1.0, so the value of the previous hit does not survive the call.
    EXPECT_FALSE(u.IntersectPlaneNearest(CPlane({0, 20, 0}, {0, 1, 0}), t));
    EXPECT_EQ(t, -1.0);
}

TEST(Composite, AreasAndVolumesSumTheMembers)
{
    // The unit square's top run from right to left plus the bottom from left to right.
    const CComposite c(std::vector<CVertex>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    // The signed area under a member counts positive from left to right. The bottom lies on y = 0
    // and the flank has no width, so only the top run from x = 2 back to 0 at height 1 counts: -2.
    EXPECT_NEAR(c.GetTotalArea(), -2.0, 1e-12);
    // The arguments are limits in x, not chain parameters. Between x = 0.5 and 1.5 the top run
    // covers a width of 1 at height 1.
    EXPECT_NEAR(c.GetArea(0.5, 1.5), 1.0, 1e-12); // the clipped areas of the members are unsigned
    const CComposite top(std::vector<CVertex>{{0, 1, 0}, {2, 1, 0}});
    // The volume is that of the line turned about the x axis: radius 1 and length 2 give 2 pi.
    // Clipping to x from 0 to 1 halves it, whereas the parameters 0 to 1 would span the whole
    // edge.
    EXPECT_NEAR(top.GetTotalVolume(), 2.0 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(top.GetVolume(0.0, 1.0), std::numbers::pi, 1e-12);
}

TEST(Composite, StartAndEndTrimsDifferAtIntegerParameters)
{
    const std::vector<CVertex> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    CComposite end = Chain(points);
    // The end falls on the start of member 2, which is kept with no length and becomes a marker.
    // It carries on that member's start id 20, so the size is 3 and not 2.
    end.SetEndParameter(2.0);
    ASSERT_EQ(end.GetSize(), 3);
    EXPECT_TRUE(end.GetAt(1)->IsEdge());
    ASSERT_TRUE(end.GetAt(2)->IsVertex());
    ExpectNear(end.GetAt(2)->GetStartPoint(), {2, 0, 0});
    EXPECT_EQ(end.GetAt(2)->GetStartId(), 20);

    CComposite start = Chain(points);
    // The start trim at the same parameter drops members 0 and 1 and leaves no marker behind.
    start.SetStartParameter(2.0);
    ASSERT_EQ(start.GetSize(), 2);
    ExpectNear(start.GetStartPoint(), {2, 0, 0});
    ExpectNear(start.GetEndPoint(), {4, 0, 0});

    CComposite both = Chain(points);
    // This trim removes member 0, so the former member 1 becomes member 0 and now starts at x =
    // 1.25. The end parameter below counts in that new numbering; trimming the end first would cut
    // at x = 1.5 instead of 2.5.
    both.SetStartParameter(1.25);
    both.SetEndParameter(1.5); // member 1 of what is left: (2, 0)-(3, 0)
    ASSERT_EQ(both.GetSize(), 2);
    ExpectNear(both.GetStartPoint(), {1.25, 0, 0});
    ExpectNear(both.GetEndPoint(), {2.5, 0, 0});

    // A parameter below zero, at the member count or beyond it leaves the chain as it was, for
    // both trims.
    for (double ignored : {-0.5, 4.0, 9.0}) {
        CComposite c = Chain(points);
        c.SetStartParameter(ignored);
        c.SetEndParameter(ignored);
        EXPECT_EQ(c.GetSize(), 4);
    }
}

TEST(Composite, EndTrimAtAnArcJointLeavesAMarker)
{
    // An arc cut at its own start would read as a full circle.
    CComposite c;
    c.Add(std::make_unique<CEdge>(CVertex(0, 0, 0), CVertex(1, 0, 0)));
    // A quarter arc about (1, 1) from the end of the edge to (2, 1). The cut at 1.0 leaves it no
    // length, so a marker at (1, 0, 0) takes its place and supplies the chain's end point.
    c.Add(std::make_unique<CCircle>(CVertex(1, 1, 0), CVertex(1, 0, 0), CVertex(2, 1, 0), 1.0));
    c.SetEndParameter(1.0);
    ASSERT_EQ(c.GetSize(), 2);
    EXPECT_TRUE(c.GetAt(1)->IsVertex());
    ExpectNear(c.GetEndPoint(), {1, 0, 0});
}

TEST(Composite, GetPartInsideOneMember)
{
    CComposite c = Chain({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // Both parameters refer to the chain before the call, unlike two separate trims. 1.2 and 1.7
    // lie on the same edge, which is cut to y from 2 to 7 while member 0 goes.
    c.GetPart(1.2, 1.7);
    ASSERT_EQ(c.GetSize(), 1);
    ExpectNear(c.GetStartPoint(), {10, 2, 0});
    ExpectNear(c.GetEndPoint(), {10, 7, 0});

    CComposite across = Chain({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    // An end at the whole number 2.0 leaves no marker here: half of member 0 and all of member 1
    // remain.
    across.GetPart(0.5, 2.0);
    ASSERT_EQ(across.GetSize(), 2);
    ExpectNear(across.GetStartPoint(), {5, 0, 0});
    ExpectNear(across.GetEndPoint(), {10, 10, 0});
}

TEST(Composite, SplitAt)
{
    CComposite c = Chain({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // A parameter within 5e-7 of a joint counts as that joint. A split there would only create a
    // member of almost no length.
    c.SplitAt(1.0 + 5e-7);
    EXPECT_EQ(c.GetSize(), 2);
    // The edge of length 10 is divided at 2.5 and its second half is inserted as member 1, which
    // moves the old member 1 to index 2.
    c.SplitAt(0.25);
    ASSERT_EQ(c.GetSize(), 3);
    ExpectNear(c.GetAt(0)->GetEndPoint(), {2.5, 0, 0});
    ExpectNear(c.GetAt(1)->GetStartPoint(), {2.5, 0, 0});
    ExpectNear(c.GetAt(1)->GetEndPoint(), {10, 0, 0});
}

TEST(Composite, NavigationSkipsMarkers)
{
    CComposite c;
    // Markers sit at 0 and 2, edges at 1 and 3. Searches begin beside the index passed in, so -1
    // starts before the first member, and End() means not found in both directions.
    c.Add(std::make_unique<CGeoVertex>(CVertex()));
    c.Add(std::make_unique<CEdge>(CVertex(0, 0, 0), CVertex(1, 0, 0)));
    c.Add(std::make_unique<CGeoVertex>(CVertex(1, 0, 0)));
    c.Add(std::make_unique<CEdge>(CVertex(1, 0, 0), CVertex(1, 1, 0)));
    EXPECT_EQ(c.NextCurve(-1), 1);
    EXPECT_EQ(c.NextCurve(1), 3);
    EXPECT_EQ(c.NextCurve(3), c.End());
    EXPECT_EQ(c.PrevCurve(3), 1);
    EXPECT_EQ(c.PrevCurve(1), c.End());
    EXPECT_EQ(c.FindPrev(0, CComposite::IsCurveMember), c.End());
    // FindNext accepts a caller's own predicate. Looking for markers from -1 finds index 0, which
    // NextCurve(-1) passes over.
    EXPECT_EQ(c.FindNext(-1, [](const CGeo* g) { return g && g->IsVertex(); }), 0);
    // The marker's turn is the joint of its neighbours: a left turn.
    EXPECT_EQ(c.TurnSense(2, 2), 1);
    // The edges around the marker point along x and along y, a quarter turn.
    EXPECT_NEAR(c.TurnAngle(2, 2), std::numbers::pi / 2, 1e-12);
    // The marker at 0 has no curve before it, so there is no joint and no turn.
    EXPECT_EQ(c.TurnSense(0, 0), 0);
}

TEST(Composite, TurnSenseIgnoresKinksBelowAHundredthDegree)
{
    // The two kinks, 0.005 and 0.02 degrees, lie on either side of the limit of a hundredth of a
    // degree.
    const double small = 0.005 * std::numbers::pi / 180.0;
    const double large = 0.02 * std::numbers::pi / 180.0;
    const CComposite kink({0, 0, 0}, {1, 0, 0}, {2, std::sin(small), 0});
    EXPECT_EQ(kink.TurnSense(0, 1), 0);
    // The negative y bends the second edge to the right, which gives the sense -1.
    const CComposite right({0, 0, 0}, {1, 0, 0}, {2, -std::sin(large), 0});
    EXPECT_EQ(right.TurnSense(0, 1), -1);
    CComposite arc;
    // A single arc turns by its own sweep, here from angle 0 to -1. The sense carries the sign,
    // while the angle is the size of the turn, 1 radian.
    arc.Add(std::make_unique<CCircle>(CVertex(0, 0, 0), -2.0, 0.0, -1.0));
    EXPECT_EQ(arc.TurnSense(0, 0), -1);
    EXPECT_NEAR(arc.TurnAngle(0, 0), 1.0, 1e-12);
}

TEST(Composite, CollapseKeepsIdentAndIds)
{
    // The first edge is 5e-7 long and counts as degenerate. The second is almost 1 long and must
    // be left alone.
    CComposite c = Chain({{0, 0, 0}, {5e-7, 0, 0}, {1, 0, 0}});
    c.GetAt(0)->SetIdent(77);
    EXPECT_TRUE(c.CollapseIfDegenerate(0));
    ASSERT_TRUE(c.GetAt(0)->IsVertex());
    // The edge is replaced by a marker object, so ident and both ids have to be carried over from
    // the old member.
    EXPECT_EQ(c.GetAt(0)->GetIdent(), 77);
    EXPECT_EQ(c.GetAt(0)->GetStartId(), 0);
    EXPECT_EQ(c.GetAt(0)->GetEndId(), 1);
    EXPECT_FALSE(c.CollapseIfDegenerate(0)); // already a marker
    EXPECT_FALSE(c.CollapseIfDegenerate(1)); // long enough
    EXPECT_FALSE(c.CollapseIfDegenerate(c.End()));

    // The marker is put away from the chain on purpose. SnapVertices has no member before index 0
    // to follow, so it uses the start of the next one, x = 5e-7.
    c.CollapseToVertex(0, {3, 3, 0});
    ExpectNear(c.GetAt(0)->GetStartPoint(), {3, 3, 0});
    c.SnapVertices();
    ExpectNear(c.GetAt(0)->GetStartPoint(), {5e-7, 0, 0});
}

TEST(Composite, SnapVerticesFollowsTheMemberBefore)
{
    CComposite c = Chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // The marker is inserted far from its neighbours, and snapping must bring it to the end of
    // member 0.
    c.InsertAt(1, std::make_unique<CGeoVertex>(CVertex(7, 7, 7)));
    c.SnapVertices();
    ExpectNear(c.GetAt(1)->GetStartPoint(), {1, 0, 0});
}

TEST(Composite, InterpolateIdsFillsGapsInIntegerSteps)
{
    // Ids 10, -1 | -1, 16 | -1, 20 over three edges.
    CComposite c(std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    // The start and end ids of each edge in turn, so edge i owns entries 2 * i and 2 * i + 1.
    const std::int32_t ids[] = {10, -1, -1, 16, -1, 20};
    for (int i = 0; i < 3; ++i) {
        c.GetAt(i)->SetStartId(ids[2 * i]);
        c.GetAt(i)->SetEndId(ids[2 * i + 1]);
    }
    // From 10 to 16 there are three steps of (16 - 10) / 3 = 2, giving 12 and 14. From 16 to 20
    // there are two steps of 2, giving 18.
    c.InterpolateIds(10, 20);
    EXPECT_EQ(c.GetAt(0)->GetEndId(), 12);
    EXPECT_EQ(c.GetAt(1)->GetStartId(), 14);
    EXPECT_EQ(c.GetAt(2)->GetStartId(), 18);

    // Steps truncate towards zero; a gap that no set id closes stays unset.
    CComposite d(std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    const std::int32_t more[] = {0, -1, -1, 5};
    for (int i = 0; i < 2; ++i) {
        d.GetAt(i)->SetStartId(more[2 * i]);
        d.GetAt(i)->SetEndId(more[2 * i + 1]);
    }
    // Three steps lead from 0 to 5 and 5 / 3 truncates to 1, so the ids become 1 and 2 and the
    // last step takes up the remainder.
    d.InterpolateIds(0, 5);
    EXPECT_EQ(d.GetAt(0)->GetEndId(), 1);
    EXPECT_EQ(d.GetAt(1)->GetStartId(), 2);
    // With its last id unset the chain ends in an open gap. The 99 passed in does not close it.
    d.GetAt(1)->SetEndId(-1);
    d.InterpolateIds(0, 99);
    EXPECT_EQ(d.GetAt(1)->GetEndId(), -1);
}

TEST(Composite, ReplaceMemberHandsOnIdentAndIds)
{
    CComposite c = Chain({{0, 0, 0}, {1, 0, 0}});
    c.GetAt(0)->SetIdent(5);
    // The new edge arrives without the old one's identity. The chain takes it over and gives it
    // ident 5 and the ids 0 and 1, while the geometry is the new edge's own.
    c.ReplaceMember(0, std::make_unique<CEdge>(CVertex(0, 0, 0), CVertex(2, 0, 0)));
    EXPECT_EQ(c.GetAt(0)->GetIdent(), 5);
    EXPECT_EQ(c.GetAt(0)->GetStartId(), 0);
    EXPECT_EQ(c.GetAt(0)->GetEndId(), 1);
    ExpectNear(c.GetEndPoint(), {2, 0, 0});
}

TEST(Composite, StoredExactlyAsAGroup)
{
    CComposite c({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    c.SetName(CString(u"k"));
    CArchive out(CArchive::store);
    // WriteObject puts a class record in front of the object, so the bytes hold the class name as
    // well as the content.
    out.WriteObject(&c);
    const std::vector<std::uint8_t> bytes = out.Detach();

    // Indices: class CComposite 1, the chain 2, class CEdge 3, the first edge 4.
    const std::vector<std::uint8_t> expected = ArchiveBytes()
                                                   .u16(0xFFFF)
                                                   .u16(0) // schema 0
                                                   .u16(10)
                                                   .ascii("CComposite")
                                                   .u8(0xFF)
                                                   .u16(0xFFFE)
                                                   .u8(1)
                                                   .u16('k')
                                                   .u16(2) // member count
                                                   .u16(0xFFFF)
                                                   .u16(0)
                                                   .u16(5)
                                                   .ascii("CEdge")
                                                   .u16(0x8003) // known class CEdge
                                                   .bytes;
    EXPECT_EQ(bytes, expected);

    // Loading must use up every byte. The ident is not part of the record, so the chain returns
    // with -1 although it was stored with 0.
    CArchive in(bytes);
    const auto loaded = in.ReadOwnedObjectAs<CComposite>();
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetIdent(), -1);
    EXPECT_EQ(loaded->GetName(), CString(u"k"));
    ASSERT_EQ(loaded->GetSize(), 2);
    // Edges store nothing of their own: they come back as default edges.
    ExpectNear(loaded->GetAt(1)->GetEndPoint(), {1, 0, 0});
}

TEST(Composite, HalfGrooveAsOneCurveMirroredIntoTheWholeContour)
{
    // Half a box groove: from the axis up the flank with corner radii, along the top to the
    // collar. A marker left by an edit contributes nothing.
    const std::vector<CVertex> half = {{0, -10, 0}, {8, -10, 0}, {10, 0, 0}, {20, 0, 0}};
    // Three edges and an arc at each of the two inner corners make 5 members.
    CComposite c(half, std::vector<double>{0.0, 3.0, 1.0, 0.0});
    ASSERT_EQ(c.GetSize(), 5);
    // The marker goes in right after the first arc, at that arc's end. The chain now has 6
    // members, but the curve below must still have 5 segments.
    c.InsertAt(2, std::make_unique<CGeoVertex>(c.GetAt(1)->GetEndPoint()));
    c.SetIdent(4);
    c.SetName(CString(u"groove"));
    const std::unique_ptr<CGeo> curve = c.ToCseg();
    ASSERT_TRUE(curve);
    ASSERT_TRUE(curve->IsCseg());
    auto& cseg = static_cast<CCseg&>(*curve);
    EXPECT_EQ(cseg.GetSegmentCount(), 5);
    // The single curve inherits ident and name from the chain, not from a member.
    EXPECT_EQ(cseg.GetIdent(), 4);
    EXPECT_EQ(cseg.GetName(), CString(u"groove"));
    ExpectNear(cseg.GetStartPoint(), c.GetStartPoint(), 1e-12);
    ExpectNear(cseg.GetEndPoint(), c.GetEndPoint(), 1e-12);
    // Every member end lies on the curve.
    for (std::int32_t i = 0; i < c.GetSize(); ++i)
        EXPECT_LT(cseg.GetPoint(cseg.GetParameter(c.GetAt(i)->GetEndPoint())).DistanceTo(c.GetAt(i)->GetEndPoint()),
                  1e-9);

    // The mirror image joins at the axis: the whole contour runs from collar to collar.
    cseg.JoinWithTransformedCopy(CPlane({0, 0, 0}, {1, 0, 0}));
    // Mirroring in the plane x = 0 keeps the axis point (0, -10) fixed, so the 5 segments and
    // their 5 images join there.
    EXPECT_EQ(cseg.GetSegmentCount(), 10);
    // Which collar the joined curve starts from is left open: the check asks only for one end at x
    // = 20 and the other at -20.
    const CVertex ends[] = {cseg.GetStartPoint(), cseg.GetEndPoint()};
    EXPECT_NEAR(std::fabs(ends[0].x), 20.0, 1e-12);
    EXPECT_NEAR(ends[0].x + ends[1].x, 0.0, 1e-12);
    EXPECT_NEAR(cseg.GetPoint(cseg.GetParameter({0, -10, 0})).DistanceTo({0, -10, 0}), 0.0, 1e-9);

    // The conversions leave the chain itself unchanged, so this curve still covers only the half
    // contour and ends at (20, 0, 0).
    const std::unique_ptr<CGeo> nurbs = c.ToNurbsCurve();
    ASSERT_TRUE(nurbs);
    EXPECT_TRUE(nurbs->IsCnurb());
    ExpectNear(nurbs->GetEndPoint(), {20, 0, 0}, 1e-12);
    EXPECT_EQ(CComposite().ToCseg(), nullptr);
}

} // namespace
