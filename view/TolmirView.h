#pragma once
// CTolmirView: the view of one project document in its tab. It shows one of six kinds: the
// imported CAD geometry, the information page, the roll pass plan, the tool segments, the
// mass-distribution diagram and the drawing sheet; the plan and the tools either in 3D or as
// drawings (2D mode). Without a window: the window (view/wx/) forwards its messages here.
//
// Locks: the view lock (recursive) guards the cached scene and is held around every frame; the
// document lock is only ever taken inside it (view lock first, always), because the document's
// update thread rebuilds the plan's geometry under the document lock while the view draws its
// own deep copy.
//
// Where it lives: TolmirView.cpp (kinds, commands, events, scene, spine line, menus, iso
// values), TolmirView2D.cpp (the 2D camera and the 2D pages).

#include "geometry/core/Box.h"
#include "geometry/core/Point2D.h"
#include "geometry/surfaces/IsoColour.h"
#include "inspector/ActiveView.h"
#include "view/CADViewEx.h"
#include "view/ViewOutput.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CCadUI;
class CGroupArray;
class CMDDiagram;
class CSchablone;
struct SViewSetup;
class CSelectedObject;
class CTolmirDoc;
class CDocChangedEvent;
class CGlobalSettingChangedEvent;
class CMDCurveChangedEvent;
class CProjectSettingsChangedEvent;
class CRPSelectionEvent;
class CSelectionEvent;
class CViewModeChangedEvent;

// One row of the kinds table.
struct SDocViewKind {
    std::int32_t kind;
    std::uint32_t command;
    const char* text;
    std::int32_t flags;
};

// Commands of the document view.
enum : std::uint32_t {
    ID_VIEW_CALIBRATION_PLAN = 20350,
    ID_VIEW_TOOL_SEGMENTS = 20351,
    ID_VIEW_DRAWINGS = 20352,
    ID_VIEW_MASS_DISTRIBUTION = 20353,
    ID_VIEW_INFORMATION = 20354,
    ID_VIEW_CAD_IMPORT = 20355,
    ID_VIEW_ROLLER_PRODUCTS = 31518,
    ID_VIEW_2D = 20450,
    ID_VIEW_SHOW_ALL = 31515,
    ID_VIEW_SETUP_FIRST = 20900,
    ID_VIEW_SETUP_LAST = 20914,
    ID_MD_DIGITIZE = 20400,
    ID_MD_LABEL = 20401,
    ID_MD_LABEL_CIRCLE = 20402,
    ID_MD_LABEL_SQUARE = 20403,
    ID_MD_DISTANCE_X = 20404,
    ID_MD_DISTANCE_Y = 20405,
    ID_2D_CROSS_SECTION = 33176,
    ID_2D_SIDE_VIEW = 33178,
    ID_2D_TOOL_SECTION = 33180,
    ID_2D_TOOL_CENTER_TOP = 33181,
    ID_2D_TOOL_CENTER_BOTTOM = 33182,
    ID_2D_TOOL_FRONT_TOP = 33251,
    ID_2D_TOOL_FRONT_BOTTOM = 33252,
    ID_2D_PRODUCT_CONTOUR = 33285,
    ID_2D_PREVIOUS_PASS = 33284,
    ID_2D_FLAT_SEGMENT = 33263,
    ID_2D_BREAK_POINTS = 33249,
    ID_2D_DIMENSIONS = 33248,
    ID_SHEET_PREVIOUS = 33253,
    ID_SHEET_NEXT = 33254,
    ID_SHEET_FIRST = 33255,
    ID_SHEET_LAST = 33256,
    ID_GEOMETRY_VISIBLE = 19011,
};
// Cursors the view asks for (0: the standard arrow).
inline constexpr std::int32_t IDC_ZOOM_BOX = 490;
inline constexpr std::int32_t IDC_LABEL_CIRCLE = 510;
inline constexpr std::int32_t IDC_LABEL_SQUARE = 511;
inline constexpr std::int32_t IDC_DISTANCE_X = 512;
inline constexpr std::int32_t IDC_DISTANCE_Y = 513;

// A context menu to show at the cursor: a menu resource's items or a built popup.
struct SContextMenu {
    struct SItem {
        std::uint32_t id = 0; // 0 a separator
        std::string text;
        bool checked = false;
    };
    std::uint32_t resource = 0; // 19010, 456, 457, 450; 0 for the view-setup popup
    std::vector<SItem> items;
};

// What a drawing of the plan is taken for: (pass, position).
struct SSelectionContext {
    std::int32_t pass = 0;
    std::int32_t position = 0;
    friend bool operator==(const SSelectionContext&, const SSelectionContext&) = default;
};

