// The document view headless: its kinds and the 2D rule, hints and the scene copy, events,
// menus, spine digitizing, the iso value provider, the 2D camera and the choice of drawing;
// and its 2D pages painted into cairo images.
#include "document/TolmirDoc.h"
#include "drawing/dimensions/Bem.h"
#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateBuilder.h"
#include "drawing/widgets/TemplateContainer.h"
#include "drawing/widgets/Widget.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/ViewSetups.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/IsoColour.h"
#include "gfx2d/Graphics.h"
#include "inspector/CadUI.h"
#include "inspector/PageFactory.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "rolling/WProdAttachment.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/geometry/FlatPatch.h"
#include "view/PrintLayout.h"
#include "view/TolmirView.h"
#include "testsupport/view/QuietDoc.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class CTestHost final : public CViewHost {
public:
    void Invalidate() override { ++invalidations; }
    SPoint2 GetClientSize() const override { return size; }
    void SetScrollStyle(bool, bool) override {}
    void DeactivateTooltip() override {}
    void ShowTooltip(const std::string& text) override { tooltip = text; }
    bool TrackMouseLeave() override { return true; }
    void ShowMessage(const CString&) override {}
    // The task is only stored; it runs when RunTasks is called, so a test decides the moment.
    void RunLater(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void SetVerticalScroll(std::int32_t max, std::int32_t page, std::int32_t pos) override
    {
        scroll = {max, page, pos};
    }
    void RunTasks()
    {
        while (!tasks.empty()) {
            // The task leaves the queue before it runs, so a task that calls RunTasks itself
            // cannot start itself again. Tasks queued meanwhile run in the same loop, which ends
            // only when the queue is empty.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    int invalidations = 0;
    // Mouse positions in the tests are pixels of this client area; an overlay that is compared
    // with clicks must be drawn at the same 400 x 300.
    SPoint2 size{400, 300};
    std::string tooltip;
    // Holds the last call's max, page and position, in that order.
    std::array<std::int32_t, 3> scroll{};
    std::deque<std::function<void()>> tasks;
};

// A page that tells its kind, document and item, as the real pages will.
class CStandInPage final : public CSelectedObject {
public:
    CStandInPage(EPageKind kind, CTolmirDoc* doc, std::int64_t item = -1) : m_kind(kind), m_doc(doc), m_item(item) {}
    EPageKind GetPageKind() const override { return m_kind; }
    CTolmirDoc* GetDocument() const override { return m_doc; }
    std::int64_t GetPageItemIndex() const override { return m_item; }

private:
    EPageKind m_kind;
    // Borrowed, not owned: the document has to outlive the page, or the page must be replaced
    // first.
    CTolmirDoc* m_doc;
    std::int64_t m_item;
};

class CFakeCadUI final : public CCadUI {
public:
    CPropertiesPane* GetPropertiesWnd() override { return nullptr; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    CActiveDocumentView* GetActiveDocumentView() override { return active; }
    // Null until a test sets it, so by default the view under test is not the active one and rules
    // for the active view do not apply to it.
    CActiveDocumentView* active = nullptr;

protected:
    void UpdateAllDocumentViews(std::int32_t) override {}
};

// Opens the protected iso step for the tests.
class CProbeView final : public CTolmirView {
public:
    using CTolmirView::CTolmirView;
    using CTolmirView::CalcMeshIsoColors;
};

class DocumentView : public testing::Test {
protected:
    // Runs once for the whole suite, before the first document is made.
    static void SetUpTestSuite() { InstallDrawingBuilder(); }
    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        // The new plan's first pass (its refresh builds the products' sides) ends before the
        // test begins; after it the test reads and writes the plan under the lock.
        doc.FinishPendingRebuild();
        // Whatever was posted while the document was set up is delivered before the view
        // subscribes, so a test starts with an empty queue and a view that has seen none of it.
        CEventManager::ProcessEvents();
        view.Subscribe();
    }
    // Pass and position count from 0, and -1, -1 clears the selection. The lock ends with the
    // function, so the caller does not hold it when it goes on to use the view.
    void Select(int pass, int position)
    {
        CCPOwnerLock lock(&doc);
        lock.GetPlan()->SetSelectedPosition(pass, position);
    }
    // Events can carry a pointer to the document. The queue is emptied here because the fixture's
    // members are destroyed after TearDown, and a leftover event would reach a later test with a
    // dangling pointer.
    void TearDown() override { CEventManager::ProcessEvents(); }

    CQuietDoc doc;
    CTestHost host;
    CFakeCadUI ui;
    // Declared last, so it is built after the host, document and UI it is given and destroyed
    // before them.
    CProbeView view{host, doc, &ui};
};

// Switches the kind and delivers the queued events at once, so the caller checks the state after
// they have run.
void Show(CTolmirView& view, std::int32_t kind)
{
    view.SetViewMode(CTolmirView::DescriptorForKind(kind));
    CEventManager::ProcessEvents();
}

} // namespace

TEST(DocumentViewKinds, CommandsKindsFlagsAndThe2DRule)
{
    struct SCase {
        std::uint32_t command;
        std::int32_t kind, flags;
        bool page2D, page2DIn2DMode;
    };
    // The last two columns give the 2D rule: kinds 2, 5 and 6 are pages in either mode, 3 and 4
    // only in 2D mode, and 1 in neither. Command 12345 belongs to no kind and falls back to kind 1
    // with that kind's flags.
    const SCase cases[] = {
        {20355, 1, 0x61, false, false}, {31518, 1, 0x61, false, false}, {20354, 2, 0x0C, true, true},
        {20350, 3, 0x45, false, true},  {20351, 4, 0x45, false, true},  {20353, 5, 0x84, true, true},
        {20352, 6, 0x04, true, true},   {12345, 1, 0x61, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.command);
        const SViewDescriptor d = CTolmirView::DescriptorForCommand(c.command);
        EXPECT_EQ(d.nKind, c.kind);
        EXPECT_EQ(d.nFlags, c.flags);
        EXPECT_EQ(CTolmirView::ShowsPage2D(d, false), c.page2D);
        EXPECT_EQ(CTolmirView::ShowsPage2D(d, true), c.page2DIn2DMode);
    }
}

TEST_F(DocumentView, StartsInThePlanAndLeaves2DModeForAKindWithOnePresentation)
{
    EXPECT_EQ(view.GetKind(), 3);
    EXPECT_TRUE(view.OnCommand(ID_VIEW_2D));
    EXPECT_TRUE(view.IsPage2DShown());
    EXPECT_TRUE(view.GetCommandState(ID_VIEW_CALIBRATION_PLAN).checked);
    EXPECT_FALSE(view.GetCommandState(ID_VIEW_SHADED).enabled); // render flags are 3D only

    view.OnCommand(ID_VIEW_MASS_DISTRIBUTION);
    CEventManager::ProcessEvents();
    EXPECT_EQ(view.GetKind(), 5);
    EXPECT_FALSE(view.Is2DMode());
    // Kind 5 cleared the 2D mode rather than just overriding it, so coming back to kind 3 shows
    // the 3D scene and not the page left before.
    view.OnCommand(ID_VIEW_CALIBRATION_PLAN);
    CEventManager::ProcessEvents();
    EXPECT_EQ(view.GetKind(), 3);
    EXPECT_FALSE(view.IsPage2DShown());

    // Kind 1 has no 2D page in either mode, so the 2D command itself is disabled there.
    view.OnCommand(ID_VIEW_ROLLER_PRODUCTS);
    EXPECT_EQ(view.GetKind(), 1);
    EXPECT_FALSE(view.GetCommandState(ID_VIEW_2D).enabled);
    EXPECT_TRUE(view.GetCommandState(ID_VIEW_SELECTALL).enabled);
    Show(view, 3);
    EXPECT_FALSE(view.GetCommandState(ID_VIEW_SELECTALL).enabled);
    EXPECT_TRUE(view.GetCommandState(ID_VIEW_ZOOMALL).enabled);
    EXPECT_FALSE(view.GetCommandState(ID_MD_LABEL_CIRCLE).enabled);
}

TEST_F(DocumentView, OneSceneCopyUntilHint512OrAGeometryEvent)
{
    CGeo* first = view.GetSceneGeometry();
    ASSERT_NE(first, nullptr);
    {
        CCPOwnerLock lock(&doc);
        EXPECT_NE(first, lock.GetPlan()->Get3DProducts()); // a copy, never the plan's own
    }
    // Asking again, as each frame does, must return the same pointer and leave the copy count at
    // 1; a new copy per frame would show up in the counter.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(view.GetSceneGeometry(), first);
    EXPECT_EQ(view.GetSceneCopies(), 1u);

    view.OnUpdate(HINT_REPAINT);
    view.GetSceneGeometry();
    EXPECT_EQ(view.GetSceneCopies(), 1u);
    view.OnUpdate(HINT_DROP_SCENE);
    view.GetSceneGeometry();
    EXPECT_EQ(view.GetSceneCopies(), 2u);

    CEventManager::PostEvent(std::make_unique<CDocChangedEvent>(&doc, CDocChangedEvent::KIND_GEOMETRY));
    CEventManager::ProcessEvents();
    EXPECT_EQ(view.GetKind(), 3); // not the frame's active view: the kind stays
    view.GetSceneGeometry();
    EXPECT_EQ(view.GetSceneCopies(), 3u);

    // The other kind shows another scene, so the copy held for the plan cannot serve and the count
    // goes from 3 to 4.
    view.OnCommand(ID_VIEW_TOOL_SEGMENTS);
    ASSERT_NE(view.GetSceneGeometry(), nullptr);
    EXPECT_EQ(view.GetSceneCopies(), 4u);
    view.OnCommand(ID_VIEW_2D);
    EXPECT_EQ(view.GetSceneGeometry(), nullptr); // a 2D page has no scene
}

TEST_F(DocumentView, AGeometryImportSwitchesOnlyTheActiveViewToTheCadKind)
{
    // This one assignment is the difference from the test before, where the same event left the
    // kind at 3.
    ui.active = &view;
    CEventManager::PostEvent(std::make_unique<CDocChangedEvent>(&doc, CDocChangedEvent::KIND_GEOMETRY));
    CEventManager::ProcessEvents();
    EXPECT_EQ(view.GetKind(), 1);
}

TEST_F(DocumentView, EveryImportBringsItsGeometryIntoTheCadView)
{
    ui.active = &view;
    // Each call adds a 10 x 10 patch starting at x and delivers the event, so the view has reacted
    // by the time it returns.
    const auto import = [&](double x) {
        auto group = std::make_unique<CGroupArray>();
        group->Add(testsupport::FlatPatch(x, 0.0, x + 10.0, 10.0));
        doc.AddImportedGeometry(std::move(group)); // posts the geometry event, as an import
        CEventManager::ProcessEvents();
    };
    import(0.0);
    ASSERT_EQ(view.GetKind(), 1);
    const float first = view.Camera().state.zoom;
    // The second part lies 5 m away: the view in the CAD kind fits both, as after Zoom all.
    import(5000.0);
    EXPECT_EQ(view.GetKind(), 1);
    // With the second patch the geometry spans 5010 instead of 10, about 500 times as wide. The
    // zoom must therefore fall far below a hundredth; a view that kept its first fit would fail
    // here.
    EXPECT_LT(view.Camera().state.zoom, first / 100.0f);
    const float fitted = view.Camera().state.zoom;
    view.OnCommand(ID_VIEW_ZOOMALL);
    EXPECT_FLOAT_EQ(view.Camera().state.zoom, fitted);
}

TEST(DocumentViewOverlay, ToolOverlayFlagsFollowTheViewSetup)
{
    struct SCase {
        std::int32_t symmetry;
        bool flat;
        std::int32_t flags;
    };
    // The rows add up from a base of 2: symmetry bit 4 or 8, or both, adds 4 once, bit 1 adds 8,
    // and flat adds 0x100. So 15 with flat gives 2 + 4 + 8 + 0x100 = 0x10E.
    const SCase cases[] = {{0, false, 2}, {4, false, 6}, {8, true, 0x106}, {1, false, 10}, {12, false, 6}, {15, true, 0x10E}};
    for (const SCase& c : cases) {
        SViewSetup setup;
        setup.tool_symmetry = c.symmetry;
        setup.tool_flat = c.flat;
        EXPECT_EQ(CTolmirView::ToolOverlayFlags(&setup), c.flags) << c.symmetry;
    }
}

TEST_F(DocumentView, NoOverlayForTheFirstPassOrWithoutSelection)
{
    Select(-1, -1);
    EXPECT_EQ(view.GetOverlayGeometry(), nullptr);
    Select(0, 0);
    // The first pass lacks an overlay only in this kind; the same selection yields one again in
    // kind 3 below.
    view.OnCommand(ID_VIEW_TOOL_SEGMENTS);
    EXPECT_EQ(view.GetOverlayGeometry(), nullptr);
    Show(view, 3);
    EXPECT_NE(view.GetOverlayGeometry(), nullptr);
}

TEST_F(DocumentView, ViewSetupPopupListsAtMostFifteen)
{
    // The setups are shared beyond this fixture, so the whole list is copied here and put back at
    // the end.
    const SViewSetupList saved = GetViewSetups();
    GetViewSetups().setups.resize(20);
    for (std::size_t i = 0; i < 20; ++i)
        GetViewSetups().setups[i].name = CString(("Setup " + std::to_string(i)).c_str());
    GetViewSetups().current = 2;
    view.OnCommand(ID_VIEW_TOOL_SEGMENTS);
    const auto menu = view.OnRButtonUp({5, 5});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->resource, 0u);
    ASSERT_EQ(menu->items.size(), 15u);
    // An entry's id is 20900 plus its index: the last of the 15 has 20914, and 20905 below picks
    // setup 5. Setups 15 to 19 get no entry.
    EXPECT_EQ(menu->items[14].id, 20914u);
    EXPECT_TRUE(menu->items[2].checked);
    EXPECT_FALSE(menu->items[0].checked);

    view.OnCommand(20905);
    EXPECT_EQ(GetCurrentViewSetupIndex(), 5u);
    // Events from the switch are delivered while the 20 setups still exist; restoring the list
    // first would let handlers run against the old one.
    CEventManager::ProcessEvents();
    GetViewSetups() = saved;
}

