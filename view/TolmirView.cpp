/*
 * Connects one document to its view: it maps view kinds to descriptors and commands, supplies the
 * geometry or 2D page to draw, and answers mouse input, menus and application events. The kind and
 * m_2dMode together decide whether input and drawing go to the 2D page code or to CCADViewEx.
 * Kinds 3 and 4 draw a clone of the plan's geometry, held in m_scene under m_viewLock until it is
 * dropped or the kind changes, while kind 1 draws the document's own geometry. Code that needs
 * both locks takes the view's before the document's. Event handlers are subscribed in OnCreate and
 * released first in the destructor.
 */
#include "view/TolmirView.h"

#include "document/DocShell.h"
#include "drawing/paint/Paint2D.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "foundation/settings/ViewSetups.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/Surface.h"
#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Resources.h"
#include "inspector/CadUI.h"
#include "inspector/PageFactory.h"
#include "inspector/SelectedGeos.h"
#include "inspector/SelectedObject.h"
#include "massdist/MDDiagram.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "rolling/TechnologyIso.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "view/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A row holds the kind, its command, its text and the descriptor flags. Lookups by kind or command
// stop at the first match, so both must stay unique. The kind numbers are also compared literally
// throughout the view's code, so renumbering a row means changing those places as well.
constexpr std::array<SDocViewKind, 6> kKinds{{
    {1, ID_VIEW_CAD_IMPORT, "View CAD Import", 0x61},
    {2, ID_VIEW_INFORMATION, "View Information", 0x0C},
    {3, ID_VIEW_CALIBRATION_PLAN, "View Calibration Plan", 0x45},
    {4, ID_VIEW_TOOL_SEGMENTS, "View Tool Segments", 0x45},
    {5, ID_VIEW_MASS_DISTRIBUTION, "View Mass Distribution", 0x84},
    {6, ID_VIEW_DRAWINGS, "View 2D-Drawings", 0x04},
}};

constexpr std::int32_t kMaxSetupsInMenu = 15;

// Installs a value provider in the process-wide iso settings for one update and takes it out
// again however the update ends: the provider points into the plan, which may be gone later.
class CIsoProviderScope {
public:
    explicit CIsoProviderScope(IsoValueFunction provider)
    {
        UpdateIsoColorSettings([&provider](SIsoColorSettings& s) { SetIsoValueFunction(s, std::move(provider)); });
    }
    // Resets to no provider, not to the one installed before, so one scope must not be opened
    // inside another: the inner one would leave the outer without its provider.
    ~CIsoProviderScope()
    {
        UpdateIsoColorSettings([](SIsoColorSettings& s) { s.value_function.reset(); });
    }
    CIsoProviderScope(const CIsoProviderScope&) = delete;
    CIsoProviderScope& operator=(const CIsoProviderScope&) = delete;
};

// Searches groups depth first in member order and stops at the first hit. A group's own selection
// does not count, just that of the surfaces in it. The caller must pass `first` as null, or
// nothing is searched.
void FindFirstSelectedSurface(CGeo& geo, CGeo*& first)
{
    if (first)
        return;
    if (geo.IsGroupArray()) {
        auto& group = static_cast<CGroupArray&>(geo);
        for (std::int32_t i = 0, n = group.GetSize(); i < n && !first; ++i)
            if (CGeo* member = group.GetAt(i))
                FindFirstSelectedSurface(*member, first);
    } else if (geo.IsSurface() && geo.IsSelected()) {
        first = &geo;
    }
}

void FillDisc(gfx2d::CGraphics& g, const gfx2d::CBrush& brush, gfx2d::SPointF centre, float radius)
{
    // With 32 corners the edges run at most about 0.07 pixels inside the true circle at the radius
    // of 15 used for the spine points.
    constexpr int kSides = 32;
    gfx2d::SPointF ring[kSides];
    for (int i = 0; i < kSides; ++i) {
        const double a = 2.0 * M_PI * i / kSides;
        ring[i] = {centre.x + radius * float(std::cos(a)), centre.y + radius * float(std::sin(a))};
    }
    g.FillPolygon(brush, ring, kSides);
}

bool HasFlag(const SViewDescriptor& d, std::int32_t flag)
{
    // One shared bit is enough for true, so a test for two flags together needs two calls, as in
    // OnViewModeChanged.
    return (d.nFlags & flag) != 0;
}

} // namespace

CTolmirView::CTolmirView(CViewHost& host, CTolmirDoc& doc, CCadUI* cadUI)
    : CCADViewEx(host), m_doc(doc), m_cadUI(cadUI)
{
    // Starts with the pass plan: the base view starts in the CAD kind without an event.
    SetViewMode(DescriptorForKind(3));
}

