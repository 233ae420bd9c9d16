/*
 * Implements the message box with command buttons, the settings dialog, the file and folder
 * choosers and the about box. The settings dialog works on the live global settings: its tree
 * selects a page, the page edits the settings in the property pane, and a snapshot taken at
 * construction is written back on Cancel or close. The file dialogs share the last chosen name
 * through a global, so each one opens with the name accepted before.
 */
#include "app/wx/CommonDialogs.h"

#include "app/core/MainFrameLayout.h"
#include "app/wx/PropertiesWnd.h"
#include "app/wx/WxText.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionInfo.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/AutosaveInterval.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "inspector/CadUI.h"
#include "inspector/explorer/ExplorerEntry.h"
#include "inspector/explorer/ExplorerPages.h"
#include "inspector/explorer/SettingsEntries.h"
#include "view/wx/FirstShowSize.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <optional>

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

// Creates all three buttons even when fewer are wanted, because the layout works on three
// rectangles; the spare ones stay hidden. The buttons get provisional positions first, since the
// client size depends on their widths, and LayoutMessageButtons then gives the final ones.
CDlgMessage::CDlgMessage(wxWindow* parent, const CString& text, std::span<const SMessageButton> buttons)
    : wxDialog(parent, 1510, wxString())
{
    // The product name, then its version (the caption repeats the name where it came from).
    SetTitle(ToWx(GetVersionString(u"ProductName")) + " " + ToWx(GetProductVersion()));
    auto* message = new wxStaticText(this, ID_MESSAGE_TEXT, ToWx(text), wxPoint(kMargin, kMargin));
    // Wrapped before it is measured, so that the height below counts the wrapped lines.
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
    // The widest of text, button row and 300 wins. With a text 200 wide and one button 80 wide the
    // candidates are 224, 128 and 300, so the client area is 300 wide.
    const wxSize client(std::max({textSize.x + 2 * kMargin, rowWidth + 2 * kMargin, 300}), top + buttonHeight + kMargin);
    SetClientSize(client);
    std::array<SControlRect, 3> rects = {RectOf(m_buttons[0]), RectOf(m_buttons[1]), RectOf(m_buttons[2])};
    LayoutMessageButtons(client.x, client.y, rects);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        Place(m_buttons[i], rects[i]);
    if (!buttons.empty())
        m_buttons[0]->SetDefault();
}

// Sends the button's command to the parent as a menu event, then closes the dialog with the
// command as its result. ProcessEvent runs the handler at once, so the dialog is still open while
// the command executes. Command 0, or a dialog without a parent, only closes.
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
    // Buttons after the third are dropped; a shorter list is passed on as it is.
    CDlgMessage dialog(parent, text, buttons.first(std::min<size_t>(buttons.size(), 3)));
    dialog.ShowModal();
}

