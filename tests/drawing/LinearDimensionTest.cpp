/*
 * Builds horizontal, vertical and angled linear dimensions from two measured points and a text
 * point T, then compares the generated elements with hand-computed coordinates. Each constructor
 * lays out its elements at once, so most tests just construct and read back. Elements are
 * addressed by index, and the order differs: the horizontal and vertical kinds put the text before
 * the dimension lines, the parallel kind puts it last. The expected numbers rest on the default
 * style, where text height and arrow length are both 3. The last test covers what happens to
 * points, value and elements when a finished dimension is moved or scaled.
 */
#include "drawing/dimensions/BemLinear.h"

#include "geometry/core/Matrix.h"

#include "BemExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace bem_flags;

// Sets only the flags, so the default sizes that the expected coordinates depend on stay in force.
// On the dimension these bits choose the layout; on a generated dimension line the same field
// holds the arrow bits.
SBemStyle WithFlags(std::int32_t flags)
{
    SBemStyle s;
    s.flags = flags;
    return s;
}

// Checks the anchor, not the extent of the text. Which end of the text sits at (x, y) follows from
// the alignment: 30 centres it there, 24 starts it there and 26 ends it there.
void ExpectText(const CBemGde& e, double x, double y, std::int32_t alignment, double angle, const char* text)
{
    EXPECT_EQ(e.GetKind(), BEM_KIND_TEXT);
    ExpectXY(e.GetA(), x, y);
    EXPECT_EQ(e.Style().alignment, alignment);
    EXPECT_NEAR(e.Style().textAngle, angle, kPointTol);
    EXPECT_EQ(Utf8(e.GetDisplayText()), text);
}

void ExpectKinds(const CBem& bem, std::initializer_list<std::int32_t> kinds)
{
    // A wrong count ends only this helper, because a fatal assertion returns from the function it
    // stands in. The calling test goes on to its own element checks.
    ASSERT_EQ(bem.GetElementCount(), kinds.size());
    std::size_t i = 0;
    for (std::int32_t kind : kinds)
        EXPECT_EQ(bem.GetElement(i++).GetKind(), kind) << "element " << i - 1;
}

constexpr std::int32_t kLine = BEM_KIND_LINE;
constexpr std::int32_t kText = BEM_KIND_TEXT;
constexpr std::int32_t kDim = BEM_KIND_DIMENSION_LINE;

TEST(BemHorz, InsideWithBothArrows)
{
    // 50 is well above two arrow lengths (6), so text and arrows stay inside. T gives the line its
    // height, 20.
    const CBemHorz bem(SBemStyle(), CVertex(0, 0, 0), CVertex(50, 0, 0), CVertex(25, 20, 0));
    EXPECT_EQ(bem.GetType(), BEM_TYPE_HORZ);
    EXPECT_EQ(bem.GetValue(), 50);
    EXPECT_EQ(bem.Style().color, 0x1000016);
    ExpectKinds(bem, {kLine, kLine, kText, kDim});
    // Extension lines start at the measured point and overshoot the dimension line by half a text
    // height: 20 + 1.5 = 21.5.
    ExpectLine(Element(bem, 0), 0, 0, 0, 21.5);
    ExpectLine(Element(bem, 1), 50, 0, 50, 21.5);
    // The text floats a quarter of the text height above the line: 20 + 0.75 = 20.75.
    ExpectText(Element(bem, 2), 25, 20.75, 30, 0, "50");
    ExpectLine(Element(bem, 3), 0, 20, 50, 20);
    // Bit 1 puts an arrow at the line's start and bit 2 one at its end, so 3 means both.
    EXPECT_EQ(Element(bem, 3).Style().flags, 3);
    EXPECT_EQ(GroupSize(Element(bem, 3)), 7);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Element(bem, i).Style().color, 0x1000016);
}

