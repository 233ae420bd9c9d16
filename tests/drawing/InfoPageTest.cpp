/*
 * Checks the info page that GenTolmirInfo builds from a plan, by inspecting the widgets it leaves
 * in a container instead of drawn pixels. A recording owner supplies the plan and counts lock
 * calls, while SInfoPage bundles the graphics, output settings and container for one run. Tables
 * are found through the heading text before them, so the tests depend on the exact wording of
 * headings. The cases cover screen output, plans with little content, splitting into printed
 * pages, print scaling and the choice among equal sections.
 */
#include "drawing/info/TolmirInfo.h"

#include "drawing/paint/Paint2D.h"

#include "drawing/widgets/Widget.h"
#include "gfx2d/Resources.h"
#include "gfx2d/Surfaces.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include "gfx2d/PinnedFonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// An owner that hands out its plan and counts the lock's use.
struct CRecordingOwner : CCPOwner {
    // Owned here and handed out as a plain pointer; left empty, it stands for an owner without a
    // plan.
    std::unique_ptr<CKaliberplan> plan;
    // depth rises with Lock and falls with Unlock, so 0 after a run means that the calls balanced.
    int locks = 0, unlocks = 0, depth = 0, maxDepth = 0;
    C2DTemplateContainer* GetTemplateDrawing() override { return nullptr; }
    CMassenverteilung* GetMassenverteilung() override { return nullptr; }
    CKaliberplan* GetKaliberplan() override { return plan.get(); }
    void Lock() override
    {
        ++locks;
        maxDepth = std::max(maxDepth, ++depth);
    }
    void Unlock() override
    {
        ++unlocks;
        --depth;
    }
    void OnPlanChanged(CPChangeHint, int, int) override {}
};

// The order of the members matters: the graphics is built on the surface, so the surface must be
// made first and destroyed last. info points at this object's own graphics, so a copy would still
// refer to the original's.
struct SInfoPage {
    gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(10, 10);
    gfx2d::CGraphics g{surface.get()};
    SInfoOutput info;
    C2DContainer container;
    SInfoPage() { info.graphics = &g; }
};

std::string Text(const C2DWidget* w)
{
    const auto* label = dynamic_cast<const C2DLabel*>(w);
    return label ? label->GetText() : std::string("<none>");
}

// Returns the first table anywhere after the heading, not just the next child, because labels may
// stand between them. A heading without a table of its own would yield the table of a later block.
// The result belongs to the container; it is null when nothing matches.
const C2DTable* TableAfter(const C2DContainer& c, const std::string& heading)
{
    const auto& children = c.GetChildren();
    for (std::size_t i = 0; i + 1 < children.size(); ++i)
        if (Text(children[i].widget.get()) == heading)
            for (std::size_t j = i + 1; j < children.size(); ++j)
                if (auto* t = dynamic_cast<const C2DTable*>(children[j].widget.get()))
                    return t;
    return nullptr;
}

} // namespace