// The settings pages' frame: the dialog's own pane, and the views of the main frame.
class CDlgSettings::CPagesUI final : public CCadUI {
public:
    explicit CPagesUI(std::function<void(std::int32_t)> updateViews) : m_updateViews(std::move(updateViews)) {}
    CPropertiesPane* GetPropertiesWnd() override { return m_pane; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    CPropertiesWnd* m_pane = nullptr;

protected:
    void UpdateAllDocumentViews(std::int32_t hint) override
    {
        // The callback may be empty; view updates are then ignored.
        if (m_updateViews)
            m_updateViews(hint);
    }

private:
    std::function<void(std::int32_t)> m_updateViews;
};

// What the global settings pages edit, as the dialog found it.
struct CDlgSettings::SSnapshot {
    // The initialisers read the current settings, so each default-constructed snapshot is the
    // state of that moment. Revert relies on this to get the values to compare with the old ones.
    SGlobalSettings global = GetGlobalSettings();
    SPrintSettings print = GetPrintSettings();
    SImageExportSettings image = GetImageExportSettings();
    SIsoColorSettings iso = GetIsoColorSettings();
    std::int32_t autosaveSeconds = GetAutosaveInterval();
};

namespace {

// A tree item's explorer entry.
class CSettingsEntryData final : public wxTreeItemData {
public:
    explicit CSettingsEntryData(const CProjectExplorerEntry& entry) : entry(entry) {}
    // Only a reference: the entry has to stay alive in the dialog's m_entries for as long as the
    // tree item is used.
    const CProjectExplorerEntry& entry;
};

// Tells whether two sets of colour settings agree, so that Revert can leave unchanged ones alone.
// The value_function member is not part of the comparison.
bool SameIso(const SIsoColorSettings& a, const SIsoColorSettings& b)
{
    if (a.line_mode != b.line_mode || a.color_limit != b.color_limit || a.gradient != b.gradient ||
        a.color_map != b.color_map || a.show_convex != b.show_convex || a.placement != b.placement ||
        a.color_level != b.color_level || a.limits.size() != b.limits.size())
        return false;
    // The sizes are equal by now, so finding each mode of a in b with the same limits proves the
    // maps equal.
    for (const auto& [mode, limits] : a.limits) {
        const auto it = b.limits.find(mode);
        if (it == b.limits.end() || it->second.lower != limits.lower || it->second.upper != limits.upper ||
            it->second.topDown != limits.topDown)
            return false;
    }
    return true;
}

} // namespace

// The snapshot is made in the initialiser list, before a page exists that could change a setting.
// The body then creates the child windows, fills the tree, binds the events and selects the first
// page, in that order.
CDlgSettings::CDlgSettings(wxWindow* parent, std::function<void(std::int32_t)> updateViews)
    : wxDialog(parent, 1527, _("Settings"), wxDefaultPosition, wxSize(800, 600), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_ui(std::make_unique<CPagesUI>(std::move(updateViews))), m_before(std::make_unique<SSnapshot>())
{
    m_tree = new wxTreeCtrl(this, 6973, wxDefaultPosition, wxDefaultSize,
                            wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE);
    m_pane = new CPropertiesWnd(this, *m_ui);
    m_pane->SetId(6980);
    // The pane needs the frame at construction, so the frame learns of the pane only afterwards.
    // This has to happen before the first page is selected below.
    m_ui->m_pane = m_pane;
    m_ok = new wxButton(this, wxID_OK, _("OK"));
    m_cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
    SetMinSize(wxSize(kSettingsMinWidth, kSettingsMinHeight));

    // The explorer's global settings root and its pages, in the explorer's order and words.
    std::vector<std::unique_ptr<CProjectExplorerEntry>> roots = MakeSettingsRoots();
    if (!roots.empty())
        m_entries.push_back(std::move(roots.front()));
    const wxTreeItemId hidden = m_tree->AddRoot(wxString());
    wxTreeItemId first;
    for (const auto& root : m_entries) {
        const wxTreeItemId group = m_tree->AppendItem(hidden, ToWx(root->GetText()), -1, -1, new CSettingsEntryData(*root));
        for (const auto& child : root->GetChildren()) {
            const wxTreeItemId item =
                m_tree->AppendItem(group, ToWx(child->GetText()), -1, -1, new CSettingsEntryData(*child));
            if (!first.IsOk())
                first = item;
        }
        m_tree->Expand(group);
    }
    // Bound before the selection at the end of the constructor, which reaches ShowPageOf through
    // this event.
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) { ShowPageOf(event.GetItem()); });
    // Bound only after the tree, pane and buttons exist, because ApplyLayout places all four
    // without a check.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        ApplyLayout();
        event.Skip();
    });
    // The dialog ends through the toolkit's own buttons and Escape; Cancel and the close box
    // both come here with wxID_CANCEL.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        // Reverts first, then skips the event so that the toolkit's own handler still ends the
        // dialog.
        Revert();
        event.Skip();
    }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        Revert();
        event.Skip();
    });
    ApplyLayout();
    // A page is shown from the start: an empty grid looks broken.
    if (first.IsOk())
        m_tree->SelectItem(first);
}

