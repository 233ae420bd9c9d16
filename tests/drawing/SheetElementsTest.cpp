/*
 * Checks the builders that turn a sheet layout into templates: frame, title block, page border,
 * staple markers, and cut and bend marks. Each builder returns a new CSchablone whose lines are
 * geometry members and whose labels are CBemText dimensions, so the tests count members, look up
 * texts and compare coordinates. The helper functions for zones, folds and row labels are checked
 * first, since the frame and the marks show their results. The last test runs all five builders on
 * several threads and expects exactly the serial results.
 */
#include "drawing/sheet/SheetElements.h"

#include "drawing/dimensions/BemText.h"
#include "drawing/templates/Schablone.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Edge.h"
#include "platform/ParallelFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

STemplateLayout ElementsSheet(int row, bool landscape)
{
    STemplateLayout l;
    l.SetPaperRow(row);
    // Set after the paper row, so the caller's orientation is the one that counts.
    l.landscape = landscape;
    return l;
}

std::vector<const CBemText*> Texts(const CSchablone& t)
{
    // The pointers are borrowed from the template and are valid only while it lives. Dimensions of
    // other types are passed over.
    std::vector<const CBemText*> out;
    for (const auto& d : t.GetDimensions())
        if (auto* text = dynamic_cast<const CBemText*>(d.get()))
            out.push_back(text);
    return out;
}

bool HasText(const CSchablone& t, const char* s)
{
    for (const CBemText* text : Texts(t))
        if (text->GetDisplayText() == CString(s))
            return true;
    return false;
}

TEST(SheetElements, ZonesAndFolds)
{
    EXPECT_EQ(GetZoneCount(841), 16);
    EXPECT_EQ(GetZoneCount(594), 12);
    EXPECT_EQ(GetZoneCount(1189), 24);
    EXPECT_EQ(GetZoneCount(296.9), 4);

    struct Case {
        const char* why;
        double width;
        std::vector<double> folds;
    };
    // Folds lie 190 apart from the right edge, and the rest down to 210 is halved: for 841 they
    // are 651 and 461, then (461 + 210) / 2 = 335.5, then 210. A0 works alike with 429, 319.5 and
    // 210. A3 differs: 420 - 190 = 230, and 125 lies 105 before it. The order matters, as the
    // vectors are compared element by element.
    const Case cases[] = {
        {"A1 landscape", 841, {651, 461, 335.5, 210}},
        {"A3 landscape", 420, {125, 230}},
        {"A4", 210, {}},
        {"A2 landscape", 594, {210, 402}},
        {"A0 landscape", 1189, {999, 809, 619, 429, 319.5, 210}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GetFoldPositions(0, c.width), c.folds);
    }

    // Past the 22 letters the rows go on as two letters, never beyond the alphabet.
    EXPECT_EQ(GetZoneRowLabel(0), CString("A"));
    EXPECT_EQ(GetZoneRowLabel(8), CString("J"));
    EXPECT_EQ(GetZoneRowLabel(21), CString("W"));
    EXPECT_EQ(GetZoneRowLabel(22), CString("AA"));
    EXPECT_EQ(GetZoneRowLabel(23), CString("AB"));
}

TEST(SheetElements, Frame)
{
    const auto a1 = BuildFrameTemplate(STemplateLayout{});
    EXPECT_EQ(a1->kind, 5);
    EXPECT_EQ(a1->name, CString("FRAME"));
    // Sheet rectangle, inset rectangle, frame polyline, ticks group last.
    ASSERT_EQ(a1->GetGeometry()->GetSize(), 4);
    const CGeo* inset = a1->GetGeometry()->GetAt(1);
    EXPECT_EQ(const_cast<CGeo*>(inset)->GetDrawAttachment()->GetLineType(), 4);
    const auto* ticks = dynamic_cast<const CGroupArray*>(a1->GetGeometry()->GetAt(3));
    ASSERT_NE(ticks, nullptr);
    EXPECT_TRUE(HasText(*a1, "16"));
    EXPECT_TRUE(HasText(*a1, "M")); // row 12 of 12 (no I)
    EXPECT_FALSE(HasText(*a1, "17"));
    EXPECT_FALSE(HasText(*a1, "N"));

    STemplateLayout plain;
    plain.borderStyle = 0;
    plain.gridMarkTop = plain.gridMarkBottom = plain.gridMarkLeft = plain.gridMarkRight = 0;
    const auto bare = BuildFrameTemplate(plain);
    ASSERT_EQ(bare->GetGeometry()->GetSize(), 1);
    const SBox2D box = bare->GetExtents(0);
    // With the single border and no marks, one rectangle is left, 5 inside the sheet on both
    // sides: 841 - 5 = 836.
    EXPECT_EQ(box.xmin, 5);
    EXPECT_EQ(box.xmax, 836);
    EXPECT_TRUE(bare->GetDimensions().empty());

    // The largest sheets have 24 rows: labels end at "AB".
    STemplateLayout big = ElementsSheet(6, false); // 1189 x 1681 portrait
    const auto frame = BuildFrameTemplate(big);
    // 24 rows end at index 23: 22 single letters, then AA and AB.
    EXPECT_TRUE(HasText(*frame, "AB"));
}

