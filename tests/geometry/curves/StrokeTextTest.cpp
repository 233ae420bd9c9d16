/*
 * Checks the glyphs of a stroke font and the text laid out from them. Glyphs and texts both arrive
 * as groups of degree-1 curves, so Strokes reduces either to plain point lists, which
 * ExpectStrokes compares with lists written through Units or taken from another glyph. Single
 * glyphs are pinned first, then size limits over the printable codes, and finally how CreateText
 * scales, turns, places and joins glyphs.
 */
#include "geometry/curves/StrokeText.h"

#include "geometry/curves/Cseg.h"
#include "tests/geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace {

using Stroke = std::vector<CVertex>;

// The control points of every member (all degree-1 CCseg curves).
std::vector<Stroke> Strokes(const CGroupArray& group)
{
    std::vector<Stroke> out;
    for (std::int32_t i = 0; i < group.GetSize(); ++i) {
        // The cast to a reference throws std::bad_cast for a member of another class, so a nested
        // group or other curve type fails the test here.
        const auto& c = dynamic_cast<const CCseg&>(*group.GetAt(i));
        Stroke s;
        for (int k = 0; k < c.GetSegmentCount(); ++k)
            EXPECT_EQ(c.GetSegmentDegree(k), 1);
        const CPointGrid& g = c.GetControlPoints();
        for (std::uint32_t k = 0; k < g.GetColumns(); ++k)
            s.push_back(g(k, 0));
        out.push_back(s);
    }
    return out;
}

// Font units (hundredths) as a stroke of glyph coordinates.
Stroke Units(std::initializer_list<std::pair<int, int>> points)
{
    Stroke s;
    for (auto [x, y] : points)
        s.push_back(CVertex(x * 0.01, y * 0.01, 0));
    return s;
}

void ExpectStrokes(const std::vector<Stroke>& got, const std::vector<Stroke>& want, double tol = 1e-12)
{
    // A fatal assertion leaves only this helper, not the calling test; it has to come before the
    // loop, which indexes both lists by the size of one.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "stroke " << i;
        for (std::size_t k = 0; k < got[i].size(); ++k)
            ExpectNear(got[i][k], want[i][k], tol);
    }
}

} // namespace

TEST(StrokeFont, GivenRowsAreExact)
{
    ExpectStrokes(Strokes(*CreateGlyph(u'-')), {Units({{16, 36}, {88, 36}})});
    ExpectStrokes(Strokes(*CreateGlyph(u'.')), {Units({{12, 8}, {8, 4}, {12, 0}, {16, 4}, {12, 8}})});
    // The extremes here, x = 0.68 and y = 0.84, are the ones the layout test scales to 6.8 and
    // 8.4.
    ExpectStrokes(Strokes(*CreateGlyph(u'L')), {Units({{36, 84}, {12, 0}}), Units({{40, 84}, {16, 0}}),
                                                 Units({{24, 84}, {52, 84}}),
                                                 Units({{0, 0}, {60, 0}, {68, 24}, {56, 0}})});
}

