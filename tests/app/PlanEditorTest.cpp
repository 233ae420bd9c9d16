// The pass-plan editor without windows: grid geometry, cell texts, section and copy commands,
// arrows and scrolling, the numeric field's texts and the colour list; and the grid painted
// into a cairo image.

#include "app/core/FloatField.h"
#include "app/core/PlanEditor.h"
#include "app/core/PlanEditorPaint.h"
#include "document/TolmirDoc.h"
#include "drawing/paint/Paint2D.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/SettingsStartup.h"
#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "ScopedUserFolders.h"
#include "testsupport/TechnologyPlan.h"
#include "testsupport/view/QuietDoc.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace planedit;

namespace {

// A new project holding the given plan's passes.
struct SDocWithPlan {
    // As a member, doc outlives the destructor body, so the events and tasks drained there still
    // find a living document.
    CQuietDoc doc;
    explicit SDocWithPlan(CKaliberplan& plan)
    {
        // A fatal ASSERT cannot be used in a constructor because it expands to a return with a
        // value, so a failure here is recorded and the test goes on.
        EXPECT_TRUE(doc.OnNewDocument());
        CCPOwnerLock lock(&doc);
        // The passes travel as a snapshot taken from the source plan and restored into the
        // document's own plan. This leaves no undo record, and the tests rely on that when they
        // expect CanUndo to be false before the first real change.
        plan.TakeSnapshot();
        lock.GetPlan()->RestoreSnapshot(plan.GetSnapshot());
    }
    ~SDocWithPlan()
    {
        // The order matters: the document closes first, then the event queue and the UI tasks are
        // emptied, so that whatever is still queued runs here and not in the next test, after doc
        // is gone.
        doc.OnCloseDocument();
        CEventManager::ProcessEvents();
        RunUITasks();
    }
    // The document's rebuild thread runs beside the test and rewrites the plan under the lock:
    // every read and write of the test takes it, as the window does.
    template <class F>
    auto Locked(F&& f)
    {
        // The lock lives until f has returned. The plain auto return type drops references, so the
        // caller gets a copy that stays valid after the lock is released. A lambda must not hand
        // out a pointer into the plan, because the rebuild thread may rewrite it as soon as the
        // lock is gone.
        CCPOwnerLock lock(&doc);
        return f(*lock.GetPlan());
    }
    void Select(int pass, int position)
    {
        // The section and copy commands take no cell argument and work on the plan's selected
        // position, so a test selects before it runs one. The pair -1, -1 stands for no selection.
        Locked([&](CKaliberplan& plan) { plan.SetSelectedPosition(pass, position); });
    }
    std::uint32_t Type(int pass, int position)
    {
        return Locked([&](CKaliberplan& plan) { return plan.GetPosition(pass, position)->GetQuerschnitt()->GetType(); });
    }
    std::optional<SCommandState> State(std::int32_t command)
    {
        return Locked([&](CKaliberplan& plan) { return SectionCommandState(plan, command); });
    }
    bool MenuAllowed()
    {
        return Locked([](CKaliberplan& plan) { return ContextMenuAllowed(plan); });
    }
};

struct PlanEditor : ::testing::Test {
    // GoogleTest calls this once before the first test of the suite. The captions, error texts and
    // undo descriptions are compared as English text, so the strings must be registered before any
    // test asks for one.
    static void SetUpTestSuite() { RegisterPlanEditorStrings(); floatfield::RegisterFloatFieldStrings(); }
};

} // namespace