TEST(BemHorz, Layouts)
{
    struct Case {
        const char* reason;
        std::int32_t flags;
        CVertex p2;
        CVertex t;
        // Outside, the text lies beyond a stub of two arrow lengths. One digit is 1.56 wide and
        // two are 3.12, so "50" on the left starts at -(6 + 3.12) = -9.12, and "4" on the right
        // ends at 4 + 6 + 1.56 = 11.56.
        double textX;
        std::int32_t alignment;
        // dimension lines: from, to (y is the line's height); one or two
        std::vector<std::array<double, 2>> lines;
        // Outside layouts expect 1 on both lines, since each line starts at its own measured point
        // and runs away from it, with the arrow at that start.
        std::int32_t lineFlags;
    };
    const Case cases[] = {
        {"4 < 2L: outside, text right of the second arrow (4 + 6 + 1.56)", 0, {4, 0, 0}, {25, 20, 0}, 11.56, 26,
         {{0, -6}, {4, 11.56}}, 1},
        {"outside with T left of the middle: text left of the first arrow", 0, {4, 0, 0}, {-5, 20, 0}, -7.56, 24,
         {{0, -7.56}, {4, 10}}, 1},
        {"64 forces inside", kInside, {4, 0, 0}, {25, 20, 0}, 2, 30, {{0, 4}}, 3},
        {"128 forces outside; T over the middle counts as left", kOutside, {50, 0, 0}, {25, 20, 0}, -9.12, 24,
         {{0, -9.12}, {50, 56}}, 1},
        {"64 wins over 128", kInside | kOutside, {4, 0, 0}, {25, 20, 0}, 2, 30, {{0, 4}}, 3},
        {"32768: one arrow, at the first point", kHalf, {50, 0, 0}, {25, 20, 0}, 25, 30, {{0, 50}}, 1},
        {"exactly two arrow lengths and wider than the text: inside", 0, {6, 0, 0}, {25, 20, 0}, 3, 30, {{0, 6}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const CBemHorz bem(WithFlags(c.flags), CVertex(0, 0, 0), c.p2, c.t);
        // Two extension lines and the text come first, so the dimension lines begin at index 3.
        // The count must be right before the loop below indexes them.
        ASSERT_EQ(bem.GetElementCount(), 3 + c.lines.size());
        ExpectXY(Element(bem, 2).GetA(), c.textX, 20.75);
        EXPECT_EQ(Element(bem, 2).Style().alignment, c.alignment);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            ExpectLine(Element(bem, 3 + i), c.lines[i][0], 20, c.lines[i][1], 20);
            EXPECT_EQ(Element(bem, 3 + i).Style().flags, c.lineFlags);
        }
    }
}

TEST(BemHorz, ExtensionLines)
{
    struct Case {
        const char* reason;
        std::int32_t flags;
        double lineY;
        // Only the extension lines are listed. Suppressing one shifts the later elements down, so
        // the second point's line is element 0 when the first is missing.
        std::vector<std::array<double, 4>> lines; // x1, y1, x2, y2
    };
    const Case cases[] = {
        {"bit 4: one text height centred on the line", kShortExtensions, 20, {{0, 18.5, 0, 21.5}, {50, 18.5, 50, 21.5}}},
        {"line below the points: overshoot downwards", 0, -20, {{0, 0, 0, -21.5}, {50, 0, 50, -21.5}}},
        {"line through the points: + on equality", 0, 0, {{0, 0, 0, 1.5}, {50, 0, 50, 1.5}}},
        {"bit 8: no first", kNoFirstExtension, 20, {{50, 0, 50, 21.5}}},
        {"bit 16: no second", kNoSecondExtension, 20, {{0, 0, 0, 21.5}}},
        {"bits 8 and 16: none", kNoFirstExtension | kNoSecondExtension, 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const CBemHorz bem(WithFlags(c.flags), CVertex(0, 0, 0), CVertex(50, 0, 0), CVertex(25, c.lineY, 0));
        // The two extra elements are the text and a single dimension line, as a width of 50 keeps
        // the layout inside.
        ASSERT_EQ(bem.GetElementCount(), c.lines.size() + 2);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(Element(bem, i).GetKind(), kLine);
            ExpectLine(Element(bem, i), c.lines[i][0], c.lines[i][1], c.lines[i][2], c.lines[i][3]);
        }
        EXPECT_EQ(Element(bem, c.lines.size()).GetKind(), kText);
    }
}

TEST(BemHorz, OrdersItsPointsAndOffsetsItsLine)
{
    SBemStyle s;
    s.lineOffsetFactor = 2; // 6 above T
    // The points arrive right to left and are stored swapped, so the value is 10 and not -10. The
    // line lies at T's height plus the factor times the text height: 4 + 2 * 3 = 10.
    const CBemHorz bem(s, CVertex(10, 0, 0), CVertex(0, 0, 0), CVertex(5, 4, 0));
    EXPECT_EQ(bem.points[0], CVertex(0, 0, 0));
    EXPECT_EQ(bem.points[1], CVertex(10, 0, 0));
    EXPECT_EQ(bem.GetValue(), 10);
    ExpectLine(Element(bem, 3), 0, 10, 10, 10);
}

TEST(BemVert, InsideAndHalf)
{
    // Sorted by y here, as the horizontal kind sorts by x: the point at y 0 becomes the first.
    const CBemVert bem(SBemStyle(), CVertex(0, 50, 0), CVertex(0, 0, 0), CVertex(20, 25, 0));
    EXPECT_EQ(bem.points[0], CVertex(0, 0, 0));
    EXPECT_EQ(bem.GetValue(), 50);
    ExpectKinds(bem, {kLine, kLine, kText, kDim});
    ExpectLine(Element(bem, 0), 0, 0, 21.5, 0);
    ExpectLine(Element(bem, 1), 0, 50, 21.5, 50);
    // Left of the line, reading upwards.
    ExpectText(Element(bem, 2), 19.25, 25, 30, std::numbers::pi / 2, "50");
    ExpectLine(Element(bem, 3), 20, 0, 20, 50);
    EXPECT_EQ(Element(bem, 3).Style().flags, 3);

    // One arrow; the line runs one arrow length past the other point.
    const CBemVert below(WithFlags(kHalf), CVertex(0, 0, 0), CVertex(0, 50, 0), CVertex(20, 0, 0));
    // T at y 0 lies below the middle (25), so the arrow stays at the lower point and the line ends
    // at 50 + 3 = 53. With T at 40 the picture is mirrored: arrow at the upper point, start at 0 -
    // 3.
    ExpectLine(Element(below, 3), 20, 0, 20, 53);
    EXPECT_EQ(Element(below, 3).Style().flags, 1);
    const CBemVert above(WithFlags(kHalf), CVertex(0, 0, 0), CVertex(0, 50, 0), CVertex(20, 40, 0));
    ExpectLine(Element(above, 3), 20, -3, 20, 50);
    EXPECT_EQ(Element(above, 3).Style().flags, 2);
}

TEST(BemVert, Outside)
{
    struct Case {
        const char* reason;
        double ty;
        double textY;
        std::int32_t alignment;
        // Far ends of the two stubs, which start at y 0 and y 4. The stub carrying the text is
        // longer by the text width, 6 + 1.56, and the other is just 6 long.
        double end1;
        double end2;
    };
    const Case cases[] = {
        {"T above the middle: text above the second point", 10, 4 + 6 + 1.56, 26, -6, 11.56},
        {"otherwise below the first", -10, -7.56, 24, -7.56, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The middle is at y 2, so T at 10 and at -10 select the two sides. T's x of 0 places the
        // line left of the points at x 5.
        const CBemVert bem(SBemStyle(), CVertex(5, 0, 0), CVertex(5, 4, 0), CVertex(0, c.ty, 0));
        ASSERT_EQ(bem.GetElementCount(), 5u);
        // Extension lines from the points leftwards, overshooting to the left.
        ExpectLine(Element(bem, 0), 5, 0, -1.5, 0);
        ExpectText(Element(bem, 2), -0.75, c.textY, c.alignment, std::numbers::pi / 2, "4");
        ExpectLine(Element(bem, 3), 0, 0, 0, c.end1);
        ExpectLine(Element(bem, 4), 0, 4, 0, c.end2);
    }
}

TEST(BemParallel, ValueAndInsideLayout)
{
    const double q = 10;
    const double c = std::cos(std::numbers::pi / 4);
    const CVertex p1(q * c, q * c, 0);
    const CVertex p2(-q * c, -q * c, 0);
    // The points lie 10 either side of the origin along 45 degrees, and T is 5 from the origin
    // along the normal. That makes the value 20 and puts T over the middle, so the text is
    // expected next to T itself.
    const CBemParallel bem(SBemStyle(), p1, p2, CVertex(-5 * c, 5 * c, 0), std::numbers::pi / 4);
    EXPECT_EQ(bem.GetType(), BEM_TYPE_PARALLEL);
    EXPECT_NEAR(bem.GetValue(), 2 * q, kPointTol);
    // The dimension line is element 2 and the text element 3, the reverse of the horizontal and
    // vertical kinds.
    ExpectKinds(bem, {kLine, kLine, kDim, kText});
    // Feet on the line through T along u; normal nv = (-c, c).
    const CVertex d1(q * c - 5 * c, q * c + 5 * c, 0);
    const CVertex d2(-q * c - 5 * c, -q * c + 5 * c, 0);
    ExpectLine(Element(bem, 0), p1.x, p1.y, d1.x - 1.5 * c, d1.y + 1.5 * c);
    ExpectLine(Element(bem, 1), p2.x, p2.y, d2.x - 1.5 * c, d2.y + 1.5 * c);
    ExpectLine(Element(bem, 2), d1.x, d1.y, d2.x, d2.y);
    EXPECT_EQ(Element(bem, 2).Style().flags, 3);
    ExpectText(Element(bem, 3), -5 * c - 0.75 * c, 5 * c + 0.75 * c, 30, std::numbers::pi / 4, "20");
}

TEST(BemParallel, PointOnTheLineGetsItsExtensionAlongMinusNormal)
{
    // Along x: nv = (0, 1). P1 lies on the line through T.
    const CBemParallel bem(SBemStyle(), CVertex(20, 0, 0), CVertex(0, 5, 0), CVertex(10, 0, 0), 0.0);
    // The equality case differs from the horizontal kind, where a line through the points gets its
    // overshoot upwards (+1.5).
    ExpectLine(Element(bem, 0), 20, 0, 20, -1.5);
    ExpectLine(Element(bem, 1), 0, 5, 0, -1.5); // from above the line: downwards
}

TEST(BemParallel, HalfAndOutsideBySide)
{
    struct Case {
        const char* reason;
        std::int32_t flags;
        CVertex p1;
        CVertex p2;
        CVertex t;
        // With one arrow the line covers only T's half and runs one arrow length past the middle:
        // for points 50 and 0 that is 25 - 3 = 22 or 25 + 3 = 28. The text is centred on the
        // visible half, at 37.5 or 12.5.
        std::vector<std::array<double, 2>> lines; // x from, x to (on y = 10)
        std::int32_t lineFlags;
        double textX;
        std::int32_t alignment;
    };
    // Along x (u = +x, nv = +y); P1 on the +u side of P2.
    const Case cases[] = {
        {"half, T on the first point's side", kHalf, {50, 0, 0}, {0, 0, 0}, {40, 10, 0}, {{50, 22}}, 1, 37.5, 30},
        {"half, T on the second point's side", kHalf, {50, 0, 0}, {0, 0, 0}, {10, 10, 0}, {{28, 0}}, 2, 12.5, 30},
        {"outside, T on the first point's side", 0, {4, 0, 0}, {0, 0, 0}, {40, 10, 0}, {{4, 11.56}, {0, -6}}, 1,
         11.56, 26},
        {"outside, T on the second point's side", 0, {4, 0, 0}, {0, 0, 0}, {-40, 10, 0}, {{4, 10}, {0, -7.56}}, 1,
         -7.56, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const CBemParallel bem(WithFlags(c.flags), c.p1, c.p2, c.t, 0.0);
        ASSERT_EQ(bem.GetElementCount(), 3 + c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            ExpectLine(Element(bem, 2 + i), c.lines[i][0], 10, c.lines[i][1], 10);
            EXPECT_EQ(Element(bem, 2 + i).Style().flags, c.lineFlags);
        }
        // The text follows however many dimension lines there are, so its index depends on the
        // case.
        const CBemGde& text = Element(bem, 2 + c.lines.size());
        ExpectXY(text.GetA(), c.textX, 10.75);
        EXPECT_EQ(text.Style().alignment, c.alignment);
    }
}

TEST(BemParallel, TextKeepsTheDimensionsOwnFlags)
{
    // The dimension line is laid out before the text; its arrow flags must not replace the
    // parentheses bit on the text element.
    const CBemParallel bem(WithFlags(kParentheses), CVertex(50, 0, 0), CVertex(0, 0, 0), CVertex(25, 10, 0), 0.0);
    const CBemGde& line = Element(bem, 2);
    // Taken from the end because the text is the last element of a parallel dimension.
    const CBemGde& text = Element(bem, bem.GetElementCount() - 1);
    EXPECT_EQ(line.Style().flags, 3);
    EXPECT_EQ(text.Style().flags, kParentheses);
}

TEST(LinearDimensions, TransformAndScaleMoveThePointsOnly)
{
    CBemParallel bem(SBemStyle(), CVertex(10, 0, 0), CVertex(0, 0, 0), CVertex(5, 5, 0), 0.5);
    const std::size_t elements = bem.GetElementCount();
    const double value = bem.GetValue();
    // A second argument of 0 keeps the measured value while the points move; with 1, as further
    // down, the value is multiplied as well.
    bem.Scale(2, 0);
    EXPECT_EQ(bem.points[0], CVertex(20, 0, 0));
    EXPECT_EQ(bem.points[2], CVertex(10, 10, 0));
    EXPECT_EQ(bem.GetValue(), value);
    EXPECT_EQ(bem.angle, 0.5);
    EXPECT_EQ(bem.GetElementCount(), elements);
    ExpectXY(Element(bem, 0).GetA(), 10, 0); // not rebuilt
    // Undoes the doubling, so the first point is back at (10, 0) before the quarter turn takes it
    // to (0, 10).
    bem.Scale(0.5, 1);
    EXPECT_EQ(bem.GetValue(), value / 2);

    CMatrix m = CMatrix::Identity4();
    m.Rotate(CVektor(0, 0, 1), std::numbers::pi / 2);
    bem.Transform(m);
    ExpectXY(bem.points[0], 0, 10);
    EXPECT_EQ(bem.angle, 0.5); // angles are not turned

    CBemHorz horz(SBemStyle(), CVertex(0, 0, 0), CVertex(10, 0, 0), CVertex(0, 5, 0));
    m = CMatrix::Identity4();
    m.Translate(CVektor(1, 2, 0));
    horz.Transform(m);
    EXPECT_EQ(horz.points[1], CVertex(11, 2, 0));
    horz.Scale(0.9, 1);
    // The points are now 0.9 * 10 = 9 apart. Scaling does not rebuild elements, so the text can
    // only be expected to read "9" after this call.
    horz.Rebuild();
    EXPECT_NEAR(horz.GetValue(), 9, kPointTol);
    EXPECT_EQ(Utf8(Element(horz, 2).GetDisplayText()), "9");
}

} // namespace
