/*
 * Draws a scene into a GL target and turns mouse input and commands into changes of camera,
 * selection and display flags. Input handlers change state, upload the camera where it moved and
 * invalidate the host; the drawing itself waits for Render, which locks the view, runs the
 * geometry passes and then lays a cairo image with scale bar, texts and tool lines on top. The
 * number m_mode says which mouse tool is active, and m_renderFlags which passes run. OnCreate has
 * to succeed before Render draws, and OnDestroy gives the renderer back while the target still
 * exists.
 */
#include "view/CADViewEx.h"

#include "foundation/StringTable.h"
#include "foundation/entity/Entity.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/ColorSetup.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/IsoColorSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/AxesMarker.h"
#include "geometry/surfaces/Surface.h"
#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"
#include "view/render/Draw.h"
#include "view/render/DrawDesc.h"
#include "view/render/GLContext.h"
#include "view/render/GLTarget.h"
#include "view/render/IsoStore.h"
#include "view/render/Renderer.h"

#include <cairo.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int32_t kButtonLeft = 1;
constexpr std::int32_t kButtonMiddle = 4;
constexpr double kAxisSymbolSize = 100.0;
constexpr float kLightIntensity = 0.3f;
constexpr std::uint16_t kRoleBackground = 1;
constexpr std::uint16_t kRoleBackgroundGradient = 30;
constexpr float kInfoTextX = 0.86f;
constexpr float kTextPoints = 11.0f;

// Screen position of the last mouse move, shared by all views. INT_MIN means that none is known,
// so the next move only records its position and turns or pans nothing.
SPoint2 g_lastCursor{INT_MIN, INT_MIN};

// One row per viewpoint command, handed unchanged to SetRotation. OnCommand indexes the table with
// the command's offset from the first one: 20709 gives row 9, which is {1, 2, -20, -30}. The table
// must keep a row for each id in the range.
struct SViewpoint {
    std::int32_t right, up;
    double angle1, angle2;
};
// Commands 20700 .. 20712.
constexpr SViewpoint kViewpoints[] = {
    {1, 2, 0, 0},   {1, 2, 0, 0},     {1, 5, 0, 0},   {1, 3, 0, 0},     {1, 6, 0, 0},
    {2, 1, 0, 0},   {2, 4, 0, 0},     {2, 3, 0, 0},   {2, 6, 0, 0},     {1, 2, -20, -30},
    {1, 2, 20, 30}, {1, 3, -20, -30}, {1, 3, 20, 30},
};

// 0x00BBGGRR -> opaque 0xFFRRGGBB.
std::uint32_t Argb(std::uint32_t bgr)
{
    // Swaps the outer bytes and leaves green in place: 0x00112233 has red 0x33 and blue 0x11 and
    // becomes 0xFF332211.
    return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

const gfx2d::CFont& OverlayFont()
{
    return gfx2d::GetCachedFont("Arial", kTextPoints, 0);
}

// Selected objects below the geometry, drawn again (no allocation: walks the groups).
void DrawSelected(CGeo& geo, DRAW_DESC& desc)
{
    // A group is only walked, its own selection does not count; the objects below it are drawn by
    // their own flags.
    if (geo.IsGroupArray()) {
        auto& group = static_cast<CGroupArray&>(geo);
        for (std::int32_t i = 0, n = group.GetSize(); i < n; ++i)
            if (CGeo* member = group.GetAt(i))
                DrawSelected(*member, desc);
    } else if (geo.IsSelected()) {
        Draw(geo, desc);
    }
}

// Depth-first search that ends at the first surface found. Geometry that is neither a surface nor
// a group counts as none.
bool ContainsSurface(CGeo& geo)
{
    if (geo.IsSurface())
        return true;
    if (!geo.IsGroupArray())
        return false;
    auto& group = static_cast<CGroupArray&>(geo);
    for (std::int32_t i = 0, n = group.GetSize(); i < n; ++i)
        if (CGeo* member = group.GetAt(i); member && ContainsSurface(*member))
            return true;
    return false;
}

} // namespace

CCADViewEx::CCADViewEx(CViewHost& host) : m_host(host) {}

CCADViewEx::~CCADViewEx()
{
    // The cairo surface is owned as a raw pointer and freed here. The renderer is not released
    // here because that needs the target, which OnDestroy gets.
    if (m_overlay)
        cairo_surface_destroy(m_overlay);
}

CGeo* CCADViewEx::GetAxisSymbol() const
{
    return m_axisSymbol.get();
}

CCamera& CCADViewEx::Camera()
{
    // Before OnCreate and after OnDestroy the view works on its own camera, so camera code needs
    // no check for a renderer. A reference taken here must not be kept across either call, since
    // they change which camera is meant.
    return m_renderer ? m_renderer->Camera() : m_ownCamera;
}