TEST_F(DocumentView, ContextMenusByKind)
{
    struct SCase {
        std::int32_t kind;
        bool mode2D;
        std::uint32_t resource;
        std::uint32_t checkedId;
    };
    // A checkedId of 0 means that the row expects no checked item. The other rows expect the
    // section that a fresh view starts with.
    const SCase cases[] = {{3, true, 456, ID_2D_CROSS_SECTION}, {4, true, 457, ID_2D_TOOL_SECTION}, {6, false, 450, 0}};
    for (const SCase& c : cases) {
        Show(view, c.kind);
        // The 2D command is sent only if the mode is not yet the wanted one, since a row may begin
        // with the mode the row before left behind.
        if (view.Is2DMode() != c.mode2D)
            view.OnCommand(ID_VIEW_2D);
        const auto menu = view.OnRButtonUp({5, 5});
        ASSERT_TRUE(menu) << c.kind;
        EXPECT_EQ(menu->resource, c.resource);
        if (c.checkedId != 0) {
            bool found = false;
            for (const auto& item : menu->items)
                found = found || (item.id == c.checkedId && item.checked);
            EXPECT_TRUE(found) << c.kind;
        }
    }
    Show(view, 2);
    EXPECT_FALSE(view.OnRButtonUp({5, 5}));
}

