/*
 * Joins a drawing canvas and a vertical scroll bar in one panel and passes wx events on to the
 * view that the canvas holds. Menu choices, scrolling, cursor queries and right clicks go down to
 * the view; scroll range, scroll style and right-button releases come back through the three hooks
 * the constructor sets on the canvas. RunCommand and GetCommandState first split off the copy,
 * export and print commands, which are handled outside the view. Both window pointers are plain
 * because wx deletes child windows with their parent.
 */
#include "view/wx/DocumentView.h"

#include "view/wx/CadCanvas.h"
#include "view/wx/ViewOutputCommands.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <map>
#include <vector>

namespace {

// Ids with their own names are listed one by one, while the viewpoint, isoline and setup ids come
// from numeric ranges whose last id is included.
std::vector<std::uint32_t> MakeCommandIds()
{
    std::vector<std::uint32_t> ids = {ID_VIEW_CALIBRATION_PLAN, ID_VIEW_TOOL_SEGMENTS, ID_VIEW_DRAWINGS,
                                      ID_VIEW_MASS_DISTRIBUTION, ID_VIEW_INFORMATION, ID_VIEW_CAD_IMPORT,
                                      ID_VIEW_ROLLER_PRODUCTS, ID_VIEW_2D, ID_VIEW_SHOW_ALL,
                                      ID_VIEW_WIREFRAME, ID_VIEW_SHADED, ID_VIEW_ISOLINES, ID_VIEW_TRIANGLES,
                                      ID_VIEW_DYNAMIC, ID_VIEW_ZOOMIN, ID_VIEW_ZOOMALL, ID_VIEW_SELECTALL,
                                      ID_VIEW_INVERTSELECTION, ID_VIEW_RECTANGLE, ID_VIEW_SELECTHIDDEN,
                                      ID_VIEW_SELECTNONE, ID_MD_DIGITIZE, ID_MD_LABEL, ID_MD_LABEL_CIRCLE,
                                      ID_MD_LABEL_SQUARE, ID_MD_DISTANCE_X, ID_MD_DISTANCE_Y};
    for (std::uint32_t id = ID_VIEW_VIEWPOINT_FIRST; id <= ID_VIEW_VIEWPOINT_LAST; ++id)
        ids.push_back(id);
    for (std::uint32_t id = ID_ISO_FIRST; id <= ID_ISO_LAST; ++id)
        ids.push_back(id);
    for (std::uint32_t id = ID_VIEW_SETUP_FIRST; id <= ID_VIEW_SETUP_LAST; ++id)
        ids.push_back(id);
    for (std::uint32_t id : std::initializer_list<std::uint32_t>{ID_2D_CROSS_SECTION, ID_2D_SIDE_VIEW, ID_2D_TOOL_SECTION, ID_2D_TOOL_CENTER_TOP,
                             ID_2D_TOOL_CENTER_BOTTOM, ID_2D_TOOL_FRONT_TOP, ID_2D_TOOL_FRONT_BOTTOM,
                             ID_2D_PRODUCT_CONTOUR, ID_2D_PREVIOUS_PASS, ID_2D_FLAT_SEGMENT, ID_2D_BREAK_POINTS,
                             ID_2D_DIMENSIONS, ID_SHEET_PREVIOUS, ID_SHEET_NEXT, ID_SHEET_FIRST, ID_SHEET_LAST,
                             std::uint32_t(ID_VIEW_COPYIMAGE), std::uint32_t(ID_VIEW_EXPORTIMAGE),
                             std::uint32_t(ID_VIEW_FILE_PRINT), std::uint32_t(ID_VIEW_FILE_PRINT_DIRECT),
                             std::uint32_t(ID_VIEW_FILE_PRINT_PREVIEW)})
        ids.push_back(id);
    return ids;
}

// Our own cursors, drawn once: the zoom box's magnifier and the diagram tools' marks.
const wxCursor& OwnCursor(std::int32_t id)
{
    // Cursor queries come with mouse movement, so each cursor is drawn once per id and then looked
    // up. Map entries do not move on insertion, so a reference handed out earlier stays valid when
    // another cursor is added.
    static std::map<std::int32_t, wxCursor> cursors;
    if (auto it = cursors.find(id); it != cursors.end())
        return it->second;
    constexpr int kSide = 32;
    wxBitmap bitmap(kSide, kSide, 24);
    {
        // The inner block ends the DC's life before the conversion below: a bitmap has to be
        // released by its memory DC before its pixels are read.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(*wxBLACK, 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawLine(0, 8, 17, 8); // crosshair at the hot spot (8, 8)
        dc.DrawLine(8, 0, 8, 17);
        switch (id) {
        case IDC_ZOOM_BOX: dc.DrawCircle(20, 20, 7); dc.DrawLine(25, 25, 31, 31); break;
        case IDC_LABEL_CIRCLE: dc.DrawCircle(22, 22, 6); break;
        case IDC_LABEL_SQUARE: dc.DrawRectangle(16, 16, 12, 12); break;
        case IDC_DISTANCE_X: dc.DrawLine(14, 24, 31, 24); dc.DrawLine(14, 20, 14, 28); dc.DrawLine(31, 20, 31, 28); break;
        // A vertical bar with end marks, the upright counterpart of the IDC_DISTANCE_X case. It
        // also serves any other id that has no case here.
        default: dc.DrawLine(24, 14, 24, 31); dc.DrawLine(20, 14, 28, 14); dc.DrawLine(20, 31, 28, 31); break;
        }
    }
    wxImage image = bitmap.ConvertToImage();
    // The white background becomes transparent, leaving only the black strokes. The hot spot set
    // next has to match the centre of the crosshair drawn above, or clicks would land beside the
    // mark.
    image.SetMaskColour(255, 255, 255);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 8);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 8);
    return cursors.emplace(id, wxCursor(image)).first->second;
}

} // namespace

