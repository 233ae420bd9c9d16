// The CAD view's canvas on a real X display (Xvfb, GLX): a frame appears with its surfaces where
// the camera puts them, and the mouse reaches the view as the user moves it.
#include "CanvasCapture.h"
#include "GuiFixture.h"

#include "foundation/events/CEventManager.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/BezSurf.h"
#include "view/CADViewEx.h"
#include "view/render/Renderer.h"
#include "view/wx/CadCanvas.h"

#include "testsupport/geometry/FlatPatch.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/frame.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using testsupport::FlatPatch;

class CSceneView final : public CCADViewEx {
public:
    using CCADViewEx::CCADViewEx;
    CGeo* GetSceneGeometry() override { return scene; }
    CGroupArray* scene = nullptr;
};

void Pump(int ms) { PumpToolkit(ms); }

class CadCanvasGui : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            // The two patches span x from -40 to -10 and from 10 to 40, which leaves an empty
            // strip around the middle where a pick must find nothing.
            auto patch = FlatPatch(-40 + 50 * i, -20, -10 + 50 * i, 20);
            // The raw pointer is taken before the move hands the patch to the scene, since patch
            // is null afterwards.
            patches[i] = patch.get();
            scene.Add(std::move(patch));
        }
        frame = new wxFrame(nullptr, wxID_ANY, "CAD view", wxDefaultPosition, wxSize(320, 240));
        // The canvas gets ownership of the view it asks for; the fixture keeps only a borrowed
        // pointer, which is valid as long as the canvas holds the view.
        canvas = new CCadCanvas(frame, [this](CViewHost& host) {
            auto v = std::make_unique<CSceneView>(host);
            v->scene = &scene;
            view = v.get();
            return v;
        });
        frame->Show();
        // The context may come only after the frame is shown, so the toolkit is pumped up to 100
        // times for 20 ms, about two seconds, before the test gives up.
        for (int i = 0; i < 100 && !canvas->IsReady(); ++i)
            Pump(20);
        ASSERT_TRUE(canvas->IsReady()) << "no OpenGL 4.3 context on the display";
        view->ZoomAll();
        canvas->Refresh();
        canvas->Update();
        Pump(100);
        // Events raised during the setup are dropped, so a test sees only what its own input
        // causes.
        geoEvents.clear();
    }
    void TearDown() override
    {
        // Destroy defers the deletion of a top-level window to the event loop. Pumping lets the
        // canvas and view go while the scene they point to still exists.
        frame->Destroy();
        Pump(50);
        CEventManager::ProcessEvents();
    }
    void Mouse(wxEventType type, int x, int y, bool shift = false)
    {
        wxMouseEvent e(type);
        e.SetPosition({x, y});
        e.SetShiftDown(shift);
        e.SetEventObject(canvas);
        // The handler runs synchronously, and the queued events are then delivered, so geoEvents
        // is up to date when Mouse returns.
        canvas->GetEventHandler()->ProcessEvent(e);
        CEventManager::ProcessEvents();
    }

    CGroupArray scene;
    CGeo* patches[2] = {};
    wxFrame* frame = nullptr;
    CCadCanvas* canvas = nullptr;
    CSceneView* view = nullptr;
    std::vector<std::pair<std::int64_t, std::int32_t>> geoEvents;
    // Declared after geoEvents and therefore destroyed before it, as the handler writes into that
    // vector.
    CEventHandlerToken token{CEventManager::AddHandler<CGeoChangedEvent>(
        [this](CGeoChangedEvent* e) { geoEvents.emplace_back(e->m_nEntityId, std::int32_t(e->m_nKind)); })};
};

} // namespace

TEST_F(CadCanvasGui, FrameShowsTheSurfacesWhereTheyArePicked)
{
    CRenderer* r = view->GetRenderer();
    ASSERT_NE(r, nullptr);
    const SPoint2 size = canvas->GetClientSize();
    // A client width of 300 gives columns 75 and 225 on the patches, and 150 in the gap.
    const int left = size.x / 4, right = 3 * size.x / 4, y = size.y / 2;
    ASSERT_TRUE(canvas->MakeCurrent());
    EXPECT_EQ(r->PickSurface(left, y), patches[0]);
    EXPECT_EQ(r->PickSurface(right, y), patches[1]);
    EXPECT_EQ(r->PickSurface(size.x / 2, y), nullptr);
    // The surface's pixel differs from the background's between the patches (the frame as the
    // image export copies it, rows top-down).
    const std::vector<std::uint8_t> bits = CaptureRendererFrame(*r, size);
    ASSERT_FALSE(bits.empty());
    // Four bytes per pixel, row by row: at width 300, y 100 and left 75 the offset is (100 * 300 +
    // 75) * 4 = 120300.
    const std::uint8_t* on = &bits[(std::size_t(y) * size.x + left) * 4];
    const std::uint8_t* off = &bits[(std::size_t(y) * size.x + size.x / 2) * 4];
    // Sums the differences of the three colour channels and leaves alpha out. The bytes are
    // promoted to int, so a negative difference does not wrap.
    EXPECT_GT(std::abs(on[0] - off[0]) + std::abs(on[1] - off[1]) + std::abs(on[2] - off[2]), 30);
}

TEST_F(CadCanvasGui, ClickSelectsAMovedPressRotatesHoverAndLeave)
{
    const SPoint2 size = canvas->GetClientSize();
    const int left = size.x / 4, right = 3 * size.x / 4, y = size.y / 2;
    ASSERT_TRUE(canvas->MakeCurrent());

    Mouse(wxEVT_LEFT_DOWN, left, y);
    Mouse(wxEVT_MOTION, left + 1, y);
    Mouse(wxEVT_MOTION, left + 2, y);
    // The release is one pixel from the press, with motion in between, and that already rules out
    // a click.
    Mouse(wxEVT_LEFT_UP, left + 1, y);
    EXPECT_FALSE(patches[0]->IsSelected()) << "moved between press and release";

    Mouse(wxEVT_LEFT_DOWN, left, y);
    Mouse(wxEVT_LEFT_UP, left, y);
    EXPECT_TRUE(patches[0]->IsSelected());

    // Drops the events of the selection above, so the list compared at the end holds the hover's
    // alone.
    geoEvents.clear();
    canvas->Refresh();
    canvas->Update();
    Pump(50);
    ASSERT_TRUE(canvas->MakeCurrent());
    Mouse(wxEVT_MOTION, left, y + 1);
    Mouse(wxEVT_MOTION, right, y + 1);
    EXPECT_TRUE(patches[1]->IsHighlighted());
    Mouse(wxEVT_LEAVE_WINDOW, right, y + 1);
    EXPECT_FALSE(patches[1]->IsHighlighted());
    // Entering the left patch highlights it, moving to the right one clears the first and
    // highlights the second, and leaving the window clears that: two events per patch, in this
    // order.
    const std::vector<std::pair<std::int64_t, std::int32_t>> expected = {
        {patches[0]->GetId(), 4}, {patches[0]->GetId(), 4}, {patches[1]->GetId(), 4}, {patches[1]->GetId(), 4}};
    EXPECT_EQ(geoEvents, expected);
}