TEST_F(PlanEditor, LayoutContentHeightAndHitTestFollowTheOrientationAndZoom)
{
    // P is the index of the last pass, so standing there are P + 1 columns, and N is the number of
    // positions. For the row captions, 92 of text plus 8 gives a left band of 100, and (600 - 100)
    // / 6 columns gives W 83. In the 200 wide pane the band stops at 200 / 4 = 50, which leaves
    // 150 / 6 = 25. H is W + 24 in each case: the square icon and a strip for the text.
    struct SCase {
        const char* why;
        int orientation, zoom, width, P, N, rowCaption;
        int W, H, G, left, height;
    };
    // T = 14 throughout: the top band is 20 high.
    const SCase cases[] = {
        {"4 columns of 100", 0, 100, 400, 3, 5, 0, 100, 124, 0, 0, 20 + 5 * 124},
        {"zoom 50 halves the cell and the gap takes up to 10", 0, 50, 400, 3, 5, 0, 50, 74, 10, 0, 20 + 5 * 74},
        {"the rest of the width is the gap", 0, 100, 410, 3, 5, 0, 102, 126, 0, 0, 20 + 5 * 126},
        {"lying down the positions are the columns", 1, 100, 500, 3, 5, 0, 100, 124, 0, 0, 20 + 4 * 124},
        {"lying down at zoom 50", 1, 50, 500, 3, 5, 0, 50, 74, 10, 0, 20 + 4 * 74},
        {"no positions lying down: no division by zero", 1, 100, 500, 3, 0, 0, 1, 25, 0, 0, 0},
        {"the row captions take their width", 0, 100, 600, 5, 5, 92, 83, 107, 0, 100, 20 + 5 * 107},
        {"in a narrow pane at most a quarter", 0, 100, 200, 5, 5, 92, 25, 49, 0, 50, 20 + 5 * 49},
        {"lying down the passes are the rows", 1, 100, 600, 5, 5, 40, 110, 134, 0, 48, 20 + 6 * 134},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SGridLayout grid;
        // The text height, zoom, orientation and caption width are inputs of LayoutGrid and have
        // to be set before the call; the cell size, the gap and the band on the left are read from
        // the grid after it.
        grid.T = 14;
        grid.Z = c.zoom;
        grid.orientation = c.orientation;
        grid.rowCaptionText = c.rowCaption;
        LayoutGrid(grid, c.width, c.P, c.N);
        EXPECT_EQ(grid.W, c.W);
        EXPECT_EQ(grid.H, c.H);
        EXPECT_EQ(grid.G, c.G);
        EXPECT_EQ(grid.captionLeft, c.left);
        // The height is the top band plus one H per row, with no gap between rows: five rows of
        // 124 and the band of 20 give 640. Without any column it is 0, not even the band.
        EXPECT_EQ(ContentHeight(grid, c.width, c.P, c.N), c.height);
        // The last column lies wholly inside the width, whatever the pane.
        const int columns = c.orientation == 0 ? c.P + 1 : c.N;
        // Lying down with no positions there is no last column to look at, and N - 1 would name
        // position -1.
        if (columns > 0) {
            const SPixelRect last = c.orientation == 0 ? CellRect(grid, {c.P, 0}) : CellRect(grid, {0, c.N - 1});
            EXPECT_LE(last.x + last.width, c.width);
        }
    }

    // Every cell's centre hits that cell, standing and lying, scrolled or not; the caption
    // bands, the space right of the last column and below the last row hit nothing.
    for (const int orientation : {0, 1})
        for (const int scroll : {0, 37}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", scroll " << scroll);
            SGridLayout grid;
            grid.T = 14;
            grid.Z = 50;
            grid.orientation = orientation;
            grid.rowCaptionText = 60;
            LayoutGrid(grid, 500, 3, 5);
            // Scrolling moves the rows only: CellRect gives the cells' places with S taken into
            // account, so the same points can be tried at 0 and at 37.
            grid.S = scroll;
            for (int k = 0; k <= 3; ++k)
                for (int i = 0; i < 5; ++i) {
                    const SPixelRect r = CellRect(grid, {k, i});
                    // A cell scrolled under the top band is hidden there: the band hits nothing.
                    const auto expected = [&](int y) { return y >= grid.captionTop ? SCell{k, i} : SCell{}; };
                    // HitTest gets 4 and 5 where LayoutGrid got 3 and 5: here the passes are
                    // counted, 0 to 3, while the layout takes the last index. The second probe is
                    // the lowest pixel row that still belongs to the cell, so an edge that is off
                    // by one shows up there.
                    EXPECT_EQ(HitTest(grid, r.x + r.width / 2, r.y + r.height / 2, 4, 5), expected(r.y + r.height / 2));
                    EXPECT_EQ(HitTest(grid, r.x, r.y + r.height - 1, 4, 5), expected(r.y + r.height - 1)) << "corner";
                }
            const SPixelRect first = CellRect(grid, {0, 0});
            EXPECT_EQ(HitTest(grid, first.x + 2, grid.captionTop - 1, 4, 5), SCell{}) << "top band";
            EXPECT_EQ(HitTest(grid, grid.captionLeft - 1, grid.captionTop + 2 * grid.H, 4, 5), SCell{}) << "left band";
            // The last row is position 4 standing and pass 3 lying, and for the last column it is
            // the other way round, so the cell to start from depends on the orientation.
            const SPixelRect lastRow = CellRect(grid, orientation == 0 ? SCell{0, 4} : SCell{3, 0});
            EXPECT_EQ(HitTest(grid, lastRow.x + 2, lastRow.y + grid.H + 1, 4, 5), SCell{}) << "below the last row";
            const SPixelRect lastColumn = CellRect(grid, orientation == 0 ? SCell{3, 0} : SCell{0, 4});
            EXPECT_EQ(HitTest(grid, lastColumn.x + grid.Pitch() + 1, lastColumn.y + 2, 4, 5), SCell{})
                << "right of the last column";
        }
}

TEST_F(PlanEditor, CaptionsNamePassesAndCrossSectionsAndShortenToFit)
{
    // Standing the columns are passes (0 the stock) and the rows cross-sections (1-based).
    EXPECT_EQ(CaptionForms(0, true, 2), (std::vector<std::string>{"Pass 2", "2"}));
    // The forms run from the longest to the shortest, and FitCaption takes the first that has
    // room. Passes keep their index because 0 is the stock, while cross-sections are shown one
    // higher: position 2 reads "Cross-section 3".
    EXPECT_EQ(CaptionForms(0, false, 2), (std::vector<std::string>{"Cross-section 3", "CS 3", "3"}));
    EXPECT_EQ(CaptionForms(1, true, 0), (std::vector<std::string>{"Cross-section 1", "CS 1", "1"}));
    EXPECT_EQ(CaptionForms(1, false, 5), (std::vector<std::string>{"Pass 5", "5"}));

    // Nothing is painted on this small image. It only gives the graphics object something to
    // measure text with, so its size does not matter.
    gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(10, 10);
    gfx2d::CGraphics g(image.get());
    const gfx2d::CFont& font = GetSetupFont(g, false);
    // Measured widths are fractions, and rounding up keeps a caption from being taken as fitting
    // when its last part pixel would be cut.
    const auto width = [&](const char* text) { return static_cast<int>(std::ceil(g.MeasureString(text, font).width)); };
    SGridLayout grid;
    grid.T = 14;
    grid.rowCaptionText = RowCaptionTextWidth(g, 0, 5, 12);
    // The band is as wide as the longest full row caption, here that of the twelfth and last
    // cross-section.
    EXPECT_EQ(grid.rowCaptionText, width("Cross-section 12"));
    LayoutGrid(grid, 1000, 5, 12); // room for every caption in full
    EXPECT_EQ(FitCaption(g, grid, false, 11), "Cross-section 12");
    EXPECT_EQ(FitCaption(g, grid, true, 5), "Pass 5");
    // The left band may take at most a quarter of the pane, so four times the wanted width sets
    // the band exactly. The full "Cross-section 12" no longer fits into it and the next form is
    // taken.
    LayoutGrid(grid, 4 * (width("CS 12") + 2), 5, 12); // a quarter holds "CS 12" and a pixel each side
    EXPECT_EQ(FitCaption(g, grid, false, 11), "CS 12");
    // With the stock there are six columns. Each gets at most the width of "Pass 5" plus 1, and
    // less once the row captions have taken their share, but the caption needs plus 2 for a free
    // pixel on each side. Only the bare number is left.
    LayoutGrid(grid, 6 * (width("Pass 5") + 1), 5, 12); // the columns too narrow for "Pass 5"
    EXPECT_EQ(FitCaption(g, grid, true, 5), "5");
}

