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

#include "testsupport/view/NullViewHost.h"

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
