// The CAD view's logic as a user meets it: commands, modes, clicks, hover and the events they
// post, headless; and its frames through EGL: passes, picking, overlay and what a repeated frame
// sends to GL.
#include "view/render/EglFixture.h"

#include "foundation/StringTable.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/IsoColorSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "tests/exchange/CadDataFolder.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "view/CADViewEx.h"
#include "view/render/Draw.h"
#include "view/render/IsoStore.h"
#include "view/render/Renderer.h"

#include "testsupport/geometry/FlatPatch.h"
#include "testsupport/geometry/SurfacesOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <set>
#include <functional>
#include <vector>

namespace {

using testsupport::FlatPatch;

// Takes the place of the window: it records what the view asks for and answers from plain fields
// that a test can set. Nothing is shown and nothing runs by itself.
class CTestHost final : public CViewHost {
public:
    void Invalidate() override { ++invalidations; }
    SPoint2 GetClientSize() const override { return size; }
    void SetScrollStyle(bool v, bool h) override { scroll = {v, h}; }
    void DeactivateTooltip() override { tooltipActive = false; }
    void ShowTooltip(const std::string& text) override
    {
        tooltip = text;
        tooltipActive = true;
    }
    bool TrackMouseLeave() override { return true; }
    void ShowMessage(const CString& text) override { messages.push_back(text.ToUtf8()); }
    // Queued tasks wait until a test calls RunTasks, so the state between asking for work and
    // doing it can be examined.
    void RunLater(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    // Runs the queued tasks (and those they queue); how many ran.
    int RunTasks()
    {
        int n = 0;
        while (!tasks.empty()) {
            // The task is moved out and removed before it runs, because it may append to the same
            // queue. The loop ends only when no task is left, so a task that queued itself each
            // time would keep it running.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
            ++n;
        }
        return n;
    }

    int invalidations = 0;
    // The expected zoom factors in the logic tests are worked out from this size.
    SPoint2 size{120, 90};
    std::pair<bool, bool> scroll{false, false};
    // Starts as true so that a call of DeactivateTooltip leaves a visible trace.
    bool tooltipActive = true;
    std::string tooltip;
    std::vector<std::string> messages;
    std::deque<std::function<void()>> tasks;
};

class CSceneView final : public CCADViewEx {
public:
    explicit CSceneView(CViewHost& host) : CCADViewEx(host) {}
    CGeo* GetSceneGeometry() override { return scene; }
    // Not owned. Null stands for a view without a scene, and a test that frees its geometry must
    // reset this first.
    CGroupArray* scene = nullptr;
};

// Every posted geometry event, in order.
struct SEvents {
    // Pairs of entity id and event kind. The handlers below capture "this", so an SEvents must
    // stay where it was built. The tokens are declared after the lists they write to and are
    // therefore destroyed before them.
    std::vector<std::pair<std::int64_t, std::int32_t>> geo;
    std::vector<std::int32_t> settings;
    int viewModes = 0;
    CEventHandlerToken a{CEventManager::AddHandler<CGeoChangedEvent>(
        [this](CGeoChangedEvent* e) { geo.emplace_back(e->m_nEntityId, std::int32_t(e->m_nKind)); })};
    CEventHandlerToken b{CEventManager::AddHandler<CGlobalSettingChangedEvent>(
        [this](CGlobalSettingChangedEvent* e) { settings.push_back(std::int32_t(e->m_nSetting)); })};
    CEventHandlerToken c{CEventManager::AddHandler<CViewModeChangedEvent>([this](CViewModeChangedEvent*) { ++viewModes; })};
    // Events are queued when posted. A test sees them in the lists only after this call, and a
    // check that nothing was posted means little without it.
    void Deliver() { CEventManager::ProcessEvents(); }
};

class CADViewLogic : public testing::Test {
protected:
    void SetUp() override
    {
        // The last cursor and the iso settings are static and outlive a view, so each test puts
        // them back first.
        CCADViewEx::ResetLastCursor();
        SetIsoColorSettings(SIsoColorSettings::StartValues());
        for (int i = 0; i < 2; ++i) {
            // Patch 0 covers x from -40 to -10 and patch 1 from 10 to 40, both with y from -20 to
            // 20. Together they span 80 x 40, with a gap of 20 around x = 0.
            auto patch = FlatPatch(-40 + 50 * i, -20, -10 + 50 * i, 20);
            // The raw pointer is kept before the move hands the patch to the scene, which owns it
            // from then on.
            patches[i] = patch.get();
            scene.Add(std::move(patch));
        }
        view.scene = &scene;
    }
    CTestHost host;
    CSceneView view{host};
    CGroupArray scene;
    CGeo* patches[2] = {};
    SEvents events;
};

} // namespace

TEST_F(CADViewLogic, StartsInDynamicViewShadedAndWireframe)
{
    EXPECT_EQ(view.GetMode(), 1);
    // 3 is shaded (1) plus wireframe (2).
    EXPECT_EQ(view.GetRenderFlags(), 3);
    EXPECT_EQ(view.GetTransparency(), 1);
    EXPECT_EQ(view.GetViewDescriptor().nKind, 1);
    // 0x61 is 0x40 + 0x20 + 0x01. The tests further down show two of these bits at work: without
    // 0x40 a new kind switches the iso display off, and without 0x20 the scene does not highlight.
    EXPECT_EQ(view.GetViewDescriptor().nFlags, 0x61);
    EXPECT_EQ(view.GetHoverId(), 0);
}

TEST_F(CADViewLogic, RenderFlagCommandsKeepOneFlagAndIsolinesAlwaysPostsTheSetting)
{
    const struct {
        std::uint32_t command;
        std::int32_t before, after;
        const char* why;
    } cases[] = {
        {ID_VIEW_WIREFRAME, 3, 1, "wireframe off"},
        {ID_VIEW_SHADED, 1, 1, "the only flag stays"},
        {ID_VIEW_TRIANGLES, 1, 5, "triangles on"},
        {ID_VIEW_ISOLINES, 5, 13, "iso on"},
        {ID_VIEW_ISOLINES, 8, 8, "iso as the only flag stays on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        view.SetRenderFlags(c.before);
        events.settings.clear();
        // The command counts as handled even when the flag has to stay.
        EXPECT_TRUE(view.OnCommand(c.command));
        EXPECT_EQ(view.GetRenderFlags(), c.after);
        events.Deliver();
        // The isolines command posts setting 0 even in the last case, where the flags remain 8.
        // The other commands post no setting.
        EXPECT_EQ(events.settings, c.command == ID_VIEW_ISOLINES ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{});
        const std::int32_t bit = c.command == ID_VIEW_WIREFRAME ? 2 : c.command == ID_VIEW_SHADED ? 1
                                 : c.command == ID_VIEW_TRIANGLES ? 4 : 8;
        // The check mark follows the flags after the command, so a flag that could not be cleared
        // is still shown as checked.
        EXPECT_EQ(view.GetCommandState(c.command).checked, (c.after & bit) != 0);
    }
    for (std::uint32_t disabled : {ID_VIEW_ZOOMOUT, ID_VIEW_CENTER_HERE, ID_VIEW_PERSPECTIVE})
        EXPECT_FALSE(view.GetCommandState(disabled).enabled);
}

TEST_F(CADViewLogic, ClickSelectsAndAOnePixelMoveRotatesInstead)
{
    patches[0]->SetSelected(true);
    // The first move only stores a position. The second one differs from it by one pixel in x,
    // which turns the view by one degree and marks the press as a drag, so releasing the button
    // selects nothing.
    view.OnLButtonDown({30, 30}, 0);
    view.OnMouseMove({31, 30}, {331, 230}); // first move: no previous position
    view.OnMouseMove({32, 30}, {332, 230}); // a drag of one pixel
    view.OnLButtonUp({31, 30}, 0);
    events.Deliver();
    EXPECT_TRUE(patches[0]->IsSelected()) << "moved: no click";
    EXPECT_TRUE(events.geo.empty());
    EXPECT_DOUBLE_EQ(view.Camera().state.angle1, 1.0);

    // No frame has been drawn in this fixture, so there is nothing to pick and each click lands on
    // empty space.
    view.OnLButtonDown({40, 40}, kKeyControl);
    view.OnLButtonUp({40, 40}, kKeyControl); // Ctrl on empty space keeps the selection
    events.Deliver();
    EXPECT_TRUE(patches[0]->IsSelected());
    ASSERT_EQ(events.geo.size(), 1u);
    // The selection event names the scene, not a patch, and it comes even though Ctrl left the
    // selection unchanged.
    EXPECT_EQ(events.geo[0], (std::pair{scene.GetId(), 0}));

    view.OnLButtonDown({40, 40}, 0);
    view.OnLButtonUp({40, 40}, 0); // a plain click on empty space deselects
    EXPECT_FALSE(patches[0]->IsSelected());

    // Called directly with a patch, since picking is not available here. No key selects the patch,
    // Ctrl adds one to the selection and Shift takes one out.
    view.OnGeoChanged(0, patches[1]);
    EXPECT_TRUE(patches[1]->IsSelected());
    view.OnGeoChanged(kKeyControl, patches[0]);
    EXPECT_TRUE(patches[0]->IsSelected() && patches[1]->IsSelected());
    view.OnGeoChanged(kKeyShift, patches[1]);
    EXPECT_TRUE(patches[0]->IsSelected());
    EXPECT_FALSE(patches[1]->IsSelected());
}

TEST_F(CADViewLogic, SelectionCommandsPostTheSceneSelectionEvent)
{
    view.OnCommand(ID_VIEW_SELECTALL);
    EXPECT_TRUE(patches[0]->IsSelected() && patches[1]->IsSelected());
    view.OnCommand(ID_VIEW_SELECTNONE); // deselects all (it did nothing before)
    EXPECT_FALSE(patches[0]->IsSelected() || patches[1]->IsSelected());
    // One hidden patch tells the two commands apart: "select hidden" takes only this one, and
    // inverting then swaps both, the hidden one included.
    patches[1]->SetVisible(0);
    view.OnCommand(ID_VIEW_SELECTHIDDEN);
    EXPECT_FALSE(patches[0]->IsSelected());
    EXPECT_TRUE(patches[1]->IsSelected());
    view.OnCommand(ID_VIEW_INVERTSELECTION);
    EXPECT_TRUE(patches[0]->IsSelected());
    EXPECT_FALSE(patches[1]->IsSelected());
    events.Deliver();
    // Four commands were sent, and each posts one event with the id of the scene and kind 0.
    EXPECT_EQ(std::count(events.geo.begin(), events.geo.end(), std::pair{scene.GetId(), 0}), 4);
}

TEST_F(CADViewLogic, ModesZoomBoxAndWheel)
{
    view.ZoomAll();
    const float fitted = view.Camera().state.zoom;
    // The view of 120 x 90 less 6 pixels each way leaves 114 x 84. The scene is 80 x 40, so the
    // factors are 1.425 and 2.1, and the smaller one fits both directions.
    EXPECT_FLOAT_EQ(fitted, std::min(114.0f / 80.0f, 84.0f / 40.0f));
    // Zooming by box runs through modes: 2 waits for the first corner, 3 for the second. A right
    // click in mode 3 drops the first corner and goes back to 2.
    view.OnCommand(ID_VIEW_ZOOMIN);
    EXPECT_EQ(view.GetMode(), 2);
    view.OnMouseWheel(120, {60, 45});
    EXPECT_EQ(view.Camera().state.zoom, fitted) << "the wheel works in dynamic view only";
    view.OnLButtonDown({10, 10}, 0);
    EXPECT_EQ(view.GetMode(), 3);
    view.OnRButtonDown({0, 0});
    EXPECT_EQ(view.GetMode(), 2);
    view.OnLButtonDown({10, 10}, 0);
    // The box would allow 120 / 30 = 4 across and 90 / 20 = 4.5 down. The smaller factor is used,
    // so the whole box stays in view.
    view.OnLButtonDown({40, 30}, 0); // 30 x 20 box
    // After the box the view stays in the zoom mode, ready for another one, until the dynamic view
    // is chosen.
    EXPECT_EQ(view.GetMode(), 2);
    EXPECT_FLOAT_EQ(view.Camera().state.zoom, fitted * 4.0f);
    view.OnCommand(ID_VIEW_DYNAMIC);
    // One wheel step of -120 divides the zoom by 1.1.
    view.OnMouseWheel(-120, {60, 45});
    EXPECT_FLOAT_EQ(view.Camera().state.zoom, float(fitted * 4.0 / 1.1));

    // Nothing to fit: the camera stays as it is (no NaN zoom).
    CGroupArray empty;
    // An empty group has no extent to divide by.
    view.scene = &empty;
    const float before = view.Camera().state.zoom;
    view.ZoomAll();
    EXPECT_EQ(view.Camera().state.zoom, before);
    EXPECT_TRUE(std::isfinite(view.Camera().state.pan[0]));
}

TEST_F(CADViewLogic, SwitchingToTheSameKindChangesOnlyTheDescriptor)
{
    patches[0]->SetSelected(true);
    view.SetRenderFlags(RENDER_SHADED | RENDER_ISOLINES);
    // The same kind 1 with other flags. The bit 0x40 is missing, yet the iso display stays on,
    // because only a change of kind applies that rule.
    view.SetViewMode({1, 0x08 | 0x20, nullptr});
    events.Deliver();
    EXPECT_EQ(view.GetViewDescriptor().nFlags, 0x28);
    EXPECT_EQ(host.scroll, (std::pair{true, false}));
    EXPECT_TRUE(patches[0]->IsSelected());
    EXPECT_EQ(view.GetRenderFlags(), RENDER_SHADED | RENDER_ISOLINES);
    // Deliver ran before, so the 0 really means that no event was posted.
    EXPECT_EQ(events.viewModes, 0);

    // A change of kind clears the selection, hides the tooltip and posts one event, in contrast to
    // the call above.
    view.SetViewMode({2, 0x01, nullptr}); // another kind without 0x40: iso display off
    events.Deliver();
    EXPECT_FALSE(patches[0]->IsSelected());
    EXPECT_EQ(view.GetRenderFlags(), RENDER_SHADED);
    EXPECT_FALSE(host.tooltipActive);
    EXPECT_EQ(events.viewModes, 1);
}

TEST_F(CADViewLogic, IsoCommandsAndPalettes)
{
    view.SetRenderFlags(RENDER_SHADED);
    // Choosing an analysis also switches the isolines on; the flags held only shading before.
    EXPECT_TRUE(view.OnCommand(20753)); // radius_u
    EXPECT_EQ(GetIsoLineMode(), 4);
    EXPECT_EQ(view.GetRenderFlags(), RENDER_SHADED | RENDER_ISOLINES);
    EXPECT_TRUE(view.GetCommandState(20753).checked);
    events.Deliver();
    EXPECT_EQ(events.settings, std::vector<std::int32_t>{0});
    view.OnCommand(20753); // the same analysis again: nothing, no event
    events.Deliver();
    // The count is still 1 from the first call, so repeating the command posted nothing.
    EXPECT_EQ(events.settings.size(), 1u);

    // The stepped palette holds two more entries than there are levels, one reserved at each end.
    // One level gives 3, the huge number is cut to 128 and gives 130, and -5 is raised to 1 and
    // gives 3 again.
    const auto discrete = CCADViewEx::MakeIsoPalette(0, 1, 1, 0, false);
    ASSERT_EQ(discrete.size(), 3u); // one level: n = 2, two reserved ends and one colour
    EXPECT_EQ(discrete[1], (SIsoColor{0, 1, 0, 1}));
    EXPECT_EQ(discrete[0][3], 0.0f);
    EXPECT_EQ(discrete[2][3], 0.0f);
    EXPECT_EQ(CCADViewEx::MakeIsoPalette(0, 1, 2000000000, 0, false).size(), 130u) << "levels clamped to 128";
    EXPECT_EQ(CCADViewEx::MakeIsoPalette(0, 1, -5, 0, false).size(), 3u);
    // The smooth palette has 129 entries although 10 levels are asked for, so the number of levels
    // does not matter here. Entries 0 and 128 are the reserved ends and the colours lie between
    // them.
    const auto smooth = CCADViewEx::MakeIsoPalette(1, 0, 10, 2, false);
    ASSERT_EQ(smooth.size(), 129u);
    EXPECT_EQ(smooth[1], (SIsoColor{0, 1, 0, 1}));   // 120 degrees
    EXPECT_EQ(smooth[127], (SIsoColor{1, 0, 0, 1})); // down to 0 (map 1)
    EXPECT_EQ(smooth[128], (SIsoColor{0, 0, 0, 1})); // beyond the upper limit: black
    EXPECT_EQ(smooth[0][3], 0.0f);
    // Reversing exchanges the colours: entry 1 is now red instead of green. Here the low end is
    // opaque and the high end has alpha 0, the other way round from the palette above.
    const auto reversed = CCADViewEx::MakeIsoPalette(1, 0, 10, 1, true);
    EXPECT_EQ(reversed[1], (SIsoColor{1, 0, 0, 1}));
    EXPECT_EQ(reversed[0], (SIsoColor{1, 0, 0, 1})); // top-down: the low end takes the end colour
    EXPECT_EQ(reversed[128][3], 0.0f);
}

TEST_F(CADViewLogic, LegendPlacementsAndTitleLines)
{
    SIsoColorSettings s = SIsoColorSettings::StartValues();
    s.line_mode = 4;
    // In a view of 400 x 400 the strip is 10 wide and 200 long, half the view, in all four
    // placements. Placements 0 and 1 stand upright at the left and right with a title of two
    // lines; 2 and 3 lie at the bottom and top with one line.
    const struct {
        std::int32_t placement;
        float left, top, right, bottom;
        std::size_t titleLines;
    } cases[] = {
        {0, 10, 32, 20, 232, 2},
        {1, 374, 100, 384, 300, 2},
        {2, 100, 374, 300, 384, 1},
        {3, 100, 16, 300, 26, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement);
        s.placement = c.placement;
        const auto l = CCADViewEx::LayoutIsoLegend(s, 400, 400);
        EXPECT_FLOAT_EQ(l.left, c.left);
        EXPECT_FLOAT_EQ(l.top, c.top);
        EXPECT_FLOAT_EQ(l.right, c.right);
        EXPECT_FLOAT_EQ(l.bottom, c.bottom);
        EXPECT_EQ(l.titles.size(), c.titleLines);
        // The number of labels does not depend on the placement.
        ASSERT_EQ(l.labels.size(), 6u);
    }
}

TEST_F(CADViewLogic, LegendTextsStayInsideTheView)
{
    // The legend's places scale with the view, its texts do not: at the default window's view
    // size the title stood above the top edge. Drawn onto a larger canvas, its ink must lie
    // inside the view's rectangle for every placement, large or small view.
    SIsoColorSettings s = SIsoColorSettings::StartValues();
    s.line_mode = 4;
    // Free border around the view, in pixels. Text that leaves the view lands here and can be
    // found, instead of being clipped at the edge of the image.
    constexpr int kAround = 100;
    for (const auto& [w, h] : {std::pair{820, 520}, std::pair{400, 300}, std::pair{1600, 1000}})
        for (std::int32_t placement = 0; placement <= 3; ++placement) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", placement " + std::to_string(placement));
            s.placement = placement;
            SetIsoColorSettings(s);
            gfx2d::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w + 2 * kAround, h + 2 * kAround));
            {
                gfx2d::CGraphics g(surface.get());
                g.Clear(0xFFFFFFFFu);
                // Moves the view's corner to (100, 100) on the larger canvas; the legend itself is
                // laid out for w x h as usual.
                g.TranslateTransform(float(kAround), float(kAround));
                view.DrawIsoLegend(g, w, h);
            }
            // Cairo needs a flush before the pixels of a surface are read directly. The graphics
            // object is already gone at this point because its block has ended.
            cairo_surface_flush(surface.get());
            // The stride counts bytes and may be larger than four times the width, so rows are
            // found through it and not through the width.
            const int stride = cairo_image_surface_get_stride(surface.get());
            const unsigned char* data = cairo_image_surface_get_data(surface.get());
            // The bounds start inside out. If no pixel differs from white, x1 stays -1 and the
            // assertion below reports a missing legend.
            int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
            for (int y = 0; y < h + 2 * kAround; ++y)
                for (int x = 0; x < w + 2 * kAround; ++x)
                    if ((reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFFu) != 0xFFFFFFu) {
                        // Grows the box around the ink. The top byte is masked out before the
                        // comparison, since RGB24 leaves it unused.
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                    }
            ASSERT_GE(x1, 0) << "the legend is drawn";
            EXPECT_GE(x0, kAround);
            EXPECT_GE(y0, kAround);
            // The right and lower limits are exclusive: the last pixel of the view is kAround + w
            // - 1.
            EXPECT_LT(x1, kAround + w);
            EXPECT_LT(y1, kAround + h);
        }
}