CTolmirView::~CTolmirView()
{
    // The handlers go before the members they use, so no event can reach a view that is already
    // partly taken down. The scene and diagram are then freed under the lock, after whoever holds
    // it has finished.
    m_subscriptions.clear();
    std::lock_guard lock(m_viewLock);
    m_scene.reset();
    m_diagram.reset();
}

// ---- kinds

const std::array<SDocViewKind, 6>& CTolmirView::Kinds()
{
    return kKinds;
}

SViewDescriptor CTolmirView::DescriptorForKind(std::int32_t kind)
{
    for (const SDocViewKind& k : kKinds)
        if (k.kind == kind)
            return {k.kind, k.flags, nullptr};
    // Repeats the table's row for kind 1 as the answer for an unknown kind; the two must be kept
    // in step.
    return {1, 0x61, nullptr};
}

SViewDescriptor CTolmirView::DescriptorForCommand(std::uint32_t id)
{
    for (const SDocViewKind& k : kKinds)
        if (k.command == id)
            return {k.kind, k.flags, nullptr};
    // Commands without a row, such as the roller products, show kind 1.
    return DescriptorForKind(1);
}

bool CTolmirView::ShowsPage2D(const SViewDescriptor& desc, bool mode2D)
{
    // A kind with both presentations follows the 2D mode, one with 2D alone shows its page
    // whatever the mode, and one without 2D has no page at all.
    return HasFlag(desc, VIEWDESC_2D) && (mode2D || !HasFlag(desc, VIEWDESC_3D));
}

bool CTolmirView::OnCreate(CGLTarget& target)
{
    if (!CCADViewEx::OnCreate(target))
        return false;
    if (CRenderer* renderer = GetRenderer()) {
        const float intensity = GetGlobalSettings().light_intensity;
        for (std::int32_t i = 0; i < kLightCount; ++i) {
            // Works on a copy of the light so that the values other than the three colour
            // components are kept. The upload follows once, after the last light is set.
            SLight light = renderer->MaterialInfo().lights[i];
            light.intensity[0] = light.intensity[1] = light.intensity[2] = intensity;
            renderer->SetLight(i, light);
        }
        renderer->UploadMaterial();
    }
    Subscribe();
    return true;
}

void CTolmirView::Subscribe()
{
    // Dropping the old handlers first keeps a repeated call from registering them twice, which
    // would run each reaction twice per event.
    m_subscriptions.clear();
    m_subscriptions.emplace_back(CEventManager::AddHandler(&CTolmirView::OnProjectSettingsChanged, this));
    m_subscriptions.emplace_back(CEventManager::AddHandler(&CTolmirView::OnDocChangedEvent, this));
    m_subscriptions.emplace_back(CEventManager::AddHandler(&CTolmirView::OnSelection, this));
    m_subscriptions.emplace_back(CEventManager::AddHandler(&CTolmirView::OnGlobalSetting, this));
    m_subscriptions.emplace_back(CEventManager::AddHandler(&CTolmirView::OnViewModeChanged, this));
    m_subscriptions.emplace_back(CEventManager::AddHandler(&CTolmirView::OnCurveChanged, this));
    m_subscriptions.emplace_back(CEventManager::AddHandler(&CTolmirView::OnRPSelection, this));
}

void CTolmirView::OnUpdate(std::int32_t hint)
{
    // Kind 1 is fitted again because its geometry itself may be new. The other kinds keep their
    // camera and just repaint, and the next GetSceneGeometry clones the plan afresh. HINT_FIT is
    // tested separately, so it can be combined with either hint.
    if (hint & HINT_DROP_SCENE) {
        DropScene();
        if (GetKind() == 1)
            ZoomAll();
        else
            Host().Invalidate();
    } else if (hint & HINT_REPAINT) {
        Host().Invalidate();
    }
    if (hint & HINT_FIT)
        ZoomAll();
}

// ---- commands

