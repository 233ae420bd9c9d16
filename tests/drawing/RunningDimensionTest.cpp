/*
 * Pins down the running dimension CBemRising, built from two measured points, a point on the
 * dimension line and a centre, by reading back the elements it produces. Construction already
 * computes the value and the elements; Rebuild makes the elements again after a change such as
 * SetValue. The checks index by element order: first extension line, second extension line, text,
 * dimension line or arc, dot. Extension lines that are switched off leave the list, so the
 * elements after them move down. Style flags choose between straight, angle and arc mode.
 */
#include "drawing/dimensions/BemRising.h"
#include "geometry/core/Box.h"

#include "BemExpect.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace bem_flags;

SBemStyle RunningWithFlags(std::int32_t flags)
{
    SBemStyle s;
    s.flags = flags;
    return s;
}

TEST(BemRising, StraightMode)
{
    CBemRising bem(SBemStyle(), CVertex(0, 0, 0), CVertex(30, 0, 0), CVertex(0, 10, 0), CVertex());
    EXPECT_EQ(bem.GetType(), BEM_TYPE_RISING);
    // P1 lies on the centre, so an arc length on its radius would be 0. The value is therefore set
    // by hand, and the Rebuild carries it into the text element.
    bem.SetValue(30); // the creator's distance
    bem.Rebuild();
    ASSERT_EQ(bem.GetElementCount(), 5u);
    // Both extension lines run 1.5 past the dimension line at y = 10. The text stands 1.2 beside
    // the second one and 0.75 beyond its end: x = 30 + 1.2, y = 11.5 + 0.75.
    ExpectLine(Element(bem, 0), 0, 0, 0, 11.5);
    ExpectLine(Element(bem, 1), 30, 0, 30, 11.5);
    const CBemGde& text = Element(bem, 2);
    EXPECT_EQ(text.GetKind(), BEM_KIND_TEXT);
    ExpectXY(text.GetA(), 31.2, 12.25);
    EXPECT_NEAR(text.Style().textAngle, std::numbers::pi / 2, kPointTol);
    EXPECT_EQ(text.Style().alignment, 24);
    EXPECT_EQ(Utf8(text.GetDisplayText()), "30");
    const CBemGde& line = Element(bem, 3);
    EXPECT_EQ(line.Style().flags, 2);
    ExpectLine(line, 0, 10, 30, 10);
    ExpectXY(Member<CEdge>(line, 0).GetStartPoint(), 30, 10); // the arrow at the measured end
    const CBemGde& dot = Element(bem, 4);
    EXPECT_EQ(dot.GetKind(), BEM_KIND_DOT);
    EXPECT_NEAR(Member<CCircle>(dot, 0).GetRadius(), 0.6, kPointTol);
    ExpectXY(Member<CCircle>(dot, 0).GetCenter(), 0, 10);
    EXPECT_EQ(Member<CCircle>(dot, 0).GetColor(), 0x1000016u);

    // Line below the points: the text right-aligned below the end of the second extension line.
    const CBemRising below(SBemStyle(), CVertex(0, 0, 0), CVertex(30, 0, 0), CVertex(0, -10, 0), CVertex());
    // Mirroring changes the sign of y but not the side: x stays 31.2, and the alignment goes from
    // 24 to 26. Nothing calls Rebuild here, so these elements come from the constructor.
    ExpectXY(Element(below, 2).GetA(), 31.2, -12.25);
    EXPECT_EQ(Element(below, 2).Style().alignment, 26);
    ExpectLine(Element(below, 1), 30, 0, 30, -11.5);
}

