/*
 * Shows a document's plan as a grid of cells and lets the user select, edit and copy them.
 * CCPEditWnd places the toolbar, grid, scroll bar and slider, and handles keys, wheel and toolbar
 * commands; CCPEditControl paints the grid, finds the cell under the mouse and runs the shape
 * commands. Both work on one grid state, reached through Grid(), into which the pane writes the
 * scroll offset and the slider's value before the cells are laid out. The plan is read under a
 * CCPOwnerLock, mostly in a short inner scope, so that menus, events and layout follow after its
 * release.
 */
#include "app/wx/PlanEditorWnd.h"

#include "app/core/AppStartup.h"
#include "app/core/MainFrameLayout.h"
#include "app/core/PlanEditorPaint.h"
#include "app/wx/CommandBitmaps.h"
#include "app/wx/WxText.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/ColorSetup.h"
#include "foundation/settings/ColorSetups.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "inspector/CadUI.h"
#include "inspector/SelectedRP.h"
#include "rolling/Kaliberplan.h"

#include <wx/aui/auibar.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>

using namespace planedit;

namespace {

// Turns a command number into the id the toolkit sees. Handlers go back with CommandFromToolkitId
// before they compare with command constants.
int W(std::int32_t command)
{
    return ToolkitCommandId(command);
}

CCPEditControl::PageFactory& PositionPageFactory()
{
    // One factory for the whole process, made on first use and empty until SetPositionPageFactory
    // fills it.
    static CCPEditControl::PageFactory factory;
    return factory;
}

// The system message font, made once for the process.
const wxFont& MessageFont()
{
    static const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    return font;
}

// The text is kept untranslated, as UTF-8, and is translated each time it is shown.
struct SMenuText {
    std::int32_t command;
    const char* text;
};

// Menu 459: the three popups of the toolbar's menu buttons.
constexpr SMenuText kTechnologyMenu[] = {
    {20851, "Cross-section type"}, {20852, "Roller position"}, {20853, "Reduction"},
    {20854, "Height"}, {20855, "Width"}, {20859, "Leading groove depth"},
    {20860, "Product draft angle"}, {20861, "Product cross section"}, {20862, "Impression cross section"},
    {20858, "Flash corner radius"}, {20866, "Impression draft angle"}, {20864, "Height correction"},
    {20865, "Width correction"}, {20867, "Length correction"}, {20868, "Relative motion"},
    {20856, "Width difference"}, {20857, "Attack angle"}, {20863, "Filling degree"},
    {20869, "Width / Height"},
};
constexpr SMenuText kCopyMenu[] = {
    {21001, "Copy to equal position"}, {21004, "Copy to this position"}, {21002, "Copy to CS of same type"},
    {21003, "Copy to this pass"},      {21005, "Copy to all passes"},
};
constexpr SMenuText kViewMenu[] = {{20951, "Horizontal orientation"}, {20952, "Vertical orientation"}};

// Menu 458: the grid's context menu.
constexpr SMenuText kContextMenu[] = {
    {20800, "Circle"}, {20801, "Oval"}, {20802, "Lens"}, {20803, "Square diamond"}, {20804, "Flat square"},
    {20806, "Rectangle"}, {20805, "Rhomb"}, {20807, "Product draft angle"}, {20808, "Leading groove"},
    {20809, "Round edges"},
};

// Toolbar 467 (0 is a separator).
constexpr std::int32_t kToolbarButtons[] = {20850, 21000, 20950, 0,     20853, 20859, 20858, 0,
                                            20864, 20865, 20866, 20867, 0,     20868, 20863};

// An empty span means that the button has no menu. The pane's constructor uses this to tell menu
// buttons from check buttons, and OnToolDropDown to pass on other buttons.
std::span<const SMenuText> MenuOf(std::int32_t button)
{
    switch (button) {
    case kCmdTechnologyMenu:
        return kTechnologyMenu;
    case kCmdCopyMenu:
        return kCopyMenu;
    case kCmdOrientationMenu:
        return kViewMenu;
    default:
        return {};
    }
}

// Searches the three toolbar menus, not the grid's context menu: 20853 gives "Reduction". A number
// found in none of them is returned as digits, so a button never stays without text.
wxString CommandText(std::int32_t command)
{
    for (std::span<const SMenuText> menu : {std::span<const SMenuText>(kTechnologyMenu), std::span<const SMenuText>(kCopyMenu),
                                            std::span<const SMenuText>(kViewMenu)})
        for (const SMenuText& item : menu)
            if (item.command == command)
                return wxGetTranslation(wxString::FromUTF8(item.text));
    return wxString::Format("%d", command);
}

wxBitmapBundle ToolIcon(std::int32_t command)
{
    return CommandBitmap(command, wxSize(16, 16));
}

} // namespace