CDocumentViewWindow::CDocumentViewWindow(wxWindow* parent, CTolmirDoc& doc, CCadUI* cadUI)
    : wxPanel(parent, wxID_ANY), m_doc(doc)
{
    // View() casts to CTolmirView without a check, so this factory must go on making that type.
    m_canvas = new CCadCanvas(this, [&doc, cadUI](CViewHost& host) -> std::unique_ptr<CCADViewEx> {
        return std::make_unique<CTolmirView>(host, doc, cadUI);
    });
    m_vscroll = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_vscroll->Hide();
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // The canvas takes all spare width and the bar only its own. A hidden bar takes no room in the
    // sizer, so the canvas then fills the panel.
    sizer->Add(m_canvas, 1, wxEXPAND);
    sizer->Add(m_vscroll, 0, wxEXPAND);
    SetSizer(sizer);

    // The horizontal flag is dropped, since this panel has only a vertical bar.
    m_canvas->SetScrollStyleHook([this](bool vertical, bool) { SetScrollStyle(vertical); });
    m_canvas->SetVerticalScrollHook(
        [this](std::int32_t max, std::int32_t page, std::int32_t pos) { SetVerticalScroll(max, page, pos); });
    m_canvas->SetRightUpHook([this](SPoint2 p) { OnRightUp(p); });
    // Bound on the canvas itself because cursor events, unlike command events, do not travel up to
    // the parent window.
    m_canvas->Bind(wxEVT_SET_CURSOR, &CDocumentViewWindow::OnSetCursor, this);
    m_vscroll->Bind(wxEVT_SCROLL_LINEUP, &CDocumentViewWindow::OnScroll, this);
    m_vscroll->Bind(wxEVT_SCROLL_LINEDOWN, &CDocumentViewWindow::OnScroll, this);
    m_vscroll->Bind(wxEVT_SCROLL_PAGEUP, &CDocumentViewWindow::OnScroll, this);
    m_vscroll->Bind(wxEVT_SCROLL_PAGEDOWN, &CDocumentViewWindow::OnScroll, this);
    m_vscroll->Bind(wxEVT_SCROLL_THUMBTRACK, &CDocumentViewWindow::OnScroll, this);
    m_vscroll->Bind(wxEVT_SCROLL_THUMBRELEASE, &CDocumentViewWindow::OnScroll, this);
    m_vscroll->Bind(wxEVT_SCROLL_TOP, &CDocumentViewWindow::OnScroll, this);
    m_vscroll->Bind(wxEVT_SCROLL_BOTTOM, &CDocumentViewWindow::OnScroll, this);
    // The popup opens on the canvas, and its menu events reach this panel by travelling up the
    // window chain.
    Bind(wxEVT_MENU, &CDocumentViewWindow::OnMenu, this);
    // The view started before the window could follow its scroll style.
    SetScrollStyle((View().GetViewDescriptor().nFlags & VIEWDESC_VSCROLL) != 0);
}

CDocumentViewWindow::~CDocumentViewWindow() = default;

CTolmirView& CDocumentViewWindow::View()
{
    // The canvas was made with a CTolmirView (constructor above).
    return static_cast<CTolmirView&>(m_canvas->View());
}

std::span<const std::uint32_t> CDocumentViewWindow::CommandIds()
{
    // Built on the first call and kept for the life of the process, so the returned span never
    // dangles.
    static const std::vector<std::uint32_t> ids = MakeCommandIds();
    return ids;
}