TEST(BemRising, ValueFromTheCounterClockwiseAngle)
{
    struct Case {
        const char* reason;
        std::int32_t flags;
        CVertex p1;
        CVertex p2;
        double value;
    };
    // The angle runs counterclockwise from P2 to P1 about the centre, so exchanging the points
    // turns 90 into 360 - 90 = 270. Lengths multiply the angle in radians by the distance of P1
    // from the centre: 5 * pi/2 = 7.85 and 4 * pi/2 = 2 pi.
    const Case cases[] = {
        {"degrees: a quarter turn from P2 to P1", kAngleMode, {0, 5, 0}, {5, 0, 0}, 90},
        {"degrees: the points exchanged", kAngleMode, {5, 0, 0}, {0, 5, 0}, 270},
        {"arc length on the radius of P1", kArcMode, {0, 5, 0}, {5, 0, 0}, 5 * std::numbers::pi / 2},
        {"straight mode measures the arc too", 0, {0, 4, 0}, {4, 0, 0}, 2 * std::numbers::pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const CBemRising bem(RunningWithFlags(c.flags), c.p1, c.p2, CVertex(0, 10, 0), CVertex());
        EXPECT_NEAR(bem.GetValue(), c.value, kPointTol);
    }
}

TEST(BemRising, AngleMode)
{
    const CBemRising bem(RunningWithFlags(kAngleMode), CVertex(0, 5, 0), CVertex(5, 0, 0), CVertex(0, 10, 0), CVertex());
    ASSERT_EQ(bem.GetElementCount(), 5u);
    // Radial extension lines past the arc of radius 10.
    ExpectLine(Element(bem, 0), 0, 5, 0, 11.5);
    ExpectLine(Element(bem, 1), 5, 0, 11.5, 0);
    const CBemGde& text = Element(bem, 2);
    // The radius 10 is the distance of T from the centre. Along the ray of P2 the text stands at
    // 10 + 1.5 + 0.75 = 12.25, and 1.2 to the side of it.
    ExpectXY(text.GetA(), 12.25, -1.2);
    EXPECT_EQ(text.Style().textAngle, 0.0);
    EXPECT_EQ(text.Style().alignment, 24);
    const CBemGde& arc = Element(bem, 3);
    EXPECT_EQ(arc.GetKind(), BEM_KIND_ARC);
    EXPECT_EQ(GroupSize(arc), 4); // the arc, one head at A2
    ExpectXY(arc.GetA(), 10, 0);
    ExpectXY(arc.GetB(), 0, 10);
    EXPECT_EQ(Member<CCircle>(arc, 0).GetRadius(), 10);
    const CBemGde& dot = Element(bem, 4);
    EXPECT_EQ(dot.GetKind(), BEM_KIND_DOT);
    EXPECT_EQ(dot.Style().flags, 0);
    ExpectXY(Member<CCircle>(dot, 0).GetCenter(), 0, 10);

    // Bit 4 does nothing here; 16384 leaves the arc out; 8 and 16 the extension lines.
    const CBemRising shortLines(RunningWithFlags(kAngleMode | kShortExtensions | kNoArc), CVertex(0, 5, 0),
                                CVertex(5, 0, 0), CVertex(0, 10, 0), CVertex());
    ExpectLine(Element(shortLines, 0), 0, 5, 0, 11.5);
    // The full group has four members, one of them the arc, so the three left here are the head.
    EXPECT_EQ(GroupSize(Element(shortLines, 3)), 3);
    const CBemRising noLines(RunningWithFlags(kArcMode | kNoFirstExtension | kNoSecondExtension), CVertex(0, 5, 0),
                             CVertex(5, 0, 0), CVertex(0, 10, 0), CVertex());
    // With both extension lines gone the text moves from index 2 to index 0.
    ASSERT_EQ(noLines.GetElementCount(), 3u);
    ExpectXY(Element(noLines, 0).GetA(), 12.25, -1.2); // still beyond where line 2 would end
}

TEST(BemRising, ScaleInEveryModeScalesTheValueWhenAsked)
{
    CBemRising bem(RunningWithFlags(kAngleMode), CVertex(0, 5, 0), CVertex(5, 0, 0), CVertex(0, 10, 0), CVertex());
    bem.Scale(2, 1);
    // Larger points leave the geometric angle at 90, yet flag 1 multiplies the value: 90 * 2 =
    // 180. With flag 0 the value keeps its 180, so scaling does not measure it afresh from the
    // points.
    EXPECT_NEAR(bem.GetValue(), 180, kPointTol);
    EXPECT_EQ(bem.points[2], CVertex(0, 20, 0));
    bem.Scale(2, 0);
    EXPECT_NEAR(bem.GetValue(), 180, kPointTol);
}

TEST(BemRising, ArcLengthBracket)
{
    struct Case {
        const char* reason;
        std::int32_t flags;
        const char* display;
    };
    const Case cases[] = {
        {"with the degree suffix", kAngleMode | kArcMode | kDegreeSuffix, "90\u00B0 (15.7)"},
        {"without it nothing else resets the suffix", kAngleMode | kArcMode, "90 (15.7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The bracket holds the arc on the radius of P1: 10 * pi/2 = 15.708, shown as 15.7. The
        // drawn arc, through T at radius 12, would give 18.8.
        CBemRising bem(RunningWithFlags(c.flags), CVertex(0, 10, 0), CVertex(10, 0, 0), CVertex(0, 12, 0), CVertex());
        EXPECT_NEAR(bem.GetValue(), 90, kPointTol);
        EXPECT_EQ(Utf8(bem.GetDisplayText()), c.display);
        // Templates rebuild on every scale: still exactly one bracket.
        bem.Rebuild();
        bem.Rebuild();
        bem.Rebuild();
        EXPECT_EQ(Utf8(bem.GetDisplayText()), c.display);
        EXPECT_EQ(Utf8(Element(bem, 2).GetDisplayText()), c.display);
    }
}

TEST(BemRising, TrailingBracketForm)
{
    struct Case {
        const char* reason;
        const char16_t* text;
        int length;
    };
    // The length includes the leading blank, so " (15.7)" counts 7, while the degree sign before "
    // (3)" is not counted. 0 means that the text does not end in such a bracket.
    const Case cases[] = {
        {"a bracket alone", u" (15.7)", 7},
        {"after other text", u"\u00B0 (3)", 4},
        {"negative", u" (-2.50)", 8},
        {"not finite", u" (inf)", 6},
        {"no blank before it", u"(15.7)", 0},
        {"a word", u" (abc)", 0},
        {"a point without decimals", u" (1.)", 0},
        {"not at the end", u" (1) x", 0},
        {"empty brackets", u" ()", 0},
        {"nothing", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(TrailingArcBracketLength(CString(c.text)), c.length);
    }
}

TEST(BemRising, LineThroughTheCentreGivesFiniteGeometry)
{
    // T = M: an arc of radius 0; its heads must not turn by an infinite angle.
    const CBemRising bem(RunningWithFlags(kAngleMode | kArrowAtSecond), CVertex(0, 5, 0), CVertex(5, 0, 0), CVertex(),
                         CVertex());
    ASSERT_EQ(bem.GetElementCount(), 5u);
    for (const auto& element : bem.Elements()) {
        EXPECT_TRUE(IsFinite(element->GetA()));
        EXPECT_TRUE(IsFinite(element->GetB()));
        if (element->GetGroup()) {
            const SBox3D box = element->GetGroup()->GetBoundingBox();
            EXPECT_TRUE(std::isfinite(box.xmin) && std::isfinite(box.xmax) && std::isfinite(box.ymin) &&
                        std::isfinite(box.ymax));
        }
    }
    EXPECT_EQ(GroupSize(Element(bem, 3)), 4);
    const SBox2D extents = bem.GetExtents();
    EXPECT_FALSE(extents.IsEmpty());
    // Finite is not enough: a head flung far out would pass the checks above, so the box must also
    // stay near the points, which lie 5 from the centre.
    EXPECT_LT(extents.xmax, 20);
}

} // namespace