TEST_F(PlanEditor, CellTextsOfEveryTypeOnTheFifteenPassPlan)
{
    std::unique_ptr<CKaliberplan> plan = testsupport::FifteenPassPlan();
    // The stock has undergone no pass, so only these types show a text in pass 0. The second list
    // works the other way round and names the types that stay empty in position 0. A new type has
    // to be placed in both respects or the loop below fails.
    const int shownInPassZero[] = {20851, 20852, 20854, 20855, 20861, 20862};
    const int hiddenInPositionZero[] = {20856, 20857, 20859, 20860, 20864, 20865, 20866, 20867, 20868};
    for (int type = kTypeFirst; type <= kTypeLast; ++type) {
        SCOPED_TRACE(type);
        const bool passZero = std::find(std::begin(shownInPassZero), std::end(shownInPassZero), type) != std::end(shownInPassZero);
        const bool positionZero = std::find(std::begin(hiddenInPositionZero), std::end(hiddenInPositionZero), type) ==
                                  std::end(hiddenInPositionZero);
        EXPECT_EQ(CellText(*plan, 0, 3, type, true).empty(), !passZero);
        EXPECT_EQ(CellText(*plan, 5, 0, type, true).empty(), !positionZero);
        const std::string with = CellText(*plan, 5, 3, type, true);
        const std::string without = CellText(*plan, 5, 3, type, false);
        EXPECT_FALSE(with.empty());
        EXPECT_LE(without.size(), with.size()) << "without units is never longer";
    }
    // The pass is shown by its index and the position counted from 1, so indices 5 and 3 read "5,
    // 4".
    EXPECT_EQ(CellText(*plan, 5, 3, kTypePosition, true), "5, 4");
    EXPECT_EQ(CellText(*plan, 0, 0, kTypeSectionType, true), "Circle");
    EXPECT_EQ(CellText(*plan, 0, 0, kTypeSectionType, false), "C");
    EXPECT_EQ(CellText(*plan, 5, 3, kTypeWidthDifference, true), "???") << "no quantity for the width difference";
    EXPECT_EQ(CellText(*plan, 5, 3, 20870, true), "???");

    const SCSData& d = plan->GetPosition(5, 3)->GetQuerschnitt()->GetCSdata();
    char expected[64];
    // With its unit the area is rounded to whole square millimetres, without it one decimal is
    // kept. The expected texts are built from the section's own data, so they follow the fixture
    // when its numbers change.
    std::snprintf(expected, sizeof expected, "%.0f mm\xC2\xB2", d.area);
    EXPECT_EQ(CellText(*plan, 5, 3, kTypeProductArea, true), expected);
    std::snprintf(expected, sizeof expected, "%.1f", d.area);
    EXPECT_EQ(CellText(*plan, 5, 3, kTypeProductArea, false), expected);
    std::snprintf(expected, sizeof expected, "%.1f mm", d.top_half_height + d.bottom_half_height);
    EXPECT_EQ(CellText(*plan, 5, 3, kTypeHeight, true), expected);
    // The reduction is stored as a fraction and shown in percent: 0.253 reads "25.3 %".
    std::snprintf(expected, sizeof expected, "%.1f %%", d.reduction * 100.0);
    EXPECT_EQ(CellText(*plan, 5, 3, kTypeReduction, true), expected);
    EXPECT_EQ(CellText(*plan, 5, 3, kTypeLeadingGroove, true), "0.0 mm") << "without the option the depth is 0";
}

TEST_F(PlanEditor, ShortProductCellsStayEmptyAndAreNeverRead)
{
    std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
    // Two positions go from index 3 on, so pass 1 keeps 0 to 2 while pass 2 still has all five.
    // Code that takes the number of positions from one pass and uses it for another would reach
    // past the end.
    plan->GetProduct(1)->RemovePositions(3, 2); // outside the data model: pass 1 lacks two positions
    EXPECT_EQ(CellText(*plan, 1, 4, kTypeSectionType, true), "");
    EXPECT_FALSE(CellText(*plan, 2, 4, kTypeSectionType, true).empty());
    std::vector<SCell> targets;
    CopyTargets(*plan, kCmdCopyAllPasses, {2, 0}, targets);
    for (const SCell& c : targets)
        EXPECT_FALSE(c.pass == 1 && c.position >= 3);
    // Painting walks past the missing cells.
    gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(300, 400);
    gfx2d::CGraphics g(image.get());
    SGridLayout grid;
    grid.T = 14;
    LayoutGrid(grid, 300, 2, 5);
    // There is no expectation after this call: the check is that painting returns although cells
    // (1, 3) and (1, 4) do not exist.
    PaintPlanGrid(g, grid, 300, 400, plan.get(), kTypeHeight, nullptr);
}