// ---- frames

namespace {

// One view for the suite: its renderer builds the programs again and meshes the axis symbol,
// the slow part. Each test gets a fresh scene, camera, flags and descriptor.
class CADViewFrames : public RendererSuite {
protected:
    static void SetUpTestSuite()
    {
        RendererSuite::SetUpTestSuite();
        // The host is made before the view, which keeps a reference to it, and deleted after it.
        s_host = new CTestHost;
        s_host->size = {320, 240};
        s_view = new CSceneView(*s_host);
        // Stays false when there is no renderer or the view cannot be created; SetUp then stops
        // each test at its first assertion.
        s_created = s_renderer && s_view->OnCreate(s_target);
    }
    static void TearDownTestSuite()
    {
        // The view gives up its GL objects while the suite's context still exists, so this has to
        // come before the base class is torn down.
        if (s_created)
            s_view->OnDestroy(s_target);
        delete s_view;
        delete s_host;
        s_view = nullptr;
        s_host = nullptr;
        RendererSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        RendererSuite::SetUp();
        ASSERT_TRUE(s_created);
        CCADViewEx::ResetLastCursor();
        SetIsoColorSettings(SIsoColorSettings::StartValues());
        for (int i = 0; i < 2; ++i) {
            auto patch = FlatPatch(-40 + 50 * i, -20, -10 + 50 * i, 20);
            patches[i] = patch.get();
            scene.Add(std::move(patch));
        }
        // No scene by default. A test that wants the two patches sets it, and the empty-view test
        // relies on its absence.
        view.scene = nullptr;
        host.size = {320, 240};
        // The view asks the host for its size, so host.size has to be set before this call. A
        // previous test may have left another size.
        view.OnSize();
        view.SetRenderFlags(RENDER_SHADED | RENDER_WIREFRAME);
        view.SetViewMode({1, 0x61, nullptr});
        // Turn, pan and zoom go back to their start values. The projection is carried over from
        // the current state and not reset with the others.
        SViewState fresh;
        fresh.projection = view.Camera().state.projection;
        view.Camera().state = fresh;
        host.tasks.clear();
    }
    void TearDown() override
    {
        // The view outlives the test while the patches do not. Hover is ended first, as long as
        // the highlighted patch still exists.
        view.OnMouseLeave();
        view.scene = nullptr;
        // Tasks still waiting are run after the scene is unset, so they find nothing to work on
        // and cannot reach into the next test.
        host.RunTasks();
        // The iso store and the upload hook are global. They are removed so that a test which does
        // not install them runs without them.
        SetIsoTextureMap(nullptr);
        SetGLIsoUpload(nullptr);
    }
    // A pixel of the view's own colour target, rows from the bottom.
    std::array<std::uint8_t, 3> ViewColorAt(int x, int glRow)
    {
        return FramebufferPixel(view.GetRenderer()->GetFramebufferName(), x, glRow);
    }
    static inline CTestHost* s_host = nullptr;
    static inline CSceneView* s_view = nullptr;
    static inline bool s_created = false;
    // The fixture object is built for each test after SetUpTestSuite, so the static pointers are
    // set when these references are bound.
    CTestHost& host = *s_host;
    CSceneView& view = *s_view;
    CGroupArray scene;
    CGeo* patches[2] = {};
    SEvents events;
};

} // namespace

