#pragma once
// The generic 3D CAD view without its window: view state (interaction mode, render flags, view
// descriptor, hover, anchor), the frame it renders through the renderer (passes, picking pass,
// axis symbol, 2D overlay blended over the picture), the mouse and the camera commands, click,
// hover and rectangle selection, and the iso-colour display. The window (view/wx/) forwards its
// messages here and gives what only a window has through CViewHost; the document view derives
// and supplies the scene.
//
// - Render flags: 1 shaded, 2 wireframe, 4 triangle edges, 8 iso colours (replaces the shaded
//   pass while set); at least one always stays set.
// - Interaction modes: 1 dynamic view, 2 zoom box armed, 3 zoom box first corner, 4 rectangle
//   selection, 5 / 6 spine-line digitizing before / after a point.
// - The 2D overlay is painted with gfx2d into one premultiplied ARGB image and sent to GL only
//   when what it shows changed; a frame of an unchanged scene sends nothing.
// - Parts: CADViewEx.cpp (frames, mouse, commands), CADViewIso.cpp (iso colours),
//   CADViewImage.cpp (frames drawn into images at their own size).
// UI thread only.

#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/Tridesign.h"
#include "view/ViewMath.h"

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CColorSetup;
class CGeo;
class CGLTarget;
class CGroupArray;
class CRenderer;
class CString;
class CTrirep;
struct DRAW_DESC;
struct SIsoColorSettings;
struct SImageBGRA;
typedef struct _cairo_surface cairo_surface_t;
namespace gfx2d {
class CGraphics;
}

// Key flags of mouse messages.
inline constexpr std::uint32_t kKeyShift = 0x04;
inline constexpr std::uint32_t kKeyControl = 0x08;

// Render flags.
inline constexpr std::int32_t RENDER_SHADED = 1;
inline constexpr std::int32_t RENDER_WIREFRAME = 2;
inline constexpr std::int32_t RENDER_TRIANGLES = 4;
inline constexpr std::int32_t RENDER_ISOLINES = 8;

// View descriptor flags.
inline constexpr std::int32_t VIEWDESC_3D = 0x01;
inline constexpr std::int32_t VIEWDESC_2D = 0x04;
inline constexpr std::int32_t VIEWDESC_VSCROLL = 0x08;
inline constexpr std::int32_t VIEWDESC_HSCROLL = 0x10;
inline constexpr std::int32_t VIEWDESC_SELECTABLE = 0x20;
inline constexpr std::int32_t VIEWDESC_KEEP_ISO = 0x40;
inline constexpr std::int32_t VIEWDESC_KEEP_TOOLTIP = 0x80;

// Commands.
enum : std::uint32_t {
    ID_VIEW_WIREFRAME = 20451,
    ID_VIEW_SHADED = 20452,
    ID_VIEW_ISOLINES = 20453,
    ID_VIEW_TRIANGLES = 20454,
    ID_VIEW_DYNAMIC = 20500,
    ID_VIEW_ZOOMIN = 20501,
    ID_VIEW_ZOOMOUT = 20502,
    ID_VIEW_ZOOMALL = 20503,
    ID_VIEW_SELECTALL = 20504,
    ID_VIEW_INVERTSELECTION = 20505,
    ID_VIEW_RECTANGLE = 20506,
    ID_VIEW_VIEWPOINT_FIRST = 20700,
    ID_VIEW_VIEWPOINT_LAST = 20712,
    ID_VIEW_CENTER_HERE = 2707,
    ID_VIEW_PERSPECTIVE = 31511,
    ID_VIEW_SELECTHIDDEN = 31513,
    ID_VIEW_SELECTNONE = 31514,
    ID_ISO_FIRST = 20750,
    ID_ISO_LAST = 20773,
};
inline constexpr std::uint32_t IDS_ONCREATE_FAILED = 30481;
inline constexpr std::uint32_t IDS_DRAW_CONTEXT_ERROR = 30478;
inline constexpr std::uint32_t IDS_LEGEND_CONTINUOUS = 31095;
inline constexpr std::uint32_t IDS_LEGEND_DISCRETE = 31098;