SPoint2 CCADViewEx::GetLastCursor()
{
    return g_lastCursor;
}

void CCADViewEx::ResetLastCursor()
{
    g_lastCursor = {INT_MIN, INT_MIN};
}

bool CCADViewEx::OnCreate(CGLTarget& target)
{
    if (m_overlay)
        cairo_surface_destroy(m_overlay);
    // One pixel is enough until Render handles a resize and makes the surface in the frame's size.
    m_overlay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    m_renderer = CreateGLContext(target);
    if (!m_renderer) {
        // Read errno before anything else: loading the strings or showing the first message could
        // overwrite it.
        const int code = errno;
        m_host.ShowMessage(LoadResString(IDS_ONCREATE_FAILED));
        CString pattern = LoadResString(IDS_DRAW_CONTEXT_ERROR);
        std::string text = pattern.ToUtf8();
        char number[16];
        std::snprintf(number, sizeof number, "%d", code);
        // The number is put in as plain text instead of using the resource as a format string, so
        // a text without %d or with other percent signs is shown as it is. With code 12, "%d"
        // becomes "12".
        if (const auto at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, number);
        m_host.ShowMessage(CString(text.c_str()));
        return false;
    }
    for (std::int32_t i = 0; i < kLightCount; ++i) {
        // Works on a copy of the light, so that the fields other than the three intensity channels
        // keep the renderer's values.
        SLight light = m_renderer->MaterialInfo().lights[i];
        light.intensity[0] = light.intensity[1] = light.intensity[2] = kLightIntensity;
        m_renderer->SetLight(i, light);
    }
    m_renderer->UploadMaterial();
    const SPoint2 size = m_host.GetClientSize();
    m_renderer->SetViewport(size.x, size.y, IsPerspective());
    // At least one pixel each way, since a window may still have no size when it is created.
    ComputeOverlayScale(float(std::max(size.x, 1)), float(std::max(size.y, 1)), m_axisZoom, m_axisCentre);
    m_axisSymbol = CreateMarkerGeometry(kAxisSymbolSize);
    ConnectIsoDataRange(); // the renderer made the shared iso store
    // The part and its legend show the palette of the settings from the first frame on, not the
    // store's default one until the first recomputed colours or a settings change.
    RebuildIsoPalette();
    m_host.Invalidate();

    // Handlers are registered last, when renderer and axis symbol exist. A failed creation has
    // returned before this and leaves no handler behind.
    m_tokens.emplace_back(CEventManager::AddHandler(&CCADViewEx::OnColorSetupsChanged, this));
    m_tokens.emplace_back(CEventManager::AddHandler(&CCADViewEx::OnGeoChangedEvent, this));
    m_tokens.emplace_back(CEventManager::AddHandler(&CCADViewEx::OnDocChanged, this));
    return true;
}

void CCADViewEx::OnDestroy(CGLTarget& target)
{
    // The handlers go first, so that no event reaches a view that is half taken down.
    m_tokens.clear();
    m_axisSymbol.reset();
    if (m_renderer)
        ReleaseRenderer(std::move(m_renderer), target);
}

void CCADViewEx::OnSize()
{
    // Only noted here; viewport and overlay are renewed in the next Render, once BeginFrame has
    // accepted the target. Several size changes between two frames cost one renewal.
    m_needsResize = true;
    m_host.Invalidate();
}

void CCADViewEx::OnColorSetupsChanged(CColorSetupsChangedEvent* event)
{
    if (event->m_nKind != CColorSetupsChangedEvent::KIND_MODIFIED && event->m_nKind != CColorSetupsChangedEvent::KIND_LIGHT &&
        event->m_nKind != CColorSetupsChangedEvent::KIND_USAGE)
        return;
    // The event carries an id, not a pointer: a setup that no longer exists gives null and is
    // ignored. Usage bit 1 equals the number GetColorSetup asks for without printer colours, so a
    // change to a setup without that bit does not redraw the window.
    const auto* setup = dynamic_cast<const CColorSetup*>(CEntity::FromId(event->m_nEntityId));
    if (setup && (setup->GetUsage() & 1))
        m_host.Invalidate();
}

void CCADViewEx::OnGeoChangedEvent(CGeoChangedEvent* event)
{
    CGeo* scene = GetSceneGeometry();
    if (!scene || event->m_nEntityId != scene->GetId())
        return;
    // Switched as an integer because plain numbers stand beside the named kind. Kinds not listed
    // cause no redraw.
    switch (std::int32_t(event->m_nKind)) {
    case CGeoChangedEvent::KIND_SELECTION:
        ShowSelectionPage(event->m_nEntityId);
        m_host.Invalidate();
        break;
    case 1:
    case 2:
    case 5:
    case 7:
    case 8:
    case 9:
        m_host.Invalidate();
        break;
    default:
        break;
    }
}