TEST_F(CADViewFrames, EmptyViewStillShowsBackgroundAxisSymbolAndScaleBar)
{
    ASSERT_TRUE(view.Render(s_target));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    CRenderer& r = *view.GetRenderer();
    ASSERT_EQ(r.GetWidth(), 320);
    // The axis symbol sits about 100 pixels from the left and bottom: something is drawn there
    // that is not the background gradient (compared with the same row far right).
    int symbol = 0;
    // 30 x 30 points around the expected place. Each is compared with a pixel of its own row,
    // because the background changes with the height, and counts when the three channels together
    // differ by more than 30.
    for (int y = 70; y < 130; y += 2)
        for (int x = 70; x < 130; x += 2) {
            const auto c = ViewColorAt(x, y);
            const auto bg = ViewColorAt(200, y);
            symbol += (std::abs(c[0] - bg[0]) + std::abs(c[1] - bg[1]) + std::abs(c[2] - bg[2])) > 30 ? 1 : 0;
        }
    EXPECT_GT(symbol, 10);
    EXPECT_EQ(view.GetScaleBar().text, "32 mm"); // 32 pixels at zoom 1
    // The scale bar's line is in the overlay: bottom right, 12 pixels (0.04 x 320) from the edges.
    cairo_surface_t* overlay = view.GetOverlaySurface();
    // Row 228 is 240 - 12, counted from the top. The bar ends about 12 pixels from the right edge
    // and is 32 long, so column 300 lies on it and column 200 does not. The top byte of a pixel is
    // its alpha.
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(overlay) +
                                                             228 * cairo_image_surface_get_stride(overlay));
    EXPECT_GT(row[300] >> 24, 0u);
    EXPECT_EQ(row[200] >> 24, 0u);
}