class CTolmirView : public CCADViewEx, public CActiveDocumentView, public IViewOutput {
public:
    // `cadUI` is the frame (null in tests without one).
    CTolmirView(CViewHost& host, CTolmirDoc& doc, CCadUI* cadUI);
    ~CTolmirView() override;

    // ---- kinds
    static const std::array<SDocViewKind, 6>& Kinds();
    // Kind 1 for 31518 and for every id not in the table.
    static SViewDescriptor DescriptorForCommand(std::uint32_t id);
    static SViewDescriptor DescriptorForKind(std::int32_t kind);
    // Whether a descriptor shows its 2D page: flag 0x04 and either 2D mode or no flag 0x01.
    static bool ShowsPage2D(const SViewDescriptor& desc, bool mode2D);
    bool IsPage2DShown() const { return ShowsPage2D(GetViewDescriptor(), m_2dMode); }
    std::int32_t GetKind() const { return GetViewDescriptor().nKind; }
    bool Is2DMode() const { return m_2dMode; }

    // Window creation: the base (renderer), then lights from the settings and the subscriptions.
    bool OnCreate(CGLTarget& target) override;
    // The seven subscriptions (Create makes them; headless tests call it alone).
    void Subscribe();
    // The framework's update with a view-update hint (512 drop the scene, 128 repaint, 256 fit).
    void OnUpdate(std::int32_t hint);
    CTolmirDoc& GetDocument() const { return m_doc; }

    // ---- commands
    bool OnCommand(std::uint32_t id) override;
    SViewCommandState GetCommandState(std::uint32_t id) override;

    // ---- overrides of the CAD view
    void LockView() override { m_viewLock.lock(); }
    void UnlockView() override { m_viewLock.unlock(); }
    void Redraw() override;
    void OnGeoChanged(std::uint32_t keys, CGeo* geo) override;
    CGeo* GetOverlayGeometry() override;
    void ZoomAllToSize(std::int32_t width, std::int32_t height) override;
    CGeo* GetSceneGeometry() override;
    void DrawOverlayText(gfx2d::CGraphics& g, std::int32_t width, std::int32_t height) override;
    void UpdateIsoColors() override;
    bool OverlayIsLive() override { return IsPage2DShown(); }
    void ClearBoundPropertyPage() override;
    // A new geometry page for the scene's selection, bound to this view, in the frame's pane.
    void ShowSelectionPage(std::int64_t sceneId) override;

    // ---- mouse (2D pages and digitizing; otherwise the base)
    void OnLButtonDown(SPoint2 p, std::uint32_t keys) override;
    void OnLButtonUp(SPoint2 p, std::uint32_t keys) override;
    void OnRButtonDown(SPoint2 p) override;
    void OnMouseMove(SPoint2 client, SPoint2 screen) override;
    void OnMouseWheel(std::int32_t delta, SPoint2 client) override;
    void OnMButtonDown(SPoint2 p) override;
    void OnMButtonUp(SPoint2 p) override;
    // The right button release: the menu to show, if any (digitizing ends without one).
    std::optional<SContextMenu> OnRButtonUp(SPoint2 p);
    // The cursor resource for the pointer (0 the arrow).
    std::int32_t GetCursorId() const;
    // Page scrolling (kind 0 and 2 pan, 1 zoom); true when a 2D page took it.
    bool Scroll(std::int32_t kind, std::int32_t dx, std::int32_t dy);

    // ---- CActiveDocumentView
    CTolmirDoc* GetViewDocument() const override { return &m_doc; }
    EDocViewKind GetViewKind() const override { return EDocViewKind(GetKind()); }
    bool StartSpineDigitizing() override;
    bool IsSpineDigitizing() const override { return m_digitizing != 0; }

    // ---- scene
    // Deletes the cached scene copy (under the view lock).
    void DropScene();
    // Deep copies taken so far (one per plan geometry the view has drawn).
    std::uint64_t GetSceneCopies() const { return m_sceneCopies; }

    // ---- 2D pages (TolmirView2D.cpp)
    SCamera2D& Camera2D() { return m_cam2D; }
    // Fits the page into the client size, or the screen box when given (not empty).
    void Fit2D(std::int32_t width, std::int32_t height, const std::optional<SBox2D>& screenBox = std::nullopt);
    SSelectionContext GetSelectionContext() const;
    // The template the plan or tool page draws, owned by the plan (under the document lock).
    CSchablone* GetSelectionTemplate();
    // The information page's vertical scroll position and range (0 .. max).
    std::int32_t GetInfoScroll() const { return m_infoScroll; }
    std::int32_t GetInfoScrollMax() const { return m_infoScrollMax; }
    // Scroll bar codes: 0 line up, 1 line down, 2 page up, 3 page down, 4 and 5 the thumb at
    // pos, 6 top, 7 bottom.
    void OnVScroll(std::int32_t code, std::int32_t pos = 0);
    void DrawSheet(const SDrawTarget& target);
    // Draws (or only lays out) the information page; the content height.
    double DrawInformation(const SDrawTarget& target, bool measureOnly);
    void DrawPlanPage(const SDrawTarget& target);
    void DrawDiagramPage(const SDrawTarget& target);
    void RebuildDiagram();
    CMDDiagram* GetDiagram() const { return m_diagram.get(); }
    std::int32_t GetPendingTool() const { return m_pendingTool; }