void CCADViewEx::OnDocChanged(CDocChangedEvent*)
{
    // The document view knows its document; the base view shows no document.
}

const CColorSetup& CCADViewEx::GetColorSetup(bool printer)
{
    return ::GetColorSetup(printer ? 2 : 1);
}

CTridesign CCADViewEx::GetRenderSettings()
{
    return GetGlobalTridesign();
}

void CCADViewEx::UploadCamera()
{
    // Has to follow each change of the camera's state. Without a renderer the matrices are still
    // computed, so that projections with the view's own camera fit its state.
    if (m_renderer)
        m_renderer->UploadMatrices();
    else
        m_ownCamera.ComputeMatrices();
}

bool CCADViewEx::Render(CGLTarget& target)
{
    if (!m_renderer)
        return false;
    LockView();
    // Unlocks at each return, also when BeginFrame fails. The scene is fetched after the lock is
    // taken and used only while it is held.
    struct SUnlock {
        CCADViewEx& view;
        ~SUnlock() { view.UnlockView(); }
    } unlock{*this};
    CGeo* scene = GetSceneGeometry();

    const CColorSetup& setup = GetColorSetup(m_outputPrinterColors);
    const CTridesign design = GetRenderSettings();
    DRAW_DESC desc;
    desc.backEnd = DRAW_BACKEND_OPENGL;
    desc.scale = 1.0;
    desc.renderer = m_renderer.get();
    desc.tridesign = &design;
    desc.colorSetup = &setup;
    desc.flags = (m_showHidden ? DRAW_HIDDEN_TOO : 0) | ((m_renderFlags & RENDER_SHADED) ? DRAW_SHADING_ON : 0);

    if (!m_renderer->BeginFrame(target))
        return false;
    // An image size set in m_outputSize takes effect only if m_needsResize is set too; the same
    // holds for going back to the window's size afterwards.
    if (m_needsResize) {
        // An image frame has the image's size, whatever the window's.
        const SPoint2 size = m_outputSize.x > 0 ? m_outputSize : m_host.GetClientSize();
        const std::int32_t w = std::max(size.x, 1);
        const std::int32_t h = std::max(size.y, 1);
        if (m_overlay)
            cairo_surface_destroy(m_overlay);
        m_overlay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        m_renderer->SetViewport(w, h, IsPerspective());
        ComputeOverlayScale(float(w), float(h), m_axisZoom, m_axisCentre);
        // The new surface is blank, so the remembered key is dropped to make PaintOverlay draw it
        // again even if its contents would be the same.
        m_overlayKey = SOverlayKey{};
        m_needsResize = false;
    }
    m_renderer->ClearFrame(setup.GetColor(kRoleBackground), setup.GetColor(kRoleBackgroundGradient));
    m_renderer->SelectDrawBuffers(EDrawBuffers::AllTargets);
    glEnable(GL_DEPTH_TEST);
    UpdateIsoColors();

    if (scene) {
        static constexpr std::pair<std::int32_t, std::int32_t> kPasses[] = {
            {RENDER_SHADED, PASS_SHADED}, {RENDER_WIREFRAME, PASS_WIREFRAME},
            {RENDER_TRIANGLES, PASS_TRIANGLE_EDGES}, {RENDER_ISOLINES, PASS_ISO_COLORS}};
        for (const auto& [bit, pass] : kPasses) {
            // With both shaded and isolines on, the iso pass alone fills the faces; the shaded
            // pass would only draw the same faces a second time.
            if (!(m_renderFlags & bit) || (bit == RENDER_SHADED && (m_renderFlags & RENDER_ISOLINES)))
                continue;
            desc.passKind = pass;
            m_renderer->SetPassState(desc);
            // Faces write colour and pick data. Edges write colour only, so that they leave the
            // pick data of the faces below them alone.
            m_renderer->SelectDrawBuffers(bit == RENDER_SHADED || bit == RENDER_ISOLINES ? EDrawBuffers::AllTargets
                                                                                         : EDrawBuffers::ColourOnly);
            Draw(*scene, desc);
        }
        m_renderer->SelectDrawBuffers(EDrawBuffers::AllTargets);
        if (m_renderFlags & RENDER_SHADED) {
            // The edges of selected surfaces show through what lies in front of them.
            desc.passKind = PASS_WIREFRAME;
            m_renderer->SetPassState(desc);
            // GL_GREATER lets through just the fragments that lie behind the depth already drawn,
            // that is, the hidden parts of the edges. The function must go back to GL_LEQUAL
            // afterwards, because the later draws rely on it.
            glDepthFunc(GL_GREATER);
            DrawSelected(*scene, desc);
            glDepthFunc(GL_LEQUAL);
        } else {
            // Surfaces stay pickable in wire and triangle display.
            glClear(GL_DEPTH_BUFFER_BIT);
            desc.passKind = PASS_SHADED;
            m_renderer->SetPassState(desc);
            // The faces go to the pick targets alone, so the wires or triangles already drawn stay
            // visible in the colour image.
            m_renderer->SelectDrawBuffers(EDrawBuffers::PickTargets);
            Draw(*scene, desc);
            m_renderer->SelectDrawBuffers(EDrawBuffers::AllTargets);
        }
    }
    if (CGeo* overlay = GetOverlayGeometry()) {
        // Without the depth test the later draw wins: the overlay geometry covers the scene, and
        // its edges, drawn second, lie on its faces.
        glDisable(GL_DEPTH_TEST);
        desc.passKind = PASS_SHADED;
        m_renderer->SetPassState(desc);
        Draw(*overlay, desc);
        desc.passKind = PASS_WIREFRAME;
        m_renderer->SetPassState(desc);
        glLineWidth(1.0f);
        Draw(*overlay, desc);
        glEnable(GL_DEPTH_TEST);
    }
    if (m_axisSymbol) {
        // Clearing the depth puts the symbol in front of the part wherever the part lies.
        glClear(GL_DEPTH_BUFFER_BIT);
        m_renderer->SelectDrawBuffers(EDrawBuffers::ColourAndIndex);
        desc.passKind = PASS_SHADED;
        desc.flags &= ~DRAW_HIDDEN_TOO;
        m_renderer->SetPassState(desc);
        // The symbol borrows the scene's camera: pan and zoom are replaced for one draw while the
        // rotation stays, so it turns with the part but keeps its place and size. Both values are
        // restored and uploaded again, otherwise picking and the scale bar would use the symbol's
        // camera.
        SViewState& state = m_renderer->Camera().state;
        const double pan[3] = {state.pan[0], state.pan[1], state.pan[2]};
        const float zoom = state.zoom;
        std::copy(m_axisCentre, m_axisCentre + 3, state.pan);
        state.zoom = m_axisZoom;
        m_renderer->UploadMatrices();
        Draw(*m_axisSymbol, desc);
        std::copy(pan, pan + 3, state.pan);
        state.zoom = zoom;
        m_renderer->UploadMatrices();
        m_renderer->SelectDrawBuffers(EDrawBuffers::AllTargets);
    }

    PaintOverlay(m_renderer->GetWidth(), m_renderer->GetHeight());
    m_renderer->DrawOverlayTexture(m_transparency != 0);
    if (m_outputSize.x > 0)
        glFinish(); // an image frame is captured, not shown in the window
    else
        m_renderer->Present(target);
    return true;
}