TEST(InfoPage, ScreenShowsEveryBlockUnderOneLock)
{
    CRecordingOwner owner;
    owner.plan = testsupport::AlternatingPassPlan(6);
    owner.plan->SetPrePassCount(2);
    const int P = owner.plan->GetPassCount();
    ASSERT_EQ(P, 6);
    const int N = owner.plan->GetLastProduct()->GetSize();
    SInfoPage p;
    GenTolmirInfo(&owner, CString("Shaft 12"), p.container, p.g, p.info);
    EXPECT_EQ(owner.locks, 1);
    EXPECT_EQ(owner.unlocks, 1);
    EXPECT_EQ(owner.depth, 0);

    const auto& children = p.container.GetChildren();
    // Six blocks of heading and table, the contact block's three labels, one block per position.
    EXPECT_EQ(children.size(), std::size_t(2 * 6 + 3 + 2 * N));
    EXPECT_EQ(Text(children[0].widget.get()), "Tolmir - Calibration plan");
    auto* first = dynamic_cast<C2DTable*>(children[1].widget.get());
    ASSERT_NE(first, nullptr);
    // At takes the column first and then the row: column 0 holds the captions, column 1 the
    // values.
    EXPECT_EQ(Text(first->At(1, 0).GetWidget()), "Shaft 12");

    const C2DTable* tools = TableAfter(p.container, "Rolling tool and milling tool dimensions");
    ASSERT_NE(tools, nullptr);
    // Seven general rows, then five widths and five angles, 17 in total. Hence row 11 is the width
    // of segment 5 and row 12 the angle of segment 1.
    EXPECT_EQ(tools->GetRows(), std::uint32_t(2 * 5 + 7)) << "pre-pass count 2: S = P - 1";
    EXPECT_EQ(Text(const_cast<C2DTable*>(tools)->At(0, 7 + 4).GetWidget()), "Width of tool segment 5:");
    EXPECT_EQ(Text(const_cast<C2DTable*>(tools)->At(0, 7 + 5).GetWidget()), "Total angle of tool segment 1");

    const C2DTable* contact = TableAfter(p.container, "First contact between workpiece and tool segment");
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetRows(), std::uint32_t(P + 1));
    EXPECT_EQ(Text(const_cast<C2DTable*>(contact)->At(0, 3).GetWidget()), "Pass 3");

    // The cast is needed because At is called on a non-const table, while TableAfter returns a
    // const one.
    auto* section = const_cast<C2DTable*>(
        TableAfter(p.container, "Calibration plan for cross-section no.: 2 (all values in warm state)"));
    ASSERT_NE(section, nullptr);
    // One caption column plus the passes 0 to P, which makes 8 columns for 6 passes; pass t stands
    // in column t + 1.
    EXPECT_EQ(section->GetColumns(), std::uint32_t(P + 2));
    for (int t = 0; t <= P; ++t)
        EXPECT_EQ(Text(section->At(std::uint32_t(t + 1), 0).GetWidget()), std::to_string(t));
    // These rows have no widget at all for pass 0 and are filled from pass 1 on. The numbers are
    // positions in the table, so a row inserted above them shifts them.
    for (std::uint32_t row : {6u, 7u, 8u, 11u, 12u, 13u}) {
        EXPECT_EQ(section->At(1, row).GetWidget(), nullptr) << "pass 0 row " << row;
        EXPECT_NE(section->At(2, row).GetWidget(), nullptr) << "pass 1 row " << row;
    }
    EXPECT_NE(Text(section->At(1, 2).GetWidget()).find_first_of("0123456789"), std::string::npos);

    // More segments than the roll record holds: only those it has a width and an angle for.
    CRecordingOwner seven;
    // Seven passes with two pre-passes would make six segments, but the table stays at 17 rows
    // instead of growing to 19.
    seven.plan = testsupport::AlternatingPassPlan(7);
    seven.plan->SetPrePassCount(2);
    SInfoPage q;
    GenTolmirInfo(&seven, CString("S"), q.container, q.g, q.info);
    EXPECT_EQ(TableAfter(q.container, "Rolling tool and milling tool dimensions")->GetRows(), std::uint32_t(2 * 5 + 7));

    // Drawn, the blocks stack from the top with only their margins between them.
    p.container.DrawAt(p.g, {});
    EXPECT_EQ(children[1].widget->GetPosition().y, children[0].widget->GetOuterSize().height);
}

TEST(InfoPage, APlanWithoutProductsShowsWhatItCan)
{
    struct Case {
        const char* why;
        bool plan;
        // Two children per block, a heading and its table: one block without a plan, three for a
        // plan without products.
        std::size_t children;
    } cases[] = {{"no plan: the project block", false, 2}, {"no products: project, tools, technology", true, 6}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        CRecordingOwner owner;
        if (k.plan) {
            owner.plan = testsupport::RoundOvalRoundPlan();
            // Has stock and roll dimensions but no products, so only the blocks that need no pass
            // can appear.
            auto empty = std::make_unique<CKaliberplan>();
            empty->SetStock(std::make_unique<CAusgangsmaterial>());
            empty->SetRollDimensions(std::make_unique<CWalzenabmessung>());
            owner.plan = std::move(empty);
        }
        SInfoPage p;
        GenTolmirInfo(&owner, CString("T"), p.container, p.g, p.info);
        EXPECT_EQ(p.container.GetChildren().size(), k.children);
        // Compares the two counts only, leaving open how often the lock is taken when there is
        // little to show.
        EXPECT_EQ(owner.locks, owner.unlocks);
    }
}

