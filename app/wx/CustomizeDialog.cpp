/*
 * Lets the user choose which toolbars and buttons are shown and build toolbars from menu commands,
 * and keeps the result in the workspace. The menu bar is scanned into lists of commands, which
 * feed the command list and the names of added buttons. The dialog edits its own copies of the
 * customization and the shown flags: the handlers change them at once and refill the affected
 * lists, after which UpdateButtons sets the enabled states. Rows are tied to ids by position in
 * m_rows and m_buttonRows, so a list and its vector must be rebuilt together.
 */
#include "app/wx/CustomizeDialog.h"

#include "app/core/CommandIcons.h"
#include "app/core/MainFrameLayout.h"
#include "app/wx/CommandBitmaps.h"
#include "app/wx/Workspace.h"
#include "app/wx/WxText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <algorithm>

namespace {

// In device-independent pixels; MakeImages converts it for the window's own display.
constexpr int kCommandIconSize = 16;

// Walks the menu depth first, so a submenu's commands land flat in the list at the place where the
// submenu stands. `seen` is carried through all calls: a command found in two places is listed
// only at the first.
void ScanMenu(const wxMenu& menu, std::set<std::int32_t>& seen, std::vector<SMenuCommand>& commands)
{
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        // The item that opens a submenu is no command itself, so only its contents are taken.
        if (const wxMenu* sub = item->GetSubMenu()) {
            ScanMenu(*sub, seen, commands);
            continue;
        }
        // The recent files change from run to run; they are no commands to keep on a toolbar.
        if (item->GetId() >= wxID_FILE1 && item->GetId() <= wxID_FILE9)
            continue;
        // The test on `seen` comes last because it also inserts: an id rejected by the earlier
        // tests never gets into the set.
        const std::int32_t command = CommandFromToolkitId(item->GetId());
        // A user toolbar's own entry comes and goes with the toolbar.
        if (command <= 0 || IsUserToolbarId(command) || !seen.insert(command).second)
            continue;
        commands.push_back({command, item->GetItemLabelText(), item->IsCheckable()});
    }
}

// The list's images: one per row, a command without an icon of its own gets none.
wxImageList* MakeImages(wxWindow& window, const std::vector<std::int32_t>& commands, std::vector<int>& imageOf)
{
    // An image list holds images of one pixel size, so each bitmap is fetched at exactly this
    // size. The caller must hand the returned list on to an owner; here AssignImageList takes it.
    const wxSize icon = window.FromDIP(wxSize(kCommandIconSize, kCommandIconSize));
    auto* images = new wxImageList(icon.x, icon.y, true, static_cast<int>(commands.size()));
    imageOf.clear();
    // Commands without an icon add no image, so image numbers and rows drift apart and `imageOf`
    // has to link them. For three commands of which the second has no icon it becomes 0, -1, 1.
    for (std::int32_t command : commands)
        imageOf.push_back(FindCommandIcon(command)
                              ? images->Add(CommandBitmap(command, wxSize(kCommandIconSize, kCommandIconSize)).GetBitmap(icon))
                              : -1);
    return images;
}

// Gives -1 when nothing is selected. Both lists are single-selection, so the first selected row
// found is the only one.
long SelectedRow(const wxListCtrl& list)
{
    return list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

} // namespace

// One `seen` set serves the whole menu bar, so an earlier menu keeps a command that a later one
// repeats. Menus left without commands are dropped; an index into the result is therefore not a
// position in the menu bar.
std::vector<SMenuCommands> ScanMenuCommands(const wxMenuBar& menuBar)
{
    std::vector<SMenuCommands> menus;
    std::set<std::int32_t> seen;
    for (size_t i = 0; i < menuBar.GetMenuCount(); ++i) {
        SMenuCommands menu{wxMenuItem::GetLabelText(menuBar.GetMenuLabel(i)), {}};
        ScanMenu(*menuBar.GetMenu(i), seen, menu.commands);
        if (!menu.commands.empty())
            menus.push_back(std::move(menu));
    }
    return menus;
}

std::set<std::int32_t> MenuCommandSet(const std::vector<SMenuCommands>& menus)
{
    std::set<std::int32_t> commands;
    for (const SMenuCommands& menu : menus)
        for (const SMenuCommand& item : menu.commands)
            commands.insert(item.command);
    return commands;
}