// ---------------------------------------------------------------- grid

CCPEditControl::CCPEditControl(CCPEditWnd* pane, CCadUI& ui)
    : m_pane(pane), m_ui(ui)
{
    // Has to precede Create: the base is built without a window so that the style is in place when
    // the window is made. OnPaint's buffered DC relies on this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(pane, kGridWindowId, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS);
    RegisterPlanEditorStrings();
    wxClientDC dc(this);
    dc.SetFont(MessageFont());
    m_grid.T = dc.GetCharHeight();
    m_grid.orientation = EditorOrientation();

    Bind(wxEVT_PAINT, &CCPEditControl::OnPaint, this);
    Bind(wxEVT_SIZE, &CCPEditControl::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CCPEditControl::OnMouseDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CCPEditControl::OnMouseDown, this);
    Bind(wxEVT_RIGHT_UP, &CCPEditControl::OnRightUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CCPEditControl::OnDoubleClick, this);
    Bind(wxEVT_MOTION, &CCPEditControl::OnMouseMove, this);
    Bind(wxEVT_SET_FOCUS, &CCPEditControl::OnSetFocus, this);
    // One handler serves all ids from the first to the last, both included; it works out the
    // command from the event's id.
    Bind(wxEVT_MENU, &CCPEditControl::OnCommand, this, W(kCmdShapeFirst), W(kCmdRoundEdges));
    Bind(wxEVT_UPDATE_UI, &CCPEditControl::OnUpdateCommand, this, W(kCmdShapeFirst), W(kCmdRoundEdges));
    AddManagedHandler(&CCPEditControl::OnCPChanged);
    AddManagedHandler(&CCPEditControl::OnColorSetupsChanged);
}

CCPEditControl::~CCPEditControl()
{
    // Takes back the handlers added in the constructor, so that no later plan or colour event
    // reaches a destroyed control.
    RemoveManagedHandlers();
}

void CCPEditControl::SetPositionPageFactory(PageFactory factory)
{
    // Passing an empty factory brings back the default page, CSelectedRP, in OpenPositionPage.
    PositionPageFactory() = std::move(factory);
}

CTolmirDoc* CCPEditControl::ActiveDocument()
{
    return m_ui.GetActiveDocument();
}

// The common first step of LayoutGrid and ContentHeight. It brings the orientation and the caption
// width in m_grid up to date, so that the measured height and the final layout start from the same
// values.
SPlanCounts CCPEditControl::PrepareLayout()
{
    SPlanCounts counts;
    {
        // The lock covers the counting alone; the measuring below works from the copied numbers.
        CCPOwnerLock lock(ActiveDocument());
        counts = CountPlan(lock.GetPlan());
    }
    m_grid.orientation = EditorOrientation();
    // The left band fits the row captions as the paint draws them: measured in the paint's font.
    m_grid.rowCaptionText = 0;
    if (counts.products > 0 && counts.positions > 0) {
        // The one-pixel image is never shown. It only provides a drawing context to measure text
        // with, since there is no paint event here.
        gfx2d::SurfacePtr probe = gfx2d::MakeImageSurface(1, 1);
        gfx2d::CGraphics g(probe.get());
        m_grid.rowCaptionText = RowCaptionTextWidth(g, m_grid.orientation, counts.passes, counts.positions);
    }
    return counts;
}