TEST_F(CADViewFrames, RepeatedFrameSendsNothingAndPicksTheSurfaces)
{
    view.scene = &scene;
    view.ZoomAll();
    ASSERT_TRUE(view.Render(s_target));
    CRenderer& r = *view.GetRenderer();
    EXPECT_EQ(r.PickSurface(80, 120), patches[0]); // model x about -25
    EXPECT_EQ(r.PickSurface(240, 120), patches[1]);
    // Column 160 is the middle of the view and falls into the gap between the patches.
    EXPECT_EQ(r.PickSurface(160, 120), nullptr);

    // Copied, so that the next frame cannot change the values to compare with.
    const SGLUploadCounters before = GLUploadCounters();
    const std::uint64_t overlay = r.GetOverlayBytes();
    const std::uint64_t paints = view.GetOverlayPaints();
    // Nothing has changed since the last frame: no buffer may be sent again, and the overlay may
    // be neither painted nor uploaded.
    ASSERT_TRUE(view.Render(s_target));
    EXPECT_EQ(GLUploadCounters().bytes, before.bytes);
    EXPECT_EQ(r.GetOverlayBytes(), overlay);
    EXPECT_EQ(view.GetOverlayPaints(), paints);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Wireframe only: the picking pass keeps the surfaces pickable.
    view.SetRenderFlags(RENDER_WIREFRAME);
    ASSERT_TRUE(view.Render(s_target));
    EXPECT_EQ(r.PickSurface(80, 120), patches[0]);
}