TEST_F(PlanEditor, ShapeAndOptionCommandsRecordOneUndoEntryOnlyForAChange)
{
    std::unique_ptr<CKaliberplan> source = testsupport::RoundOvalRoundPlan();
    SDocWithPlan d(*source);
    d.Select(1, 2); // an oval
    ASSERT_EQ(d.Type(1, 2) & SECTION_SHAPE_MASK, SECTION_OVAL);
    const auto ovalState = d.State(20801);
    ASSERT_TRUE(ovalState);
    EXPECT_TRUE(ovalState->enabled && ovalState->checked);
    EXPECT_FALSE(d.State(kCmdRoundEdges)->enabled) << "round edges only on square-like shapes";

    // A command that leaves the type as it is returns false and records nothing, so choosing the
    // checked shape again does not add an empty step to the undo list.
    EXPECT_FALSE(RunSectionCommand(d.doc, 20801)) << "the current shape";
    EXPECT_FALSE(d.doc.CanUndo());

    EXPECT_TRUE(RunSectionCommand(d.doc, 20806)); // rectangle
    EXPECT_EQ(d.Type(1, 2) & SECTION_SHAPE_MASK, SECTION_RECTANGLE);
    // This has to be a fatal check, because back() on an empty list in the next line would be
    // undefined.
    ASSERT_EQ(d.doc.GetUndoList().size(), 1u);
    EXPECT_EQ(d.doc.GetUndoList().back()->GetDescription().ToUtf8(), "Cross-section 1, 3: type changed");

    // The leading groove on a rectangle, then the shape becomes a rhomb, which does not allow it.
    EXPECT_TRUE(RunSectionCommand(d.doc, kCmdLeadingGroove));
    EXPECT_NE(d.Type(1, 2) & SECTION_LEADING_GROOVE, 0u);
    EXPECT_TRUE(RunSectionCommand(d.doc, 20805));
    // The whole type is compared here, not just the masked shape, so an option bit left over from
    // the rectangle would be noticed.
    EXPECT_EQ(d.Type(1, 2), std::uint32_t(SECTION_RHOMB)) << "normalised: the leading groove dropped";
    EXPECT_EQ(d.doc.GetUndoList().size(), 3u);

    ASSERT_TRUE(d.doc.Undo());
    // The groove bit was dropped by the change to a rhomb and not by a command of its own. One
    // undo step must therefore bring back the shape and the bit together.
    EXPECT_EQ(d.Type(1, 2), std::uint32_t(SECTION_RECTANGLE) | SECTION_LEADING_GROOVE);

    // The finished product's shapes are not changed from the grid; the stock has no menu.
    d.Select(2, 2);
    EXPECT_FALSE(d.State(20800)->enabled);
    d.Select(0, 2);
    EXPECT_FALSE(d.MenuAllowed());
    d.Select(1, 1);
    EXPECT_FALSE(d.MenuAllowed());
    // Without a selection the state is an empty optional, which differs from a disabled command
    // such as the one on the finished product above, and the command itself does nothing and
    // returns false.
    d.Select(-1, -1);
    EXPECT_FALSE(d.State(20800));
    EXPECT_FALSE(RunSectionCommand(d.doc, 20800));
}

TEST_F(PlanEditor, CopyTargetsByCommand)
{
    std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan(); // P 2, N 5
    std::vector<SCell> t;
    // CopyTargets replaces what the vector held, which is why t can be used again for each
    // command. The source cell is not listed among its own targets.
    CopyTargets(*plan, kCmdCopyPosition, {1, 3}, t);
    EXPECT_EQ(t, (std::vector<SCell>{{2, 3}})) << "never pass 0";
    CopyTargets(*plan, kCmdCopyPass, {1, 3}, t);
    EXPECT_EQ(t, (std::vector<SCell>{{1, 0}, {1, 1}, {1, 2}, {1, 4}}));
    CopyTargets(*plan, kCmdCopyAllPasses, {0, 0}, t);
    // Passes 1 and 2 with five positions each give 10. The source (0, 0) belongs to the stock,
    // which is no target, so nothing is taken off for it.
    EXPECT_EQ(t.size(), 10u);
    CopyTargets(*plan, kCmdCopyEqualPosition, {1, 3}, t);
    EXPECT_TRUE(t.empty()) << "the selected cell alone, never a target";
    CopyTargets(*plan, kCmdCopySameType, {1, 3}, t); // the ovals of pass 1, columns 2-4
    EXPECT_EQ(t, (std::vector<SCell>{{1, 2}, {1, 4}}));
}