bool CTolmirView::OnCommand(std::uint32_t id)
{
    // The range test relies on the command ids of the kinds being consecutive, from the
    // calibration plan to the CAD import. Choosing the kind already shown counts as handled but
    // does not switch, so no needless mode change follows.
    if ((id >= ID_VIEW_CALIBRATION_PLAN && id <= ID_VIEW_CAD_IMPORT) || id == ID_VIEW_ROLLER_PRODUCTS) {
        const SViewDescriptor desc = DescriptorForCommand(id);
        if (desc.nKind != GetKind())
            SetViewMode(desc);
        return true;
    }
    switch (id) {
    case ID_VIEW_2D:
        // Entering 2D mode fits the page to the window; leaving it keeps the 3D camera as it was.
        m_2dMode = !m_2dMode;
        if (m_2dMode)
            ZoomAll();
        Host().Invalidate();
        return true;
    case ID_VIEW_SHOW_ALL:
        SetShowHidden(!GetShowHidden());
        Host().Invalidate();
        return true;
    case ID_MD_DIGITIZE:
    case ID_MD_LABEL_CIRCLE:
    case ID_MD_LABEL_SQUARE:
    case ID_MD_DISTANCE_X:
    case ID_MD_DISTANCE_Y:
        m_pendingTool = std::int32_t(id);
        return true;
    case ID_MD_LABEL:
        return true;
    default:
        break;
    }
    if (id >= ID_VIEW_SETUP_FIRST && id <= ID_VIEW_SETUP_LAST) {
        const std::size_t index = id - ID_VIEW_SETUP_FIRST;
        // The index already current is skipped, except while the setup list is empty: then the
        // selection still goes through.
        if (index != GetCurrentViewSetupIndex() || GetViewSetups().setups.empty())
            SelectViewSetup(index); // posts the current-changed event
        return true;
    }
    // A command that OnView2D does not take goes on to the base class.
    if ((id >= ID_2D_CROSS_SECTION && id <= ID_2D_PRODUCT_CONTOUR))
        if (OnView2D(id))
            return true;
    return CCADViewEx::OnCommand(id);
}

SViewCommandState CTolmirView::GetCommandState(std::uint32_t id)
{
    const SViewDescriptor& desc = GetViewDescriptor();
    // The roller products are shown in the kind of the CAD import, and checked with it.
    if ((id >= ID_VIEW_CALIBRATION_PLAN && id <= ID_VIEW_CAD_IMPORT) || id == ID_VIEW_ROLLER_PRODUCTS)
        return {true, DescriptorForCommand(id).nKind == desc.nKind};
    switch (id) {
    case ID_VIEW_2D: return {HasFlag(desc, VIEWDESC_2D), m_2dMode};
    case ID_VIEW_WIREFRAME:
    case ID_VIEW_SHADED:
    case ID_VIEW_ISOLINES:
    // The check mark is still the base class's, so the chosen render style shows in the menu even
    // while 2D mode disables it.
    case ID_VIEW_TRIANGLES: return {!m_2dMode, CCADViewEx::GetCommandState(id).checked};
    case ID_VIEW_SELECTALL:
    case ID_VIEW_INVERTSELECTION:
    case ID_VIEW_SELECTHIDDEN:
    case ID_VIEW_SELECTNONE: return {desc.nKind == 1, false};
    case ID_VIEW_RECTANGLE: return {desc.nKind == 1, GetMode() == 4};
    // Not a mere query: GetSceneGeometry sets the info text and, in kinds 3 and 4, may clone the
    // plan's geometry to answer.
    case ID_VIEW_SHOW_ALL: return {GetSceneGeometry() != nullptr, GetShowHidden()};
    case ID_VIEW_ZOOMALL: return {true, false};
    case ID_MD_DIGITIZE:
    case ID_MD_LABEL:
    case ID_MD_LABEL_CIRCLE:
    case ID_MD_LABEL_SQUARE:
    case ID_MD_DISTANCE_X:
    case ID_MD_DISTANCE_Y: return {desc.nKind == 5, false};
    default: break;
    }
    if (id >= ID_VIEW_VIEWPOINT_FIRST && id <= ID_VIEW_VIEWPOINT_LAST)
        return {!m_2dMode && HasFlag(desc, VIEWDESC_3D), false};
    if (id >= ID_VIEW_SETUP_FIRST && id <= ID_VIEW_SETUP_LAST)
        return {true, false};
    if (id >= ID_2D_CROSS_SECTION && id <= ID_2D_PRODUCT_CONTOUR)
        return {true, false};
    return CCADViewEx::GetCommandState(id);
}

// ---- overrides

void CTolmirView::Redraw()
{
    OnSize(); // needs-resize, then invalidate
}

void CTolmirView::OnGeoChanged(std::uint32_t keys, CGeo* geo)
{
    // Other kinds draw a copy or a page, so an edit of the document's geometry does not concern
    // what they show.
    if (GetKind() == 1)
        CCADViewEx::OnGeoChanged(keys, geo);
}