TEST_F(CADViewFrames, HoverPostsTheOldThenTheNewAndLeaveClears)
{
    view.scene = &scene;
    view.ZoomAll();
    ASSERT_TRUE(view.Render(s_target));
    view.OnMouseMove({80, 120}, {180, 220}); // sets the last position only
    view.OnMouseMove({81, 120}, {181, 220});
    EXPECT_TRUE(patches[0]->IsHighlighted());
    // The pointer jumps from one patch straight to the other. The old highlight has to go before
    // the new one comes, which the order of events below confirms.
    view.OnMouseMove({240, 120}, {340, 220});
    EXPECT_FALSE(patches[0]->IsHighlighted());
    EXPECT_TRUE(patches[1]->IsHighlighted());
    view.OnMouseLeave();
    EXPECT_FALSE(patches[1]->IsHighlighted());
    EXPECT_EQ(view.GetHoverId(), 0);
    events.Deliver();
    // Patch 0 on, patch 0 off, patch 1 on, patch 1 off by leaving. Each step posts kind 4 with the
    // id of the patch concerned.
    const std::vector<std::pair<std::int64_t, std::int32_t>> expected = {
        {patches[0]->GetId(), 4}, {patches[0]->GetId(), 4}, {patches[1]->GetId(), 4}, {patches[1]->GetId(), 4}};
    EXPECT_EQ(events.geo, expected);

    // A kind without 0x20: the scene does not highlight.
    view.SetViewMode({1, 0x01, nullptr});
    view.OnMouseMove({80, 120}, {180, 220});
    EXPECT_FALSE(patches[0]->IsHighlighted());
    EXPECT_EQ(view.GetHoverId(), 0);
}