void CCADViewEx::PaintOverlay(std::int32_t width, std::int32_t height)
{
    if (!m_overlay || width <= 0 || height <= 0)
        return;
    // What the overlay shows; painted and sent only when that changed.
    const std::int32_t pixels = ScaleBarPixels(width, height);
    // Two points on the upper edge in normalized coordinates, where the full width spans 2. For
    // 200 pixels in a width of 800, b lies at x = -1 + 400 / 800 = -0.5. Unprojected, their
    // distance is the bar's length in model units.
    CVertex a(-1.0, 1.0, 0.0);
    CVertex b(-1.0 + 2.0 * pixels / width, 1.0, 0.0);
    Camera().Unproject(a);
    Camera().Unproject(b);
    const double units = (b - a).Length();
    m_scaleBar = MakeScaleBar(width, height, units);

    SOverlayKey key;
    key.width = width;
    key.height = height;
    key.mode = m_mode;
    key.buttons = m_buttons & kButtonLeft;
    // Anchor and cursor count only in the modes that may draw with them. In modes 1 and 2 the key
    // leaves them out, so plain mouse moves do not repaint the overlay.
    if (m_mode >= 3) {
        key.anchor = m_anchor;
        key.cursor = m_cursor;
    }
    key.scaleValue = m_scaleBar.value;
    key.scaleLength = m_scaleBar.length;
    key.info = m_infoText;
    key.renderFlags = m_renderFlags & RENDER_ISOLINES;
    if (key.renderFlags) {
        const SIsoColorSettings settings = GetIsoColorSettings();
        // Packs three settings into one number for comparison: line mode 2, placement 1 and
        // gradient 1 give 2011. Gradient must stay below 10 and placement below 100, or different
        // settings could give the same number.
        key.isoMode = settings.line_mode * 1000 + settings.placement * 10 + settings.gradient;
        key.isoLower = GetIsoMin(0);
        key.isoUpper = GetIsoMax(0);
        // The legend shows the palette the part is drawn with: a new one paints it anew.
        if (const CGLIsoStore* store = GetGLIsoStore())
            key.isoPalette = store->GetPaletteRevision();
    }
    if (key == m_overlayKey && !OverlayIsLive())
        return;
    m_overlayKey = key;
    {
        // The inner block ends the drawing object before the surface is flushed and its pixels are
        // read.
        gfx2d::CGraphics g(m_overlay);
        DrawOverlayText(g, width, height);
    }
    // Cairo requires the flush before direct access to the pixels, as drawing may still be
    // pending. The image below points into memory that m_overlay owns.
    cairo_surface_flush(m_overlay);
    ++m_overlayPaints;
    SImageBGRA image;
    image.bits = cairo_image_surface_get_data(m_overlay);
    image.width = cairo_image_surface_get_width(m_overlay);
    image.height = cairo_image_surface_get_height(m_overlay);
    image.stride = cairo_image_surface_get_stride(m_overlay);
    m_renderer->SetOverlayImage(image);
}