CGeo* CTolmirView::GetOverlayGeometry()
{
    const std::int32_t kind = GetKind();
    if ((kind != 3 && kind != 4) || IsPage2DShown())
        return nullptr;
    const CCPOwnerLock lock(&m_doc);
    CKaliberplan* plan = m_doc.GetKaliberplan();
    if (!plan)
        return nullptr;
    // A negative pass or index means that nothing is selected. Both are checked before they are
    // used to look up the product and the position.
    const auto [pass, index] = plan->GetSelectedPosition();
    if (pass < 0 || index < 0 || !plan->GetProduct(pass))
        return nullptr;
    CWalzposition* position = plan->GetPosition(pass, index);
    if (!position)
        return nullptr;
    if (kind == 3)
        return position->GetSectionSurface(CACHE_PRODUCT);
    // The first pass has no tool overlay in kind 4, although kind 3 does show its product section.
    if (pass == 0)
        return nullptr;
    const std::int32_t flags = ToolOverlayFlags(GetCurrentViewSetup());
    return position->GetSectionSurface(flags);
}

std::int32_t CTolmirView::ToolOverlayFlags(const SViewSetup* setup)
{
    SViewSetup defaults;
    if (!setup)
        setup = &defaults;
    // The symmetry's quadrants: 1 upper left, 2 upper right, 4 lower right, 8 lower left.
    std::int32_t flags = CACHE_GROOVE;
    // One quadrant is enough to ask for its half. A symmetry of 6 (2 + 4) sets both halves, 4
    // alone just the bottom one. Without a setup the values of a default SViewSetup decide.
    if (setup->tool_symmetry & (4 | 8))
        flags |= CACHE_BOTTOM_HALF;
    if (setup->tool_flat)
        flags |= CACHE_DEVELOPED;
    if (setup->tool_symmetry & (1 | 2))
        flags |= CACHE_TOP_HALF;
    return flags;
}

void CTolmirView::ZoomAllToSize(std::int32_t width, std::int32_t height)
{
    // Tested before the 2D page, because the diagram is rebuilt instead of being fitted by Fit2D.
    if (GetKind() == 5)
        RebuildDiagram();
    else if (IsPage2DShown())
        Fit2D(width, height);
    else
        CCADViewEx::ZoomAllToSize(width, height);
    Host().Invalidate();
}

CGeo* CTolmirView::GetSceneGeometry()
{
    std::lock_guard viewLock(m_viewLock);
    const std::int32_t kind = GetKind();
    // The overlay names the view setup the tool scene was laid out by.
    const SViewSetup* setup = kind == 4 ? GetCurrentViewSetup() : nullptr;
    SetInfoText(setup ? setup->name.ToUtf8() : std::string());
    if (IsPage2DShown())
        return nullptr;
    // The 2D return above comes before this check, so a copy outlasts a spell in 2D mode and is
    // reused on the way back, unless DropScene was called or the kind has changed meanwhile.
    if (m_cachedKind != kind)
        m_scene.reset();
    if (m_scene)
        return m_scene.get();
    const CCPOwnerLock docLock(&m_doc);
    // Handed out uncopied: the caller gets the document's own geometry, and m_scene stays empty in
    // this kind.
    if (kind == 1)
        return m_doc.GetGeometry();
    if (kind != 3 && kind != 4)
        return nullptr;
    CKaliberplan* plan = m_doc.GetKaliberplan();
    CGroupArray* source = !plan ? nullptr : kind == 3 ? plan->Get3DProducts() : plan->Get3DToolSegments();
    if (!source)
        return nullptr;
    // Later changes to the plan do not show in the copy; DropScene must be called for them to
    // appear.
    m_scene = CGeo::Clone(source);
    m_cachedKind = kind;
    ++m_sceneCopies;
    // Called with both locks held, and UpdateIsoColors takes them again, so both must allow
    // re-entry by the same thread. The copy and its kind are stored before this, so a nested
    // GetSceneGeometry returns the copy instead of cloning once more.
    UpdateIsoColors();
    return m_scene.get();
}

void CTolmirView::DropScene()
{
    std::lock_guard lock(m_viewLock);
    // m_cachedKind is left alone: the empty pointer is enough to make GetSceneGeometry clone
    // again.
    m_scene.reset();
}

void CTolmirView::ClearBoundPropertyPage()
{
    if (!m_cadUI)
        return;
    // Pages that are not bound to the view stay open. ShowSelectionPage sets the mark that is
    // tested here.
    if (CSelectedObject* page = m_cadUI->GetSelectedObject(); page && page->m_bViewBound == 1)
        m_cadUI->SetSelectedObject(std::unique_ptr<CSelectedObject>());
}

void CTolmirView::ShowSelectionPage(std::int64_t sceneId)
{
    if (!m_cadUI)
        return;
    auto page = std::make_unique<CSelectedGeos>(sceneId);
    page->m_bViewBound = 1; // a switch of the view kind drops it
    m_cadUI->SetSelectedObject(std::move(page));
}

