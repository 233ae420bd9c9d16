/*
 * Tests what the dimension classes share through CBem: style defaults, the text made from value
 * and flags, text boxes, cloning, extents and scaling. Most cases build a dimension through its
 * constructor, which already creates the display elements, and then read texts, boxes or element
 * geometry. OneOfEach supplies the clone test with its objects in the order of their type numbers.
 * Expected boxes are worked out by hand from the default style, so a changed default shows up here
 * in several tests.
 */
#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemRising.h"
#include "drawing/dimensions/BemText.h"

#include "BemExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <numbers>

namespace {

// A bare dimension that takes whatever elements a test hands it.
class CBemProbe : public CBem {
public:
    // Passes the element on to AddElement, which takes over its ownership. This lets a test
    // combine elements that no real dimension would produce.
    void Add(std::unique_ptr<CBemGde> element) { AddElement(std::move(element)); }
};

// Other tests lean on these numbers: arrow length 3 and marker size 1 set the expected marker
// geometry, and text height 3 with gap factor 0.25 the extents of the horizontal dimension.
TEST(BemStyle, DefaultsInFieldOrder)
{
    const SBemStyle s;
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.flags, 0);
    EXPECT_EQ(s.reserved1, 0);
    EXPECT_EQ(s.color, 0);
    EXPECT_EQ(s.reserved2, -1);
    EXPECT_EQ(s.lineOffsetFactor, 0.0);
    EXPECT_EQ(s.arrowLength, 3.0);
    EXPECT_EQ(s.markerSize, 1.0);
    EXPECT_EQ(s.textHeight, 3.0);
    EXPECT_EQ(s.textAngle, 0.0);
    EXPECT_EQ(s.textGapFactor, 0.25);
    EXPECT_EQ(s.alignment, 24);
    EXPECT_EQ(s.decimals, 1);
    EXPECT_EQ(s.overrideSwitch, 0);
    EXPECT_EQ(s.reserved3, 2);

    const CBem bem;
    EXPECT_EQ(bem.GetType(), 0);
    EXPECT_EQ(bem.GetVisible(), 1);
    EXPECT_EQ(bem.GetValue(), 0.0);
    EXPECT_EQ(bem.GetElementCount(), 0u);
}