// The pointer leads into `menus` and holds only as long as those vectors are unchanged; null when
// no menu has the command.
const SMenuCommand* FindMenuCommand(std::int32_t command, const std::vector<SMenuCommands>& menus)
{
    for (const SMenuCommands& menu : menus)
        for (const SMenuCommand& item : menu.commands)
            if (item.command == command)
                return &item;
    return nullptr;
}

// Tries the names in turn: the menu label for an added command, then the short text, then the bare
// number. An added command that is no longer in the menus, or has an empty label there, falls
// through to the short text, so a row is never blank.
wxString ButtonText(std::int32_t command, bool added, const std::vector<SMenuCommands>& menus)
{
    if (const SMenuCommand* item = added ? FindMenuCommand(command, menus) : nullptr; item && !item->label.empty())
        return item->label;
    const wxString text = ShortText(static_cast<std::uint32_t>(command));
    return text.empty() ? wxString::Format("%d", command) : text;
}

// Nameless toolbars are numbered from 1 by their window id: ID_USER_TOOLBAR_FIRST + 2 gives
// "Custom 3". The number depends on the id, not on the place in the list.
wxString UserToolbarCaption(const SUserToolbar& toolbar)
{
    if (!toolbar.name.empty())
        return wxString::FromUTF8(toolbar.name);
    return wxString::Format(_("Custom %d"), toolbar.windowId - ID_USER_TOOLBAR_FIRST + 1);
}

// The controls are all created before the lists are filled, because filling ends in UpdateButtons,
// which reads both lists and enables or disables buttons of all three columns.
CDlgCustomizeToolbars::CDlgCustomizeToolbars(wxWindow* parent, const CToolbarCustomization& buttons,
                                             const std::map<std::int32_t, bool>& toolbarsShown,
                                             std::vector<SMenuCommands> menus)
    : wxDialog(parent, wxID_ANY, _("Customize Toolbars"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, kName),
      m_buttons(buttons),
      m_toolbarsShown(toolbarsShown),
      m_menus(std::move(menus))
{
    // Cancel gives nullopt, while OK on an empty field gives an empty string. The callers give up
    // only on the former.
    m_askName = [this](const wxString& proposal) -> std::optional<wxString> {
        wxTextEntryDialog ask(this, _("Toolbar name:"), _("Customize Toolbars"), proposal);
        ask.SetMaxLength(static_cast<unsigned long>(kMaxToolbarNameLength));
        if (ask.ShowModal() != wxID_OK)
            return std::nullopt;
        return ask.GetValue();
    };
    auto* lists = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, _("&Toolbars:")), 0, wxBOTTOM, 4);
    m_toolbarList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(180, -1)));
    left->Add(m_toolbarList, 1, wxEXPAND);
    auto* own = new wxBoxSizer(wxHORIZONTAL);
    m_new = new wxButton(this, wxID_ANY, _("&New..."));
    m_new->SetToolTip(_("Make a toolbar of your own"));
    m_rename = new wxButton(this, wxID_ANY, _("Rena&me..."));
    m_delete = new wxButton(this, wxID_ANY, _("&Delete"));
    own->Add(m_new, 0, wxRIGHT, 4);
    own->Add(m_rename, 0, wxRIGHT, 4);
    own->Add(m_delete);
    left->Add(own, 0, wxTOP, 8);
    lists->Add(left, 2, wxEXPAND | wxALL, 8);

    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(new wxStaticText(this, wxID_ANY, _("&Buttons shown:")), 0, wxBOTTOM, 4);
    // A report list with one column and no header looks like a plain list but can show a check box
    // and an icon in each row.
    m_buttonList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(260, 320)),
                                  wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
    m_buttonList->EnableCheckBoxes();
    m_buttonList->AppendColumn(wxString());
    middle->Add(m_buttonList, 1, wxEXPAND);
    auto* resets = new wxBoxSizer(wxHORIZONTAL);
    m_remove = new wxButton(this, wxID_ANY, _("Remo&ve"));
    m_remove->SetToolTip(_("Take the selected button off this toolbar"));
    m_reset = new wxButton(this, wxID_ANY, _("&Reset"));
    m_reset->SetToolTip(_("Give this toolbar its own buttons again"));
    m_resetAll = new wxButton(this, wxID_ANY, _("Reset &All"));
    m_resetAll->SetToolTip(_("Show every toolbar and every button again"));
    resets->Add(m_remove, 0, wxRIGHT, 4);
    resets->Add(m_reset, 0, wxRIGHT, 4);
    resets->Add(m_resetAll);
    middle->Add(resets, 0, wxTOP, 8);
    lists->Add(middle, 3, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, _("&Commands of the menu:")), 0, wxBOTTOM, 4);
    m_menuChoice = new wxChoice(this, wxID_ANY);
    for (const SMenuCommands& menu : m_menus)
        m_menuChoice->Append(menu.title);
    right->Add(m_menuChoice, 0, wxEXPAND | wxBOTTOM, 4);
    m_commandList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(260, 290)),
                                   wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
    m_commandList->AppendColumn(wxString());
    right->Add(m_commandList, 1, wxEXPAND);
    m_add = new wxButton(this, wxID_ANY, _("A&dd to Toolbar"));
    m_add->SetToolTip(_("Put the selected command on the selected toolbar"));
    right->Add(m_add, 0, wxTOP, 8);
    lists->Add(right, 3, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(lists, 1, wxEXPAND);
    m_textLabels = new wxCheckBox(this, wxID_ANY, _("Show te&xt labels under the buttons"));
    m_textLabels->SetValue(m_buttons.TextLabels());
    all->Add(m_textLabels, 0, wxLEFT | wxRIGHT, 8);
    all->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(all);

    m_toolbarList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { FillButtons(); });
    // Goes by the row in the event, not by the selection, since a toolbar can be ticked without
    // being the selected one.
    m_toolbarList->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
        const int index = event.GetInt();
        if (index >= 0 && static_cast<size_t>(index) < m_rows.size())
            m_toolbarsShown[m_rows[static_cast<size_t>(index)]] = m_toolbarList->IsChecked(static_cast<unsigned>(index));
    });
    m_buttonList->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& event) { OnButtonChecked(event.GetIndex(), true); });
    m_buttonList->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& event) { OnButtonChecked(event.GetIndex(), false); });
    m_buttonList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_buttonList->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_commandList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_commandList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnAddCommand(); });
    m_menuChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillCommands(); });
    m_new->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewToolbar(); });
    m_rename->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRenameToolbar(); });
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteToolbar(); });
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddCommand(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveButton(); });
    m_textLabels->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_buttons.SetTextLabels(m_textLabels->GetValue()); });
    m_reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_buttons.ResetToolbar(SelectedToolbar());
        FillButtons();
    });
    // The selected id is read before FillToolbars clears m_rows, so the same toolbar stays
    // selected if it is still there; otherwise the first row is taken.
    m_resetAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_buttons.ResetAll();
        for (auto& [id, shown] : m_toolbarsShown)
            shown = true;
        FillToolbars(SelectedToolbar());
    });
    // Setting the choice from code sends no event, so FillCommands has to be called by hand.
    if (!m_menus.empty())
        m_menuChoice->SetSelection(0);
    FillCommands();
    // 0 stands for no toolbar, so no row matches and the first one is selected.
    FillToolbars(0);
    CentreOnParent();
}

