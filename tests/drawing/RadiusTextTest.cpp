/*
 * Checks how radius notes, angular dimensions, free texts and flags turn their points and style
 * into drawable elements. Each annotation is created directly from a style and a few points,
 * without a template or product, and its elements are then read back by index, so their order is
 * part of what is tested. Expected positions follow from the style's text height and arrow length,
 * both 3 by default, which is why a changed default would shift many of the numbers. Scaling is
 * tested as well, since it treats the stored value differently from type to type.
 */
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemText.h"

#include "geometry/curves/Cseg.h"

#include "BemExpect.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace bem_flags;

// Everything except the flags stays at its default, so the numbers worked out for the default
// style still apply.
SBemStyle RadiusWithFlags(std::int32_t flags)
{
    SBemStyle s;
    s.flags = flags;
    return s;
}

TEST(BemRadius, Note)
{
    // The points are the arc point, the wanted leader end and the centre. The value is the
    // distance from the first to the third, here 10.
    const auto note = CreateRadiusDimension(SBemStyle(), CVertex(10, 0, 0), CVertex(), CVertex());
    EXPECT_EQ(note->GetType(), BEM_TYPE_RADIUS);
    EXPECT_EQ(note->GetValue(), 10);
    EXPECT_EQ(Utf8(note->GetDisplayText()), "R10");
    EXPECT_TRUE(note->Style().flags & kRadiusPrefix); // set on the note itself
    EXPECT_EQ(note->Style().color, 0x1000016);
    ASSERT_EQ(note->GetElementCount(), 2u);
    // Lt = (3 * 0.52 + 1) * 3 = 7.68; A = max(3 + 7.68, 10) = 10.68.
    const CBemGde& text = Element(*note, 0);
    EXPECT_EQ(text.GetKind(), BEM_KIND_TEXT);
    // The text starts at the leader's end, 10 - 10.68 = -0.68, and is lifted off the line by a
    // quarter of the text height, 3 / 4 = 0.75.
    ExpectXY(text.GetA(), -0.68, 0.75);
    EXPECT_EQ(text.Style().textAngle, 0.0);
    EXPECT_EQ(text.Style().alignment, 24);
    const CBemGde& leader = Element(*note, 1);
    EXPECT_EQ(leader.GetKind(), BEM_KIND_DIMENSION_LINE);
    EXPECT_EQ(GroupSize(leader), 4); // the arrow on the arc point, then the line
    ExpectLine(leader, 10, 0, -0.68, 0);
    ExpectXY(Member<CEdge>(leader, 0).GetStartPoint(), 10, 0);
    EXPECT_NEAR(Member<CEdge>(leader, 0).GetEndPoint().x, 7, kPointTol); // body along the leader
}