// Runs one value, 12.5, through combinations of flags. The override text is set in every case but
// appears only when overrideSwitch is 1. A whole result drops its decimal: doubled, 12.5 shows as
// 25 and not as 25.0.
TEST(Bem, ValueAndDisplayText)
{
    using namespace bem_flags;
    struct Case {
        const char* reason;
        std::int32_t flags;
        std::int32_t overrideSwitch;
        const char* display;
    };
    const Case cases[] = {
        {"plain value", 0, 0, "12.5"},
        {"radius prefix in parentheses", kRadiusPrefix | kParentheses, 0, "(R12.5)"},
        {"override text alone: no prefix, suffix or parentheses", kRadiusPrefix | kParentheses | kDegreeSuffix, 1,
         "free"},
        {"diameter prefix replaces R", kRadiusPrefix | kDiameterPrefix, 0, "\u00D812.5"},
        {"diameter without 32768 is not doubled", kDiameterPrefix, 0, "\u00D812.5"},
        {"32768 without diameter is not doubled", kHalf, 0, "12.5"},
        {"diameter and 32768 double the value", kDiameterPrefix | kHalf, 0, "\u00D825"},
        {"degree suffix", kDegreeSuffix, 0, "12.5\u00B0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CBemHorz bem;
        bem.SetValue(12.5);
        bem.Texts().override = u"free";
        bem.Style().flags = c.flags;
        bem.Style().overrideSwitch = c.overrideSwitch;
        // FormatValue has to run after flags and switch are set, since it builds the display text
        // from them. It returns the length of that text.
        const std::int32_t n = bem.FormatValue();
        EXPECT_EQ(Utf8(bem.GetDisplayText()), c.display);
        // The length counts UTF-16 units: Ø and ° are one each.
        EXPECT_EQ(n, bem.GetDisplayText().GetLength());
        EXPECT_EQ(n, bem.GetDisplayTextLength());
    }
}

// FormatValue writes a prefix or suffix when its bit is set but does not erase one when the bit is
// clear. Code that clears a flag must therefore not expect the R or the degree sign to vanish.
TEST(Bem, PrefixAndSuffixStayWhenTheirBitsAreCleared)
{
    CBemHorz bem;
    bem.SetValue(3);
    bem.Style().flags = bem_flags::kRadiusPrefix | bem_flags::kDegreeSuffix;
    bem.FormatValue();
    bem.Style().flags = 0;
    bem.FormatValue();
    EXPECT_EQ(Utf8(bem.GetDisplayText()), "R3\u00B0");
}

TEST(Bem, TextExtents)
{
    struct Case {
        const char* reason;
        std::int32_t alignment;
        const char16_t* text;
        double angle;
        double scale;
        // In the order xmin, xmax, ymin, ymax, not corner by corner. The quarter turn maps (x, y)
        // to (-y, x), so y from -0.6 to 2.4 becomes x from -2.4 to 0.6.
        SBox2D box;
    };
    const double h = 3.0;
    const Case cases[] = {
        {"centred on the baseline", 30, u"abcd", 0.0, 1.0, {-3.12, 3.12, -0.6, 2.4}},
        {"empty text: width 0, height h", 24, u"", 0.0, 1.0, {0, 0, -0.6, 2.4}},
        {"left, top at the anchor", 0, u"ab", 0.0, 1.0, {0, 3.12, -3, 0}},
        {"right, bottom at the anchor", 10, u"ab", 0.0, 1.0, {-3.12, 0, 0, 3}},
        {"16 counts as bottom", 16, u"ab", 0.0, 1.0, {0, 3.12, 0, 3}},
        {"an angle of 1e-13 turns nothing", 24, u"ab", 1e-13, 1.0, {0, 3.12, -0.6, 2.4}},
        {"a quarter turn", 24, u"ab", std::numbers::pi / 2, 1.0, {-2.4, 0.6, 0, 3.12}},
        {"scale 2 halves the height", 24, u"ab", 0.0, 2.0, {0, 1.56, -0.3, 1.2}},
        {"negative scale orders each pair", 24, u"ab", 0.0, -1.0, {-3.12, 0, -2.4, 0.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CBemText bem;
        bem.Style().textHeight = h;
        bem.Style().alignment = c.alignment;
        bem.Style().textAngle = c.angle;
        // The box depends on the text's length, so the value is set before the extents are asked
        // for. No rebuild is needed in between.
        bem.Texts().value = c.text;
        const SBox2D box = bem.GetTextExtents(c.scale);
        EXPECT_NEAR(box.xmin, c.box.xmin, kPointTol);
        EXPECT_NEAR(box.xmax, c.box.xmax, kPointTol);
        EXPECT_NEAR(box.ymin, c.box.ymin, kPointTol);
        EXPECT_NEAR(box.ymax, c.box.ymax, kPointTol);
    }
}

// One dimension of every class, as its creator would make it.
std::vector<std::unique_ptr<CBem>> OneOfEach()
{
    // The order below is that of the type numbers, from 1 for the free text to 10 for the parallel
    // dimension. The clone test compares each type with its index plus one, so an entry may not be
    // moved.
    SBemStyle style;
    std::vector<std::unique_ptr<CBem>> all;
    all.push_back(std::make_unique<CBemText>(style, CVertex(1, 2, 0), CString(u"title")));
    all.push_back(std::make_unique<CBemHorz>(style, CVertex(0, 0, 0), CVertex(50, 0, 0), CVertex(25, 20, 0)));
    all.push_back(std::make_unique<CBemVert>(style, CVertex(0, 0, 0), CVertex(0, 50, 0), CVertex(20, 25, 0)));
    all.push_back(CreateRadiusDimension(style, CVertex(10, 0, 0), CVertex(), CVertex()));
    // Made without arguments and filled through its fields, like the angular dimension below.
    auto guide = std::make_unique<CBemGuideText>();
    guide->Texts().value = u"guide";
    all.push_back(std::move(guide));
    auto angular = std::make_unique<CBemAngular>();
    // Two arms from the origin, along x to (1, 0) and along y to (0, 1), with the fifth point (5,
    // 5) between them.
    angular->points = {CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 0, 0), CVertex(0, 1, 0), CVertex(5, 5, 0)};
    all.push_back(std::move(angular));
    all.push_back(std::make_unique<CBemGde>(style, CVertex(0, 0, 0), CVertex(4, 0, 0)));
    all.push_back(std::make_unique<CBemRising>(style, CVertex(0, 0, 0), CVertex(30, 0, 0), CVertex(0, 10, 0), CVertex()));
    all.push_back(std::make_unique<CBemFlag>(style, CVertex(), CVertex(1, 0, 0), CString(u"7")));
    // The angle pi / 4 is the direction from the origin to (10, 10); the third point lies off that
    // line, square to it.
    all.push_back(std::make_unique<CBemParallel>(style, CVertex(10, 10, 0), CVertex(), CVertex(-5, 5, 0),
                                                 std::numbers::pi / 4));
    return all;
}

// Clone picks the class by type number, so a class whose number is wrong or not handled would come
// back as another class or as null. The test compares class, texts, value and each element of the
// copy with the source.
TEST(Bem, CloneByTypeGivesTheClassWithIndependentCopies)
{
    const auto all = OneOfEach();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const CBem& source = *all[i];
        SCOPED_TRACE(source.GetRuntimeClass()->m_lpszClassName);
        EXPECT_EQ(source.GetType(), i + 1);
        const std::unique_ptr<CBem> copy = source.Clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetRuntimeClass(), source.GetRuntimeClass());
        EXPECT_EQ(copy->GetType(), source.GetType());
        EXPECT_EQ(copy->GetDisplayText(), source.GetDisplayText());
        EXPECT_EQ(copy->GetValue(), source.GetValue());
        ASSERT_EQ(copy->GetElementCount(), source.GetElementCount());
        for (std::size_t e = 0; e < source.GetElementCount(); ++e) {
            // Equal contents are not enough: the elements must be separate objects, or changing
            // the copy would reach into the source.
            EXPECT_NE(&copy->GetElement(e), &source.GetElement(e));
            EXPECT_EQ(copy->GetElement(e).GetKind(), source.GetElement(e).GetKind());
            EXPECT_EQ(copy->GetElement(e).GetA(), source.GetElement(e).GetA());
            // Every copied element has a group of its own (empty for a text).
            ASSERT_NE(copy->GetElement(e).GetGroup(), nullptr);
            if (source.GetElement(e).GetGroup())
                EXPECT_EQ(GroupSize(copy->GetElement(e)), GroupSize(source.GetElement(e)));
            else
                EXPECT_EQ(GroupSize(copy->GetElement(e)), 0);
        }
        // Changing the copy leaves the source alone.
        const SBox2D before = source.GetExtents();
        // Scaling with the value and rebuilding touches points, value and elements of the copy;
        // the source's box must come out exactly as before.
        copy->Scale(3.0, 1);
        copy->Rebuild();
        EXPECT_EQ(source.GetExtents(), before);
    }
    // The bare base class and CBemWinkel have no clone and return null, so a caller working with
    // arbitrary dimensions has to check the result.
    EXPECT_EQ(CBem().Clone(), nullptr);
    EXPECT_EQ(CBemWinkel().Clone(), nullptr);
}