TEST(InfoPage, PrintingPutsEachPageItsBlocks)
{
    // Builds the page afresh on each call and returns its bold labels, which are the block
    // headings. The contact block's further labels are not bold and so do not count.
    auto pages = [](int deviceHeight, int page) {
        CRecordingOwner owner;
        owner.plan = testsupport::RoundOvalRoundPlan();
        SInfoPage p;
        p.info.deviceHeight = deviceHeight;
        // At 96 dots per inch the scale is 1: a height of 150 dots becomes 39.6875 mm.
        p.info.heightMm = deviceHeight * 25.4 / 96.0; // s = 1
        p.info.printPage = page;
        GenTolmirInfo(&owner, CString("T"), p.container, p.g, p.info);
        std::vector<std::string> headings;
        for (const auto& c : p.container.GetChildren())
            if (auto* l = dynamic_cast<const C2DLabel*>(c.widget.get()); l && l->GetFont() && l->GetFont()->GetStyle() == gfx2d::kBold)
                headings.push_back(l->GetText());
        return headings;
    };
    // A page tall enough for everything.
    const auto all = pages(100000, 1);
    ASSERT_EQ(all.size(), 11u); // six blocks and five positions
    EXPECT_TRUE(pages(100000, 2).empty()) << "a page past the last adds nothing";

    // Short pages: every block printed exactly once, in order, however tall.
    std::vector<std::string> printed;
    // Eleven blocks need at most eleven pages even at one block each, so 39 pages are ample.
    // Joining the pages and comparing with the full list reveals a lost, repeated or misplaced
    // block.
    for (int page = 1; page < 40; ++page)
        for (const auto& h : pages(150, page))
            printed.push_back(h);
    EXPECT_EQ(printed, all) << "a block taller than the page gets a page of its own";
}

TEST(InfoPage, PrintingScalesFontAndSpacing)
{
    CRecordingOwner owner;
    owner.plan = testsupport::RoundOvalRoundPlan();
    SInfoPage p;
    p.info.deviceHeight = 100000;
    // Half the paper height for the same number of dots doubles the resolution to 192 per inch,
    // hence the scale of 2.
    p.info.heightMm = p.info.deviceHeight * 25.4 / 96.0 / 2; // s = 2
    p.info.screenScale = 1.25;
    p.info.printPage = 1;
    GenTolmirInfo(&owner, CString("T"), p.container, p.g, p.info);
    // The setup font is read in the printing state, so that it is the size the heading was derived
    // from.
    p.g.SetPrinting(true);
    const float setup = GetSetupFont(p.g, true).GetSize();
    const auto* heading = dynamic_cast<const C2DLabel*>(p.container.GetChildren().at(0).widget.get());
    ASSERT_NE(heading, nullptr);
    // The heading is 1.3 times the text size, and the text is scaled by 2 / 1.25 = 1.6, so it
    // measures 2.08 times the setup font.
    EXPECT_FLOAT_EQ(heading->GetFont()->GetSize(), 1.3f * float(setup * 2 / 1.25));
    EXPECT_EQ(heading->GetFont()->GetStyle(), gfx2d::kBold);
    // The spacing follows the print scale alone; divided by the screen scale as well, it would be
    // 8.
    EXPECT_EQ(heading->GetTop(), 10.0) << "spacing 5 x s";
}

TEST(InfoPage, NarrowestSectionIsTheFirstOfEqualAreas)
{
    CRecordingOwner owner;
    owner.plan = testsupport::RoundOvalRoundPlan();
    CWalzprodukt* last = owner.plan->GetLastProduct();
    ASSERT_GE(last->GetSize(), 5);
    // Both positions get the same smallest area, the later one written first, so the expected
    // result does not follow the order of writing.
    for (int q : {4, 2}) {
        SCSData d = last->GetAt(q)->GetQuerschnitt()->GetCSdata();
        d.area = 1.0; // far below every other position
        last->GetAt(q)->GetQuerschnitt()->OverwriteCSdata(d);
    }
    // Makes sure that the tie really exists after the overwrite; without it the test would say
    // nothing about equal areas.
    ASSERT_EQ(last->GetAt(2)->GetQuerschnitt()->GetCSdata().area, last->GetAt(4)->GetQuerschnitt()->GetCSdata().area);
    SInfoPage p;
    GenTolmirInfo(&owner, CString("T"), p.container, p.g, p.info);
    auto* t = const_cast<C2DTable*>(TableAfter(p.container, "Rolling process parameters"));
    ASSERT_NE(t, nullptr);
    // Positions are shown counting from 1, so index 2 reads "3"; picking the last of the equals
    // would give "5".
    EXPECT_EQ(Text(t->At(1, 1).GetWidget()), "3");
}