TEST_F(DocumentView, DigitizedPointsAndARightClickMakeTheSpineLinePage)
{
    EXPECT_FALSE(view.StartSpineDigitizing()); // the plan kind does not digitize
    int made = 0;
    // The maker counts its calls, which shows below that one right click makes exactly one page.
    SetPageMaker(EPageKind::SpineLine, [&made](CTolmirDoc& d, std::int64_t) {
        ++made;
        return std::make_unique<CStandInPage>(EPageKind::SpineLine, &d);
    });
    view.OnCommand(ID_VIEW_CAD_IMPORT);
    ASSERT_TRUE(view.StartSpineDigitizing());
    EXPECT_EQ(view.GetMode(), 5);
    for (const SPoint2 p : {SPoint2{100, 100}, SPoint2{300, 200}}) {
        view.OnLButtonDown(p, 0);
        view.OnLButtonUp(p, 0);
    }
    CCPOwnerLock lock(&doc); // the clicks went into the distribution under it
    ASSERT_NE(doc.GetMassenverteilung()->DigitizingBuffer(), nullptr);
    // Copied while the lock is held, so the points can still be read after the release.
    const CVertexArray clicked = *doc.GetMassenverteilung()->DigitizingBuffer();
    lock.Release();
    ASSERT_EQ(clicked.GetSize(), 2);
    // The clicks came back through the camera: they differ, and by the click's direction.
    EXPECT_LT(clicked[0].x, clicked[1].x);
    // Pixel rows count downwards but model y goes up: the second click is lower on the screen, row
    // 200 after row 100, so its y is the smaller one.
    EXPECT_GT(clicked[0].y, clicked[1].y);

    view.OnRButtonDown({300, 200});
    // While digitizing, the right click ends the line, so no context menu comes back.
    EXPECT_FALSE(view.OnRButtonUp({300, 200}));
    EXPECT_FALSE(view.IsSpineDigitizing());
    {
        CCPOwnerLock again(&doc);
        EXPECT_EQ(doc.GetMassenverteilung()->SpinePoints().GetSize(), 2);
    }
    EXPECT_EQ(made, 1);
    ASSERT_NE(ui.GetSelectedObject(), nullptr);
    EXPECT_EQ(ui.GetSelectedObject()->GetPageKind(), EPageKind::SpineLine);
    // The maker refers to the local counter, so it is replaced before the test ends.
    SetPageMaker(EPageKind::SpineLine, {});

    // The overlay marks each spine point where it was clicked.
    cairo_surface_t* overlay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
    {
        gfx2d::CGraphics g(overlay);
        view.DrawOverlayText(g, 400, 300);
    }
    cairo_surface_flush(overlay);
    const auto at = [overlay](int x, int y) {
        const auto* row = cairo_image_surface_get_data(overlay) + y * cairo_image_surface_get_stride(overlay);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    };
    // The probes lie beside the clicks, at (110, 100) and (290, 205), so the marks must reach that
    // far out. The colour is opaque, so cairo's premultiplied pixel equals the plain ARGB value.
    EXPECT_EQ(at(100 + 10, 100), 0xFFB47800u);
    EXPECT_EQ(at(300 - 10, 200 + 5), 0xFFB47800u);
    cairo_surface_destroy(overlay);
}