// ---- iso values

IsoValueFunction CTolmirView::MakeValueProvider(CTolmirDoc& doc)
{
    if (const CKaliberplan* plan = doc.GetKaliberplan())
        return MakeTechnologyValueFunction(*plan);
    // Without a plan there is still a callable provider, giving 0 for both values, so callers need
    // no null check.
    return [](const CSurface&, const CVertex&, const SIsoColorSettings&) { return IsoValuePair{0.0, 0.0}; };
}

void CTolmirView::UpdateIsoColors()
{
    // The base only collects the meshes and queues their recomputation; the provider is
    // installed around each mesh's computation (CalcMeshIsoColors). The view's lock before the
    // document's, in the order the scene copy takes them (GetSceneGeometry).
    std::lock_guard viewLock(m_viewLock);
    const CCPOwnerLock lock(&m_doc);
    CCADViewEx::UpdateIsoColors();
}

void CTolmirView::CalcMeshIsoColors(CTrirep& mesh)
{
    const CCPOwnerLock lock(&m_doc);
    // Declared after the lock and therefore destroyed before it: the provider is out of the
    // settings again while the plan it points into is still locked.
    CIsoProviderScope provider(MakeValueProvider(m_doc));
    CCADViewEx::CalcMeshIsoColors(mesh);
}

// ---- events

void CTolmirView::OnProjectSettingsChanged(CProjectSettingsChangedEvent* event)
{
    if (event->m_pDoc != &m_doc)
        return;
    if (GetKind() == 5 && event->m_nSetting == CProjectSettingsChangedEvent::SETTING_DISPLAY) {
        {
            // The inner block gives the document lock back before RebuildDiagram runs. The
            // invalidation has to come first, or the rebuild could draw on data computed with the
            // old settings.
            const CCPOwnerLock lock(&m_doc);
            if (CMassenverteilung* md = m_doc.GetMassenverteilung())
                md->InvalidateAll();
        }
        RebuildDiagram();
    }
    Host().Invalidate();
}

void CTolmirView::OnDocChangedEvent(CDocChangedEvent* event)
{
    if (event->m_pDoc != &m_doc || event->m_nKind != CDocChangedEvent::KIND_GEOMETRY)
        return;
    // As hint 512: the copy goes and the CAD kind fits the new geometry, so a later import
    // comes into view like the first.
    OnUpdate(HINT_DROP_SCENE);
    // Only the active view switches to the imported geometry. Other views of the document keep
    // their kind and have merely lost their copy.
    if (m_cadUI && m_cadUI->GetActiveDocumentView() == this && GetKind() != 1)
        SetViewMode(DescriptorForKind(1));
}

bool CTolmirView::PageOfThisDoc(const CSelectedObject* page) const
{
    // A null page is no match, so callers may pass either page of an event unchecked.
    return page && page->GetDocument() == &m_doc;
}

void CTolmirView::OnSelection(CSelectionEvent* event)
{
    const std::int32_t kind = GetKind();
    const auto concerns = [&](const CSelectedObject* page, std::initializer_list<EPageKind> kinds) {
        return PageOfThisDoc(page) && std::find(kinds.begin(), kinds.end(), page->GetPageKind()) != kinds.end();
    };
    bool redraw = false;
    // Either page of the event is enough, so the view repaints both when a page that concerns it
    // is left and when one is reached. Pages of other documents do not count.
    if (kind == 3 || kind == 4) {
        redraw = concerns(event->m_pCurrent, {EPageKind::RollingPosition, EPageKind::FinishedProduct}) ||
                 concerns(event->m_pSelected, {EPageKind::RollingPosition, EPageKind::FinishedProduct});
    } else if (kind == 5) {
        redraw = concerns(event->m_pCurrent, {EPageKind::MassDistCurve}) ||
                 concerns(event->m_pSelected, {EPageKind::MassDistCurve});
    }
    if (redraw)
        Host().Invalidate();
}

void CTolmirView::OnGlobalSetting(CGlobalSettingChangedEvent* event)
{
    // The imported geometry shows the iso display as the plan and the tools do: a quantity or a
    // palette chosen on the settings page reaches its frame and legend too.
    const std::int32_t kind = GetKind();
    if (kind != 1 && kind != 3 && kind != 4)
        return;
    // A display change can alter the values, so the colours are recomputed; an iso display change
    // needs just a new palette.
    if (event->m_nSetting == CGlobalSettingChangedEvent::SETTING_DISPLAY)
        UpdateIsoColors();
    else if (event->m_nSetting == CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY)
        RebuildIsoPalette();
}

