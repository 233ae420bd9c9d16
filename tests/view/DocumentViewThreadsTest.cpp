// The document view's scene copy against the document's background rebuild: the view draws
// its own deep copy, taken under the document lock inside the view lock, and takes a new one
// only when told (hint 512). Run under ThreadSanitizer too.
#include "document/TolmirDoc.h"
#include "foundation/events/CEventManager.h"
#include "geometry/core/Box.h"
#include "geometry/core/GroupArray.h"
#include "inspector/CadUI.h"
#include "rolling/Kaliberplan.h"
#include "view/TolmirView.h"
#include "foundation/events/UITaskQueue.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"

#include "testsupport/TechnologyPlan.h"
#include "testsupport/view/NullViewHost.h"
#include "testsupport/view/QuietDoc.h"
#include "testsupport/view/StockEditPasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

namespace {

// Rebuilds the products' 3D geometry in the background, as often as the test asks.
class CRebuildingDoc final : public CTolmirDoc {
public:
    std::atomic<int> rebuilds{0};
    ~CRebuildingDoc() override { StopUpdateThread(); }

protected:
    SUpdateThreadContext MakeUpdateContext() override
    {
        SUpdateThreadContext c = CTolmirDoc::MakeUpdateContext();
        c.buildProducts = [this](CKaliberplan& plan) {
            plan.Build3DProducts();
            ++rebuilds;
        };
        c.buildTools = [](CKaliberplan&) {};
        return c;
    }
};

} // namespace

TEST(DocumentViewThreads, OneCopyUntilHint512WhileTheUpdateThreadRebuilds)
{
    CRebuildingDoc doc;
    ASSERT_TRUE(doc.OnNewDocument()); // a new plan is rebuilt at once
    testsupport::CNullViewHost host{SPoint2{200, 150}};
    CTolmirView view(host, doc, nullptr);

    CGeo* first = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int frames = 0;
    while ((doc.rebuilds.load() == 0 || frames < 3) && std::chrono::steady_clock::now() < deadline) {
        view.LockView();
        CGeo* scene = view.GetSceneGeometry();
        if (scene) {
            if (!first)
                first = scene;
            EXPECT_EQ(scene, first);
            scene->GetBoundingBox(); // reads the copy while the plan's own is replaced
            ++frames;
        }
        view.UnlockView();
        std::this_thread::yield();
    }
    ASSERT_GT(doc.rebuilds.load(), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view.GetSceneCopies(), 1u);

    view.OnUpdate(HINT_DROP_SCENE);
    view.LockView();
    EXPECT_NE(view.GetSceneGeometry(), nullptr);
    view.UnlockView();
    EXPECT_EQ(view.GetSceneCopies(), 2u);
    doc.OnCloseDocument();
    CEventManager::ProcessEvents();
}

// The mass-distribution view against rebuild passes that refresh the plan's curves: an edit,
// then the view's readers (events, the diagram rebuilt from them, the tooltip's values, a click
// that picks a curve, the page drawn, the sheet's page count) over and over until the pass the
// edit started is done; and again. Bounded by edits, not by time. A reader that reads the
// distribution without the document lock meets the refresh in every run.
TEST(DocumentViewThreads, TheDiagramReadsTheCurvesUnderTheLockWhileRebuildPassesRefreshThem)
{
    constexpr int kEdits = 16;
    CEagerQuietDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    {
        std::unique_ptr<CKaliberplan> source = testsupport::RoundOvalRoundPlan();
        source->TakeSnapshot();
        CCPOwnerLock lock(&doc);
        lock.GetPlan()->RestoreSnapshot(source->GetSnapshot());
    }
    testsupport::CNullViewHost host{SPoint2{400, 300}};
    CTolmirView view(host, doc, nullptr);
    view.Subscribe();
    view.SetViewMode(CTolmirView::DescriptorForKind(5));
    gfx2d::SurfacePtr image = gfx2d::MakeImageSurface(400, 300);
    gfx2d::CGraphics g(image.get());

    int diagrams = 0;
    // The pointer first: right after an edit it meets the pass that the edit started.
    const auto readers = [&] {
        for (const SPoint2 p : {SPoint2{200, 150}, SPoint2{120, 200}}) {
            view.OnMouseMove(p, p);
            view.OnLButtonDown(p, 0);
            view.OnLButtonUp(p, 0);
        }
        view.Scroll(0, 1, 0);
        CEventManager::ProcessEvents();
        RunUITasks();
        if (view.GetDiagram())
            ++diagrams;
        view.ZoomAllToSize(400, 300);
        view.DrawOverlayText(g, 400, 300);
    };
    // Every pass wrote the curves it refreshed (each edit changes them): the readers met writes.
    int refreshes = 0;
    testsupport::EditStockWhileReading(doc, kEdits, readers, refreshes);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GE(refreshes, kEdits) << "one per edit at least";
    EXPECT_GT(diagrams, 0) << "the curves came and the diagram showed them";
    doc.OnCloseDocument();
    CEventManager::ProcessEvents();
    RunUITasks();
}