TEST_F(DocumentView, ValueProviderReadsOnlyProductsOfThePlanAndLeavesWithTheUpdate)
{
    auto patch = testsupport::FlatPatch(0, 0, 10, 10);
    const IsoValueFunction provider = CTolmirView::MakeValueProvider(doc);
    // A copy: the line mode set next stays out of the shared settings.
    SIsoColorSettings settings = GetIsoColorSettings();
    settings.line_mode = 9;
    const CVertex uv(0.5, 0.5, 0.0);
    EXPECT_EQ(provider(*patch, uv, settings), IsoValuePair(0.0, 0.0)); // no product link
    GetWProdAttachment(*patch)->pass = 99;
    EXPECT_EQ(provider(*patch, uv, settings), IsoValuePair(0.0, 0.0)); // outside the passes

    CTrirep empty;
    view.CalcMeshIsoColors(empty);
    // The value function reads one document, so it may be registered only during the update. The
    // check uses a mesh without triangles, for which it must be gone afterwards too.
    EXPECT_EQ(GetIsoValueFunction(GetIsoColorSettings()), nullptr);
}

// ---- 2D

TEST_F(DocumentView, FitWidensByTwoUnitsAndLeavesTheCameraForAnEmptyClient)
{
    Show(view, 2);
    view.Fit2D(400, 300);
    // The unit box widened to 5 x 5: zoom 300 / 5 = 60, centred.
    EXPECT_FLOAT_EQ(view.Camera2D().zoom, 60.0f);
    // The box centre (0.5, 0.5) has to land on the client centre (200, 150): 200 - 30 = 170 and
    // 150 - 30 = 120.
    EXPECT_DOUBLE_EQ(view.Camera2D().offset[0], 200 - 0.5 * 60);
    EXPECT_DOUBLE_EQ(view.Camera2D().offset[1], 150 - 0.5 * 60);

    const SCamera2D before = view.Camera2D();
    view.Fit2D(0, 300);
    EXPECT_EQ(view.Camera2D().zoom, before.zoom);
    EXPECT_EQ(view.Camera2D().offset[0], before.offset[0]);

    // A box of one point still zooms: the border gives it an extent.
    SBox2D point;
    point.Add(100.0, 100.0);
    view.Fit2D(400, 300, point);
    EXPECT_FLOAT_EQ(view.Camera2D().zoom, 75.0f); // min(400, 300) / 4
}