// Fits the cells to the control's present width. DoLayout has to set the control's size first, or
// the cells would be spread over the old width.
void CCPEditControl::LayoutGrid()
{
    const SPlanCounts counts = PrepareLayout();
    planedit::LayoutGrid(m_grid, GetClientSize().x, counts.passes, counts.positions);
    Refresh(false);
}

// Takes the width as an argument instead of reading the control's own, so that DoLayout can try a
// width with and without the scroll bar before it sizes the grid.
int CCPEditControl::ContentHeight(int width)
{
    const SPlanCounts counts = PrepareLayout();
    return planedit::ContentHeight(m_grid, width, counts.passes, counts.positions);
}

void CCPEditControl::SetTechnologyType(std::int32_t type)
{
    // The type decides what the cells and tooltips show and which value a copy command takes. The
    // layout stays, so a repaint is enough.
    m_type = type;
    Refresh(false);
}

void CCPEditControl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::CreateFromUnknownDC(dc));
    // The cast holds only where the toolkit's graphics context is built on cairo. If no context
    // can be made, the area is filled with white and the plan is not drawn.
    auto* cr = context ? static_cast<cairo_t*>(context->GetNativeContext()) : nullptr;
    if (!cr) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        return;
    }
    gfx2d::CGraphics g(cr);
    CTolmirDoc* doc = ActiveDocument();
    // Held until the drawing is finished, because PaintPlanGrid works on the plan itself and not
    // on a copy.
    CCPOwnerLock lock(doc);
    PaintPlanGrid(g, m_grid, size.x, size.y, lock.GetPlan(), m_type, &GetColorSetup(COLORSETUP_USAGE_SCREEN));
}

void CCPEditControl::OnSize(wxSizeEvent& event)
{
    event.Skip();
    LayoutGrid();
}

// Selects the cell under a point, in client coordinates. A press with either button comes here, so
// a context menu or a double click finds its cell already selected.
void CCPEditControl::SelectAt(const wxPoint& point)
{
    CTolmirDoc* doc = ActiveDocument();
    if (!doc)
        return;
    // Stays an invalid cell unless the point meets an existing position, and is used after the
    // lock is gone.
    SCell hit;
    {
        CCPOwnerLock lock(doc);
        CKaliberplan* plan = lock.GetPlan();
        const SPlanCounts counts = CountPlan(plan);
        hit = planedit::HitTest(m_grid, point.x, point.y, counts.products, counts.positions);
        // A missing cell of a short product is no hit.
        if (hit.Valid() && plan && plan->GetPosition(hit.pass, hit.position)) {
            plan->SetSelectedPosition(hit.pass, hit.position);
            Refresh(false);
        } else {
            hit = {};
        }
    }
    if (m_pane)
        m_pane->SetFocus();
    // Posted for a miss as well, then with the invalid cell, so listeners also learn of a click
    // beside the cells. The plan keeps its former selection in that case.
    CEventManager::PostEvent(std::make_unique<CRPSelectionEvent>(doc, hit.pass, hit.position));
}

void CCPEditControl::OnMouseDown(wxMouseEvent& event)
{
    SelectAt(event.GetPosition());
    // Skipped so that the toolkit's own handling of the press still takes place.
    event.Skip();
}