void CTolmirView::OnViewModeChanged(CViewModeChangedEvent* event)
{
    // A kind with both presentations keeps the mode, so a switch between two such kinds in 2D mode
    // stays in 2D.
    if (event->m_pView != this)
        return;
    // 2D mode chooses between two presentations; a kind with only one leaves it.
    if (!(HasFlag(event->m_desc, VIEWDESC_2D) && HasFlag(event->m_desc, VIEWDESC_3D))) {
        m_2dMode = false;
        Host().Invalidate();
    }
}

void CTolmirView::OnCurveChanged(CMDCurveChangedEvent* event)
{
    if (event->m_nKind == CMDCurveChangedEvent::KIND_ADDED || event->m_nKind == CMDCurveChangedEvent::KIND_DELETED)
        RebuildDiagram();
}

void CTolmirView::OnRPSelection(CRPSelectionEvent* event)
{
    const std::int32_t kind = GetKind();
    // A repaint is enough and the scene copy stays, because GetOverlayGeometry reads the selected
    // position from the plan anew at each call.
    if (event->m_pDoc == &m_doc && (kind == 3 || kind == 4))
        Host().Invalidate();
}

// ---- spine line

bool CTolmirView::StartSpineDigitizing()
{
    if (GetKind() != 1)
        return false;
    SetMode(5);
    // Any value but 0 turns digitizing on: from then on OnLButtonUp adds a point per click, until
    // a right click in OnRButtonUp calls FinishSpineLine.
    m_digitizing = ID_MD_DIGITIZE;
    Host().Invalidate();
    return true;
}

void CTolmirView::FinishSpineLine()
{
    m_digitizing = 0;
    std::int64_t points = 0;
    {
        const CCPOwnerLock lock(&m_doc);
        if (CMassenverteilung* md = m_doc.GetMassenverteilung()) {
            // Clicks pass 1 with their point; the 2 comes once, at the end, with a default vertex
            // because there is no new point. The count is read under the same lock, after this
            // call.
            md->DigitizeSpine(CVertex(), 2);
            points = md->SpinePoints().GetSize();
        }
    }
    Host().Invalidate();
    if (!m_cadUI)
        return;
    std::unique_ptr<CSelectedObject> page;
    // A line needs two points. With fewer the page stays null, which still has to be passed on so
    // that the old page goes.
    if (points >= 2)
        page = MakePage(EPageKind::SpineLine, m_doc);
    m_cadUI->SetSelectedObject(std::move(page)); // none clears the pane
}

void CTolmirView::OnLButtonDown(SPoint2 p, std::uint32_t keys)
{
    // While a page is shown the base class does not see the press, so the 3D view does not react
    // to it. The release makes the same test.
    if (IsPage2DShown()) {
        OnLButtonDown2D(p, keys);
        return;
    }
    CCADViewEx::OnLButtonDown(p, keys);
}

void CTolmirView::OnLButtonUp(SPoint2 p, std::uint32_t keys)
{
    if (IsPage2DShown()) {
        OnLButtonUp2D(p, keys);
        return;
    }
    if (m_digitizing != 0 && GetKind() == 1) {
        const SPoint2 size = Host().GetClientSize();
        // A window without size, such as a minimized one, would divide by zero below.
        if (size.x > 0 && size.y > 0) {
            // Takes pixels to the range -1 to 1 with y upward: in a window of 800 x 600, a click
            // at (600, 150) becomes (0.5, 0.5). Unproject then replaces the point in place.
            // DrawSpineOverlay makes the way back.
            CVertex point(2.0 * p.x / size.x - 1.0, 1.0 - 2.0 * p.y / size.y, 0.0);
            Camera().Unproject(point);
            const CCPOwnerLock lock(&m_doc);
            if (CMassenverteilung* md = m_doc.GetMassenverteilung())
                md->DigitizeSpine(point, 1);
        }
        Host().Invalidate();
    }
    CCADViewEx::OnLButtonUp(p, keys);
}

void CTolmirView::OnRButtonDown(SPoint2 p)
{
    if (IsPage2DShown()) {
        OnRButtonDown2D(p);
        return;
    }
    CCADViewEx::OnRButtonDown(p);
}

void CTolmirView::OnMouseMove(SPoint2 client, SPoint2 screen)
{
    if (IsPage2DShown()) {
        OnMouseMove2D(client, screen);
        return;
    }
    CCADViewEx::OnMouseMove(client, screen);
}