TEST_F(DocumentView, WheelZoomsAboutTheCursorAndScrollFollowsThePageKind)
{
    Show(view, 6);
    view.Camera2D() = SCamera2D{{10.0, 20.0, 0.0}, 2.0f};
    const SPoint2 cursor{110, 70};
    // The model point under the cursor stays there.
    const double mx = (cursor.x - 10.0) / 2.0, my = (cursor.y - 20.0) / 2.0;
    // The model point is (50, 25). At zoom 2.2 it stays under (110, 70) only if the offset moves
    // from (10, 20) to (0, 15).
    view.OnMouseWheel(120, cursor);
    EXPECT_NEAR(view.Camera2D().zoom, 2.2, 1e-6);
    EXPECT_NEAR(mx * view.Camera2D().zoom + view.Camera2D().offset[0], cursor.x, 1e-4);
    EXPECT_NEAR(my * view.Camera2D().zoom + view.Camera2D().offset[1], cursor.y, 1e-4);

    const SCamera2D before = view.Camera2D();
    // With 0 as first argument the page pans 10 pixels per step, and a positive vertical step
    // moves it up: 2 steps give -20. With 1 the second argument zooms by the wheel's factor of
    // 1.1.
    EXPECT_TRUE(view.Scroll(0, 1, 2));
    EXPECT_DOUBLE_EQ(view.Camera2D().offset[0], before.offset[0] + 10);
    EXPECT_DOUBLE_EQ(view.Camera2D().offset[1], before.offset[1] - 20);
    EXPECT_TRUE(view.Scroll(1, -1, 0));
    EXPECT_NEAR(view.Camera2D().zoom, before.zoom / 1.1, 1e-5);

    Show(view, 3); // 3D scene shown: not a page
    EXPECT_FALSE(view.Scroll(0, 1, 1));
}