bool CDocumentViewWindow::IsCheckCommand(std::uint32_t id)
{
    // The range tests depend on the numbering of the ids: an id added between the two ends of a
    // range counts as a check command too.
    return (id >= ID_VIEW_CALIBRATION_PLAN && id <= ID_VIEW_CAD_IMPORT) || id == ID_VIEW_ROLLER_PRODUCTS ||
           id == ID_VIEW_2D || id == ID_VIEW_SHOW_ALL || (id >= ID_VIEW_WIREFRAME && id <= ID_VIEW_TRIANGLES) ||
           id == ID_VIEW_DYNAMIC ||
           id == ID_VIEW_ZOOMIN || id == ID_VIEW_RECTANGLE || (id >= ID_ISO_FIRST && id <= ID_ISO_LAST);
}

bool CDocumentViewWindow::RunCommand(std::uint32_t id)
{
    // Output commands return here without the repaint below. The others repaint even when the view
    // declines them, and the view's answer is what the caller gets.
    if (IsViewOutputCommand(id))
        return RunViewOutputCommand(id, wxGetTopLevelParent(this), *m_canvas, View(), m_clipboard);
    const bool done = View().OnCommand(id);
    m_canvas->Refresh(false);
    return done;
}

SViewCommandState CDocumentViewWindow::GetCommandState(std::uint32_t id)
{
    // Output commands follow whether the canvas has its renderer, and their second value is always
    // false.
    if (IsViewOutputCommand(id))
        return {m_canvas->IsReady(), false};
    return View().GetCommandState(id);
}

void CDocumentViewWindow::OnRightUp(SPoint2 p)
{
    const std::optional<SContextMenu> menu = View().OnRButtonUp(p);
    if (!menu)
        return;
    // Zero means "no menu yet" to LastMenuResource, so a menu without a resource is recorded under
    // the first setup id. This happens before the m_showMenus test, so the request is noted even
    // when nothing pops up.
    m_lastMenu = menu->resource != 0 ? menu->resource : ID_VIEW_SETUP_FIRST;
    if (!m_showMenus)
        return;
    wxMenu popup;
    for (const SContextMenu::SItem& item : menu->items) {
        if (item.id == 0) {
            popup.AppendSeparator();
            continue;
        }
        // Every entry is made checkable because wx allows Check only on such items.
        wxMenuItem* entry = popup.AppendCheckItem(int(item.id), wxString::FromUTF8(item.text));
        entry->Check(item.checked);
    }
    // The view's point is divided by the content scale to get the logical coordinates PopupMenu
    // expects: at scale 2, (300, 200) becomes (150, 100).
    const double scale = m_canvas->GetContentScaleFactor();
    m_canvas->PopupMenu(&popup, wxPoint(int(p.x / scale), int(p.y / scale)));
}

void CDocumentViewWindow::OnMenu(wxCommandEvent& event)
{
    // The popup's items: the view's own, else the frame's (the geometry menu's "Visible").
    if (!View().OnCommand(std::uint32_t(event.GetId())))
        event.Skip();
    m_canvas->Refresh(false);
}

void CDocumentViewWindow::OnSetCursor(wxSetCursorEvent& event)
{
    const std::int32_t id = View().GetCursorId();
    event.SetCursor(id == 0 ? *wxSTANDARD_CURSOR : OwnCursor(id));
}

void CDocumentViewWindow::OnScroll(wxScrollEvent& event)
{
    const wxEventType type = event.GetEventType();
    // Thumb tracking and thumb release match none of the branches below and keep this code; for
    // them the position passed along tells where to scroll.
    std::int32_t code = 5;
    if (type == wxEVT_SCROLL_LINEUP)
        code = 0;
    else if (type == wxEVT_SCROLL_LINEDOWN)
        code = 1;
    else if (type == wxEVT_SCROLL_PAGEUP)
        code = 2;
    else if (type == wxEVT_SCROLL_PAGEDOWN)
        code = 3;
    else if (type == wxEVT_SCROLL_TOP)
        code = 6;
    else if (type == wxEVT_SCROLL_BOTTOM)
        code = 7;
    View().OnVScroll(code, event.GetPosition());
}

void CDocumentViewWindow::SetVerticalScroll(std::int32_t max, std::int32_t page, std::int32_t pos)
{
    // An unchanged bar is left alone, as when the view reports back the position the user has just
    // dragged to. The page serves as both thumb size and page step, so with max 500 and page 200
    // the position runs from 0 to 300.
    if (m_vscroll->GetRange() != max || m_vscroll->GetThumbSize() != page || m_vscroll->GetThumbPosition() != pos)
        m_vscroll->SetScrollbar(pos, page, max, page);
}

void CDocumentViewWindow::SetScrollStyle(bool vertical)
{
    // Returning early avoids a new layout when nothing changes. After a real change Layout is
    // needed, since showing or hiding the bar does not by itself resize the canvas.
    if (m_vscroll->IsShown() == vertical)
        return;
    m_vscroll->Show(vertical);
    Layout();
}
