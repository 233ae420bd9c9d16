/*
 * Collects the program's output lines in two tabbed lists and shows the newest one. A line enters
 * through COutputWnd::AddOutputLine, which picks the list by channel, lets it store and measure
 * the text, and brings its tab to the front. The lists are virtual: the text stays in m_lines, and
 * the control asks for it through OnGetItemText when it draws. So m_lines, the item count and the
 * widest width have to change together, as they do when a line is added or the list is cleared.
 */
#include "app/wx/OutputWnd.h"

#include "app/core/AppStrings.h"
#include "app/core/MainFrameLayout.h"
#include "app/wx/WxText.h"
#include "foundation/Output.h"

#include <wx/aui/framemanager.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/aui/auibook.h>
#include <wx/settings.h>
#include <wx/sizer.h>

namespace {
// Context menu 160.
constexpr int kMenuCopy = ToolkitCommandId(ID_EDIT_COPY);
constexpr int kMenuClear = ToolkitCommandId(ID_EDIT_CLEAR);
// The pane's window id serves as the command id too, and OnHide looks for the same id among the
// parents.
constexpr int kMenuHide = ID_OUTPUT_PANE;
} // namespace

COutputList::COutputList(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxHSCROLL | wxVSCROLL)
{
    InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT);
    Bind(wxEVT_CONTEXT_MENU, &COutputList::OnContextMenu, this);
    // Skipped after the fit so that the list control still does its own size handling.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        FitColumn();
        event.Skip();
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopy(); }, kMenuCopy);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnClear(); }, kMenuClear);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnHide(); }, kMenuHide);
    // The context menu's commands are the list's own: answered here, before the frame's table
    // (which knows none of them) would disable them.
    for (int id : {kMenuCopy, kMenuClear, kMenuHide})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, id);
}

void COutputList::BuildContextMenu(wxMenu& menu)
{
    menu.Append(kMenuCopy, _("Copy"));
    menu.Append(kMenuClear, _("Clear"));
    menu.AppendSeparator();
    menu.Append(kMenuHide, _("Hide"));
}

void COutputList::AddOutputLine(const CString& text)
{
    // The line is stored before the item count grows, because the control may ask for its text at
    // once. An index of 4 makes the count 5.
    const long index = static_cast<long>(m_lines.Add(text));
    SetItemCount(index + 1);
    MeasureLine(text);
    FitColumn();
    EnsureVisible(index);
}

wxString COutputList::OnGetItemText(long item, long /*column*/) const
{
    // The sign is tested before the cast: a negative item would turn into a huge unsigned number.
    // A row past the end shows as empty text.
    if (item < 0 || static_cast<std::size_t>(item) >= m_lines.Count())
        return wxString();
    return ToWx(m_lines.Line(static_cast<std::size_t>(item)));
}

void COutputList::MeasureLine(const CString& text)
{
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    // The width only ever grows here. With 8 pixels of margin, a text of 300 pixels gives 308, and
    // a later one of 120 leaves it at 308.
    m_widest = std::max(m_widest, dc.GetTextExtent(ToWx(text)).GetWidth() + 8);
}

void COutputList::FitColumn()
{
    // A virtual list cannot size its column to its items: it is as wide as the widest line
    // (measured once per line as it comes), at least the visible width.
    const int width = std::max(GetClientSize().GetWidth(), m_widest);
    // With a visible width of 400, a widest line of 308 gives a column of 400, while one of 650
    // gives 650 and a horizontal scroll range. An unchanged width is not set again.
    if (GetColumnWidth(0) != width)
        SetColumnWidth(0, width);
}

void COutputList::RemeasureLines()
{
    // Starts from zero because MeasureLine never lowers the width; after a change to a smaller
    // font the old value would stay.
    m_widest = 0;
    for (std::size_t i = 0; i < m_lines.Count(); ++i)
        MeasureLine(m_lines.Line(i));
    FitColumn();
}

void COutputList::OnContextMenu(wxContextMenuEvent& event)
{
    SetFocus();
    wxMenu menu;
    BuildContextMenu(menu);
    wxPoint at = event.GetPosition();
    // A menu opened from the keyboard carries no position and appears at the list's top left
    // corner. Otherwise the position is in screen coordinates and must be converted for PopupMenu.
    at = at == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(at);
    PopupMenu(&menu, at);
}

void COutputList::OnCopy()
{
    // Clipboard failures end the copy silently.
    wxClipboardLocker locker;
    if (!locker)
        return;
    // The clipboard takes ownership of the data object, so it is not deleted here. The locker
    // closes the clipboard at the end of the scope.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(m_lines.CopyText())));
}

void COutputList::OnClear()
{
    m_lines.Clear();
    // Without this the column would keep the width of a line that is gone.
    m_widest = 0;
    SetItemCount(0);
    FitColumn();
    Refresh();
}

void COutputList::OnHide()
{
    wxWindow* pane = GetParent();
    // The list sits inside the notebook, so the pane is found by walking up the parents. If none
    // has the pane's id, nothing is hidden.
    while (pane && pane->GetId() != ID_OUTPUT_PANE)
        pane = pane->GetParent();
    wxWindow* frame = wxGetTopLevelParent(this);
    if (!pane || !frame)
        return;
    wxAuiManager* manager = wxAuiManager::GetManager(pane);
    if (!manager)
        return;
    // The focus leaves the list before its pane disappears. Hide only marks the pane; Update
    // carries it out.
    frame->SetFocus();
    manager->GetPane(pane).Hide();
    manager->Update();
}

COutputWnd::COutputWnd(wxWindow* parent) : wxPanel(parent, ID_OUTPUT_PANE)
{
    // Tabs at the bottom, movable and detachable, without close buttons.
    m_tabs = new wxAuiNotebook(this, 1, wxDefaultPosition, wxDefaultSize,
                               wxAUI_NB_BOTTOM | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_SPLIT | wxAUI_NB_SCROLL_BUTTONS);
    m_application = new COutputList(m_tabs, OUTPUT_APPLICATION);
    m_project = new COutputList(m_tabs, OUTPUT_PROJECT);
    m_tabs->AddPage(m_application, ResText(IDS_OUTPUT_APPLICATION));
    m_tabs->AddPage(m_project, ResText(IDS_OUTPUT_PROJECT));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tabs, 1, wxEXPAND);
    SetSizer(sizer);
    // Has to come after both lists exist, since it goes through the two pointers without a test.
    UpdateFonts();
}

void COutputWnd::AddOutputLine(std::int32_t channel, const CString& text)
{
    // A channel without a list drops the line.
    COutputList* list = List(channel);
    if (!list)
        return;
    list->AddOutputLine(text);
    // A line on the tab behind would go unseen (a refused import says why only on "Project").
    const int page = m_tabs->GetPageIndex(list);
    if (page != wxNOT_FOUND && page != m_tabs->GetSelection())
        m_tabs->SetSelection(static_cast<size_t>(page));
}

void COutputWnd::UpdateFonts()
{
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    for (COutputList* list : {m_application, m_project}) {
        list->SetFont(font);
        list->RemeasureLines();
    }
}

COutputList* COutputWnd::List(std::int32_t channel) const
{
    switch (channel) {
    case OUTPUT_APPLICATION:
        return m_application;
    case OUTPUT_PROJECT:
        return m_project;
    default:
        return nullptr;
    }
}