TEST_F(DocumentView, SheetPageCommandsStopAtBothEnds)
{
    C2DTemplateContainer* sheet = doc.GetSheetContainer();
    for (int i = 0; i < 3; ++i) {
        // Each group starts a page of its own, so three groups with one small label each give
        // three pages.
        sheet->BeginGroup();
        sheet->AddChild(std::make_unique<C2DLabel>("page", 0xFF000000u));
    }
    sheet->BuildPages();
    ASSERT_EQ(sheet->GetPageCount(), 3);
    Show(view, 6);
    struct SCase {
        std::uint32_t command;
        unsigned page;
    };
    // The rows depend on their order, as each starts from the page the last one left: 0, 1, 2,
    // then next stays at 2, first goes to 0 and previous stays at 0.
    const SCase steps[] = {{ID_SHEET_PREVIOUS, 0}, {ID_SHEET_NEXT, 1}, {ID_SHEET_LAST, 2},
                           {ID_SHEET_NEXT, 2},     {ID_SHEET_FIRST, 0}, {ID_SHEET_PREVIOUS, 0}};
    for (const SCase& s : steps) {
        view.OnCommand(s.command);
        EXPECT_EQ(sheet->GetCurrentPage(), s.page) << s.command;
    }
}

TEST_F(DocumentView, SelectionContextByTheCurrentPage)
{
    Select(1, 1);
    CTolmirDoc other;
    struct SCase {
        EPageKind kind;
        bool thisDoc;
        SSelectionContext context;
    };
    // The last row has a page of the other document: it counts as no page and gives {0, 0}, the
    // same as the check before the loop.
    const SCase cases[] = {
        {EPageKind::ToolDimensions, true, {0, -1}}, {EPageKind::RawMaterial, true, {0, -1}},
        {EPageKind::FinishedProduct, true, {-1, 1}}, {EPageKind::RollingPosition, true, {1, 1}},
        {EPageKind::MassDistCurve, true, {1, 1}},   {EPageKind::ToolDimensions, false, {0, 0}},
    };
    EXPECT_EQ(view.GetSelectionContext(), (SSelectionContext{0, 0})); // no page
    for (const SCase& c : cases) {
        ui.SetSelectedObject(std::make_unique<CStandInPage>(c.kind, c.thisDoc ? &doc : &other, 1));
        EXPECT_EQ(view.GetSelectionContext(), c.context) << int(c.kind);
    }
    // This also replaces the last row's page, which points to the local document, before that
    // document is destroyed.
    ui.SetSelectedObject(std::make_unique<CStandInPage>(EPageKind::RollingPosition, &doc));
    Select(-1, -1);
    EXPECT_EQ(view.GetSelectionContext(), (SSelectionContext{0, 0}));
}