void CCADViewEx::DrawOverlayText(gfx2d::CGraphics& g, std::int32_t width, std::int32_t height)
{
    // Starts from full transparency, so the scene shows through wherever nothing is painted.
    g.Clear(0x00000000u);
    const CColorSetup& setup = GetColorSetup(m_outputPrinterColors);
    const std::uint32_t contrast = Argb(ContrastColor(setup.GetColor(kRoleBackgroundGradient)));
    const gfx2d::CPen& thin = gfx2d::GetCachedPen(contrast, 0, 0);
    const float ax = float(m_anchor.x), ay = float(m_anchor.y), cx = float(m_cursor.x), cy = float(m_cursor.y);
    // Minimum and absolute difference make the box valid for a drag in any direction: anchor (300,
    // 200) and cursor (100, 250) give x 100, y 200, width 200, height 50.
    const gfx2d::SRectF box{std::min(ax, cx), std::min(ay, cy), std::abs(cx - ax), std::abs(cy - ay)};
    if (m_mode == 3) {
        // A half-covering hatch of the box colour, shown as that colour at half its alpha.
        g.FillRectangle(gfx2d::GetCachedBrush(0x649696FFu), box);
        g.DrawRectangle(gfx2d::GetCachedPen(0xC89696FFu, 0, 0), box);
    } else if (m_mode == 4 && (m_buttons & kButtonLeft)) {
        g.DrawRectangle(gfx2d::GetCachedPen(0xFF96FF96u, 0, 0), box);
    } else if (m_mode == 5 || m_mode == 6) {
        g.DrawLine(thin, {0.0f, cy}, {float(width), cy});
        g.DrawLine(thin, {cx, 0.0f}, {cx, float(height)});
        if (m_mode == 6)
            g.DrawLine(gfx2d::GetCachedPen(0xFFFF0000u, 0, 0), {ax, ay}, {cx, cy});
    }

    const SScaleBar& bar = m_scaleBar;
    // The bar is laid out from the right edge: width 800, margin 20 and length 200 put it between
    // x = 580 and 780. As y grows downwards, base - tick is the upper end of the end marks.
    const float right = float(width - bar.margin);
    const float left = right - float(bar.length);
    const float base = float(height - bar.margin);
    const gfx2d::SPointF line[4] = {{left, base - bar.tick}, {left, base}, {right, base}, {right, base - bar.tick}};
    g.DrawLines(thin, line, 4);
    const gfx2d::CBrush& text = gfx2d::GetCachedBrush(contrast);
    g.DrawString(bar.text, OverlayFont(), text, {left, base + 1.0f});

    if (!m_infoText.empty()) {
        const std::uint32_t infoColor = Argb(ContrastColor(setup.GetColor(kRoleBackground)));
        g.DrawString(m_infoText, OverlayFont(), gfx2d::GetCachedBrush(infoColor), {kInfoTextX * width, 5.0f});
    }
    if (m_renderFlags & RENDER_ISOLINES)
        DrawIsoLegend(g, width, height);
}

// ---- mouse

void CCADViewEx::OnLButtonDown(SPoint2 p, std::uint32_t)
{
    m_buttons |= kButtonLeft;
    // In mode 1 dragging turns the part; mode 2 waits for the first corner of a zoom box and mode
    // 3 for the second; mode 4 selects by rectangle; mode 5 shows a crosshair, and mode 6 adds a
    // line from the anchor.
    switch (m_mode) {
    case 1:
    case 4:
        m_anchor = p;
        break;
    case 2:
        m_anchor = p;
        m_mode = 3;
        break;
    case 3:
        // Back to waiting for a first corner, so further boxes can be drawn until another tool is
        // chosen.
        m_mode = 2;
        ApplyZoomBox(m_anchor, p);
        break;
    case 5:
    case 6:
        m_anchor = p;
        m_mode = 6;
        break;
    default:
        break;
    }
}