// SetSelection sends no event either, so the button list is refilled here. An index out of range
// changes nothing, which also covers an empty toolbar list.
void CDlgCustomizeToolbars::SelectToolbar(int index)
{
    if (index < 0 || static_cast<unsigned>(index) >= m_toolbarList->GetCount())
        return;
    m_toolbarList->SetSelection(index);
    FillButtons();
}

// Returns 0 when no row is selected; UpdateButtons relies on this to disable Reset and Add.
std::int32_t CDlgCustomizeToolbars::SelectedToolbar() const
{
    const int index = m_toolbarList->GetSelection();
    if (index < 0 || static_cast<size_t>(index) >= m_rows.size())
        return 0;
    return m_rows[static_cast<size_t>(index)];
}

// Each toolbar goes into m_rows and the list box in the same step, so a row number indexes both.
// The built-in toolbars come first: with five of them, row 5 is the first user toolbar.
void CDlgCustomizeToolbars::FillToolbars(std::int32_t select)
{
    m_rows.clear();
    m_toolbarList->Clear();
    for (const SToolbarDesc& desc : m_buttons.Toolbars()) {
        m_rows.push_back(desc.windowId);
        m_toolbarList->Append(ResText(desc.captionId));
    }
    for (const SUserToolbar& user : m_buttons.UserToolbars()) {
        m_rows.push_back(user.windowId);
        m_toolbarList->Append(UserToolbarCaption(user));
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // A toolbar without an entry in the map counts as shown.
        const auto it = m_toolbarsShown.find(m_rows[i]);
        m_toolbarList->Check(static_cast<unsigned>(i), it == m_toolbarsShown.end() || it->second);
    }
    const auto row = std::find(m_rows.begin(), m_rows.end(), select);
    SelectToolbar(row == m_rows.end() ? 0 : static_cast<int>(row - m_rows.begin()));
}