TEST(SheetElements, TitleBlock)
{
    STemplateLayout l;
    // Cleared so that the text count below holds just the block's own labels.
    for (auto& text : l.titleTexts)
        text = CString();
    const auto t = BuildTitleBlockTemplate(l, 2);
    EXPECT_EQ(t->kind, 8);
    EXPECT_EQ(t->GetGeometry()->GetSize(), 14);
    // Nine labels, the version line and the page number.
    const auto texts = Texts(*t);
    EXPECT_EQ(texts.size(), 11u);
    // The page argument counts from 0, so 2 is printed as page 3.
    EXPECT_TRUE(HasText(*t, "3"));
    EXPECT_TRUE(HasText(*t, "Dr. by"));

    l.titleLanguage = 7;
    l.titleDescriptionFields = 1;
    l.titleRevisionFields = 1;
    l.titleCellSize = 1;
    l.titleTexts[3] = CString("ACME");
    l.titleTexts[7] = CString("1/2");
    const auto full = BuildTitleBlockTemplate(l, 0);
    EXPECT_EQ(full->GetGeometry()->GetSize(), 35);
    EXPECT_TRUE(HasText(*full, "材料，半成品"));
    EXPECT_TRUE(HasText(*full, "1/2"));
    // Page 0 would print "1"; the text in entry 7 takes its place.
    EXPECT_FALSE(HasText(*full, "1"));
    // Company line 2 is empty: line 1 moves to (295, 18) in tenths of a cell, height 5.
    for (const CBemText* text : Texts(*full))
        if (text->GetDisplayText() == CString("ACME")) {
            // With this cell size a tenth of a cell is 0.36 wide and 0.56 high, so the anchor is
            // at 106.2 and 10.08.
            EXPECT_NEAR(text->anchor.x, 295 * 0.36, 1e-9);
            EXPECT_NEAR(text->anchor.y, 18 * 0.56, 1e-9);
        }
    // Coordinates in multiples of a tenth of the cell.
    for (std::int32_t i = 0; i < full->GetGeometry()->GetSize(); ++i) {
        const CVertex p = full->GetGeometry()->GetAt(i)->GetStartPoint();
        // std::remainder measures the distance to the nearest multiple, so a coordinate a rounding
        // error below one gives nearly 0. fmod would give nearly 0.36 there.
        EXPECT_NEAR(std::remainder(p.x, 0.36), 0.0, 1e-9);
        EXPECT_NEAR(std::remainder(p.y, 0.56), 0.0, 1e-9);
    }
}

