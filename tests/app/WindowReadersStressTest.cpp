// The window's readers of a project against its rebuild thread, for ThreadSanitizer: an edit,
// then the readers over and over while the pass it starts rebuilds the products and refreshes
// the plan's curves, until the pass is done; and again. Bounded by edits, not by time: every
// edit starts one pass, and the readers run while it runs. A reader that reads without the
// document lock meets the pass's writes in every run.

#include "app/core/PlanEditor.h"
#include "app/core/PlanEditorPaint.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "inspector/explorer/DocumentEntries.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"
#include "testsupport/view/QuietDoc.h"
#include "testsupport/view/StockEditPasses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

using namespace planedit;

namespace {

void Idle()
{
    CEventManager::ProcessEvents();
    RunUITasks();
}

} // namespace

TEST(WindowReaders, ReadUnderTheLockWhileRebuildPassesRefreshTheCurves)
{
    RegisterPlanEditorStrings();
    constexpr int kEdits = 24;
    CEagerQuietDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    {
        std::unique_ptr<CKaliberplan> source = testsupport::RoundOvalRoundPlan();
        source->TakeSnapshot();
        CCPOwnerLock lock(&doc);
        lock.GetPlan()->RestoreSnapshot(source->GetSnapshot());
        lock.GetPlan()->SetSelectedPosition(1, 2);
    }
    // The explorer's mass-distribution branch, rebuilt on every refresh that adds curves.
    auto explorer = std::make_unique<CTolmirMassDisEntry>(&doc);
    gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(400, 600);
    gfx2d::CGraphics g(image.get());
    SGridLayout grid;
    grid.T = 14;

    // The readers, in the window's order of an idle turn: events (the explorer follows the
    // refreshed curves), the explorer's rows, the command update handlers, the editor's paint.
    std::int64_t rowsRead = 0;
    const auto readers = [&] {
        Idle();
        for (const auto& row : explorer->GetChildren()) {
            row->GetColor();
            row->GetStateIcons();
            ++rowsRead;
        }
        CCPOwnerLock lock(&doc);
        CKaliberplan& plan = *lock.GetPlan();
        for (std::int32_t command : {20800, 20801, 20805, 20806, kCmdRoundEdges, kCmdLeadingGroove})
            SectionCommandState(plan, command);
        ContextMenuAllowed(plan);
        for (std::int32_t type = kTypeFirst; type <= kTypeLast; ++type)
            CellText(plan, 1, 2, type, true);
        LayoutGrid(grid, 400, plan.GetPassCount() + 1, plan.GetProduct(1)->GetSize());
        PaintPlanGrid(g, grid, 400, 600, &plan, kTypeHeight, nullptr);
    };
    // Every pass wrote the curves it refreshed (each edit changes them): the readers met writes.
    int refreshes = 0;
    testsupport::EditStockWhileReading(doc, kEdits, readers, refreshes);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GE(refreshes, kEdits) << "one per edit at least";
    EXPECT_GT(rowsRead, 0);
    {
        // Every pass refreshed the curves of the edited pass and the finished product.
        CCPOwnerLock lock(&doc);
        EXPECT_GE(doc.GetMassenverteilung()->Curves().GetSize(), 3);
    }
    explorer.reset();
    doc.OnCloseDocument();
    Idle();
}