CDlgSettings::~CDlgSettings()
{
    // The page's rows go while the pane still shows them; then the pane, before its frame.
    m_ui->SetSelectedObject(std::unique_ptr<CSelectedObject>());
    // Cleared before the delete, so the frame does not hand out a pointer to a destroyed pane.
    m_ui->m_pane = nullptr;
    // Deleted by hand: as a child window it would otherwise go in the base class destructor, after
    // the member m_ui that it refers to.
    delete m_pane;
    m_pane = nullptr;
}

wxPropertyGrid* CDlgSettings::Grid() const
{
    return m_pane->GetGridCtrl()->GetGrid();
}

CPropertiesWnd& CDlgSettings::Pane() const
{
    return *m_pane;
}

// Each lookup gives null when the one before it failed. An invalid item, an entry of another type,
// an unknown page kind and a kind without a maker therefore all end in an empty page.
void CDlgSettings::ShowPageOf(const wxTreeItemId& item)
{
    const auto* data = item.IsOk() ? dynamic_cast<CSettingsEntryData*>(m_tree->GetItemData(item)) : nullptr;
    const auto* entry = data ? dynamic_cast<const CProjectExplorerEntrySelectedObject*>(&data->entry) : nullptr;
    const SExplorerPageKind* kind = entry ? FindExplorerPage(entry->GetPageKind()) : nullptr;
    std::unique_ptr<CSelectedObject> page = kind && kind->make ? kind->make(entry->GetDocument(), std::nullopt) : nullptr;
    // A group without a page clears the grid.
    m_ui->SetSelectedObject(page, entry ? entry->GetDocument() : nullptr);
}

// Writes back only the groups of settings that differ from the snapshot, so a Cancel without
// changes saves nothing and posts no event. Only the first call has an effect.
void CDlgSettings::Revert()
{
    if (!m_before)
        return;
    // An open in-place edit commits first, so that the revert takes it back too.
    m_pane->GetGrid().EndEditItem(true);
    // Taken after the open edit was committed, otherwise its value would be missing from the
    // comparison.
    const SSnapshot now;
    const SSnapshot& was = *m_before;
    // The whole group is restored, but only if one of the compared fields differs. A field added
    // to a settings group has to be compared too, or a change to it alone survives Cancel.
    const bool global = now.global.language != was.global.language ||
                        now.global.light_intensity != was.global.light_intensity ||
                        now.global.editor_orientation != was.global.editor_orientation ||
                        now.global.update_check != was.global.update_check;
    const bool image = now.image.width != was.image.width || now.image.height != was.image.height ||
                       now.image.maxsize != was.image.maxsize || now.image.fitcontent != was.image.fitcontent;
    const bool print = now.print.left != was.print.left || now.print.right != was.print.right ||
                       now.print.top != was.print.top || now.print.bottom != was.print.bottom;
    const bool iso = !SameIso(now.iso, was.iso);
    if (global)
        SetGlobalSettings(was.global);
    if (image)
        SetImageExportSettings(was.image);
    if (iso) {
        // The snapshot is read through a const reference, so value_function is reset in a copy.
        SIsoColorSettings back = was.iso;
        back.value_function.reset();
        SetIsoColorSettings(back);
    }
    // One save covers these three groups; the print settings have a save of their own.
    if (global || image || iso)
        SaveGlobalSettings();
    if (print) {
        SetPrintSettings(was.print);
        SavePrintSettings();
    }
    if (now.autosaveSeconds != was.autosaveSeconds)
        SetAutosaveInterval(was.autosaveSeconds);
    // Posted after the setters have run, so that a listener finds the restored values.
    if (iso) {
        CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_DISPLAY);
        CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
        CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_ISO_OTHER);
    }
    m_before.reset(); // once: Cancel, then the close that follows
}

bool CDlgSettings::Show(bool show)
{
    // Acts only on the change from hidden to shown; a repeated Show(true) leaves the dialog where
    // the user moved it.
    if (show && !IsShown()) {
        // Without a window manager's say (or before it has one) the dialog would open at the
        // screen's corner; laid out at a placeholder size, its panes would ask GTK for negative
        // sizes for a moment.
        if (GetParent())
            CentreOnParent();
        AllocateBeforeFirstShow(*this);
    }
    return wxDialog::Show(show);
}