TEST(SheetElements, StapleMarkersPageBorderCutAndBend)
{
    const STemplateLayout a4 = ElementsSheet(1, false);
    const auto staple = BuildStapleMarkerTemplate(a4);
    EXPECT_EQ(staple->kind, 22);
    ASSERT_EQ(staple->GetGeometry()->GetSize(), 2); // the 297 mark lies above the frame's 287
    // The frame of the A4 sheet begins at x = 20 and runs from y = 10 to 297 - 10 = 287. The
    // second line marks half the sheet height, 297 / 2 = 148.5.
    EXPECT_EQ(staple->GetGeometry()->GetAt(0)->GetStartPoint(), CVertex(20, 10, 0));
    EXPECT_EQ(staple->GetGeometry()->GetAt(0)->GetEndPoint(), CVertex(20, 287, 0));
    EXPECT_EQ(staple->GetGeometry()->GetAt(1)->GetStartPoint(), CVertex(10, 148.5, 0));
    EXPECT_EQ(staple->GetGeometry()->GetAt(1)->GetEndPoint(), CVertex(20, 148.5, 0));

    const auto border = BuildPageBorderTemplate(STemplateLayout{});
    EXPECT_EQ(border->kind, 6);
    ASSERT_EQ(border->GetGeometry()->GetSize(), 2);
    EXPECT_EQ(border->GetGeometry()->GetAt(1)->GetDrawAttachment()->GetLineType(), 1);

    struct Case {
        const char* why;
        STemplateLayout layout;
        int lines; // geometry members besides the sheet rectangle (frame draws it here)
    };
    const Case cases[] = {
        {"A1: 4 folds x 2, the 20 mm mark, one 297 pair, two diagonal ends", STemplateLayout{}, 8 + 1 + 2 + 2},
        {"A3: 2 folds x 2 and the 20 mm mark", ElementsSheet(2, true), 5},
        {"A4 portrait: no folds, no 297 mark, diagonal", ElementsSheet(1, false), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto marks = BuildCutAndBendTemplate(c.layout);
        EXPECT_EQ(marks->kind, 7);
        // A template without any lines may have no group at all, as A4 portrait with its expected
        // 0 allows, so the pointer is tested first.
        const int n = marks->GetGeometry() ? marks->GetGeometry()->GetSize() : 0;
        EXPECT_EQ(n, c.lines);
    }
    STemplateLayout single;
    single.borderStyle = 0;
    // The same sheet has 8 + 1 + 2 + 2 = 13 lines with the default border. With the single border
    // the frame leaves out the sheet rectangle, and this builder draws it: 14.
    EXPECT_EQ(BuildCutAndBendTemplate(single)->GetGeometry()->GetSize(), 14); // with the rectangle
}

// What an element draws, in order: member ends and pens, text contents and anchors.
std::vector<double> Fingerprint(const CSchablone& t)
{
    std::vector<double> out;
    if (CGroupArray* g = t.GetGeometry())
        for (std::int32_t i = 0; i < g->GetSize(); ++i) {
            CGeo* m = g->GetAt(i);
            const CVertex a = m->GetStartPoint(), b = m->GetEndPoint();
            out.insert(out.end(), {a.x, a.y, b.x, b.y, double(m->GetDrawAttachment()->GetLineType())});
        }
    for (const CBemText* text : Texts(t)) {
        // Holds the length of the text, not its characters, so that one vector of numbers can be
        // compared as a whole.
        out.insert(out.end(), {text->anchor.x, text->anchor.y, double(text->GetDisplayText().GetLength())});
    }
    return out;
}

TEST(SheetElements, FourThreadsEqualSerial)
{
    std::vector<STemplateLayout> layouts;
    for (int row : {1, 2, 4, 5, 6})
        for (bool landscape : {false, true}) {
            layouts.push_back(ElementsSheet(row, landscape));
            layouts.back().titleRevisionFields = landscape;
            layouts.back().titleDescriptionFields = row % 2;
        }
    // One number selects both sheet and builder: i = 13 means layout 13 / 5 = 2 and builder 13 % 5
    // = 3, the staple markers. The layouts are only read here, so the threads can share them.
    auto build = [&](std::int64_t i) {
        const STemplateLayout& l = layouts[static_cast<std::size_t>(i / 5)];
        std::unique_ptr<CSchablone> t;
        switch (i % 5) {
        case 0: t = BuildFrameTemplate(l); break;
        case 1: t = BuildTitleBlockTemplate(l, int(i)); break;
        case 2: t = BuildPageBorderTemplate(l); break;
        case 3: t = BuildStapleMarkerTemplate(l); break;
        default: t = BuildCutAndBendTemplate(l); break;
        }
        return Fingerprint(*t);
    };
    const std::int64_t n = static_cast<std::int64_t>(layouts.size()) * 5;
    // Both vectors have their full size before the threads start. Each task then writes its own
    // slot, which needs no lock; growing the vector from several threads would be a data race.
    std::vector<std::vector<double>> serial(static_cast<std::size_t>(n)), parallel(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        serial[static_cast<std::size_t>(i)] = build(i);
    platform::ParallelFor(
        n, platform::ParallelSchedule::kDynamic,
        [&](std::int64_t i, int) { parallel[static_cast<std::size_t>(i)] = build(i); }, 4);
    // Compared without a tolerance: the same calculation must give the same numbers, whichever
    // thread runs it and in whatever order.
    EXPECT_EQ(serial, parallel);
}

} // namespace