TEST(BemRadius, TextDirection)
{
    struct Case {
        const char* reason;
        CVertex p1;
        std::int32_t flags;
        double angle;
        std::int32_t alignment;
        CVertex anchor;
    };
    // The angle theta points from the centre to the arc point. Between 90 and 270 degrees the text
    // would stand on its head, so it is turned by 180 degrees and its alignment changes from 24 to
    // 26; both limits themselves stay unturned. The anchor remains 10.68 from the arc point: -10 +
    // 10.68 = 0.68 in the first row, and 10 + 10.68 = 20.68 where flag 128 sends the leader
    // outwards.
    const Case cases[] = {
        {"mirrored: theta = pi is turned to 0, right aligned, offset -H/4", {-10, 0, 0}, 0, 0, 26, {0.68, 0.75, 0}},
        {"exactly pi/2: not turned, reads upwards", {0, 10, 0}, 0, std::numbers::pi / 2, 24, {-0.75, -0.68, 0}},
        {"128 reverses the direction", {10, 0, 0}, kOutside, 0, 26, {20.68, 0.75, 0}},
        {"just below 270 degrees: turned", {-0.01, -10, 0}, 0, 3 * std::numbers::pi / 2 - 0.001 - std::numbers::pi, 26,
         {}},
        {"270 degrees: not turned", {0, -10, 0}, 0, 3 * std::numbers::pi / 2, 24, {0.75, 0.68, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto note = CreateRadiusDimension(RadiusWithFlags(c.flags), c.p1, CVertex(), CVertex());
        const CBemGde& text = Element(*note, 0);
        // The tolerance has to absorb the 0.001 in the table, which stands for atan(0.01 / 10) and
        // differs from it by less than 1e-9.
        EXPECT_NEAR(text.Style().textAngle, c.angle, 1e-6);
        EXPECT_EQ(text.Style().alignment, c.alignment);
        // A row without an anchor leaves it at the origin, which here means that the position is
        // not compared.
        if (c.anchor != CVertex())
            ExpectXY(text.GetA(), c.anchor.x, c.anchor.y);
    }
}

TEST(BemRadius, DiameterThroughTheCentreAndCross)
{
    // The wanted leader end is only 5 away from the arc point, less than the 10.68 that arrow and
    // text need, so the longer length wins. With these flags the label shows twice the measured
    // 10.
    const auto note = CreateRadiusDimension(RadiusWithFlags(kDiameterPrefix | kHalf | kCentreCross), CVertex(10, 0, 0),
                                            CVertex(5, 0, 0), CVertex());
    EXPECT_EQ(Utf8(note->GetDisplayText()), "\u00D820");
    ASSERT_EQ(note->GetElementCount(), 3u);
    ExpectLine(Element(*note, 1), 10, 0, -3, 0); // through the centre, one arrow length beyond
    // The text stays where the ordinary leader end put it.
    ExpectXY(Element(*note, 0).GetA(), 10 - 3 - (3 * 0.52 + 1) * 3, 0.75);
    const CBemGde& cross = Element(*note, 2);
    EXPECT_EQ(cross.GetKind(), BEM_KIND_CROSS);
    // The cross keeps the centre as its first point and the arc point as its second.
    ExpectXY(cross.GetA(), 0, 0);
    ExpectXY(cross.GetB(), 10, 0);
    EXPECT_EQ(GroupSize(cross), 2);
}

TEST(BemAngular, ArcRadius)
{
    CBemAngular angular;
    // The first two points lie on the x axis and the next two on the y axis, so the lines meet at
    // the origin. The radius is the distance from there to the fifth point, sqrt(5 * 5 + 5 * 5) =
    // 7.071.
    angular.points = {CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 0, 0), CVertex(0, 1, 0), CVertex(5, 5, 0)};
    EXPECT_NEAR(angular.GetArcRadius(), 7.0710678, 1e-7);
    // The offset is counted in text heights: 1 * 3 is added to 7.071.
    angular.Style().lineOffsetFactor = 1; // plus one text height
    EXPECT_NEAR(angular.GetArcRadius(), 10.0710678, 1e-7);

    CBemAngular parallel;
    // The lines y = 0 and y = 2 never meet, so there is no apex to measure from, yet the radius
    // must still come out as a finite number.
    parallel.points = {CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 2, 0), CVertex(5, 2, 0), CVertex(0, 4, 0)};
    EXPECT_NEAR(parallel.GetArcRadius(), 3, kPointTol);

    // Without an apex there is no arc to draw, and the rebuild leaves the dimension empty instead
    // of failing.
    parallel.Rebuild();
    EXPECT_EQ(parallel.GetElementCount(), 0u);
    // Scaling doubles the stored value along with the points, 30 to 60, unlike the flag and the
    // text tested further down.
    parallel.SetValue(30);
    parallel.Scale(2, 1);
    EXPECT_EQ(parallel.points[4], CVertex(0, 8, 0));
    EXPECT_EQ(parallel.GetValue(), 60);
}