void CCPEditControl::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    // The cell under the pointer names its pass, cross-section and shape, and its value in full.
    std::string tip;
    {
        // The tip is copied into a string under the lock, and the tooltip calls follow after its
        // release.
        CCPOwnerLock lock(ActiveDocument());
        if (CKaliberplan* plan = lock.GetPlan()) {
            const SPlanCounts counts = CountPlan(plan);
            const wxPoint at = event.GetPosition();
            tip = CellToolTip(*plan, planedit::HitTest(m_grid, at.x, at.y, counts.products, counts.positions), m_type);
        }
    }
    const wxString text = wxString::FromUTF8(tip);
    // The mouse sends many moves within one cell; the tooltip is set again only when its text
    // differs. An empty tip removes it.
    if (text.empty())
        UnsetToolTip();
    else if (text != GetToolTipText())
        SetToolTip(text);
}

void CCPEditControl::OnRightUp(wxMouseEvent& event)
{
    CTolmirDoc* doc = ActiveDocument();
    if (!doc)
        return;
    wxMenu menu;
    {
        // The lock must end before PopupMenu, which returns only when the menu is closed.
        // Meanwhile OnUpdateCommand and OnCommand take the lock themselves.
        CCPOwnerLock lock(doc);
        CKaliberplan* plan = lock.GetPlan();
        if (!plan || !ContextMenuAllowed(*plan))
            return;
        for (const SMenuText& item : kContextMenu) {
            // Splits the shapes from the entries that start with the draft angle. Every entry is
            // checkable, and OnUpdateCommand sets its tick.
            if (item.command == kCmdDraft)
                menu.AppendSeparator();
            menu.AppendCheckItem(W(item.command), wxGetTranslation(wxString::FromUTF8(item.text)));
        }
    }
    PopupMenu(&menu, event.GetPosition());
}

void CCPEditControl::OnDoubleClick(wxMouseEvent&)
{
    OpenPositionPage();
}

void CCPEditControl::OpenPositionPage()
{
    CTolmirDoc* doc = ActiveDocument();
    if (!doc)
        return;
    // A factory that is set takes precedence. It may return null, and then the page shown so far
    // stays.
    std::unique_ptr<CSelectedObject> page =
        PositionPageFactory() ? PositionPageFactory()(*doc) : std::make_unique<CSelectedRP>();
    if (page)
        m_ui.SetSelectedObject(std::move(page), doc); // it shows the plan's selected position
}

void CCPEditControl::OnSetFocus(wxFocusEvent& event)
{
    event.Skip();
    // The pane handles the keys.
    if (m_pane)
        m_pane->SetFocus();
}

void CCPEditControl::RunSectionCommand(std::int32_t command)
{
    CTolmirDoc* doc = ActiveDocument();
    // The qualified name picks the free function; without it the method would be found instead.
    // The grid is repainted only when that function reports success.
    if (doc && planedit::RunSectionCommand(*doc, command))
        Refresh(false);
}

void CCPEditControl::OnCommand(wxCommandEvent& event)
{
    RunSectionCommand(CommandFromToolkitId(event.GetId()));
}

void CCPEditControl::OnUpdateCommand(wxUpdateUIEvent& event)
{
    CTolmirDoc* doc = ActiveDocument();
    CCPOwnerLock lock(doc);
    if (!lock.GetPlan())
        return;
    // A command without a state leaves the event unanswered. Otherwise the state gives both the
    // enabling and the tick, as read from the plan under the lock.
    if (const std::optional<planedit::SCommandState> state = SectionCommandState(*lock.GetPlan(), CommandFromToolkitId(event.GetId()))) {
        event.Enable(state->enabled);
        event.Check(state->checked);
    }
}

void CCPEditControl::OnCPChanged(CCPChangedEvent* event)
{
    CTolmirDoc* doc = ActiveDocument();
    // A hidden editor waits for its show to lay out: it never waits for the lock meanwhile.
    if (!doc || event->m_pDoc != doc || !IsShownOnScreen())
        return;
    SPlanCounts counts;
    {
        CCPOwnerLock lock(doc);
        counts = CountPlan(lock.GetPlan());
    }
    // With the same numbers of passes and positions the cells keep their places, and only their
    // content is redrawn. If the grid knows 4 passes and 6 positions and the plan now has 4 and 7,
    // everything is laid out anew.
    if (counts.passes == m_grid.knownPasses && counts.positions == m_grid.knownPositions)
        Refresh(false);
    else if (m_pane)
        m_pane->DoLayout(); // the scroll range follows the new counts
    else
        LayoutGrid();
}