void CCADViewEx::OnLButtonUp(SPoint2 p, std::uint32_t keys)
{
    m_buttons &= ~kButtonLeft;
    // A press and release at the same pixel is a click; any other release ends a drag and must not
    // change the selection.
    if (m_mode == 1 && p == m_anchor) {
        PerformClick(p, keys);
    } else if (m_mode == 4) {
        m_mode = 1;
        m_host.Invalidate();
    }
}

void CCADViewEx::OnRButtonDown(SPoint2)
{
    // The right button goes one step back: a started zoom box is dropped but the zoom tool stays,
    // while the crosshair modes return to turning. Elsewhere it does nothing.
    if (m_mode == 3)
        m_mode = 2;
    else if (m_mode == 5 || m_mode == 6)
        m_mode = 1;
    else
        return;
    UploadCamera();
    m_host.Invalidate();
}

void CCADViewEx::OnMButtonDown(SPoint2 p)
{
    m_buttons |= kButtonMiddle;
    m_middle = p;
}

void CCADViewEx::OnMButtonUp(SPoint2)
{
    m_buttons &= ~kButtonMiddle;
}

void CCADViewEx::PerformClick(SPoint2 p, std::uint32_t keys)
{
    // Without a renderer nothing can be picked, and the click then counts as one on empty space.
    CGeo* picked = m_renderer ? m_renderer->PickSurface(p.x, p.y) : nullptr;
    // Faces of the axis symbol steer the view instead of being selected. The surface check also
    // makes the cast to CSurface below valid.
    if (picked && picked->IsSurface() && m_axisSymbol && m_axisSymbol->Contains(picked)) {
        const std::string name = picked->GetName().ToUtf8();
        CVektor d;
        if (name == "X")
            d = CVektor(1, 0, 0);
        else if (name == "Y")
            d = CVektor(0, 1, 0);
        else if (name == "Z")
            d = CVektor(0, 0, 1);
        else
            d = static_cast<const CSurface*>(picked)->GetNormal(0.0, 0.0);
        TurnToFace(d, (keys & kKeyShift) != 0);
        return;
    }
    OnGeoChanged(keys, picked);
}

void CCADViewEx::TurnToFace(const CVektor& d, bool shift)
{
    const auto [right, up] = FaceViewAxes(Camera().state.rotation, d, shift);
    Camera().SetRotation(right, up, 0.0, 0.0);
    ZoomAll();
}

void CCADViewEx::OnGeoChanged(std::uint32_t keys, CGeo* geo)
{
    CGeo* scene = GetSceneGeometry();
    if (!(m_descriptor.nFlags & VIEWDESC_SELECTABLE) || !scene)
        return;
    // Picked geometry outside the scene, such as the overlay's, is dropped before the selection is
    // touched. A null geo goes on and, without a key, clears the selection.
    if (geo) {
        if (!scene->IsGroupArray() || !CGeo::FindParentGroup(geo, scene))
            return;
    }
    const bool shift = (keys & kKeyShift) != 0;
    const bool control = (keys & kKeyControl) != 0;
    // A plain click replaces the selection, Control adds the picked object to it and Shift takes
    // the object out.
    if (!shift && !control)
        scene->SetSelected(false);
    if (!ContainsSurface(*scene))
        return;
    if (geo)
        geo->SetSelected(!shift);
    PostSelectionChanged();
}

void CCADViewEx::PostSelectionChanged()
{
    // The view reacts to its own event: OnGeoChangedEvent shows the selection page and redraws,
    // just as for a selection made elsewhere.
    if (CGeo* scene = GetSceneGeometry())
        CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(scene->GetId(), CGeoChangedEvent::KIND_SELECTION));
}

void CCADViewEx::OnMouseMove(SPoint2 client, SPoint2 screen)
{
    // The host is asked again until it confirms, and once more after each leave, because
    // OnMouseLeave resets the flag.
    if (!m_leaveTracked)
        m_leaveTracked = m_host.TrackMouseLeave();
    const SPoint2 last = g_lastCursor;
    m_cursor = client;
    // False for the first move after a reset and for a repeated message at the same place, so
    // neither turns the part nor picks again.
    const bool moved = last.x != INT_MIN && !(last == screen);
    if (m_mode == 1 && moved) {
        if (m_buttons & kButtonLeft) {
            RotateAboutCentre(Camera(), screen.x - last.x, screen.y - last.y);
            UploadCamera();
            m_host.Invalidate();
        } else if (m_buttons & kButtonMiddle) {
            PanBy(Camera().state, screen.x - last.x, screen.y - last.y);
            UploadCamera();
            m_host.Invalidate();
        } else if (m_renderFlags & RENDER_ISOLINES) {
            IsoTooltipText(client);
        } else {
            Hover(client);
        }
    }
    if (m_mode == 3 || m_mode == 5 || m_mode == 6)
        m_host.Invalidate();
    // The selection follows the rectangle during the drag, with an event per move; releasing the
    // button only ends the mode.
    if (m_mode == 4 && (m_buttons & kButtonLeft)) {
        CGeo* scene = GetSceneGeometry();
        if (scene && scene->IsGroupArray()) {
            const SPoint2 size = m_host.GetClientSize();
            SelectByRectangle(static_cast<CGroupArray&>(*scene), Camera().state, m_anchor, client, size.x, size.y);
            PostSelectionChanged();
        }
        m_host.Invalidate();
    }
    g_lastCursor = screen;
}