TEST_F(DocumentView, TemplateDimensionsFollowTheDrawingOptions)
{
    Select(1, 0);
    Show(view, 3);
    view.OnCommand(ID_VIEW_2D);
    CSchablone* t = view.GetSelectionTemplate();
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(t->GetDimensions().empty());
    // Counts the visible entries of one sort: type 9 are the break points, everything else counts
    // as dimensions.
    const auto visible = [t](bool breakPoints) {
        int n = 0;
        for (const auto& bem : t->GetDimensions())
            if ((bem->GetType() == 9) == breakPoints && bem->GetVisible())
                ++n;
        return n;
    };
    EXPECT_GT(visible(false), 0); // options 3: dimensions and break points shown
    view.OnCommand(ID_2D_DIMENSIONS);
    t = view.GetSelectionTemplate();
    EXPECT_EQ(visible(false), 0);
    EXPECT_EQ(visible(true), 0); // break points stay hidden with dimensioning off
    view.OnCommand(ID_2D_DIMENSIONS);
    // Dimensions are back on when the break points go off, which shows that the two options switch
    // separately.
    view.OnCommand(ID_2D_BREAK_POINTS);
    t = view.GetSelectionTemplate();
    EXPECT_GT(visible(false), 0);
    EXPECT_EQ(visible(true), 0);

    // The side view is the product's drawing, another template.
    view.OnCommand(ID_2D_SIDE_VIEW);
    CSchablone* side = view.GetSelectionTemplate();
    EXPECT_NE(side, nullptr);
    EXPECT_NE(side, t);
}

TEST_F(DocumentView, ToolSectionShowsContourAndPreviousPassByTheToolOptions)
{
    Select(1, 0);
    ui.SetSelectedObject(std::make_unique<CStandInPage>(EPageKind::RollingPosition, &doc));
    Show(view, 4);
    view.OnCommand(ID_VIEW_2D);
    // Looks the template up again on each call, because a command may have replaced it, and gives
    // null if there is no template, no geometry or no such member.
    const auto member = [this](std::int32_t ident) -> CGeo* {
        CSchablone* t = view.GetSelectionTemplate();
        return t && t->GetGeometry() ? t->GetGeometry()->FindByIdent(ident) : nullptr;
    };
    ASSERT_NE(member(0), nullptr);
    EXPECT_TRUE(member(0)->IsVisible()); // tool options start at 3
    view.OnCommand(ID_2D_PRODUCT_CONTOUR);
    EXPECT_FALSE(member(0)->IsVisible());
    if (member(1)) {
        EXPECT_TRUE(member(1)->IsVisible());
        view.OnCommand(ID_2D_PREVIOUS_PASS);
        EXPECT_FALSE(member(1)->IsVisible());
    }
    // A tool sub-view without its drawing falls back to the cross section.
    view.OnCommand(ID_2D_TOOL_FRONT_BOTTOM);
    EXPECT_NE(view.GetSelectionTemplate(), nullptr);
}

// ---- pages as images

