/*
 * Tests the display element CBemGde, the piece from which dimensions are drawn. Its constructors
 * turn a style with two points, a text or a circle into a group of edges, curves or circles, and
 * the kind and arrow flags decide which members appear and in what order. The tests read the
 * members by index, so they fix that order as well as the coordinates. The last ones check that
 * copies are independent and that points, group and group box move together.
 */
#include "drawing/dimensions/BemGde.h"
#include "geometry/core/Matrix.h"
#include "geometry/curves/Cseg.h"

#include "BemExpect.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// The colour is an arbitrary non-default value, so that a member which fails to take it over from
// the style is noticed.
SBemStyle Kind(std::int32_t kind, std::int32_t flags = 0)
{
    SBemStyle s;
    s.kind = kind;
    s.flags = flags;
    s.color = 0x1000016;
    return s;
}

// Each arrow head adds three edges, and the line comes last whatever the flags: 3 + 3 + 1 = 7.
// ExpectLine relies on this when it reads the last member.
TEST(BemGde, DimensionLineMembersByArrowFlags)
{
    struct Case {
        const char* reason;
        std::int32_t flags;
        std::int32_t members;
    };
    const Case cases[] = {
        {"no arrows: only the line", 0, 1},
        {"arrow at A", 1, 4},
        {"arrow at B", 2, 4},
        {"both: three edges at A, three at B, then the line", 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The line runs from x = 10 down to 0, so swapped end points would be noticed.
        const CBemGde e(Kind(BEM_KIND_DIMENSION_LINE, c.flags), CVertex(10, 0, 0), CVertex(0, 0, 0));
        ASSERT_EQ(GroupSize(e), c.members);
        ExpectLine(e, 10, 0, 0, 0);
        EXPECT_EQ(Utf8(e.GetGroup()->GetName()), "BemGde");
        for (std::int32_t i = 0; i < c.members; ++i)
            EXPECT_EQ(e.GetGroup()->GetAt(i)->GetColor(), 0x1000016u);
    }
}

TEST(BemGde, ArrowHeadAtFirstPoint)
{
    const CBemGde e(Kind(BEM_KIND_DIMENSION_LINE, 1), CVertex(10, 0, 0), CVertex(0, 0, 0));
    // Tip on A, the head running back along the line, half opening 7.5 degrees.
    const double corner = 3 * 0.1316525;
    // The three edges go from the tip to one corner, to the other corner and back to the tip. With
    // arrow length 3 the base is at x = 10 - 3 = 7, and the corners lie 3 * tan(7.5 degrees),
    // about 0.395, to either side.
    ExpectXY(Member<CEdge>(e, 0).GetStartPoint(), 10, 0);
    ExpectXY(Member<CEdge>(e, 0).GetEndPoint(), 7, corner);
    ExpectXY(Member<CEdge>(e, 1).GetEndPoint(), 7, -corner);
    ExpectXY(Member<CEdge>(e, 2).GetEndPoint(), 10, 0);
}

TEST(BemGde, ZeroLengthLinePointsBothHeadsAlongY)
{
    // The direction angle of a zero vector is pi/2: both heads point up, their bodies below.
    const CBemGde e(Kind(BEM_KIND_DIMENSION_LINE, 3), CVertex(2, 2, 0), CVertex(2, 2, 0));
    // On a line with length the two heads point in opposite directions. Here they coincide:
    // members 0 and 3, the first edge of each, start at y = 2 and end at y = 2 - 3 = -1.
    ASSERT_EQ(GroupSize(e), 7);
    for (std::int32_t head : {0, 3}) {
        ExpectXY(Member<CEdge>(e, head).GetStartPoint(), 2, 2);
        EXPECT_NEAR(Member<CEdge>(e, head).GetEndPoint().y, -1, kPointTol);
    }
}

TEST(BemGde, Markers)
{
    // Pin: rhombus at A, stem 90 degrees counter-clockwise from A -> B.
    const CBemGde pin(Kind(BEM_KIND_PIN), CVertex(), CVertex(1, 0, 0));
    ASSERT_EQ(GroupSize(pin), 1);
    const CCseg& poly = Member<CCseg>(pin, 0);
    // One polyline of seven points draws the whole pin: the rhombus with corners at 0.2 of the
    // marker size, then the stem from point 5 to point 6, as long as the marker size.
    EXPECT_EQ(poly.GetSegmentCount(), 6);
    const CPointGrid& points = poly.GetControlPoints();
    ASSERT_EQ(points.GetCellCount(), 7u);
    ExpectXY(points(5, 0), 0, 0.2);
    ExpectXY(points(6, 0), 0, 1);
    ExpectXY(points(2, 0), -0.2, 0);

    // Pin turned towards -y and scaled by the marker size.
    SBemStyle big = Kind(BEM_KIND_PIN);
    big.markerSize = 2;
    // From A the direction to B is (0, -1), and a quarter turn counter-clockwise makes it (1, 0).
    // With marker size 2 the stem ends at (5 + 2, 5). B gives the direction only; its distance has
    // no effect.
    const CBemGde turned(big, CVertex(5, 5, 0), CVertex(5, 0, 0));
    ExpectXY(Member<CCseg>(turned, 0).GetControlPoints()(6, 0), 7, 5);

    // Cross: two edges of the marker size about A.
    const CBemGde cross(big, CVertex(1, 1, 0), CVertex());
    EXPECT_EQ(GroupSize(cross), 1); // big is a pin style
    // B lies far away at (9, 9) to show that a cross depends on A and the marker size alone.
    const CBemGde realCross(Kind(BEM_KIND_CROSS), CVertex(1, 1, 0), CVertex(9, 9, 0));
    ASSERT_EQ(GroupSize(realCross), 2);
    ExpectXY(Member<CEdge>(realCross, 0).GetStartPoint(), 1, 2);
    ExpectXY(Member<CEdge>(realCross, 0).GetEndPoint(), 1, 0);
    ExpectXY(Member<CEdge>(realCross, 1).GetStartPoint(), 0, 1);
    ExpectXY(Member<CEdge>(realCross, 1).GetEndPoint(), 2, 1);

    // Dot: a full circle of half the marker size.
    big.kind = BEM_KIND_DOT;
    const CBemGde dot(big, CVertex(3, 4, 0), CVertex());
    ASSERT_EQ(GroupSize(dot), 1);
    // Marker size 2 is the diameter, so the radius must be 1.
    EXPECT_TRUE(Member<CCircle>(dot, 0).IsFullCircle());
    EXPECT_EQ(Member<CCircle>(dot, 0).GetRadius(), 1.0);
    ExpectXY(Member<CCircle>(dot, 0).GetCenter(), 3, 4);

    // Any other kind: an empty group.
    EXPECT_EQ(GroupSize(CBemGde(Kind(5), CVertex(), CVertex(1, 1, 0))), 0);
}

// A text has no geometry of its own: the constructor forces the kind, leaves the group null and B
// at the origin. Code that walks the groups must allow for null here.
TEST(BemGde, TextElement)
{
    SBemTexts texts{u"12", u"R", u"", u""};
    const CBemGde e(Kind(BEM_KIND_DIMENSION_LINE, 3), CVertex(4, 5, 0), texts);
    EXPECT_EQ(e.GetKind(), BEM_KIND_TEXT); // whatever the style said
    EXPECT_EQ(e.GetGroup(), nullptr);
    EXPECT_EQ(Utf8(e.GetDisplayText()), "R12");
    EXPECT_EQ(e.GetB(), CVertex());

    // Copies get an empty group; transforms and scales move only the points.
    const CBemGde copy(e);
    EXPECT_EQ(GroupSize(copy), 0);
    CBemGde moved(e);
    CMatrix m = CMatrix::Identity4();
    m.Translate(CVektor(1, 2, 3));
    moved.Transform(m);
    // (4, 5, 0) moved by (1, 2, 3) is (5, 7, 3), and scaling by 2 about the origin then gives (10,
    // 14, 6). The group stays empty throughout.
    EXPECT_EQ(moved.GetA(), CVertex(5, 7, 3));
    moved.Scale(2, 0);
    EXPECT_EQ(moved.GetA(), CVertex(10, 14, 6));
    EXPECT_EQ(GroupSize(moved), 0);
}

// The arc is the first member and the heads follow, the reverse of a dimension line. The
// constructor sets the kind to arc although the style says pin, and A and B become the arc's start
// and end.
TEST(BemGde, ArcElement)
{
    const CCircle quarter(CVertex(), 10.0, 0.0, std::numbers::pi / 2);
    struct Case {
        const char* reason;
        std::int32_t flags;
        std::int32_t members;
    };
    const Case cases[] = {
        {"arc only", 0, 1},
        {"arc and the head at its start", 1, 4},
        {"arc and both heads", 3, 7},
        {"16384: the heads without the arc", 1 | bem_flags::kNoArc, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const CBemGde e(Kind(BEM_KIND_PIN, c.flags), quarter);
        EXPECT_EQ(e.GetKind(), BEM_KIND_ARC);
        ASSERT_EQ(GroupSize(e), c.members);
        EXPECT_TRUE(e.GetGroup()->GetName().IsEmpty());
        ExpectXY(e.GetA(), 10, 0);
        ExpectXY(e.GetB(), 0, 10);
        // The element keeps its circle even when flag 16384 leaves the arc out of the group.
        ASSERT_NE(e.GetArc(), nullptr);
        EXPECT_EQ(e.GetArc()->GetRadius(), 10.0);
        if (!(c.flags & bem_flags::kNoArc)) {
            EXPECT_NE(DynamicDowncast<CCircle>(e.GetGroup()->GetAt(0)), nullptr);
        }
    }
    // The head lies on the arc: its tip at the start, its base on the counter-clockwise side,
    // the middle of the base (nearly) on the circle.
    const CBemGde e(Kind(BEM_KIND_ARC, 1), quarter);
    // Member 0 is the arc, so the head begins at 1, and the edges 1 and 2 end at the two corners
    // of its base.
    const CEdge& side = Member<CEdge>(e, 1);
    ExpectXY(side.GetStartPoint(), 10, 0);
    const CVertex c1 = side.GetEndPoint();
    const CVertex c2 = Member<CEdge>(e, 2).GetEndPoint();
    const CVertex mid(0.5 * (c1.x + c2.x), 0.5 * (c1.y + c2.y), 0);
    // A head laid along the tangent would have its base at (10, 3), about 10.44 from the centre,
    // and fail the next check. The head has to follow the chord of the arc.
    EXPECT_GT(mid.y, 2.9);
    EXPECT_NEAR(mid.DistanceTo(CVertex()), 10.0, 0.01);
}

TEST(BemGde, ArcWithoutRadiusHasFiniteHeads)
{
    // Start, end and centre coincide and the radius is 0, so a direction computed through the
    // radius could become NaN. The loop starts at 1 because member 0 is the arc itself.
    const CCircle point(CVertex(1, 1, 0), CVertex(1, 1, 0), CVertex(1, 1, 0), 0.0);
    const CBemGde e(Kind(BEM_KIND_ARC, 3), point);
    ASSERT_EQ(GroupSize(e), 7);
    for (std::int32_t i = 1; i < 7; ++i) {
        EXPECT_TRUE(IsFinite(Member<CEdge>(e, i).GetStartPoint()));
        EXPECT_TRUE(IsFinite(Member<CEdge>(e, i).GetEndPoint()));
    }
}

TEST(BemGde, CopyScaleAndTransformOfGeometry)
{
    CBemGde source(Kind(BEM_KIND_DIMENSION_LINE, 3), CVertex(0, 0, 0), CVertex(10, 0, 0));
    source.SetValue(10);
    CBemGde copy(source);
    EXPECT_TRUE(copy.GetGroup()->GetName().IsEmpty());
    ASSERT_EQ(GroupSize(copy), 7);
    // The copy has members of its own; sharing them would let the scaling below move the source
    // too.
    EXPECT_NE(copy.GetGroup()->GetAt(6), source.GetGroup()->GetAt(6));

    EXPECT_EQ(source.GetArc(), nullptr); // only arc elements keep a circle
    // The element keeps a box beside the group. It must match the group's own box after copying,
    // scaling and transforming, which is why it is compared after each of these steps.
    EXPECT_EQ(copy.GetGroupBox(), source.GetGroup()->GetBoundingBox());

    copy.Scale(2, 0);
    ExpectLine(copy, 0, 0, 20, 0);
    EXPECT_EQ(copy.GetGroupBox(), copy.GetGroup()->GetBoundingBox());
    EXPECT_EQ(copy.GetValue(), 10); // scaleValue 0 keeps it
    ExpectLine(source, 0, 0, 10, 0);
    // With the second argument 1 the value follows the factor, 10 * 0.5 = 5, and the earlier
    // scaling by 2 has left no trace in it.
    copy.Scale(0.5, 1);
    EXPECT_EQ(copy.GetValue(), 5);

    CMatrix m = CMatrix::Identity4();
    // A quarter turn about z takes (10, 0) to (0, 10), so a box left over from before the turn
    // would still have ymax near 0.
    m.Rotate(CVektor(0, 0, 1), std::numbers::pi / 2);
    source.Transform(m);
    ExpectLine(source, 0, 0, 0, 10);
    EXPECT_EQ(source.GetGroupBox(), source.GetGroup()->GetBoundingBox());
    EXPECT_NEAR(source.GetGroupBox().ymax, 10, kPointTol);
}

} // namespace