void CCADViewEx::Hover(SPoint2 p)
{
    CGeo* picked = m_renderer ? m_renderer->PickSurface(p.x, p.y) : nullptr;
    CGeo* scene = GetSceneGeometry();
    // In a view that is not selectable the scene's objects are not highlighted, while the axis
    // symbol, which lies outside the scene, still is.
    if (picked && !(m_descriptor.nFlags & VIEWDESC_SELECTABLE) && scene && scene->IsGroupArray() &&
        CGeo::FindParentGroup(picked, scene))
        picked = nullptr;
    const std::int64_t id = picked ? picked->GetId() : 0;
    if (id == m_hoverId)
        return;
    if (m_hoverId != 0) {
        // The hovered object is remembered by id and looked up again, because it may have been
        // deleted since the last move.
        if (auto* old = dynamic_cast<CGeo*>(CEntity::FromId(m_hoverId))) {
            old->SetHighlighted(false);
            CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(m_hoverId, CGeoChangedEvent::KIND_HIGHLIGHT));
        }
    }
    if (picked) {
        picked->SetHighlighted(true);
        CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(id, CGeoChangedEvent::KIND_HIGHLIGHT));
    }
    m_hoverId = id;
    m_host.Invalidate();
}

void CCADViewEx::OnMouseLeave()
{
    m_leaveTracked = false;
    if (m_hoverId == 0)
        return;
    if (auto* old = dynamic_cast<CGeo*>(CEntity::FromId(m_hoverId))) {
        old->SetHighlighted(false);
        CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(m_hoverId, CGeoChangedEvent::KIND_HIGHLIGHT));
    }
    m_hoverId = 0;
    m_host.Invalidate();
}

void CCADViewEx::OnMouseWheel(std::int32_t delta, SPoint2 client)
{
    // A delta of zero has no direction. In the other modes zooming would move the scene away from
    // under the anchor already set in pixels.
    if (m_mode != 1 || delta == 0)
        return;
    m_host.DeactivateTooltip();
    const SPoint2 size = m_host.GetClientSize();
    WheelZoom(Camera().state, client, size.x, size.y, delta);
    UploadCamera();
    m_host.Invalidate();
}

void CCADViewEx::ApplyZoomBox(SPoint2 p, SPoint2 q)
{
    const SPoint2 size = m_host.GetClientSize();
    ZoomBox(Camera().state, p, q, size.x, size.y);
    UploadCamera();
    m_host.Invalidate();
}

void CCADViewEx::ZoomAll()
{
    const SPoint2 size = m_host.GetClientSize();
    ZoomAllToSize(size.x, size.y);
}

void CCADViewEx::ZoomAllToSize(std::int32_t width, std::int32_t height)
{
    CGeo* scene = GetSceneGeometry();
    if (!scene)
        return;
    // An empty or non-finite box keeps the camera: a zoom from it would be NaN.
    if (!ZoomToFit(Camera(), ShownBoundingBox(*scene), width, height, IsPerspective()))
        return;
    UploadCamera();
    m_host.Invalidate();
}

// ---- commands and view kinds