void CCPEditControl::OnColorSetupsChanged(CColorSetupsChangedEvent*)
{
    Refresh(false);
}

// ---------------------------------------------------------------- pane

CCPEditWnd::CCPEditWnd(wxWindow* parent, int id, CCadUI& ui)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS), m_ui(ui)
{
    // DoLayout returns until grid, toolbar, scroll bar and slider all exist, so a size event that
    // arrives while they are being made does no harm.
    m_grid = new CCPEditControl(this, ui);
    m_toolbar = new wxAuiToolBar(this, W(kToolbarWindowId), wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORZ_LAYOUT);
    for (const std::int32_t button : kToolbarButtons) {
        if (button == 0) {
            m_toolbar->AddSeparator();
            continue;
        }
        // A menu button takes its caption from the string resources. Any other button is named
        // like its menu entry and can be checked, as it shows whether its type is the current one.
        const bool menuButton = !MenuOf(button).empty();
        const wxString text = menuButton ? ShortText(static_cast<std::uint32_t>(button == kCmdTechnologyMenu ? 30117
                                                                               : button == kCmdCopyMenu     ? 30085
                                                                                                            : 30108))
                                         : CommandText(button);
        m_toolbar->AddTool(W(button), text, ToolIcon(button), text, menuButton ? wxITEM_NORMAL : wxITEM_CHECK);
    }
    m_toolbar->Realize();
    m_toolbar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &CCPEditWnd::OnToolDropDown, this);
    // The menu buttons are made in the first idle time after the frame exists.
    wxWeakRef<CCPEditWnd> self(this);
    // The task may run after the pane has been destroyed. The weak reference is null by then and
    // the call is left out; a captured this would dangle.
    RunOnMainThread([self] {
        if (self)
            self->InstallMenus();
    });

    m_scroll = new wxScrollBar(this, kScrollBarId, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    // Runs from 20 to 100 and starts at 100, with a tick every 10.
    m_slider = new wxSlider(this, kSliderId, 100, 20, 100, wxDefaultPosition, wxDefaultSize,
                            wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    m_slider->SetTickFreq(10);

    Bind(wxEVT_SIZE, &CCPEditWnd::OnSize, this);
    Bind(wxEVT_SHOW, &CCPEditWnd::OnShow, this);
    Bind(wxEVT_KEY_UP, &CCPEditWnd::OnKeyUp, this);
    // Key events do not travel up to the parent window, so the grid needs the binding as well as
    // the pane.
    m_grid->Bind(wxEVT_KEY_UP, &CCPEditWnd::OnKeyUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CCPEditWnd::OnMouseWheel, this);
    m_grid->Bind(wxEVT_MOUSEWHEEL, &CCPEditWnd::OnMouseWheel, this);
    // Bound without an id, so every menu and tool command passes through here. OnCommand and
    // OnUpdateCommand must skip the foreign ones, or the frame would not get them.
    Bind(wxEVT_MENU, &CCPEditWnd::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &CCPEditWnd::OnUpdateCommand, this);
    const std::pair<wxEventTypeTag<wxScrollEvent>, EScrollCode> codes[] = {
        {wxEVT_SCROLL_LINEUP, EScrollCode::lineUp},       {wxEVT_SCROLL_LINEDOWN, EScrollCode::lineDown},
        {wxEVT_SCROLL_PAGEUP, EScrollCode::pageUp},       {wxEVT_SCROLL_PAGEDOWN, EScrollCode::pageDown},
        {wxEVT_SCROLL_THUMBTRACK, EScrollCode::thumbTrack},
    };
    for (const auto& entry : codes) {
        // Copied for the lambda, which outlives both the loop and the local table.
        const EScrollCode code = entry.second;
        m_scroll->Bind(entry.first, [this, code](wxScrollEvent& event) {
            OnScrollCode(code, event.GetPosition());
            event.Skip();
        });
    }
    m_slider->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
        event.Skip();
        // The handler does not use the event's value: DoLayout reads the slider itself and hands
        // the value to the grid.
        DoLayout();
    });
    DoLayout();
}