TEST(StrokeFont, MetricsAndTheCharacterSet)
{
    double widest = 0;
    char16_t widestChar = 0;
    for (char16_t c = 33; c < 127; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        const std::unique_ptr<CGroupArray> glyph = CreateGlyph(c);
        const bool empty = std::u16string_view(u"#%<>@[\\]^`~").find(c) != std::u16string_view::npos;
        EXPECT_EQ(glyph->IsEmpty(), empty);
        if (empty)
            continue;
        const SBox3D box = glyph->GetBoundingBox();
        EXPECT_LE(box.ymax, 1.0);
        EXPECT_GE(box.ymin, -0.28);
        EXPECT_EQ(box.zmin, 0);
        EXPECT_EQ(box.zmax, 0);
        // Digits and capitals share one height, with Q left out of the check.
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z' && c != u'Q')) {
            EXPECT_DOUBLE_EQ(box.ymax, 0.84);
        }
        if (c >= u'a' && c <= u'z' && std::u16string_view(u"bdfhijklt").find(c) == std::u16string_view::npos) {
            EXPECT_DOUBLE_EQ(box.ymax, 0.56);
        }
        // Width is the right edge measured from x = 0, not xmax - xmin. The strict comparison
        // keeps the first character if several are equally wide.
        if (box.xmax > widest) {
            widest = box.xmax;
            widestChar = c;
        }
    }
    EXPECT_DOUBLE_EQ(widest, 1.28);
    EXPECT_EQ(widestChar, u'm');
    for (char16_t c : {0, 9, 32, 127})
        EXPECT_TRUE(CreateGlyph(c)->IsEmpty()) << static_cast<int>(c);
    // Shared strokes, and codes above 127 (or beyond a byte) by their low seven bits.
    ExpectStrokes(Strokes(*CreateGlyph(u'{')), Strokes(*CreateGlyph(u'*')));
    ExpectStrokes(Strokes(*CreateGlyph(u'}')), Strokes(*CreateGlyph(u'*')));
    ExpectStrokes(Strokes(*CreateGlyph(u'|')), Strokes(*CreateGlyph(u'$')));
    // 0x41 + 0x80 = 0xC1 and 0x0141 both leave 0x41, the code of A, when masked with 0x7F.
    ExpectStrokes(Strokes(*CreateGlyph(char16_t(u'A' + 128))), Strokes(*CreateGlyph(u'A')));
    ExpectStrokes(Strokes(*CreateGlyph(char16_t(0x0141))), Strokes(*CreateGlyph(u'A')));
}

TEST(StrokeText, LayoutScalesTurnsAndMovesTheGlyphs)
{
    const std::unique_ptr<CGroupArray> l = CreateText(CString("L"), CVertex(100, 50, 7), 10, 0);
    EXPECT_EQ(l->GetName(), CString("L"));
    // The four strokes of the L are direct members of the text's group, not wrapped in a group per
    // glyph.
    ASSERT_EQ(l->GetSize(), 4);
    SBox3D box = l->GetBoundingBox();
    EXPECT_NEAR(box.xmin, 100, 1e-12);
    EXPECT_NEAR(box.xmax, 106.8, 1e-12);
    EXPECT_NEAR(box.ymin, 50, 1e-12);
    EXPECT_NEAR(box.ymax, 58.4, 1e-12);
    EXPECT_EQ(box.zmin, 7); // z is flattened before the move
    EXPECT_EQ(box.zmax, 7);

    // A quarter turn about z through the origin before the move.
    const std::unique_ptr<CGroupArray> turned = CreateText(CString("L"), CVertex(100, 50, 0), 10, std::numbers::pi / 2);
    box = turned->GetBoundingBox();
    // The turn maps (x, y) to (-y, x): the height of 8.4 now reaches left from x = 100, and the
    // width of 6.8 reaches up from y = 50.
    EXPECT_NEAR(box.xmin, 100 - 8.4, 1e-9);
    EXPECT_NEAR(box.xmax, 100, 1e-9);
    EXPECT_NEAR(box.ymin, 50, 1e-9);
    EXPECT_NEAR(box.ymax, 56.8, 1e-9);

    // The space draws nothing and does not advance the pen; the B follows the A directly.
    const std::unique_ptr<CGroupArray> spaced = CreateText(CString("A B"), CVertex(), 1, 0);
    const std::unique_ptr<CGroupArray> joined = CreateText(CString("AB"), CVertex(), 1, 0);
    EXPECT_EQ(spaced->GetName(), CString("A B"));
    ExpectStrokes(Strokes(*spaced), Strokes(*joined));
    // The pen advances by the right edge of the glyph's box with no extra gap, so at height 1 the
    // B is expected shifted by exactly this amount.
    const double advance = CreateGlyph(u'A')->GetBoundingBox().xmax;
    std::vector<Stroke> b = Strokes(*CreateGlyph(u'B'));
    for (Stroke& s : b)
        for (CVertex& p : s)
            p.x += advance;
    const std::vector<Stroke> all = Strokes(*joined);
    // The B's strokes come last in the group, so the tail of that length is compared.
    ExpectStrokes(std::vector<Stroke>(all.end() - std::ptrdiff_t(b.size()), all.end()), b);

    // An empty string still yields a group, without members or name, whatever the position, height
    // and angle.
    const std::unique_ptr<CGroupArray> none = CreateText(CString(), CVertex(5, 5, 5), 10, 1);
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_TRUE(none->GetName().IsEmpty());
}