TEST(Bem, CopiedHorizontalDimensionOwnsItsGeometry)
{
    const CBemHorz source(SBemStyle(), CVertex(0, 0, 0), CVertex(50, 0, 0), CVertex(25, 20, 0));
    const std::unique_ptr<CBem> copy = source.Clone();
    ASSERT_NE(dynamic_cast<CBemHorz*>(copy.get()), nullptr);
    // Element 3 is the dimension line with both arrow heads: members 0 to 5 are the heads' edges
    // and member 6 is the line itself, from (0, 20) to (50, 20).
    const CEdge& copied = Member<CEdge>(copy->GetElement(3), 6);
    const CEdge& original = Member<CEdge>(source.GetElement(3), 6);
    EXPECT_NE(&copied, &original);
    // GetElement hands out const references only, hence the cast. Scaling this one element by 2
    // must take its end to (100, 40) and leave the source's at (50, 20).
    const_cast<CBemGde&>(copy->GetElement(3)).Scale(2.0, 0);
    ExpectXY(original.GetEndPoint(), 50, 20);
    ExpectXY(copied.GetEndPoint(), 100, 40);
}

TEST(Bem, Extents)
{
    // No elements: the empty box.
    EXPECT_TRUE(CBemHorz().GetExtents().IsEmpty());

    // An element with an empty group widens the extents to the origin.
    SBemStyle none;
    none.kind = 3; // draws nothing
    SBemStyle line;
    line.kind = BEM_KIND_LINE;
    CBemProbe probe;
    probe.Add(std::make_unique<CBemGde>(line, CVertex(5, 5, 0), CVertex(6, 7, 0)));
    // With one line from (5, 5) to (6, 7) the box fits it exactly, which gives the starting point
    // for the next step.
    EXPECT_EQ(probe.GetExtents(), (SBox2D{5, 6, 5, 7}));
    // This element's points lie inside the present box, yet xmin and ymin drop to 0: what counts
    // is the box of its empty group, not its points.
    probe.Add(std::make_unique<CBemGde>(none, CVertex(5, 5, 0), CVertex(6, 6, 0)));
    EXPECT_EQ(GroupSize(probe.GetElement(1)), 0);
    EXPECT_EQ(probe.GetExtents(), (SBox2D{0, 6, 0, 7}));

    // The horizontal dimension: the extension lines, the text box and the arrows.
    const CBemHorz horz(SBemStyle(), CVertex(0, 0, 0), CVertex(50, 0, 0), CVertex(25, 20, 0));
    // The dimension line lies at y = 20, the height of the third point. The text baseline is one
    // gap above it, 0.25 * 3 = 0.75, hence the 20.75 below.
    const SBox2D box = horz.GetExtents();
    EXPECT_NEAR(box.xmin, 0, kPointTol);
    EXPECT_NEAR(box.xmax, 50, kPointTol);
    EXPECT_NEAR(box.ymin, 0, kPointTol);
    EXPECT_NEAR(box.ymax, 20.75 + 2.4, kPointTol); // text baseline + height - descent

    // The centre cross of a radius note is not part of it.
    SBemStyle crossed;
    crossed.flags = bem_flags::kCentreCross;
    const auto plain = CreateRadiusDimension(SBemStyle(), CVertex(10, 0, 0), CVertex(), CVertex(100, 0, 0));
    const auto withCross = CreateRadiusDimension(crossed, CVertex(10, 0, 0), CVertex(), CVertex(100, 0, 0));
    ASSERT_EQ(withCross->GetElementCount(), 3u);
    EXPECT_EQ(withCross->GetExtents(), plain->GetExtents());
    // A cross of marker size 1 about (100, 0) would span x from 99 to 101, so staying below 99
    // shows that it was left out.
    EXPECT_LT(withCross->GetExtents().xmax, 99.0);
}

