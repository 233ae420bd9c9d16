/*
 * Checks how a group of geometry becomes a single curve, and how a group converts its members one
 * by one. For a single curve the members are taken in order, sub-groups are entered, whatever has
 * no curve form is skipped, and each piece is appended to the chain, with a straight line filling
 * any real gap. The result is a new object that takes over the group's ident and name.
 * CircleToCseg instead replaces members in their slots, and so needs a group that owns them, while
 * ToBezier builds a second group and leaves the first alone.
 */
#include "geometry/curves/GroupConversions.h"

#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Hands the object to the group and returns a plain pointer for later checks. The group owns the
// object, so the pointer is good only while the member stays in its slot.
template <class T>
T* AddTo(CGroupArray& group, std::unique_ptr<T> geo)
{
    // Must be read before the move, which leaves geo empty.
    T* raw = geo.get();
    group.Add(std::move(geo));
    return raw;
}

std::unique_ptr<CEdge> Edge(const CVertex& a, const CVertex& b)
{
    return std::make_unique<CEdge>(a, b);
}

std::unique_ptr<CCircle> QuarterArc()
{
    return std::make_unique<CCircle>(CVertex(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2);
}

TEST(GroupConversions, ToCsegJoinsTouchingMembersAndBridgesGaps)
{
    struct Row {
        const char* why;
        CVertex secondStart;
        std::int32_t segments;
    };
    // The limit itself counts as a gap: 5e-7 is closed, exactly 1e-6 is bridged and adds a third
    // segment. The offsets lie in y, where the first edge ends at 0, so the difference is not
    // blurred by rounding.
    const Row rows[] = {
        {"edges that meet", {1, 0, 0}, 2},
        {"a gap below 1e-6 is closed", {1, 5e-7, 0}, 2},
        {"a gap of 1e-6 is bridged by a line", {1, 1e-6, 0}, 3},
        {"a wide gap is bridged", {1, 1, 0}, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        CGroupArray g(CString(u"contour"));
        g.SetIdent(7);
        g.SetColor(0x00FF00);
        g.CGeo::SetColor(0x123456); // the group's own colour word, not its members'
        AddTo(g, Edge({0, 0, 0}, {1, 0, 0}));
        AddTo(g, Edge(r.secondStart, {2, 2, 0}));
        const auto curve = GroupToCseg(g);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->GetSegmentCount(), r.segments);
        EXPECT_EQ(curve->GetStartPoint(), CVertex(0, 0, 0));
        EXPECT_EQ(curve->GetEndPoint(), CVertex(2, 2, 0));
        EXPECT_EQ(curve->GetIdent(), 7);
        EXPECT_EQ(curve->GetName(), CString(u"contour"));
        // The curve takes the group's own colour word, not the 0x00FF00 set through the group
        // before it.
        EXPECT_EQ(curve->GetColor(), 0x123456u);
    }
}

TEST(GroupConversions, ToCsegEntersMemberGroupsAndSkipsWhatDoesNotConvert)
{
    CGroupArray empty;
    EXPECT_EQ(GroupToCseg(empty), nullptr);
    EXPECT_EQ(GroupToNurbsCurve(empty), nullptr);

    // Members are present, but none yields a curve: a vertex, a null slot and an empty sub-group.
    // The answer is null, as for an empty group.
    CGroupArray nothing;
    AddTo(nothing, std::make_unique<CGeoVertex>());
    nothing.Add(nullptr);
    AddTo(nothing, std::make_unique<CGroupArray>());
    EXPECT_EQ(GroupToCseg(nothing), nullptr);

    // A groove-like chain: a point marker (no curve), line, arc in a sub-group, line.
    CGroupArray g;
    AddTo(g, std::make_unique<CGeoVertex>());
    AddTo(g, Edge({2, -1, 0}, {1, 0, 0}));
    auto* sub = AddTo(g, std::make_unique<CGroupArray>());
    AddTo(*sub, QuarterArc());
    AddTo(g, Edge({0, 1, 0}, {-1, 1, 0}));
    const auto curve = GroupToCseg(g);
    ASSERT_NE(curve, nullptr);
    // The chain starts at the first line; the vertex in front adds neither a point nor a bridge.
    EXPECT_EQ(curve->GetStartPoint(), CVertex(2, -1, 0));
    EXPECT_EQ(curve->GetEndPoint(), CVertex(-1, 1, 0));
    const auto arcAlone = CCircle(*QuarterArc()).ToCseg();
    // Two lines plus the arc's own segments and no more, since the arc's ends (1, 0) and (0, 1)
    // meet the neighbouring lines and no bridge is needed.
    EXPECT_EQ(curve->GetSegmentCount(), 2 + static_cast<const CCseg&>(*arcAlone).GetSegmentCount());
}

TEST(GroupConversions, ToNurbsCurveAppendsWithTheSplineJoin)
{
    CGroupArray g(CString(u"n"));
    g.SetIdent(3);
    AddTo(g, std::make_unique<CCnurb>(CVertex(0, 0, 0), CVertex(1, 0, 0)));
    AddTo(g, std::make_unique<CCnurb>(CVertex(1, 0, 0), CVertex(1, 1, 0)));
    auto joined = GroupToNurbsCurve(g);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetIdent(), 3);
    EXPECT_EQ(joined->GetName(), CString(u"n"));
    EXPECT_EQ(joined->GetStartPoint(), CVertex(0, 0, 0));
    EXPECT_EQ(joined->GetEndPoint(), CVertex(1, 1, 0));
    // Baseline for the next step: the span count while the two curves still touch.
    const std::int32_t touching = joined->GetSegmentCount();

    AddTo(g, std::make_unique<CCnurb>(CVertex(2, 1, 0), CVertex(3, 1, 0)));
    joined = GroupToNurbsCurve(g);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetEndPoint(), CVertex(3, 1, 0));
    EXPECT_GT(joined->GetSegmentCount(), touching + 1); // the bridge adds a span of its own
    // (1.5, 1, 0) is the middle of the bridge from (1, 1, 0) to (2, 1, 0). Finding its parameter
    // and evaluating there must lead back to it, which shows that the bridge is a real part of the
    // curve.
    EXPECT_NEAR(joined->GetPoint(joined->GetParameter(CVertex(1.5, 1, 0))).DistanceTo({1.5, 1, 0}), 0.0, 1e-9);
}