// Gives the command numbers behind a menu button in menu order, and an empty list for a button
// without a menu.
std::vector<std::int32_t> CCPEditWnd::MenuItems(std::int32_t button)
{
    std::vector<std::int32_t> items;
    for (const SMenuText& item : MenuOf(button))
        items.push_back(item.command);
    return items;
}

void CCPEditWnd::InstallMenus()
{
    for (const std::int32_t button : {kCmdTechnologyMenu, kCmdCopyMenu, kCmdOrientationMenu})
        m_toolbar->SetToolDropDown(W(button), true);
    // The arrows change the width of the buttons, so the bar is measured again and the pane laid
    // out with its new size.
    m_toolbar->Realize();
    m_toolbar->Refresh();
    m_menusInstalled = true;
    DoLayout();
}

void CCPEditWnd::OnToolDropDown(wxAuiToolBarEvent& event)
{
    const std::int32_t button = CommandFromToolkitId(event.GetId());
    // The technology button has no command of its own: a click anywhere opens its menu.
    if (MenuOf(button).empty() || (!event.IsDropDownClicked() && button != kCmdTechnologyMenu)) {
        event.Skip();
        return;
    }
    wxMenu menu;
    for (const SMenuText& item : MenuOf(button)) {
        // Copying is an action without a lasting state, so its entries are plain. Types and
        // orientations are choices and carry a tick.
        if (button == kCmdCopyMenu)
            menu.Append(W(item.command), CommandText(item.command));
        else
            menu.AppendCheckItem(W(item.command), CommandText(item.command));
    }
    // Keeps the button looking pressed while the menu is open. PopupMenu returns once the menu is
    // closed, so the mark can be taken off right after it.
    m_toolbar->SetToolSticky(event.GetId(), true);
    m_toolbar->PopupMenu(&menu, event.GetItemRect().GetBottomLeft());
    m_toolbar->SetToolSticky(event.GetId(), false);
}

// Places all children from the client size and the content height. It runs after changes of size,
// visibility, slider, orientation, plan counts or toolbar menus, and gives up early while the pane
// is incomplete, minimised or hidden; OnShow calls it again later.
void CCPEditWnd::DoLayout()
{
    if (!m_grid || !m_toolbar || !m_scroll || !m_slider)
        return;
    if (const auto* top = wxDynamicCast(wxGetTopLevelParent(this), wxTopLevelWindow); top && top->IsIconized())
        return;
    if (!IsShownOnScreen())
        return; // laid out when shown

    const wxSize client = GetClientSize();
    const int Wc = client.x, Hc = client.y;
    const int Tb = m_toolbar->GetBestSize().y + 2;
    // The slider's strip: 20 pixels at the screen's scale, or what the toolkit's slider needs.
    const int Sh = std::max(static_cast<int>(20.0 * GetScreenScale()), m_slider->GetBestSize().y);
    int Ht = m_grid->ContentHeight(Wc);
    // In a pane of 600 by 400 with Tb 30 and Sh 40, 330 pixels are left for the grid. Content of
    // 500 then needs the scroll bar; at 15 pixels wide, it leaves the grid 585. In a very low pane
    // the result is negative, which is why it is limited to 0 or 1 further down.
    const int visible = Hc - Tb - Sh;
    const int E = visible < Ht ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) : 0;
    // Beside a scroll bar the cells are narrower and so are the rows: the range is theirs.
    if (E > 0)
        Ht = m_grid->ContentHeight(std::max(Wc - E, 1));
    m_toolbar->SetSize(0, 0, Wc, Tb);
    m_slider->SetSize(0, Hc - Sh, Wc, Sh);
    // A scroll bar gets a size only while it is shown and has room: GTK refuses to allocate one
    // of zero width or height (a critical message, and a bar drawn over the grid).
    const bool scrolls = E > 0 && visible > 0;
    if (!scrolls)
        m_scroll->Hide();
    else
        m_scroll->SetSize(Wc - E, Tb, E, visible);
    m_grid->SetSize(0, Tb, std::max(Wc - (scrolls ? E : 0), 1), std::max(visible, 1));
    if (scrolls)
        m_scroll->Show();
    // Range and page must be stored before ScrollTo, which clamps with them. An offset from a
    // longer plan or a lower pane is thereby brought back into the new range.
    m_range = Ht;
    m_page = std::max(visible, 0);
    m_scroll->SetScrollbar(m_scroll->GetThumbPosition(), m_page, m_range, m_page);
    ScrollTo(m_grid->Grid().S);
    m_grid->Grid().Z = m_slider->GetValue();
    // Comes last, when the control's size, the scroll offset and the slider's value are all in the
    // grid state.
    m_grid->LayoutGrid();
}