TEST_F(CADViewFrames, IsoDisplayRecomputesOutsideThePaintOncePerMeshAndMode)
{
    // Has to be in place before the frames are drawn; TearDown removes it again.
    InstallGLIsoStore();
    view.scene = &scene;
    view.ZoomAll();
    view.SetRenderFlags(RENDER_SHADED | RENDER_ISOLINES);
    UpdateIsoColorSettings([](SIsoColorSettings& s) { s.line_mode = 7; }); // draft angle
    ASSERT_TRUE(view.Render(s_target)); // meshes made
    // Two frames are needed: the first makes the meshes, and only the second finds meshes without
    // values and queues one task for each patch.
    ASSERT_TRUE(view.Render(s_target)); // their iso values queued, not computed in the paint
    EXPECT_EQ(view.GetPendingIsoMeshes(), 2);
    for (CGeo* p : patches)
        EXPECT_EQ(p->GetTrirep<CTrirep>()->GetIsoStamp(), 0);
    EXPECT_EQ(host.RunTasks(), 2); // one mesh per task
    // The stamp holds the line mode its values were computed for. 0 means none yet, and a stamp
    // that differs from the current mode calls for new values.
    for (CGeo* p : patches)
        EXPECT_EQ(p->GetTrirep<CTrirep>()->GetIsoStamp(), 7);
    ASSERT_TRUE(view.Render(s_target));
    EXPECT_EQ(view.GetPendingIsoMeshes(), 0);
    EXPECT_TRUE(host.tasks.empty()) << "nothing left to recompute";
    const auto value = view.GetRenderer()->PickIsoValue(80, 120);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(std::isfinite(*value));
    // The tooltip: the degree sign right after the value, other units after a blank.
    static const SResString units[] = {{31334, "°"}, {31339, "mm"}};
    AddResStrings(units);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.1f°", *value);
    EXPECT_EQ(view.IsoTooltipText({80, 120}), expected);
    EXPECT_TRUE(host.tooltipActive);
    // An empty text has two meanings here. At the same place nothing is read and the tooltip stays
    // as it is; between the patches there is no value, and the tooltip is switched off.
    EXPECT_EQ(view.IsoTooltipText({80, 120}), "") << "same place: nothing read again";
    EXPECT_EQ(view.IsoTooltipText({160, 120}), "") << "between the patches: no value";
    EXPECT_FALSE(host.tooltipActive);
    UpdateIsoColorSettings([](SIsoColorSettings& s) { s.line_mode = 4; });
    // One pixel further than before, because asking again at the same place returns an empty text.
    const std::string radius = view.IsoTooltipText({81, 120});
    // Guards the next line: with fewer than three characters the start of the substring would wrap
    // around and substr would throw.
    ASSERT_GE(radius.size(), 3u);
    EXPECT_EQ(radius.substr(radius.size() - 3), " mm");

    // A freed scene while tasks wait: they find nothing and end.
    UpdateIsoColorSettings([](SIsoColorSettings& s) { s.line_mode = 4; });
    ASSERT_TRUE(view.Render(s_target));
    ASSERT_FALSE(host.tasks.empty());
    // The meshes are freed while tasks for them are queued. The tasks must look the scene up again
    // when they run and not rely on pointers kept from the frame.
    view.scene = nullptr;
    scene.RemoveAll();
    EXPECT_GE(host.RunTasks(), 1);
}