TEST(GroupConversions, ArcsBecomeBezierCurvesInPlace)
{
    CGroupArray g;
    AddTo(g, QuarterArc());
    auto* sub = AddTo(g, std::make_unique<CGroupArray>());
    AddTo(*sub, QuarterArc());
    CGeo* edge = AddTo(g, Edge({0, 0, 0}, {1, 0, 0}));
    g.Add(nullptr);
    g.CircleToCseg();
    ASSERT_EQ(g.GetSize(), 4);
    EXPECT_TRUE(g.GetAt(0)->IsCseg());
    EXPECT_TRUE(sub->GetAt(0)->IsCseg());
    EXPECT_NEAR(g.GetAt(0)->GetEndPoint().DistanceTo({0, 1, 0}), 0.0, 1e-12);
    // Same pointer as before: members that are not arcs are left in place, not rebuilt.
    EXPECT_EQ(g.GetAt(2), edge);
    EXPECT_EQ(g.Count(GEO_CIRCLE), 0);

    // A selection cannot put a new curve into another group's slot.
    CGroupArray arcs;
    CGeo* arc = AddTo(arcs, QuarterArc());
    CGroupArray selection(EGroupMembers::Borrowed);
    selection.AddBorrowed(arc);
    EXPECT_THROW(selection.CircleToCseg(), std::logic_error);
    // The refusal comes without side effects: the owning group still holds the original arc.
    EXPECT_EQ(arcs.GetAt(0), arc);
}

TEST(GroupConversions, BezierGroupHoldsConversionsOrClones)
{
    CGroupArray g(CString(u"G"));
    AddTo(g, Edge({0, 0, 0}, {1, 0, 0}));
    AddTo(g, QuarterArc()); // no Bezier form of its own: cloned
    const auto bezier = g.ToBezier(0.01);
    ASSERT_NE(bezier, nullptr);
    const auto& out = static_cast<const CGroupArray&>(*bezier);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_TRUE(out.GetAt(0)->IsCseg());
    EXPECT_TRUE(out.GetAt(1)->IsCircle());
    // The clone is a separate object, so the two groups never own the same arc.
    EXPECT_NE(out.GetAt(1), g.GetAt(1));
}

TEST(GroupConversions, NthEdgeOfANestedGroup)
{
    CGroupArray g;
    AddTo(g, Edge({0, 0, 0}, {1, 0, 0}));
    auto* sub = AddTo(g, std::make_unique<CGroupArray>());
    CGeo* first = AddTo(*sub, Edge({1, 0, 0}, {2, 0, 0}));
    AddTo(*sub, Edge({2, 0, 0}, {3, 0, 0}));
    // Counting starts at 0 and runs on into sub-groups: the outer edge is number 0, the
    // sub-group's first edge number 1.
    EXPECT_EQ(g.GetNthOfType(GEO_EDGE, 1), first);
}

} // namespace