// Any value may be passed in; it is clamped first. Thumb and grid offset get the same result, so
// they cannot drift apart.
void CCPEditWnd::ScrollTo(int value)
{
    const int v = ClampScroll(value, 0, m_range, m_page);
    m_scroll->SetThumbPosition(v);
    m_grid->Grid().S = v;
    m_grid->Refresh(false);
}

void CCPEditWnd::OnScrollCode(EScrollCode code, int tracked)
{
    // The request starts from the grid's offset, not from the thumb. No value means that this code
    // asks for no scrolling.
    if (const std::optional<int> wanted = ScrollRequest(code, m_grid->Grid().S, m_page, tracked))
        ScrollTo(*wanted);
}

void CCPEditWnd::OnWheel(int delta)
{
    // Works on the unclamped sum, since ScrollTo stops it at either end.
    ScrollTo(m_grid->Grid().S + WheelScroll(delta));
}

// Moves the plan's selection by one arrow key. The orientation goes into the choice of the target,
// because passes and positions swap directions on the screen with it.
void CCPEditWnd::OnArrow(EArrow arrow)
{
    CTolmirDoc* doc = m_grid->ActiveDocument();
    if (!doc)
        return;
    std::optional<SCell> next;
    {
        // The selection and the counts are read under one lock, so they belong to the same state
        // of the plan. SelectCell is called after its release.
        CCPOwnerLock lock(doc);
        CKaliberplan* plan = lock.GetPlan();
        if (!plan)
            return;
        const auto [pass, position] = plan->GetSelectedPosition();
        const SPlanCounts counts = CountPlan(plan);
        next = ArrowTarget(EditorOrientation(), arrow, {pass, position}, counts.passes, counts.positions);
    }
    // No target, or a cell that SelectCell refuses, leaves selection and picture as they are.
    if (next && SelectCell(*doc, *next))
        m_grid->Refresh(false);
}

// Sorts a command by the range its number falls in; a number outside all three does nothing. The
// orientation and copy ranges begin with the menu button's own number, so a click on the button
// itself is handled here too.
void CCPEditWnd::RunCommand(std::int32_t command)
{
    if (command >= kTypeFirst && command <= kTypeLast) {
        m_grid->SetTechnologyType(command);
        return;
    }
    if (command >= kCmdOrientationMenu && command <= kCmdVertical) {
        // Another orientation changes the height of the content, so the scroll range has to be
        // worked out again; a repaint would not do.
        if (SetEditorOrientation(OrientationOfCommand(command)))
            DoLayout();
        return;
    }
    if (command >= kCmdCopyMenu && command <= kCmdCopyAllPasses) {
        CTolmirDoc* doc = m_grid->ActiveDocument();
        // Which value is copied depends on the current technology type, the same one that
        // CommandState asks about.
        if (doc && RunCopyCommand(*doc, m_grid->GetTechnologyType(), command))
            m_grid->Refresh(false);
    }
}