TEST(Bem, ExtentsLeaveOutElementsThatAreNotFinite)
{
    // A damaged first point spoils extension line 1 only; the box is that of the dimension
    // without it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only y of the first point is NaN. The dimension line takes its height from the third point
    // and stays finite, so it still counts.
    const CBemHorz damaged(SBemStyle(), CVertex(0, nan, 0), CVertex(50, 0, 0), CVertex(25, 20, 0));
    SBemStyle noFirst;
    noFirst.flags = bem_flags::kNoFirstExtension;
    const CBemHorz reference(noFirst, CVertex(0, 0, 0), CVertex(50, 0, 0), CVertex(25, 20, 0));
    // The damaged extension line is still there as an element; it is skipped only when the box is
    // formed.
    EXPECT_EQ(damaged.GetElementCount(), reference.GetElementCount() + 1);
    EXPECT_EQ(damaged.GetExtents(), reference.GetExtents());

    // The text is the only element here, so leaving it out gives the empty box and not one holding
    // NaN. The infinite anchor below must end the same way.
    const CBemText text(SBemStyle(), CVertex(nan, 0, 0), CString(u"t"));
    EXPECT_TRUE(text.GetExtents().IsEmpty());
    const CBemText infinite(SBemStyle(), CVertex(std::numeric_limits<double>::infinity(), 0, 0), CString(u"t"));
    EXPECT_TRUE(infinite.GetExtents().IsEmpty());
}

// The second argument of Scale asks for the value to be scaled too. These two classes ignore it
// and keep 4, where a display element would change its value.
TEST(Bem, TransformAndScaleOfClassesWithoutPoints)
{
    CBemGuideText guide;
    guide.SetValue(4);
    guide.Scale(2, 1);
    EXPECT_EQ(guide.GetValue(), 4);
    CBemWinkel winkel;
    winkel.SetValue(4);
    winkel.Scale(2, 1);
    EXPECT_EQ(winkel.GetValue(), 4);
}

} // namespace