bool CCADViewEx::OnCommand(std::uint32_t id)
{
    CGeo* scene = GetSceneGeometry();
    switch (id) {
    case ID_VIEW_WIREFRAME:
    case ID_VIEW_SHADED:
    case ID_VIEW_TRIANGLES:
    case ID_VIEW_ISOLINES: {
        const std::int32_t bit = id == ID_VIEW_WIREFRAME ? RENDER_WIREFRAME
                                 : id == ID_VIEW_SHADED  ? RENDER_SHADED
                                 : id == ID_VIEW_TRIANGLES ? RENDER_TRIANGLES
                                                           : RENDER_ISOLINES;
        const std::int32_t flags = ToggleRenderFlag(m_renderFlags, bit);
        // A toggle may leave the flags as they were; then no redraw is needed.
        if (flags != m_renderFlags) {
            m_renderFlags = flags;
            m_host.Invalidate();
        }
        if (id == ID_VIEW_ISOLINES)
            CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_DISPLAY);
        return true;
    }
    case ID_VIEW_DYNAMIC:
        m_mode = 1;
        m_host.Invalidate();
        return true;
    case ID_VIEW_ZOOMIN:
        m_mode = 2;
        m_host.Invalidate();
        return true;
    case ID_VIEW_RECTANGLE:
        m_mode = 4;
        m_host.Invalidate();
        return true;
    case ID_VIEW_ZOOMALL:
        ZoomAll();
        return true;
    case ID_VIEW_SELECTALL:
    case ID_VIEW_INVERTSELECTION:
    case ID_VIEW_SELECTHIDDEN:
    case ID_VIEW_SELECTNONE:
        // Without a scene there is nothing to select, but the command still counts as handled.
        if (!scene)
            return true;
        if (id == ID_VIEW_SELECTALL)
            scene->SetSelected(true);
        else if (id == ID_VIEW_INVERTSELECTION)
            scene->InvertSelection();
        else if (id == ID_VIEW_SELECTHIDDEN) {
            // Cleared first, so that the earlier selection does not remain beside the hidden
            // objects.
            scene->SetSelected(false);
            scene->SelectHidden();
        } else {
            scene->SetSelected(false);
        }
        PostSelectionChanged();
        m_host.Invalidate();
        return true;
    default:
        break;
    }
    if (id >= ID_VIEW_VIEWPOINT_FIRST && id <= ID_VIEW_VIEWPOINT_LAST) {
        const SViewpoint& v = kViewpoints[id - ID_VIEW_VIEWPOINT_FIRST];
        Camera().SetRotation(v.right, v.up, v.angle1, v.angle2);
        ZoomAll();
        return true;
    }
    if (id >= ID_ISO_FIRST && id <= ID_ISO_LAST)
        return OnIsoCommand(id);
    return false;
}

SViewCommandState CCADViewEx::GetCommandState(std::uint32_t id)
{
    const bool scene = GetSceneGeometry() != nullptr;
    switch (id) {
    case ID_VIEW_WIREFRAME: return {true, (m_renderFlags & RENDER_WIREFRAME) != 0};
    case ID_VIEW_SHADED: return {true, (m_renderFlags & RENDER_SHADED) != 0};
    case ID_VIEW_TRIANGLES: return {true, (m_renderFlags & RENDER_TRIANGLES) != 0};
    case ID_VIEW_ISOLINES: return {true, (m_renderFlags & RENDER_ISOLINES) != 0};
    case ID_VIEW_DYNAMIC: return {true, m_mode == 1};
    // Both steps of the zoom box belong to one tool, so the button stays checked between the two
    // clicks.
    case ID_VIEW_ZOOMIN: return {true, m_mode == 2 || m_mode == 3};
    case ID_VIEW_RECTANGLE: return {true, m_mode == 4};
    case ID_VIEW_ZOOMALL: return {true, false};
    case ID_VIEW_SELECTALL:
    case ID_VIEW_INVERTSELECTION:
    case ID_VIEW_SELECTHIDDEN: return {scene, false};
    case ID_VIEW_ZOOMOUT:
    case ID_VIEW_CENTER_HERE:
    case ID_VIEW_PERSPECTIVE: return {false, false};
    default: break;
    }
    if (id >= ID_VIEW_VIEWPOINT_FIRST && id <= ID_VIEW_VIEWPOINT_LAST)
        return {true, false};
    if (id >= ID_ISO_FIRST && id <= ID_ISO_LAST) {
        const SIsoQuantity* q = FindIsoQuantity(GetIsoLineMode());
        return {true, q && q->command == id};
    }
    return {false, false};
}

void CCADViewEx::SetViewMode(const SViewDescriptor& desc)
{
    m_host.SetScrollStyle((desc.nFlags & VIEWDESC_VSCROLL) != 0, (desc.nFlags & VIEWDESC_HSCROLL) != 0);
    // The same kind of view only takes over the new descriptor; camera, selection and property
    // page stay as they are.
    if (desc.nKind == m_descriptor.nKind) {
        m_descriptor = desc;
        return;
    }
    if (CGeo* scene = GetSceneGeometry())
        scene->SetSelected(false);
    m_descriptor = desc;
    ClearBoundPropertyPage();
    // Isolines are switched off only if another display remains: shaded with isolines becomes
    // shaded, while isolines alone stay, as the view would otherwise show nothing.
    if (!(desc.nFlags & VIEWDESC_KEEP_ISO) && (m_renderFlags & RENDER_ISOLINES) && m_renderFlags != RENDER_ISOLINES) {
        m_renderFlags &= ~RENDER_ISOLINES;
        m_host.Invalidate();
    }
    if (!(desc.nFlags & VIEWDESC_KEEP_TOOLTIP) && !(m_renderFlags & RENDER_ISOLINES))
        m_host.DeactivateTooltip();
    ZoomAll();
    // Sent last, when descriptor, flags and camera already belong to the new kind.
    CEventManager::PostEvent(std::make_unique<CViewModeChangedEvent>(this, desc));
}