void CTolmirView::OnMouseWheel(std::int32_t delta, SPoint2 client)
{
    if (IsPage2DShown()) {
        OnMouseWheel2D(delta, client);
        return;
    }
    CCADViewEx::OnMouseWheel(delta, client);
}

// ---- context menus

std::optional<SContextMenu> CTolmirView::OnRButtonUp(SPoint2 p)
{
    const std::int32_t kind = GetKind();
    // Must come before the menu cases: while digitizing, the right click ends the line and opens
    // no menu.
    if (kind == 1 && m_digitizing != 0) {
        FinishSpineLine();
        return std::nullopt;
    }
    if (kind == 1 && GetMode() == 1 && HasFlag(GetViewDescriptor(), VIEWDESC_3D)) {
        CGeo* scene = GetSceneGeometry();
        if (!scene)
            return std::nullopt;
        // The click selects what lies under the pointer first, so that the search below finds it
        // and the menu refers to it.
        PerformClick(p, 0);
        // The drop does not free `scene`: in kind 1 it is the document's geometry, not the copy in
        // m_scene.
        if (IDocumentShell* shell = GetDocumentShell())
            shell->UpdateAllViews(m_doc, HINT_DROP_SCENE);
        CGeo* first = nullptr;
        FindFirstSelectedSurface(*scene, first);
        if (!first)
            return std::nullopt;
        SContextMenu menu;
        menu.resource = 19010;
        menu.items.push_back({ID_GEOMETRY_VISIBLE, "Visible", first->IsVisible()});
        return menu;
    }
    if (kind == 3 && m_2dMode) {
        SContextMenu menu;
        menu.resource = 456;
        menu.items.push_back({ID_2D_CROSS_SECTION, "Cross section", !m_planSideView});
        menu.items.push_back({ID_2D_SIDE_VIEW, "Side view", m_planSideView});
        return menu;
    }
    if (kind == 4 && !m_2dMode) {
        SContextMenu menu;
        const SViewSetupList& list = GetViewSetups();
        const std::size_t current = GetCurrentViewSetupIndex();
        const std::size_t count = std::min<std::size_t>(list.setups.size(), kMaxSetupsInMenu);
        // The id carries the list index, which OnCommand gets back by subtracting
        // ID_VIEW_SETUP_FIRST. Setups past the limit of the menu are left out.
        for (std::size_t i = 0; i < count; ++i)
            menu.items.push_back({std::uint32_t(ID_VIEW_SETUP_FIRST + i), list.setups[i].name.ToUtf8(), i == current});
        return menu;
    }
    if (kind == 4) {
        SContextMenu menu;
        menu.resource = 457;
        const std::uint32_t subViews[] = {ID_2D_TOOL_SECTION, ID_2D_TOOL_CENTER_TOP, ID_2D_TOOL_CENTER_BOTTOM,
                                          ID_2D_TOOL_FRONT_TOP, ID_2D_TOOL_FRONT_BOTTOM};
        const char* subTexts[] = {"Cross section", "Center cross section top", "Center cross section bottom",
                                  "Front view top", "Front view bottom"};
        // m_toolSubView is a position in these two arrays, so their order must match each other
        // and the numbering of the sub views. At most one entry is checked.
        for (int i = 0; i < 5; ++i)
            menu.items.push_back({subViews[i], subTexts[i], m_toolSubView == i});
        menu.items.push_back({0, {}, false});
        // Unlike the sub views, these entries are independent bits that can be set together, the
        // first three in m_toolOptions and the last two in m_drawingOptions, where the values
        // start again at 1.
        menu.items.push_back({ID_2D_PRODUCT_CONTOUR, "Product contour", (m_toolOptions & 1) != 0});
        menu.items.push_back({ID_2D_PREVIOUS_PASS, "Previous pass", (m_toolOptions & 2) != 0});
        menu.items.push_back({ID_2D_FLAT_SEGMENT, "Flat tool segment", (m_toolOptions & 4) != 0});
        menu.items.push_back({ID_2D_BREAK_POINTS, "Show segment break points", (m_drawingOptions & 1) != 0});
        menu.items.push_back({ID_2D_DIMENSIONS, "Show dimensioning", (m_drawingOptions & 2) != 0});
        return menu;
    }
    if (kind == 6) {
        SContextMenu menu;
        menu.resource = 450;
        menu.items.push_back({ID_SHEET_FIRST, "First page", false});
        menu.items.push_back({ID_SHEET_PREVIOUS, "Previous page", false});
        menu.items.push_back({ID_SHEET_NEXT, "Next page", false});
        menu.items.push_back({ID_SHEET_LAST, "Last page", false});
        return menu;
    }
    return std::nullopt;
}

// ---- overlay