TEST_F(PlanEditor, CopyWritesTheValueIntoEveryTargetWithOneUndoEntry)
{
    std::unique_ptr<CKaliberplan> source = testsupport::RoundOvalRoundPlan();
    SDocWithPlan d(*source);
    // This writes straight into the section and leaves no undo record, so the counts below show
    // the copy commands alone. The ASSERT inside needs a lambda that returns void, and a failure
    // leaves only that lambda, not the test.
    auto set = [&](int pass, int position, double correction) {
        d.Locked([&](CKaliberplan& plan) {
            CQuerschnitt& section = *plan.GetPosition(pass, position)->GetQuerschnitt();
            SCSData data = section.GetCSdata();
            data.height_correction = correction;
            ASSERT_EQ(section.SetCSdata(data, 1), 0);
        });
    };
    auto correction = [&](int pass, int position) {
        return d.Locked([&](CKaliberplan& plan) {
            return plan.GetPosition(pass, position)->GetQuerschnitt()->GetCSdata().height_correction;
        });
    };
    set(1, 3, 0.5);
    set(2, 3, 0.5);
    d.Select(1, 3);
    // Position 3 of pass 2 already holds 0.5, the same as the source, so the one target would not
    // change. An equal value must not count as a copy, or the undo list would fill with steps that
    // do nothing.
    EXPECT_FALSE(RunCopyCommand(d.doc, kTypeHeightCorrection, kCmdCopyPosition)) << "nothing changes";
    EXPECT_FALSE(RunCopyCommand(d.doc, kTypeReduction, kCmdCopyAllPasses)) << "a type that copies nothing";
    EXPECT_FALSE(RunCopyCommand(d.doc, kTypeHeightCorrection, kCmdCopyEqualPosition));
    EXPECT_FALSE(d.doc.CanUndo());

    set(1, 3, 0.75);
    EXPECT_TRUE(RunCopyCommand(d.doc, kTypeHeightCorrection, kCmdCopyPosition));
    EXPECT_EQ(correction(2, 3), 0.75);
    EXPECT_EQ(correction(0, 3), 0.0) << "the stock is no target";
    ASSERT_EQ(d.doc.GetUndoList().size(), 1u);
    EXPECT_EQ(d.doc.GetUndoList().back()->GetDescription().ToUtf8(), "Cross-section 1, 4: copied Height Correction");

    // Every cell that takes a height correction takes it; the first two columns refuse it and are
    // skipped. Then only the first target that takes it, (1, 2), differs: still one record.
    EXPECT_TRUE(RunCopyCommand(d.doc, kTypeHeightCorrection, kCmdCopyAllPasses));
    for (int k = 1; k <= 2; ++k)
        for (int i = 2; i < 5; ++i)
            EXPECT_EQ(correction(k, i), 0.75) << k << ", " << i;
    set(1, 2, 0.1);
    // Cell (1, 2) was just set to 0.1 and the others still hold 0.75. A comparison of the last
    // target alone would miss the difference, and a record for each written cell would give more
    // than one.
    const std::size_t records = d.doc.GetUndoList().size();
    EXPECT_TRUE(RunCopyCommand(d.doc, kTypeHeightCorrection, kCmdCopyAllPasses));
    EXPECT_EQ(d.doc.GetUndoList().size(), records + 1);
    EXPECT_EQ(correction(1, 2), 0.75);
    ASSERT_TRUE(d.doc.Undo());
    // The 0.1 was written without a record of its own. Undo can return to it only because the
    // record keeps the plan as it stood right before the copy, not as the previous record left it.
    EXPECT_EQ(correction(1, 2), 0.1);

    // Position values go through the position's setter.
    d.Locked([](CKaliberplan& plan) {
        // The parameters are changed in a copy and handed back through SetParams, whose 0 means
        // that they were accepted. The copy command then takes (1, 3) as its source, still
        // selected since the start of the test.
        SRPParams params = plan.GetPosition(1, 3)->GetParams();
        params.relative_motion = 0.02;
        ASSERT_EQ(plan.GetPosition(1, 3)->SetParams(params), 0);
    });
    EXPECT_TRUE(RunCopyCommand(d.doc, kTypeRelativeMotion, kCmdCopyPass));
    EXPECT_EQ(d.Locked([](CKaliberplan& plan) { return plan.GetPosition(1, 4)->GetParams().relative_motion; }), 0.02);
}

TEST_F(PlanEditor, ArrowsScrollingAndTheOrientationSetting)
{
    struct SCase {
        const char* why;
        int orientation;
        EArrow arrow;
        SCell from;
        std::optional<SCell> to;
    };
    const SCase cases[] = {
        {"right walks the passes standing", 0, EArrow::right, {1, 2}, SCell{2, 2}},
        {"down walks the positions standing", 0, EArrow::down, {1, 2}, SCell{1, 3}},
        {"right walks the positions lying", 1, EArrow::right, {1, 2}, SCell{1, 3}},
        {"up walks the passes lying", 1, EArrow::up, {1, 2}, SCell{0, 2}},
        {"no wrap below the last position", 0, EArrow::down, {1, 4}, std::nullopt},
        {"no wrap left of the stock", 0, EArrow::left, {0, 2}, std::nullopt},
        {"the finished product is the last pass", 0, EArrow::right, {3, 0}, std::nullopt},
        {"nothing without a selection", 0, EArrow::down, {-1, -1}, std::nullopt},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The 3 is the last pass and the 5 the number of positions, so passes run from 0 to 3 and
        // positions from 0 to 4. A step past either end gives an empty result and not the cell at
        // the other side.
        EXPECT_EQ(ArrowTarget(c.orientation, c.arrow, c.from, 3, 5), c.to);
    }

    // Only the direction of the wheel counts: a delta of 120 and one of 240 both scroll by 10, and
    // a positive delta scrolls towards the start.
    EXPECT_EQ(WheelScroll(240), WheelScroll(120));
    EXPECT_EQ(WheelScroll(120), -10);
    EXPECT_EQ(WheelScroll(-360), 10);
    EXPECT_EQ(ClampScroll(500, 0, 600, 200), 400) << "stops at maximum - page";
    EXPECT_EQ(ClampScroll(-5, 0, 600, 200), 0);
    // Here maximum - page is 100 - 200 = -100, below the minimum. The lower limit has to win, or
    // short content would be pushed down from the top.
    EXPECT_EQ(ClampScroll(50, 0, 100, 200), 0) << "content shorter than the page";
    EXPECT_EQ(ScrollRequest(EScrollCode::pageDown, 30, 200, 0), 230);
    EXPECT_EQ(ScrollRequest(EScrollCode::thumbTrack, 30, 200, 77), 77);
    // A code that asks for no movement gives an empty optional. A 0 would be taken as a request to
    // scroll to the start.
    EXPECT_EQ(ScrollRequest(EScrollCode::other, 30, 200, 77), std::nullopt);

    ScopedUserFolders folders;
    ResetSettingsToStartValues();
    EXPECT_FALSE(SetEditorOrientation(0)) << "unchanged: nothing saved";
    EXPECT_TRUE(SetEditorOrientation(OrientationOfCommand(kCmdHorizontal)));
    EXPECT_EQ(EditorOrientation(), 1);
    // The settings are shared by the whole process, so the orientation goes back to its start
    // value for the tests that run after this one.
    ResetSettingsToStartValues();
}