// What only the window can do.
class CViewHost {
public:
    virtual void Invalidate() = 0;
    virtual SPoint2 GetClientSize() const = 0;
    // The parent splitter's scroll bars.
    virtual void SetScrollStyle(bool vertical, bool horizontal) = 0;
    virtual void DeactivateTooltip() = 0;
    // Shows and activates the tooltip with the text.
    virtual void ShowTooltip(const std::string& text) = 0;
    // Asks for a leave notification; whether that worked.
    virtual bool TrackMouseLeave() = 0;
    virtual void ShowMessage(const CString& text) = 0;
    // Runs the task on the UI thread later, outside the current paint.
    virtual void RunLater(std::function<void()> task) = 0;
    // The vertical scroll bar of a scrolled page: range 0 .. max, page size, position.
    virtual void SetVerticalScroll(std::int32_t /*max*/, std::int32_t /*page*/, std::int32_t /*pos*/) {}

protected:
    ~CViewHost() = default;
};

// The state of one view command (a name of its own: the property pages have an SCommandState).
struct SViewCommandState {
    bool enabled = false;
    bool checked = false;
};

class CCADViewEx {
public:
    explicit CCADViewEx(CViewHost& host);
    virtual ~CCADViewEx();
    CCADViewEx(const CCADViewEx&) = delete;
    CCADViewEx& operator=(const CCADViewEx&) = delete;

    // Renderer on the target's context, lights, camera, axis symbol, subscriptions. False (after
    // messages 30481 and 30478) when there is no renderer.
    virtual bool OnCreate(CGLTarget& target);
    // The renderer and the axis symbol go (context current on the target).
    void OnDestroy(CGLTarget& target);
    void OnSize();
    // One frame into the target (width x height pixels); false when nothing could be drawn.
    bool Render(CGLTarget& target);

    // ---- mouse (client pixels; the screen position is shared by all views)
    virtual void OnLButtonDown(SPoint2 p, std::uint32_t keys);
    virtual void OnLButtonUp(SPoint2 p, std::uint32_t keys);
    virtual void OnRButtonDown(SPoint2 p);
    virtual void OnMButtonDown(SPoint2 p);
    virtual void OnMButtonUp(SPoint2 p);
    virtual void OnMouseMove(SPoint2 client, SPoint2 screen);
    void OnMouseLeave();
    virtual void OnMouseWheel(std::int32_t delta, SPoint2 client);

    // ---- commands: true when handled
    virtual bool OnCommand(std::uint32_t id);
    virtual SViewCommandState GetCommandState(std::uint32_t id);

    void SetViewMode(const SViewDescriptor& desc);
    void ZoomAll();
    // Fits the scene into the size; nothing without a scene or with a box that has no size.
    virtual void ZoomAllToSize(std::int32_t width, std::int32_t height);

    // ---- what the document view supplies
    virtual void LockView() {}
    virtual void UnlockView() {}
    virtual void Redraw() {}
    virtual void OnGeoChanged(std::uint32_t keys, CGeo* geo);
    virtual CGeo* GetOverlayGeometry() { return nullptr; }
    virtual const CColorSetup& GetColorSetup(bool printer);
    virtual CTridesign GetRenderSettings();
    virtual CGeo* GetSceneGeometry() { return nullptr; }
    // The overlay: clears it, then mode graphics, scale bar, info text, legend.
    virtual void DrawOverlayText(gfx2d::CGraphics& g, std::int32_t width, std::int32_t height);
    // Recomputes iso values of the scene when the quantity shown changed (never inside a
    // paint's work: the meshes are recomputed one per UI task, then the view repaints).
    virtual void UpdateIsoColors();
    // True while the overlay shows a page that is painted anew every frame (a 2D page).
    virtual bool OverlayIsLive() { return false; }
    // Clears the property page when it is bound to a view (the frame's business; nothing here).
    virtual void ClearBoundPropertyPage() {}
    // A kind-0 geometry event of the scene: the page of the selected geometry (the document
    // view hands it to the properties pane; a view without a pane shows none).
    virtual void ShowSelectionPage(std::int64_t) {}

