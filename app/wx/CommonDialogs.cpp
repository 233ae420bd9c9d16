#include "app/wx/CommonDialogs.h"

#include "app/core/MainFrameLayout.h"
#include "app/wx/WxText.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionInfo.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <algorithm>

namespace {

constexpr int ID_MESSAGE_TEXT = 18041;
constexpr int kButtonIds[3] = {18042, 6763, 6771};
constexpr int kMargin = 12;

SControlRect RectOf(const wxWindow* w)
{
    const wxRect r = w->GetRect();
    return {r.x, r.y, r.width, r.height};
}

void Place(wxWindow* w, const SControlRect& r)
{
    w->SetSize(r.x, r.y, r.width, r.height);
}

} // namespace

CDlgMessage::CDlgMessage(wxWindow* parent, const CString& text, std::span<const SMessageButton> buttons)
    : wxDialog(parent, 1510, wxString())
{
    // The product name, then its version (the caption repeats the name where it came from).
    SetTitle(ToWx(GetVersionString(u"ProductName")) + " " + ToWx(GetProductVersion()));
    auto* message = new wxStaticText(this, ID_MESSAGE_TEXT, ToWx(text), wxPoint(kMargin, kMargin));
    message->Wrap(480);
    const wxSize textSize = message->GetBestSize();
    const int top = kMargin + textSize.y + 16;
    int rowWidth = kMargin;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        wxButton* button = m_buttons[i] = new wxButton(this, kButtonIds[i], wxString(), wxPoint(kMargin, top));
        if (i < buttons.size()) {
            button->SetLabel(ToWx(buttons[i].label));
            m_commands[i] = buttons[i].command;
            button->SetSize(button->GetBestSize()); // sized to its text
            rowWidth += button->GetSize().x + kMargin;
        } else {
            button->Hide();
        }
        button->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { OnPressed(static_cast<int>(i)); });
    }
    const int buttonHeight = m_buttons[0]->GetSize().y;
    const wxSize client(std::max({textSize.x + 2 * kMargin, rowWidth + 2 * kMargin, 300}), top + buttonHeight + kMargin);
    SetClientSize(client);
    std::array<SControlRect, 3> rects = {RectOf(m_buttons[0]), RectOf(m_buttons[1]), RectOf(m_buttons[2])};
    LayoutMessageButtons(client.x, client.y, rects);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        Place(m_buttons[i], rects[i]);
    if (!buttons.empty())
        m_buttons[0]->SetDefault();
}

void CDlgMessage::OnPressed(int index)
{
    const std::int32_t command = m_commands[static_cast<size_t>(index)];
    if (command != 0 && GetParent()) {
        wxCommandEvent event(wxEVT_MENU, ToolkitCommandId(command));
        event.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(event);
    }
    EndModal(command);
}

void ShowMessageWithButtons(wxWindow* parent, const CString& text, std::span<const SMessageButton> buttons)
{
    CDlgMessage dialog(parent, text, buttons.first(std::min<size_t>(buttons.size(), 3)));
    dialog.ShowModal();
}

CDlgSettings::CDlgSettings(wxWindow* parent)
    : wxDialog(parent, 1527, _("Settings"), wxDefaultPosition, wxSize(800, 600), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    m_tree = new wxTreeCtrl(this, 6973);
    m_grid = new wxPropertyGrid(this, 6980);
    m_ok = new wxButton(this, wxID_OK, _("OK"));
    m_cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    SetMinSize(wxSize(kSettingsMinWidth, kSettingsMinHeight));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        ApplyLayout();
        event.Skip();
    });
    ApplyLayout();
}

void CDlgSettings::ApplyLayout()
{
    const wxSize client = GetClientSize();
    const SSettingsLayout layout = LayoutSettingsDialog(client.x, client.y);
    Place(m_tree, layout.tree);
    Place(m_grid, layout.grid);
    Place(m_ok, layout.ok);
    Place(m_cancel, layout.cancel);
}