TEST_F(PlanEditor, FloatFieldTextsReadingsAndSpinSteps)
{
    using namespace floatfield;
    // The number of decimals is not simply the digits after the point: 0.5 at 3 reads "0.50" and
    // 2.5 at 2 reads "2.5", while 2.25 at 2 keeps both its digits. Whole values lose the point, as
    // 3.0 does, and the two limit values are shown as words.
    struct SShow {
        double value;
        int decimals;
        const char* text;
    };
    const SShow shows[] = {
        {3.0, 2, "3"},          {2.5, 2, "2.5"},        {2.25, 2, "2.25"},      {0.5, 0, "0.500000"},
        {1.0000001, 0, "1"},    {0.1, -1, "0.1"},       {kMaximum, 2, "Maximum"}, {kMinimum, 2, "Minimum"},
        {-2.0, 3, "-2"},        {2.1, 2, "2.1"},        {0.5, 3, "0.50"},
    };
    for (const SShow& s : shows) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(FormatValue(s.value, s.decimals), s.text);
    }
    // Written out in full, 1e300 has 301 digits before the point, so the text has to be held to
    // the length the field can show.
    EXPECT_LE(FormatValue(1e300, 0).size(), kShownChars);

    // A default range is switched off and sets no limits, so the words for the limits are
    // accepted. With a range from -1000 to 1000 switched on, "max" is refused as too large like
    // any other number above it.
    SRange off;
    EXPECT_EQ(ParseValue("max", off).value, kMaximum);
    EXPECT_EQ(ParseValue("MIN", off).value, kMinimum);
    EXPECT_EQ(ParseValue("  1.5 ", off).value, 1.5);
    EXPECT_EQ(ParseValue("abc", off).error, kNotANumber);
    EXPECT_EQ(ParseValue("1.7976931348623157e308", off).error, kNotANumber) << "only the word is the limit";
    const SRange on{true, -1000.0, 1000.0};
    EXPECT_EQ(ParseValue("max", on).error, kAboveMaximum);
    EXPECT_EQ(ParseValue("-1000.5", on).error, kBelowMinimum);
    EXPECT_EQ(ErrorText(kAboveMaximum, on).ToUtf8(), "Please enter a number not above 1000.");

    // 0.0625 * 1000 is exactly 62.5 in binary, a true tie, so the result shows the rounding rule
    // and not a floating-point error.
    EXPECT_EQ(ValueTimesThousand(0.0625), 63) << "62.5 rounds away from zero";
    EXPECT_EQ(ValueTimesThousand(-0.0625), -63);
    // The step is added first and the sum then rounded to the given decimals: 1.26 + 0.1 = 1.36,
    // which becomes 1.4. Rounding before adding would give the same here, but 1.4 has no exact
    // binary form, hence the tolerance below.
    const std::optional<double> spun = SpinValue(1.26, 0.1, 1, -1000, 1000);
    ASSERT_TRUE(spun);
    EXPECT_NEAR(*spun, 1.4, 1e-12);
    // 999.95 + 0.1 is 1000.05, above the limit. The step is refused as a whole and not shortened
    // to end at 1000.
    EXPECT_FALSE(SpinValue(999.95, 0.1, 1, -1000, 1000)) << "leaves the range";

    // Each entry gives the first row of its colour, which then holds until the next entry starts:
    // row 4 still has the first colour, row 5 the second, and so has each row after it. An empty
    // list gives black.
    const SColorRange ranges[] = {{0, 0x000000}, {5, 0x808080}};
    EXPECT_EQ(RowTextColor(ranges, 0), 0u);
    EXPECT_EQ(RowTextColor(ranges, 4), 0u);
    EXPECT_EQ(RowTextColor(ranges, 5), 0x808080u);
    EXPECT_EQ(RowTextColor(ranges, 99), 0x808080u);
    EXPECT_EQ(RowTextColor({}, 3), 0u);
}

TEST_F(PlanEditor, MassShiftPreviewsUnderTheLockAndApplyMovesTheOffset)
{
    std::unique_ptr<CKaliberplan> source = testsupport::RoundOvalRoundPlan();
    SDocWithPlan d(*source);
    EXPECT_FALSE(floatfield::PreviewCurveShift(&d.doc, 3.0)) << "no selected curve";
    // The rebuild refreshes the plan's curves under the lock: the test's curve goes in and is
    // read under it too.
    CMassenverteilung& md = *d.doc.GetMassenverteilung();
    std::int32_t id = 0;
    // The curve is looked up by its id on each call, since a reference kept from an earlier lock
    // could be stale after a rebuild. The properties come back as a copy, so they can be read once
    // the lock is released.
    const auto curve = [&] {
        CCPOwnerLock lock(&d.doc);
        return md.Curves().FindById(id)->GetProperties();
    };
    {
        CCPOwnerLock lock(&d.doc);
        md.Curves().m_items.emplace_back(&md);
        CMasListItem& added = md.Curves().m_items.back();
        id = added.GetId();
        SMDCurveProps props = added.GetProperties();
        props.bSelected = 1;
        props.dStart = 10.0;
        added.SetProperties(props);
    }

    EXPECT_TRUE(floatfield::PreviewCurveShift(&d.doc, 3.0));
    // The preview puts the shift beside the start value and leaves dStart at 10. Applying it makes
    // 10 + 3 = 13 and sets the shift back to 0; a shift left standing would be counted twice.
    EXPECT_EQ(curve().dShift, 3.0);
    EXPECT_TRUE(floatfield::ApplyCurveShift(&d.doc));
    EXPECT_EQ(curve().dStart, 13.0);
    EXPECT_EQ(curve().dShift, 0.0);
}