// Recomputes all positions from the current client size; runs once at construction and again on
// each size event.
void CDlgSettings::ApplyLayout()
{
    const wxSize client = GetClientSize();
    const SSettingsLayout layout = LayoutSettingsDialog(client.x, client.y);
    Place(m_tree, layout.tree);
    Place(m_pane, layout.grid);
    Place(m_ok, layout.ok);
    Place(m_cancel, layout.cancel);
}

namespace {
wxString g_lastFileName; // the name chosen in the previous file dialog
}

// The toolkit reports the chosen filter only as an index, so the same filter string is also parsed
// into m_filters for AcceptChoice.
CFileDialogExt::CFileDialogExt(bool open, long style, const wxString& filter, wxWindow* parent)
    : m_dialog(parent, wxFileSelectorPromptStr, wxString(), g_lastFileName, filter,
               style | (open ? wxFD_OPEN : wxFD_SAVE)),
      m_filters(ParseFileFilters(std::string(filter.utf8_str())))
{
}

int CFileDialogExt::ShowModal()
{
    const int result = m_dialog.ShowModal();
    // On any other result m_path keeps its previous value.
    if (result == wxID_OK)
        m_path = AcceptChoice(m_dialog.GetPath(), m_dialog.GetFilterIndex());
    return result;
}

// Returns the paths as the toolkit reports them, without the completion that AcceptChoice applies
// to m_path.
wxArrayString CFileDialogExt::GetPaths() const
{
    wxArrayString paths;
    m_dialog.GetPaths(paths);
    return paths;
}

wxString CFileDialogExt::AcceptChoice(const wxString& path, int filterIndex0)
{
    // A negative index means that no filter was reported. It becomes one past the last filter,
    // because a plain cast to the unsigned type would give a huge number.
    const std::size_t index = filterIndex0 < 0 ? m_filters.size() : static_cast<std::size_t>(filterIndex0);
    const wxString completed = ToWx(CompleteFileName(FromWx(path), m_filters, index));
    // The format is taken from the completed name, so the completion has to come first.
    RecentFormats().Use(CRecentFormats::FormatOfChoice(FromWx(completed), m_filters, index));
    // Keeps the name without its folder: "/data/a.txt" is offered as "a.txt" next time.
    g_lastFileName = wxFileNameFromPath(completed);
    return completed;
}

// The folder argument is both the starting point and the result; it stays unchanged when the user
// cancels.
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
    // Centred by the measured size: a text 60 pixels wide starts at x = 18.
    dc.DrawText("Tolmir", (96 - text.x) / 2, (96 - text.y) / 2);
    // Releases the bitmap from the drawing context before it is returned for use elsewhere.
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
    // The page has neither an OK nor a Cancel button, so Escape must be tied to Close; the Close
    // button then ends the dialog too.
    page.SetEscapeId(wxID_CLOSE);
    page.ShowModal();
}

} // namespace

CDlgAbout::CDlgAbout(wxWindow* parent) : wxDialog(parent, 30028, _("About Tolmir"))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticBitmap(this, 6940, AboutBitmap()), 0, wxALL | wxALIGN_CENTER, 12);
    sizer->Add(new wxStaticText(this, wxID_ANY, _("Tolmir - design of reducer-rolling processes")), 0, wxLEFT | wxRIGHT, 12);
    // __DATE__ is the day this source file was compiled, so a rebuild of it changes the release
    // date shown.
    const wxString version = wxString::Format(_("Version %s - Released %s"), ToWx(GetProductVersion()), __DATE__);
    sizer->Add(new wxStaticText(this, 30027, version), 0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* address = new wxButton(this, 30011, _("Address..."));
    auto* authors = new wxButton(this, 30012, _("Authors..."));
    // Carries wxID_OK, which the toolkit's default handling ends the dialog on, so it needs no
    // handler here.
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
    // Centred last, when the sizer has fixed the final size.
    CentreOnScreen();
}