void CTolmirView::DrawOverlayText(gfx2d::CGraphics& g, std::int32_t width, std::int32_t height)
{
    const std::int32_t kind = GetKind();
    if (!IsPage2DShown()) {
        SetTransparency(1);
        CCADViewEx::DrawOverlayText(g, width, height);
        if (kind == 1)
            DrawSpineOverlay(g, width, height);
        return;
    }
    SetTransparency(0);
    (void)kind;
    // The whole page is drawn through the overlay. Its target is of the type MakePrintTarget fills
    // for paper, but here the margins, millimetre sizes and page number keep their defaults.
    SDrawTarget target;
    target.graphics = &g;
    target.width = width;
    target.height = height;
    DrawPage(target);
}

void CTolmirView::DrawSpineOverlay(gfx2d::CGraphics& g, std::int32_t width, std::int32_t height)
{
    // Held to the end of the method, since the spine points, the digitizing buffer and the curve
    // are all read in place from the document.
    const CCPOwnerLock lock(&m_doc);
    CMassenverteilung* md = m_doc.GetMassenverteilung();
    if (!md)
        return;
    const CVertexArray& spine = md->SpinePoints();
    const CVertexArray* digitized = md->DigitizingBuffer();
    if (spine.GetSize() == 0 && (!digitized || digitized->GetSize() == 0))
        return;
    const SViewState& s = Camera().state;
    // Rotation, view and projection apply in that order, then -1 to 1 becomes pixels with y
    // downward: (0.5, 0.5) on 800 x 600 gives (600, 150), the reverse of the step in OnLButtonUp.
    const auto toPixels = [&](const CVertex& v) {
        const CVertex p = s.projection.ApplyToPoint(s.view.ApplyToPoint(s.rotation.ApplyToPoint(v)));
        return gfx2d::SPointF{float((p.x + 1.0) / 2.0 * width), float((1.0 - p.y) / 2.0 * height)};
    };
    std::vector<gfx2d::SPointF> points;
    for (std::int64_t i = 0; i < spine.GetSize(); ++i)
        points.push_back(toPixels(spine[i]));
    if (points.size() >= 2)
        g.DrawLines(gfx2d::CPen{0xFFFFFF00u, 8.0f}, points.data(), points.size());
    if (const CGeo* curve = md->SpineCurve()) {
        // A copy whose control points are taken to the overlay's pixels (the 2D painter
        // turns y downward itself, hence -h / 2).
        if (std::unique_ptr<CGeo> copy = CGeo::Clone(curve)) {
            CMatrix pixels = CMatrix::Identity4();
            pixels(0, 0) = width / 2.0;
            pixels(1, 1) = height / 2.0;
            pixels(0, 3) = width / 2.0;
            // For a height of 600, y = 0.5 becomes 150 - 300 = -150, and the painter's turn makes
            // it 150, just where toPixels puts the same point. Both ways must agree, or the curve
            // would miss its points.
            pixels(1, 3) = -height / 2.0;
            // The innermost product applies first, which repeats the order of toPixels.
            // Transforming the clone leaves the document's curve as it is.
            copy->Transform(CMatrix::Product4(pixels, CMatrix::Product4(s.projection, CMatrix::Product4(s.view, s.rotation))));
            S2DPaintDesc desc;
            desc.passKind = 2;
            desc.graphics = &g;
            desc.colorSetup = &GetColorSetup(false);
            Draw2D(*copy, desc);
        }
    }
    const gfx2d::CFont& font = gfx2d::GetCachedFont("Sans", 10.0f, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Whole pixels for the centre keep disc and number aligned. The discs come after the lines
        // and so cover them where they meet.
        const float x = std::round(points[i].x), y = std::round(points[i].y);
        FillDisc(g, gfx2d::CBrush{0xFFB47800u}, {x, y}, 15.0f);
        char number[16];
        std::snprintf(number, sizeof number, "%d", int(i + 1));
        const gfx2d::SSizeF size = g.MeasureString(number, font);
        g.DrawString(number, font, gfx2d::GetCachedBrush(0xFF000000u), {x - size.width / 2, y - size.height / 2});
    }
    // The line of the running digitizing is drawn last, over the discs. It needs two points, so
    // the first click alone adds no line.
    if (digitized && digitized->GetSize() >= 2) {
        std::vector<gfx2d::SPointF> clicked;
        for (std::int64_t i = 0; i < digitized->GetSize(); ++i)
            clicked.push_back(toPixels((*digitized)[i]));
        g.DrawLines(gfx2d::CPen{0xFF000000u, 2.0f}, clicked.data(), clicked.size());
    }
}