// ---- painting

namespace {

std::uint32_t Pixel(cairo_surface_t* s, int x, int y)
{
    // Cairo may hold back drawing, so the surface must be flushed before its memory is read
    // directly. The stride is in bytes and can exceed width * 4, which is why rows are stepped by
    // it. The coordinates are not checked here, so callers keep them inside the image.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

} // namespace

TEST_F(PlanEditor, PaintShowsBandPassCellOutlineAndTheTypeColourInTheIcon)
{
    std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan(); // 3 passes, 5 positions
    plan->SetSelectedPosition(1, 2);
    SGridLayout grid;
    grid.T = 14;
    LayoutGrid(grid, 330, 2, 5); // W 110, H 134, G 0, below a band of 20
    ASSERT_EQ(grid.W, 110);
    const int width = 330, height = grid.captionTop + 5 * 134;
    gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(width, height);
    {
        // The graphics object ends with this block, before the first pixel is read.
        gfx2d::CGraphics g(image.get());
        PaintPlanGrid(g, grid, width, height, plan.get(), kTypeSectionType, nullptr);
    }
    cairo_surface_t* s = image.get();
    // A cell of pass k and position i starts at x = W * k and y = top + H * i, with the icon as a
    // W by W square at its top and the text in the 24 rows below. The probes are offsets from
    // there: H * 2 + W / 2 is the height of the icon centre in position 2.
    const int W = 110, H = 134, top = grid.captionTop;
    // The band through the icon centres of position 2, in the stock's column, beside its icon.
    EXPECT_EQ(Pixel(s, W - 6, top + H * 2 + W / 2), kPaintBand);
    // Selected pass 1 (x 110..219) outside the selected cell: its fill.
    EXPECT_EQ(Pixel(s, W + 5, top + H * 4 + W + 2), kPaintSelectedPass);
    // The selected cell (1, 2) around its icon: the cell colour; its outline black.
    EXPECT_EQ(Pixel(s, W + 3, top + H * 2 + W + 2), kPaintSelectedCell);
    // The mask removes the alpha byte, so that black is compared by its colour alone.
    EXPECT_EQ(Pixel(s, W + 40, top + H * 2) & 0xFFFFFFu, 0u) << "top outline of the selected cell";
    // The pass outline at pass 2's left edge.
    EXPECT_EQ(Pixel(s, 2 * W, top + H * 4 + 50), kPaintPassOutline);
    // An unselected cell of pass 2 away from its icon and text: white.
    EXPECT_EQ(Pixel(s, 2 * W + 3, top + H * 3 + 3), kPaintBackground);
    // The centre of the finished product's round icon at (2, 3): the type colour of a round.
    const std::uint32_t round = SectionTypeColor(SECTION_ROUND);
    // The type colour has red in its lowest byte and blue in the third, the image the other way
    // round with alpha on top. Red and blue are exchanged and the alpha set to opaque: 0x0000FF
    // becomes 0xFFFF0000.
    const std::uint32_t argb = 0xFF000000u | ((round & 0xFF) << 16) | (round & 0xFF00) | ((round >> 16) & 0xFF);
    EXPECT_EQ(Pixel(s, 2 * W + W / 2, top + H * 3 + W / 2), argb);
    // Its text "Circle" under the icon stands centred in the cell, not from the cell's middle on.
    int first = width, lastDark = -1;
    // The search covers the strip under the icon, across the last column. The lower bound starts
    // at the image width and the upper at -1, so if no dark pixel is found the ASSERT below fails
    // instead of giving a false middle. The text must centre on 220 + 55 = 275, within 2 pixels.
    for (int y = top + H * 3 + W; y < top + H * 4; ++y)
        for (int x = 2 * W; x < width; ++x)
            if ((Pixel(s, x, y) & 0xFFu) < 0x80u) {
                first = std::min(first, x);
                lastDark = std::max(lastDark, x);
            }
    ASSERT_GT(lastDark, first);
    EXPECT_NEAR((first + lastDark) / 2.0, 2 * W + W / 2.0, 2.0) << first << ".." << lastDark;
}

namespace {

// Pixels darker than mid-grey inside a rectangle of the image (text strokes).
int DarkPixels(cairo_surface_t* s, const SPixelRect& r)
{
    // The rectangle is clipped to the image, so a caption box that reaches past an edge is counted
    // as far as it is visible. Only the lowest byte, blue, is compared, which is enough to tell
    // dark strokes from a light ground.
    int dark = 0;
    for (int y = std::max(r.y, 0); y < r.y + r.height && y < cairo_image_surface_get_height(s); ++y)
        for (int x = std::max(r.x, 0); x < r.x + r.width && x < cairo_image_surface_get_width(s); ++x)
            dark += (Pixel(s, x, y) & 0xFFu) < 0x80u;
    return dark;
}

} // namespace

// The captions stand in their bands over every column and row, the top band stays while the
// rows scroll under it, and no cell paints over a band.
TEST_F(PlanEditor, CaptionBandsNameEveryColumnAndRowAndTheTopOneStaysWhileScrolling)
{
    std::unique_ptr<CKaliberplan> plan = testsupport::AlternatingPassPlan(5); // 6 columns, 20 rows
    const int width = 420, height = 400;
    for (const int scroll : {0, 250}) {
        SCOPED_TRACE(testing::Message() << "scroll " << scroll);
        gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(width, height);
        SGridLayout grid;
        {
            gfx2d::CGraphics g(image.get());
            grid.T = 14;
            // The caption width must be in the grid before LayoutGrid runs, which derives the left
            // band from it and divides only the rest of the 420 pixels among the six columns.
            grid.rowCaptionText = RowCaptionTextWidth(g, 0, 5, 20);
            LayoutGrid(grid, width, 5, 20);
            grid.S = scroll;
            PaintPlanGrid(g, grid, width, height, plan.get(), kTypeSectionType, nullptr);
        }
        cairo_surface_t* s = image.get();
        ASSERT_GT(grid.captionLeft, 0);
        for (int c = 0; c <= 5; ++c) {
            const SPixelRect box = ColumnCaptionRect(grid, c);
            EXPECT_GT(DarkPixels(s, box), 10) << "column " << c;
            // A caption box may reach half a gap beyond its column on the right, so that half is
            // taken off before the comparison with the image width.
            EXPECT_LE(box.x + box.width - grid.G / 2, width) << "the last column's caption is in view";
        }
        EXPECT_EQ(Pixel(s, grid.captionLeft + 1, 1), kPaintCaptionBand) << "the top band over the scrolled rows";
        EXPECT_EQ(Pixel(s, 1, grid.captionTop + 1), kPaintCaptionBand) << "the left band";
        for (int r = 0; r < 20; ++r) {
            const SPixelRect box = RowCaptionRect(grid, r);
            // After scrolling by 250 the first rows lie under the top band, and others run off the
            // lower edge. Their captions may be cut or hidden, so only rows whose caption box is
            // fully in view are counted.
            if (box.y >= grid.captionTop && box.y + grid.W < height) {
                EXPECT_GT(DarkPixels(s, box), 10) << "row " << r;
            }
        }
    }
}

TEST_F(PlanEditor, ACellTextThatDoesNotFitDropsItsUnitThenShowsDots)
{
    std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
    gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(10, 10);
    gfx2d::CGraphics g(image.get());
    const gfx2d::CFont& font = gfx2d::GetCachedFont("Sans", 12.0f, 0);
    const std::string with = CellText(*plan, 1, 3, kTypeProductArea, true);
    const std::string without = CellText(*plan, 1, 3, kTypeProductArea, false);
    const int withWidth = static_cast<int>(std::ceil(g.MeasureString(with, font).width));
    const int withoutWidth = static_cast<int>(std::ceil(g.MeasureString(without, font).width));
    ASSERT_LT(withoutWidth + 1, withWidth + 2) << "the fixture's texts must differ in width";
    // A pixel spare on each side: no text touches the cell's or the pass's outline.
    EXPECT_EQ(FitCellText(g, font, *plan, 1, 3, kTypeProductArea, withWidth + 2), with);
    EXPECT_EQ(FitCellText(g, font, *plan, 1, 3, kTypeProductArea, withWidth + 1), without);
    EXPECT_EQ(FitCellText(g, font, *plan, 1, 3, kTypeProductArea, withoutWidth + 2), without);
    EXPECT_EQ(FitCellText(g, font, *plan, 1, 3, kTypeProductArea, withoutWidth + 1), "...");
    const int dotsWidth = static_cast<int>(std::ceil(g.MeasureString("...", font).width));
    EXPECT_EQ(FitCellText(g, font, *plan, 1, 3, kTypeProductArea, dotsWidth + 1), "") << "not even the dots fit";
    // The reduction has no text in pass 0. An empty text is not the same as one that had to be
    // cut, so no dots appear, however narrow the cell.
    EXPECT_EQ(FitCellText(g, font, *plan, 0, 3, kTypeReduction, 1), "") << "nothing shown stays nothing";
}

// The pointer over a cell learns which pass and cross-section it is, the shape, and the value
// the cell may have to shorten, in full.
TEST_F(PlanEditor, ACellTipNamesPassCrossSectionShapeAndTheWholeValue)
{
    std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan(); // pass 1 oval
    struct SCase {
        SCell cell;
        std::int32_t type;
        std::string tip;
    };
    // The first line names the cell and its shape, and a second line with the value follows only
    // if there is more to tell. The section type is already in the first line, and an empty value
    // adds no line. A cell outside the plan, like position 9, has no tip at all.
    const SCase cases[] = {
        {{1, 2}, kTypeSectionType, "Pass 1, Cross-section 3: Oval"},
        {{2, 4}, kTypeProductArea, "Pass 2, Cross-section 5: Circle\nProduct cross-section area: " +
                                       CellText(*plan, 2, 4, kTypeProductArea, true)},
        {{0, 2}, kTypeReduction, "Pass 0, Cross-section 3: Circle"}, // pass 0 shows no reduction
        {{1, 9}, kTypeSectionType, ""},                                // no such cross-section
        {{-1, -1}, kTypeSectionType, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.pass << ", " << c.cell.position);
        EXPECT_EQ(CellToolTip(*plan, c.cell, c.type), c.tip);
    }
}

TEST_F(PlanEditor, PaintWithoutPlanIsWhite)
{
    gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(40, 30);
    {
        gfx2d::CGraphics g(image.get());
        SGridLayout grid;
        // Neither the grid nor the plan is filled in: LayoutGrid was not called and the plan is
        // null. Painting must cope with both and still clear the image, which the pixel in its
        // middle shows.
        PaintPlanGrid(g, grid, 40, 30, nullptr, kTypeSectionType, nullptr);
    }
    EXPECT_EQ(Pixel(image.get(), 20, 15), kPaintBackground);
}