namespace {
wxString g_lastFileName; // the name chosen in the previous file dialog
}

CFileDialogExt::CFileDialogExt(bool open, long style, const wxString& filter, wxWindow* parent)
    : m_dialog(parent, wxFileSelectorPromptStr, wxString(), g_lastFileName, filter,
               style | (open ? wxFD_OPEN : wxFD_SAVE)),
      m_filters(ParseFileFilters(std::string(filter.utf8_str())))
{
}

int CFileDialogExt::ShowModal()
{
    const int result = m_dialog.ShowModal();
    if (result == wxID_OK)
        m_path = AcceptChoice(m_dialog.GetPath(), m_dialog.GetFilterIndex());
    return result;
}

wxArrayString CFileDialogExt::GetPaths() const
{
    wxArrayString paths;
    m_dialog.GetPaths(paths);
    return paths;
}

wxString CFileDialogExt::AcceptChoice(const wxString& path, int filterIndex0)
{
    const std::size_t index = filterIndex0 < 0 ? m_filters.size() : static_cast<std::size_t>(filterIndex0);
    const wxString completed = ToWx(CompleteFileName(FromWx(path), m_filters, index));
    RecentFormats().Use(CRecentFormats::FormatOfChoice(FromWx(completed), m_filters, index));
    g_lastFileName = wxFileNameFromPath(completed);
    return completed;
}

bool PickFolder(wxWindow* parent, const wxString& title, wxString& folder)
{
    wxDirDialog dialog(parent, title, folder, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    folder = dialog.GetPath();
    return true;
}

namespace {

// Picture 841: the product name on a plain tile.
wxBitmap AboutBitmap()
{
    wxBitmap bitmap(96, 96);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(0x4F, 0x81, 0xBD)));
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(wxFontInfo(14).Bold());
    const wxSize text = dc.GetTextExtent("Tolmir");
    dc.DrawText("Tolmir", (96 - text.x) / 2, (96 - text.y) / 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void ShowPage(wxWindow* parent, int id, const wxString& title, const wxString& text, bool withBitmap)
{
    wxDialog page(parent, id, title);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (withBitmap)
        sizer->Add(new wxStaticBitmap(&page, 6940, AboutBitmap()), 0, wxALL | wxALIGN_CENTER, 12);
    sizer->Add(new wxStaticText(&page, wxID_ANY, text), 0, wxALL, 12);
    sizer->Add(page.CreateButtonSizer(wxCLOSE), 0, wxALL | wxEXPAND, 12);
    page.SetSizerAndFit(sizer);
    page.SetEscapeId(wxID_CLOSE);
    page.ShowModal();
}

} // namespace

CDlgAbout::CDlgAbout(wxWindow* parent) : wxDialog(parent, 30028, _("About Tolmir"))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticBitmap(this, 6940, AboutBitmap()), 0, wxALL | wxALIGN_CENTER, 12);
    sizer->Add(new wxStaticText(this, wxID_ANY, _("Tolmir - design of reducer-rolling processes")), 0, wxLEFT | wxRIGHT, 12);
    const wxString version = wxString::Format(_("Version %s - Released %s"), ToWx(GetProductVersion()), __DATE__);
    sizer->Add(new wxStaticText(this, 30027, version), 0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* address = new wxButton(this, 30011, _("Address..."));
    auto* authors = new wxButton(this, 30012, _("Authors..."));
    auto* close = new wxButton(this, wxID_OK, _("Close"));
    buttons->Add(address, 0, wxRIGHT, 8);
    buttons->Add(authors, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    buttons->Add(close);
    sizer->Add(buttons, 0, wxALL | wxEXPAND, 12);
    SetSizerAndFit(sizer);
    address->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        ShowPage(this, 30029, _("Address"), ToWx(GetVersionString(u"CompanyName")), true);
    });
    authors->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        ShowPage(this, 30030, _("Authors"), _("Tolmir is written by the Tolmir developers."), false);
    });
    CentreOnScreen();
}