    // ---- state
    std::uint8_t GetMode() const { return m_mode; }
    void SetMode(std::uint8_t mode) { m_mode = mode; }
    std::int32_t GetRenderFlags() const { return m_renderFlags; }
    void SetRenderFlags(std::int32_t flags) { m_renderFlags = flags; }
    std::int32_t GetTransparency() const { return m_transparency; }
    void SetTransparency(std::int32_t t) { m_transparency = t; }
    bool IsPerspective() const { return m_perspective != 0; }
    bool GetShowHidden() const { return m_showHidden != 0; }
    void SetShowHidden(bool show) { m_showHidden = show ? 1 : 0; }
    const SViewDescriptor& GetViewDescriptor() const { return m_descriptor; }
    std::int64_t GetHoverId() const { return m_hoverId; }
    SPoint2 GetAnchor() const { return m_anchor; }
    CRenderer* GetRenderer() const { return m_renderer.get(); }
    // The renderer's camera, or the view's own before there is a renderer (headless logic).
    CCamera& Camera();
    CGeo* GetAxisSymbol() const;
    // The info text of the overlay (the document view's).
    void SetInfoText(std::string text) { m_infoText = std::move(text); }
    // Times the overlay image was painted anew (what the signature saves).
    std::uint64_t GetOverlayPaints() const { return m_overlayPaints; }
    // The scale bar of the last overlay.
    const SScaleBar& GetScaleBar() const { return m_scaleBar; }
    // The overlay image of the last frame (premultiplied ARGB32), or null.
    cairo_surface_t* GetOverlaySurface() const { return m_overlay; }
    // The process-wide last cursor position (screen), unset as INT32_MIN twice.
    static SPoint2 GetLastCursor();
    static void ResetLastCursor();

    // ---- iso-colour display (CADViewIso.cpp)
    // Commands 20750-20773 choose the quantity (1-24): the same one with the iso flag set does
    // nothing; another one resets the data range and marks every mesh for recomputation.
    bool OnIsoCommand(std::uint32_t id);
    // Palette of the current settings: 128 smooth entries, or levels + 1 (at least 2) discrete
    // ones; hues 120 to 0 (map 1) or 0 to 360, reversed when top-down; ends clear unless the
    // colour limit asks to colour beyond them.
    static std::vector<std::array<float, 4>> MakeIsoPalette(std::int32_t colorMap, std::int32_t gradient,
                                                           std::int32_t levels, std::int32_t colorLimit, bool topDown);
    // One mesh recomputed per call (the view's UI task), false when none was left.
    bool RecomputeNextIsoMesh();
    std::int32_t GetPendingIsoMeshes() const { return std::int32_t(m_isoPending.size()); }
    // The tooltip text of the iso value under the cursor ("%.1f%s"), empty when none.
    std::string IsoTooltipText(SPoint2 client);
    // The legend of the iso display: bar, end marks, title lines and six labels, placed by the
    // settings' placement (0 left, 1 right, 2 bottom, 3 top).
    struct SIsoLegendText {
        std::string text;
        float x = 0, y = 0;
    };
    struct SIsoLegendLayout {
        float left = 0, top = 0, right = 0, bottom = 0; // the bar
        float thickness = 0;
        bool vertical = false; // bottom to top; else left to right
        std::vector<SIsoLegendText> titles;
        std::vector<SIsoLegendText> labels;
    };
    static SIsoLegendLayout LayoutIsoLegend(const SIsoColorSettings& settings, std::int32_t width, std::int32_t height);
    void DrawIsoLegend(gfx2d::CGraphics& g, std::int32_t width, std::int32_t height);
    // Rebuilds the store's palette from the settings.
    void RebuildIsoPalette();
    // Hands the iso settings page the data range of the shared store (none without a store or
    // before any value was stored since the last reset).
    static void ConnectIsoDataRange();