// Rebuilds the rows from the model, which also drops the selection, so Remove is disabled until a
// row is chosen again. m_filling is set meanwhile because CheckItem raises the same events as a
// click, and OnButtonChecked would take them for edits.
void CDlgCustomizeToolbars::FillButtons()
{
    m_filling = true;
    m_buttonList->DeleteAllItems();
    const std::int32_t windowId = SelectedToolbar();
    m_buttonRows = m_buttons.Buttons(windowId);
    std::vector<int> images;
    // The list owns the assigned images and frees the previous ones. They are made from
    // m_buttonRows, so that has to be replaced first.
    m_buttonList->AssignImageList(MakeImages(*this, m_buttonRows, images), wxIMAGE_LIST_SMALL);
    // Named as the toolbar names them; two buttons that share a name show their status texts.
    std::vector<SButtonTexts> texts;
    for (std::int32_t button : m_buttonRows)
        texts.push_back({std::string(ButtonText(button, m_buttons.IsAddedButton(windowId, button), m_menus).utf8_str()),
                         std::string(LongText(static_cast<std::uint32_t>(button)).utf8_str())});
    const std::vector<std::string> entries = DistinctEntryTexts(texts);
    for (size_t row = 0; row < m_buttonRows.size(); ++row) {
        const long item = m_buttonList->InsertItem(static_cast<long>(row), wxString::FromUTF8(entries[row]), images[row]);
        m_buttonList->CheckItem(item, m_buttons.IsShown(windowId, m_buttonRows[row]));
    }
    // The automatic width is measured from the rows present, so it is set after they are inserted.
    m_buttonList->SetColumnWidth(0, wxLIST_AUTOSIZE);
    m_filling = false;
    UpdateButtons();
}

void CDlgCustomizeToolbars::FillCommands()
{
    m_commandList->DeleteAllItems();
    const int menu = m_menuChoice->GetSelection();
    std::vector<std::int32_t> commands;
    if (menu >= 0 && static_cast<size_t>(menu) < m_menus.size())
        for (const SMenuCommand& item : m_menus[static_cast<size_t>(menu)].commands)
            commands.push_back(item.command);
    std::vector<int> images;
    m_commandList->AssignImageList(MakeImages(*this, commands, images), wxIMAGE_LIST_SMALL);
    // `commands` is empty unless the menu index passed the test above, so the index is valid
    // whenever this loop runs.
    for (size_t row = 0; row < commands.size(); ++row) {
        const long item = m_commandList->InsertItem(static_cast<long>(row),
                                                    m_menus[static_cast<size_t>(menu)].commands[row].label, images[row]);
        // The row carries its command, so OnAddCommand need not know which menu is on display.
        m_commandList->SetItemData(item, commands[row]);
    }
    m_commandList->SetColumnWidth(0, wxLIST_AUTOSIZE);
    UpdateButtons();
}

// Has to run after a change of selection or model. Reset is for built-in toolbars that differ from
// their default; Rename and Delete are for user toolbars.
void CDlgCustomizeToolbars::UpdateButtons()
{
    const std::int32_t windowId = SelectedToolbar();
    const bool user = m_buttons.FindUserToolbar(windowId) != nullptr;
    m_reset->Enable(!user && windowId != 0 && !m_buttons.IsDefault(windowId));
    m_rename->Enable(user);
    m_delete->Enable(user);
    m_new->Enable(m_buttons.UserToolbars().size() < kMaxUserToolbars);
    const long button = SelectedRow(*m_buttonList);
    // A toolbar's own button that is already hidden has nothing left to remove, so Remove is
    // offered only for added or shown buttons.
    m_remove->Enable(button >= 0 && static_cast<size_t>(button) < m_buttonRows.size() &&
                     (m_buttons.IsAddedButton(windowId, m_buttonRows[static_cast<size_t>(button)]) ||
                      m_buttons.IsShown(windowId, m_buttonRows[static_cast<size_t>(button)])));
    m_add->Enable(windowId != 0 && SelectedRow(*m_commandList) >= 0);
}