    // ---- options (commands 33176 and on)
    std::int32_t GetDrawingOptions() const { return m_drawingOptions; }
    bool GetPlanSideView() const { return m_planSideView; }
    std::int32_t GetToolSubView() const { return m_toolSubView; }
    std::int32_t GetToolOptions() const { return m_toolOptions; }

    // ---- IViewOutput
    CCADViewEx& OutputView() override { return *this; }
    EOutputPage GetOutputPage() override;
    std::int32_t GetSheetPageCount() override;
    double MeasureInformationPage(const SDrawTarget& target) override;
    void DrawPage(const SDrawTarget& target) override;
    SCamera2D Get2DCamera() override { return m_cam2D; }
    void Set2DCamera(const SCamera2D& camera) override { m_cam2D = camera; }
    std::string GetDocumentPath() override;
    std::string GetDocumentTitle() override;
    SSheetPaper GetSheetPaper() override;

    // The request flags of the tool overlay for the view setup (none: the defaults).
    static std::int32_t ToolOverlayFlags(const SViewSetup* setup);

    // The value provider of the iso values (technology quantities), for one update: the
    // plan's (MakeTechnologyValueFunction), or (0, 0) everywhere without a plan.
    static IsoValueFunction MakeValueProvider(CTolmirDoc& doc);

protected:
    void CalcMeshIsoColors(CTrirep& mesh) override;

private:
    CCadUI* GetCadUI() const { return m_cadUI; }
    bool OnView2D(std::uint32_t id);
    void FinishSpineLine();
    void DrawSpineOverlay(gfx2d::CGraphics& g, std::int32_t width, std::int32_t height);
    bool PageOfThisDoc(const CSelectedObject* page) const;
    void OnLButtonDown2D(SPoint2 p, std::uint32_t keys);
    void OnLButtonUp2D(SPoint2 p, std::uint32_t keys);
    void OnRButtonDown2D(SPoint2 p);
    void OnMouseMove2D(SPoint2 client, SPoint2 screen);
    void OnMouseWheel2D(std::int32_t delta, SPoint2 client);
    // zoom := zoom x factor about the client point.
    void Zoom2DAbout(double factor, double x, double y);
    // Forwards to the pending diagram tool (stage 0 move, 1 click, 2 cancel); whether it changed.
    bool RunDiagramTool(SPoint2 p, std::int32_t stage);

    void OnProjectSettingsChanged(CProjectSettingsChangedEvent* event);
    void OnDocChangedEvent(CDocChangedEvent* event);
    void OnSelection(CSelectionEvent* event);
    void OnGlobalSetting(CGlobalSettingChangedEvent* event);
    void OnViewModeChanged(CViewModeChangedEvent* event);
    void OnCurveChanged(CMDCurveChangedEvent* event);
    void OnRPSelection(CRPSelectionEvent* event);

    CTolmirDoc& m_doc;
    CCadUI* m_cadUI;
    std::vector<CEventHandlerToken> m_subscriptions;
    std::int32_t m_cachedKind = 0;
    std::int32_t m_drawingOptions = 3;
    bool m_planSideView = false;
    std::int32_t m_toolSubView = 0;
    std::int32_t m_toolOptions = 3;
    std::unique_ptr<CMDDiagram> m_diagram;
    std::unique_ptr<CGeo> m_scene;
    std::recursive_mutex m_viewLock;
    bool m_2dMode = false;
    std::int32_t m_pendingTool = 0;
    std::int32_t m_digitizing = 0;
    std::uint64_t m_sceneCopies = 0;

    SCamera2D m_cam2D;
    SPoint2 m_zoomAnchor{0, 0};
    SPoint2 m_zoomCursor{0, 0};
    SPoint2 m_lastTooltip{0, 0};
    CPoint2D m_middleDrag{0, 0};
    std::int32_t m_infoScroll = 0;
    std::int32_t m_infoScrollMax = 0;
    std::int32_t m_infoPage = 0;
    std::int32_t m_buttons2D = 0;
};