TEST_F(CADViewFrames, RealPartAtEightHundredBySixHundredPicksItsFaces)
{
    const auto path = cad_data::File("step", "trj8_k1-ug-214.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    ASSERT_TRUE(ImportCadFile(CString(path.string()), 0, geometry, log));
    // Only another view of the object: "geometry" stays the owner and has to live as long as the
    // view shows the part.
    auto* part = dynamic_cast<CGroupArray*>(geometry.get());
    ASSERT_NE(part, nullptr);
    host.size = {800, 600};
    view.OnSize();
    view.scene = part;
    view.OnCommand(ID_VIEW_VIEWPOINT_FIRST + 10); // "View 10": turned, so that side faces show
    ASSERT_TRUE(view.Render(s_target));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    CRenderer& r = *view.GetRenderer();
    ASSERT_EQ(r.GetWidth(), 800);
    std::set<CGeo*> faces;
    int hits = 0;
    for (int y = 0; y < 600; y += 10)
        for (int x = 0; x < 800; x += 10)
            if (CGeo* g = r.PickSurface(x, y); g && !view.GetAxisSymbol()->Contains(g)) {
                // The axis symbol can be picked like any surface and is left out, since it does
                // not belong to the part.
                ++hits;
                EXPECT_TRUE(g->IsSurface());
                EXPECT_NE(CGeo::FindParentGroup(g, part), nullptr) << "a face of the part";
                faces.insert(g);
            }
    // The grid has 80 x 60 = 4800 points, and more than 480 of them, a tenth, must hit the part.
    EXPECT_GT(hits, 800 * 600 / 100 / 10) << "the fitted part covers a good share of the window";
    EXPECT_GE(faces.size(), 10u);
    // The geometry is destroyed at the end of this function, before TearDown runs, so the shared
    // view has to let go of it here.
    view.scene = nullptr;
}

// Imported key parts between them hold planes, cylinders, cones, spheres, tori, extrusions,
// surfaces of revolution and B-spline surfaces: each face gets its iso values, the legend its
// palette and the picture its colours where the values lie within the limits.
TEST_F(CADViewFrames, IsolinesColourEveryFaceOfImportedParts)
{
    InstallGLIsoStore();
    for (const char* name : {"trj8_k1-ug-214.stp", "trj5_k1-tc-203.stp"}) {
        SCOPED_TRACE(name);
        const auto path = cad_data::File("step", name);
        if (path.empty())
            GTEST_SKIP() << "no folder of real CAD files";
        std::unique_ptr<CGeo> geometry;
        CCadMessageLog log;
        ASSERT_TRUE(ImportCadFile(CString(path.string()), 0, geometry, log));
        auto* part = dynamic_cast<CGroupArray*>(geometry.get());
        ASSERT_NE(part, nullptr);
        host.size = {400, 300};
        view.OnSize();
        view.scene = part;
        view.OnCommand(ID_VIEW_VIEWPOINT_FIRST + 10);
        // A frame without isolines comes first. It makes the meshes and serves as the picture that
        // the coloured frames are compared with.
        view.SetRenderFlags(RENDER_SHADED);
        ASSERT_TRUE(view.Render(s_target));
        // 20 x 20 sample points, x from 10 to 390 and rows from 8 to 293, all inside the view of
        // 400 x 300. The loop further down must use the same places.
        std::array<std::uint8_t, 3> shaded[20][20];
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 20; ++i)
                shaded[j][i] = ViewColorAt(10 + 20 * i, 8 + 15 * j);
        for (const std::int32_t mode : {5, 7}) { // radius in v, draft angle
            SCOPED_TRACE(mode);
            UpdateIsoColorSettings([mode](SIsoColorSettings& s) { s.line_mode = mode; });
            view.SetRenderFlags(RENDER_SHADED | RENDER_ISOLINES);
            // One frame is enough to queue the work, as the shaded frame has already made the
            // meshes. The tasks compute the values, and the second frame shows them.
            ASSERT_TRUE(view.Render(s_target));
            host.RunTasks();
            ASSERT_TRUE(view.Render(s_target));
            EXPECT_TRUE(host.tasks.empty());
            std::vector<CGeo*> faces;
            testsupport::CollectSurfaces(*part, faces);
            int meshed = 0, stamped = 0;
            for (CGeo* face : faces) {
                const CTrirep* mesh = face->GetTrirep<CTrirep>();
                // A face without triangles has nowhere to keep iso values and must not count as
                // missing them.
                if (!mesh || mesh->GetTriangleCount() == 0)
                    continue;
                ++meshed;
                stamped += mesh->GetIsoStamp() == mode;
            }
            EXPECT_GT(meshed, 10);
            EXPECT_EQ(stamped, meshed) << "every meshed face has its iso values";
            ASSERT_NE(GetGLIsoStore(), nullptr);
            EXPECT_GE(GetGLIsoStore()->GetPalette().size(), 3u) << "the legend has its colours";
            int values = 0, coloured = 0, covered = 0;
            for (int j = 0; j < 20; ++j)
                for (int i = 0; i < 20; ++i) {
                    // Colours are read with rows from the bottom, while picking counts from the
                    // top: row 8 becomes 300 - 1 - 8 = 291.
                    const int x = 10 + 20 * i, row = 8 + 15 * j;
                    if (view.GetRenderer()->PickSurface(x, 300 - 1 - row) == nullptr)
                        continue;
                    ++covered;
                    values += view.GetRenderer()->PickIsoValue(x, 300 - 1 - row).has_value();
                    // Differs from the shaded picture at the same point, so it is the iso display
                    // that changed the pixel.
                    coloured += ViewColorAt(x, row) != shaded[j][i];
                }
            EXPECT_GT(covered, 40);
            // A few points may miss, so nine tenths of the covered points have to give a value.
            EXPECT_GT(values, covered * 9 / 10) << "iso values under the part";
            // Radii of the key parts lie within the quantity's start limits and show their colours;
            // most draft angles lie below its lower limit (1 degree) and show the shading there.
            if (mode == 5)
                EXPECT_GT(coloured, covered / 2) << "the part shows colours, not its shading";
        }
        // The part is freed when this round of the loop ends. The view drops it first, then the
        // remaining tasks run against an empty view.
        view.scene = nullptr;
        host.RunTasks();
    }
}