// Returns whether the command is enabled and puts its tick into checked, which is false unless a
// branch sets it. Types and orientations are always enabled.
bool CCPEditWnd::CommandState(std::int32_t command, bool& checked)
{
    checked = false;
    if (command >= kTypeFirst && command <= kTypeLast) {
        checked = command == m_grid->GetTechnologyType();
        return true;
    }
    if (command >= kCmdOrientationMenu && command <= kCmdVertical) {
        const int orientation = EditorOrientation();
        // Orientation 0 is vertical and 1 horizontal. The menu button's own number lies in the
        // range but matches neither, so it is never ticked.
        checked = (command == kCmdVertical && orientation == 0) || (command == kCmdHorizontal && orientation == 1);
        return true;
    }
    if (command >= kCmdCopyMenu && command <= kCmdCopyAllPasses)
        return IsCopyEnabled(m_grid->GetTechnologyType());
    return true;
}

void CCPEditWnd::OnCommand(wxCommandEvent& event)
{
    const std::int32_t command = CommandFromToolkitId(event.GetId());
    // These ranges must agree with those in RunCommand and OnUpdateCommand. A number missing here
    // would pass on to the frame, and one missing only in RunCommand would be swallowed without
    // effect.
    const bool ours = (command >= kTypeFirst && command <= kTypeLast) ||
                      (command >= kCmdOrientationMenu && command <= kCmdVertical) ||
                      (command >= kCmdCopyMenu && command <= kCmdCopyAllPasses);
    if (!ours) {
        event.Skip();
        return;
    }
    RunCommand(command);
}

void CCPEditWnd::OnUpdateCommand(wxUpdateUIEvent& event)
{
    const std::int32_t command = CommandFromToolkitId(event.GetId());
    const bool ours = (command >= kTypeFirst && command <= kTypeLast) ||
                      (command >= kCmdOrientationMenu && command <= kCmdVertical) ||
                      (command >= kCmdCopyMenu && command <= kCmdCopyAllPasses);
    if (command == kCmdTechnologyMenu) {
        event.Enable(true); // it only opens its menu, whose items say what they offer
        return;
    }
    // Skipping leaves the answer to the handlers further up, such as the frame's.
    if (!ours) {
        event.Skip();
        return;
    }
    bool checked = false;
    event.Enable(CommandState(command, checked));
    // The copy commands are plain items and the menu buttons plain tools: nothing to check.
    const bool copy = command >= kCmdCopyMenu && command <= kCmdCopyAllPasses;
    if (!copy && command != kCmdOrientationMenu)
        event.Check(checked);
}

void CCPEditWnd::OnSize(wxSizeEvent& event)
{
    event.Skip();
    DoLayout();
}

void CCPEditWnd::OnShow(wxShowEvent& event)
{
    event.Skip();
    // Makes up for the layouts left out while the pane was hidden.
    DoLayout();
}

// Serves the pane and the grid alike, and acts when the key is released. The four arrows end here;
// other keys are passed on.
void CCPEditWnd::OnKeyUp(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_LEFT:
        OnArrow(EArrow::left);
        break;
    case WXK_RIGHT:
        OnArrow(EArrow::right);
        break;
    case WXK_UP:
        OnArrow(EArrow::up);
        break;
    case WXK_DOWN:
        OnArrow(EArrow::down);
        break;
    default:
        event.Skip();
    }
}

void CCPEditWnd::OnMouseWheel(wxMouseEvent& event)
{
    // The raw rotation is handed over; WheelScroll turns it into a distance.
    OnWheel(event.GetWheelRotation());
    event.Skip();
}