TEST(BemText, Layout)
{
    struct Case {
        const char* reason;
        double angle;
        double offsetFactor;
        double height;
        CVertex element;
    };
    // The shift is offset factor times text height, 0.5 * 4 = 2, at right angles to the reading
    // direction. Level text moves from y = 2 to y = 4; text turned by 90 degrees moves from x = 1
    // to x = -1. With a factor of 0 the angle has no influence on the position.
    const Case cases[] = {
        {"level: moved up by offset x height", 0.0, 0.5, 4, {1, 4, 0}},
        {"a quarter turn: moved left", std::numbers::pi / 2, 0.5, 4, {-1, 2, 0}},
        {"no offset", 1.0, 0.0, 4, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SBemStyle s;
        s.textAngle = c.angle;
        s.alignment = 6;
        s.lineOffsetFactor = c.offsetFactor;
        s.textHeight = c.height;
        const CBemText text(s, CVertex(1, 2, 0), CString(u"Title"));
        EXPECT_EQ(text.GetType(), BEM_TYPE_TEXT);
        EXPECT_EQ(text.Style().color, 0x1000017);
        EXPECT_EQ(text.alignmentCopy, 6);
        EXPECT_EQ(text.angleCopy, c.angle);
        ASSERT_EQ(text.GetElementCount(), 1u);
        const CBemGde& e = Element(text, 0);
        EXPECT_EQ(e.GetKind(), BEM_KIND_TEXT);
        EXPECT_EQ(e.GetA(), c.element); // exact: sines below 1e-12 are snapped
        EXPECT_EQ(e.Style().alignment, 6);
        EXPECT_EQ(e.Style().textAngle, c.angle);
        EXPECT_EQ(Utf8(e.GetDisplayText()), "Title");
    }
    EXPECT_EQ(CBemText(SBemStyle(), CVertex(), CString()).GetElementCount(), 0u);
    // A default-constructed text starts with alignment 8; the other constructor copies the
    // alignment from its style, as the 6 above shows.
    EXPECT_EQ(CBemText().alignmentCopy, 8);
}

TEST(BemFlag, PinAndLabel)
{
    struct Case {
        const char* reason;
        std::int32_t flags;
        double offsetFactor;
        double stemEndY;
        double labelY;
        double labelAngle;
    };
    // Flag 128 moves stem and label to the other side and also turns the label by 180 degrees. In
    // the last row the label is pushed on past the stem's head by 2 * 2.5 = 5, from 1 to 6, while
    // the stem keeps its length.
    const Case cases[] = {
        {"stem up, label at its head, upside down", 0, 0, 1, 1, std::numbers::pi},
        {"128: stem down, label level", kOutside, 0, -1, -1, 0},
        {"offset in label heights", 0, 2, 1, 6, std::numbers::pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SBemStyle s = RadiusWithFlags(c.flags);
        s.lineOffsetFactor = c.offsetFactor;
        const CBemFlag flag(s, CVertex(), CVertex(1, 0, 0), CString(u"3"));
        EXPECT_EQ(flag.GetType(), BEM_TYPE_FLAG);
        EXPECT_EQ(flag.Style().color, 0x1000016);
        ASSERT_EQ(flag.GetElementCount(), 2u);
        const CBemGde& pin = Element(flag, 0);
        EXPECT_EQ(pin.GetKind(), BEM_KIND_PIN);
        // Control point 6 of the pin's curve lies at the far end of the stem, so it shows which
        // way the pin points.
        ExpectXY(Member<CCseg>(pin, 0).GetControlPoints()(6, 0), 0, c.stemEndY);
        const CBemGde& label = Element(flag, 1);
        EXPECT_EQ(label.GetKind(), BEM_KIND_TEXT);
        ExpectXY(label.GetA(), 0, c.labelY);
        EXPECT_NEAR(label.Style().textAngle, c.labelAngle, kPointTol);
        // The label has a height of its own, 2.5 instead of the style's 3, and the offset above is
        // counted in that height.
        EXPECT_EQ(label.Style().textHeight, 2.5);
        EXPECT_EQ(label.Style().alignment, 6);
        EXPECT_EQ(label.Style().reserved3, 1);
        EXPECT_EQ(Utf8(label.GetDisplayText()), "3");
    }
}

TEST(TextAnnotations, ScaleNeverTouchesTheValue)
{
    CBemFlag flag(SBemStyle(), CVertex(1, 1, 0), CVertex(2, 1, 0), CString(u"1"));
    // The value is set by hand to something unrelated to the points, so any scaling of it would
    // show.
    flag.SetValue(5);
    flag.Scale(2, 1);
    EXPECT_EQ(flag.points[0], CVertex(2, 2, 0));
    EXPECT_EQ(flag.points[1], CVertex(4, 2, 0));
    EXPECT_EQ(flag.GetValue(), 5);

    CBemText text(SBemStyle(), CVertex(1, 1, 0), CString(u"t"));
    text.SetValue(5);
    text.Scale(2, 1);
    EXPECT_EQ(text.anchor, CVertex(2, 2, 0));
    EXPECT_EQ(text.GetValue(), 5);
    // Neither setting a value nor scaling replaces the text given at construction.
    EXPECT_EQ(Utf8(text.Texts().value), "t");
}

} // namespace