namespace {

// Owns its surface and destroys it at the end. A copy would destroy it a second time, so printed
// pages are handed on by unique_ptr.
struct SImage {
    cairo_surface_t* surface;
    SImage(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
    ~SImage() { cairo_surface_destroy(surface); }
    std::uint32_t At(int x, int y) const
    {
        // Cairo requires a flush before the pixel memory is read directly. The stride counts
        // bytes, so the row is found on the byte pointer before the cast to 32-bit pixels.
        cairo_surface_flush(surface);
        const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    // Pixels that are not white.
    int Ink() const
    {
        // A new ARGB32 surface is transparent, which is not white, so unpainted pixels count as
        // ink too. A count of 0 thus means that the whole page was painted white and nothing else.
        int n = 0;
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
                n += At(x, y) != 0xFFFFFFFFu;
        return n;
    }
};

bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    // Compares all four channels, alpha included. The cast to int comes before the subtraction, as
    // unsigned values would wrap when b is the larger.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace

TEST_F(DocumentView, CrossSectionPageCarriesItsTemperatureBadge)
{
    Select(1, 0);
    Show(view, 3);
    view.OnCommand(ID_VIEW_2D);
    ASSERT_TRUE(view.IsPage2DShown());
    SImage image(400, 300);
    {
        gfx2d::CGraphics g(image.surface);
        view.ZoomAllToSize(400, 300);
        view.DrawOverlayText(g, 400, 300);
    }
    EXPECT_EQ(view.GetTransparency(), 0);
    CSchablone* t = view.GetSelectionTemplate();
    ASSERT_NE(t, nullptr);
    const std::uint32_t badge = t->scaledCopy ? 0xFF87CEEBu : 0xFFFFC864u;
    // The badge sits at the top right; its text is black over it, so look for the colour there.
    int badgePixels = 0;
    for (int y = 1; y < 12; ++y)
        for (int x = 340; x < 399; ++x)
            badgePixels += Near(image.At(x, y), badge, 2);
    // The loops search 11 x 59 = 649 pixels, and a small part of them is enough, since the text
    // covers some of the badge.
    EXPECT_GT(badgePixels, 50);
    EXPECT_TRUE(Near(image.At(5, 295), 0xFFFFFFFFu, 0)); // a white page
    EXPECT_GT(image.Ink(), 500);                          // the section is drawn
}

TEST_F(DocumentView, InformationPageDrawsAndSetsItsScrollRange)
{
    Show(view, 2);
    SImage image(300, 200);
    {
        gfx2d::CGraphics g(image.surface);
        view.DrawOverlayText(g, 300, 200);
    }
    EXPECT_GT(image.Ink(), 200);
    EXPECT_GT(view.GetInfoScrollMax(), 10);
    EXPECT_EQ(host.scroll[0], view.GetInfoScrollMax());
    // The wheel moves a tenth of the page per notch.
    if (view.GetInfoScrollMax() > 200) {
        // The step is a tenth of the height last drawn, 200 / 10 = 20, and not of the host's 300.
        // The condition above makes sure there is room for the whole step.
        view.OnMouseWheel(-120, {10, 10});
        EXPECT_EQ(view.GetInfoScroll(), 20);
        view.OnVScroll(6);
        EXPECT_EQ(view.GetInfoScroll(), 0);
    }
}

TEST_F(DocumentView, SheetPageIsPaintedWhiteUnderItsWidgets)
{
    Show(view, 6);
    SImage image(300, 200);
    {
        gfx2d::CGraphics g(image.surface);
        view.ZoomAllToSize(300, 200);
        view.DrawOverlayText(g, 300, 200);
    }
    // A corner no widget has to cover: opaque white there proves that the background was painted,
    // as a fresh surface would read 0.
    EXPECT_TRUE(Near(image.At(0, 0), 0xFFFFFFFFu, 0));
    EXPECT_GT(image.Ink(), 100); // the sheet frame and its title block
}

TEST_F(DocumentView, PrintedInformationPagesEachShowTheirOwnBlocks)
{
    Show(view, 2);
    // Draws one page, counted from 1, into a fresh image, so nothing of another page can show
    // through.
    const auto print = [this](std::int32_t page) {
        auto image = std::make_unique<SImage>(300, 120);
        gfx2d::CGraphics g(image->surface);
        SDrawTarget target;
        target.graphics = &g;
        target.width = 300;
        target.height = 120;
        target.printPage = page;
        view.DrawPage(target);
        return image;
    };
    SImage measure(300, 120);
    gfx2d::CGraphics g(measure.surface);
    SDrawTarget target;
    target.graphics = &g;
    target.width = 300;
    target.height = 120;
    target.printPage = 1;
    // The text is measured on a target of the same 300 x 120 as the printed pages, since the count
    // holds only for that size.
    const std::int32_t pages = PrintPageCount(EOutputPage::Information, view.MeasureInformationPage(target), 120, 0);
    ASSERT_GE(pages, 3);
    // Every counted page holds blocks, none repeats the one before, and none is left over.
    std::unique_ptr<SImage> previous;
    for (std::int32_t page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        auto image = print(page);
        EXPECT_GT(image->Ink(), 50);
        if (previous) {
            int differing = 0;
            // Every second pixel in both directions is enough, and one differing sample proves
            // that the page is another.
            for (int y = 0; y < 120; y += 2)
                for (int x = 0; x < 300; x += 2)
                    differing += previous->At(x, y) != image->At(x, y);
            EXPECT_GT(differing, 0) << "the same blocks as the page before";
        }
        previous = std::move(image);
    }
    EXPECT_EQ(print(pages + 1)->Ink(), 0) << "nothing is left for a page after the count";
}