    // ---- output (CADViewImage.cpp)
    // One frame of the scene fitted into width x height pixels (ZoomAllToSize), drawn in the
    // printer colours when asked and copied into the image (rows top-down, BGRA, scaled into the
    // image less its margins). The view's camera, axis-symbol camera and renderer view state are
    // back afterwards and the window is invalidated. False when there is no renderer or no frame
    // could be drawn. The size must lie within the renderer's targets (GetMaxImageSize).
    bool RenderImage(CGLTarget& target, std::int32_t width, std::int32_t height, bool printerColors, SImageBGRA& image);
    // The largest frame the GL can draw off screen (viewport and render-buffer limits), with the
    // shared context current on the target; (0, 0) without a renderer.
    SPoint2 GetMaxImageSize(CGLTarget& target);
    // While RenderImage draws: whether the frame's overlay must use the printer colours.
    bool IsImageFrame() const { return m_outputSize.x > 0; }
    bool UsesPrinterColors() const { return m_outputPrinterColors; }

protected:
    // One mesh's iso values with the current settings; the document view adds its value
    // provider around it.
    virtual void CalcMeshIsoColors(CTrirep& mesh);
    CViewHost& Host() { return m_host; }
    void PostSelectionChanged();
    void ApplyZoomBox(SPoint2 p, SPoint2 q);
    void UploadCamera();
    void TurnToFace(const CVektor& d, bool shift);
    void PerformClick(SPoint2 p, std::uint32_t keys);
    void Hover(SPoint2 p);

private:
    struct SOverlayKey {
        std::int32_t width = -1, height = -1;
        std::uint8_t mode = 0;
        std::int32_t buttons = 0;
        SPoint2 anchor, cursor;
        double scaleValue = 0, scaleLength = 0;
        std::string info;
        std::int32_t renderFlags = 0;
        std::int32_t isoMode = 0;
        double isoLower = 0, isoUpper = 0;
        std::uint64_t isoPalette = 0; // the shared store's palette revision
        friend bool operator==(const SOverlayKey&, const SOverlayKey&) = default;
    };
    void DrawScene(CGeo& scene, DRAW_DESC& desc);
    void PaintOverlay(std::int32_t width, std::int32_t height);
    void OnColorSetupsChanged(CColorSetupsChangedEvent* event);
    void OnGeoChangedEvent(CGeoChangedEvent* event);
    void OnDocChanged(CDocChangedEvent* event);
    void RunIsoTask();

    CViewHost& m_host;
    CCamera m_ownCamera;
    cairo_surface_t* m_overlay = nullptr;
    std::unique_ptr<CGroupArray> m_axisSymbol;
    std::unique_ptr<CRenderer> m_renderer;
    std::uint8_t m_mode = 1;
    std::int32_t m_renderFlags = 3;
    std::int32_t m_transparency = 1;
    std::int32_t m_perspective = 0;
    std::int32_t m_showHidden = 0;
    SViewDescriptor m_descriptor{1, 0x61, nullptr};
    bool m_leaveTracked = false;
    bool m_needsResize = true;
    std::int64_t m_hoverId = 0;
    std::int32_t m_buttons = 0;
    SPoint2 m_anchor;
    SPoint2 m_middle;
    SPoint2 m_cursor; // client position of the last move
    double m_axisCentre[3] = {0, 0, 0};
    float m_axisZoom = 1.0f;
    std::string m_infoText;
    SOverlayKey m_overlayKey;
    std::uint64_t m_overlayPaints = 0;
    SScaleBar m_scaleBar;
    std::vector<CEventHandlerToken> m_tokens;
    std::int32_t m_isoComputedMode = 0;
    std::vector<std::int64_t> m_isoPending; // entity ids of meshes' surfaces still to recompute
    bool m_isoTaskQueued = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // tasks queued by the view check it
    SPoint2 m_isoTooltipAt{0, 0};
    double m_isoValue = 0.0;
    bool m_isoValueValid = false;
    // While an image frame is drawn (CADViewImage.cpp): its size, and the printer colours.
    SPoint2 m_outputSize{0, 0};
    bool m_outputPrinterColors = false;
};