void CDlgCustomizeToolbars::OnButtonChecked(long item, bool shown)
{
    if (m_filling || item < 0 || static_cast<size_t>(item) >= m_buttonRows.size())
        return;
    const std::int32_t windowId = SelectedToolbar();
    const std::int32_t button = m_buttonRows[static_cast<size_t>(item)];
    if (m_buttons.IsAddedButton(windowId, button)) {
        // An added command has no hidden state: unticked, it leaves the toolbar.
        if (!shown) {
            m_buttons.RemoveButton(windowId, button);
            // FillButtons deletes all rows, including the one whose event is being handled, so it
            // waits until the list has finished with that event.
            CallAfter([this] { FillButtons(); });
        }
        return;
    }
    m_buttons.SetShown(windowId, button, shown);
    UpdateButtons();
}

void CDlgCustomizeToolbars::OnNewToolbar()
{
    if (m_buttons.UserToolbars().size() >= kMaxUserToolbars)
        return;
    // The id it gets names it until the user gives it a name.
    CToolbarCustomization probe = m_buttons;
    // Creating the toolbar in a copy first reveals the id it will get, which the proposed caption
    // needs. A cancelled dialog then leaves m_buttons as it was.
    const std::int32_t next = probe.CreateUserToolbar("");
    const std::optional<wxString> name = m_askName(UserToolbarCaption(*probe.FindUserToolbar(next)));
    if (!name)
        return;
    const std::int32_t windowId = m_buttons.CreateUserToolbar(std::string(name->utf8_str()));
    // Entered explicitly so that the new toolbar is also in the map handed out by ToolbarsShown().
    m_toolbarsShown[windowId] = true;
    FillToolbars(windowId);
}

void CDlgCustomizeToolbars::OnRenameToolbar()
{
    const SUserToolbar* user = m_buttons.FindUserToolbar(SelectedToolbar());
    if (!user)
        return;
    // Copied so that nothing after the rename reads through `user`, which points into m_buttons.
    const std::int32_t windowId = user->windowId;
    if (const std::optional<wxString> name = m_askName(UserToolbarCaption(*user))) {
        m_buttons.RenameUserToolbar(windowId, std::string(name->utf8_str()));
        FillToolbars(windowId);
    }
}

void CDlgCustomizeToolbars::OnDeleteToolbar()
{
    const std::int32_t windowId = SelectedToolbar();
    if (!m_buttons.DeleteUserToolbar(windowId))
        return;
    // Keeps the map free of a window id that no longer has a toolbar.
    m_toolbarsShown.erase(windowId);
    FillToolbars(0);
}

// Also reached by activating a row, which the Add button's disabled state does not prevent. The
// result of AddButton therefore decides whether anything changed.
void CDlgCustomizeToolbars::OnAddCommand()
{
    const long row = SelectedRow(*m_commandList);
    if (row < 0)
        return;
    const auto command = static_cast<std::int32_t>(m_commandList->GetItemData(row));
    if (m_buttons.AddButton(SelectedToolbar(), command))
        FillButtons();
}

void CDlgCustomizeToolbars::OnRemoveButton()
{
    const long row = SelectedRow(*m_buttonList);
    if (row < 0 || static_cast<size_t>(row) >= m_buttonRows.size())
        return;
    if (m_buttons.RemoveButton(SelectedToolbar(), m_buttonRows[static_cast<size_t>(row)]))
        FillButtons();
}

void LoadToolbarCustomization(const CWorkspace& workspace, CToolbarCustomization& buttons)
{
    // A missing key is passed on as nullopt, so the model can tell it from a key with an empty
    // text.
    buttons.ImportValues([&workspace](const std::string& key) -> std::optional<std::string> {
        const std::optional<wxString> value = workspace.FindText(wxString::FromUTF8(key));
        return value ? std::optional(std::string(value->utf8_str())) : std::nullopt;
    });
}

void SaveToolbarCustomization(CWorkspace& workspace, const CToolbarCustomization& buttons)
{
    // A key exported without a value is deleted; otherwise an old value would be read back at the
    // next load.
    for (const auto& [key, value] : buttons.ExportValues()) {
        if (value)
            workspace.WriteText(wxString::FromUTF8(key), wxString::FromUTF8(*value));
        else
            workspace.RemoveKey(wxString::FromUTF8(key));
    }
    workspace.Flush();
}
