#pragma once
// The toolbars' customize dialog: the toolbars (checked: the toolbar is shown; New, Rename and
// Delete for the user's own), the buttons of the selected one (checked: the button is shown;
// Remove takes an added command off again; Reset for that toolbar, Reset All), the commands of
// every menu to add to it, and the text-label option. It edits copies; the frame applies them
// on OK.

#include "app/core/ToolbarCustomize.h"

#include <wx/bmpbndl.h>
#include <wx/dialog.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class CWorkspace;
class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxListCtrl;
class wxMenuBar;

// The commands of one menu of the menu bar, its submenus' included, in menu order.
struct SMenuCommand {
    std::int32_t command;
    wxString label; // the menu's text, without mnemonic and accelerator
    bool checkable;
};
struct SMenuCommands {
    wxString title;
    std::vector<SMenuCommand> commands;
};
// Every command of the menus, once each (the recent files are not commands).
std::vector<SMenuCommands> ScanMenuCommands(const wxMenuBar& menuBar);
std::set<std::int32_t> MenuCommandSet(const std::vector<SMenuCommands>& menus);
const SMenuCommand* FindMenuCommand(std::int32_t command, const std::vector<SMenuCommands>& menus);
// What names a button: a toolbar's own button its short text; a command added from the menus
// its menu text (the short texts of some name them only beside their menu's title).
wxString ButtonText(std::int32_t command, bool added, const std::vector<SMenuCommands>& menus);
// A user toolbar's name, or "Custom <n>" for one without a name.
wxString UserToolbarCaption(const SUserToolbar& toolbar);

class CDlgCustomizeToolbars : public wxDialog {
public:
    // `toolbarsShown`: window id -> shown, for every toolbar of the model.
    CDlgCustomizeToolbars(wxWindow* parent, const CToolbarCustomization& buttons,
                          const std::map<std::int32_t, bool>& toolbarsShown, std::vector<SMenuCommands> menus);

    const CToolbarCustomization& Buttons() const { return m_buttons; }
    const std::map<std::int32_t, bool>& ToolbarsShown() const { return m_toolbarsShown; }

    // The window name the dialog is found by.
    static constexpr const char* kName = "customizeToolbars";

    // Asks for a toolbar's name (New, Rename); nothing when the user cancels. A text entry box
    // unless replaced (the window tests answer it themselves).
    using NameAsker = std::function<std::optional<wxString>(const wxString& proposal)>;
    void SetNameAsker(NameAsker asker) { m_askName = std::move(asker); }

    // Its controls, for the window tests.
    wxCheckListBox* ToolbarList() const { return m_toolbarList; }
    wxListCtrl* ButtonList() const { return m_buttonList; }
    wxButton* ResetButton() const { return m_reset; }
    wxButton* ResetAllButton() const { return m_resetAll; }
    wxButton* RemoveButton() const { return m_remove; }
    wxButton* NewToolbarButton() const { return m_new; }
    wxButton* RenameToolbarButton() const { return m_rename; }
    wxButton* DeleteToolbarButton() const { return m_delete; }
    wxChoice* MenuChoice() const { return m_menuChoice; }
    wxListCtrl* CommandList() const { return m_commandList; }
    wxButton* AddCommandButton() const { return m_add; }
    wxCheckBox* TextLabelsCheck() const { return m_textLabels; }
    // Selects the toolbar at `index` of the list, as a click would.
    void SelectToolbar(int index);
    // The window id of each row of the toolbar list.
    const std::vector<std::int32_t>& ToolbarRows() const { return m_rows; }

private:
    std::int32_t SelectedToolbar() const;
    void FillToolbars(std::int32_t select);
    void FillButtons();
    void FillCommands();
    void OnButtonChecked(long item, bool shown);
    void OnNewToolbar();
    void OnRenameToolbar();
    void OnDeleteToolbar();
    void OnAddCommand();
    void OnRemoveButton();
    void UpdateButtons();

    CToolbarCustomization m_buttons;
    std::map<std::int32_t, bool> m_toolbarsShown;
    std::vector<SMenuCommands> m_menus;
    std::vector<std::int32_t> m_rows;         // toolbar list row -> window id
    std::vector<std::int32_t> m_buttonRows;   // button list row -> command
    NameAsker m_askName;
    wxCheckListBox* m_toolbarList = nullptr;
    wxButton* m_new = nullptr;
    wxButton* m_rename = nullptr;
    wxButton* m_delete = nullptr;
    wxListCtrl* m_buttonList = nullptr;
    wxButton* m_reset = nullptr;
    wxButton* m_resetAll = nullptr;
    wxButton* m_remove = nullptr;
    wxChoice* m_menuChoice = nullptr;
    wxListCtrl* m_commandList = nullptr;
    wxButton* m_add = nullptr;
    wxCheckBox* m_textLabels = nullptr;
    bool m_filling = false;
};

// The toolbar changes kept in the workspace file, read into `buttons` (whose allowed commands
// stay), and writing them back (flushed at once).
void LoadToolbarCustomization(const CWorkspace& workspace, CToolbarCustomization& buttons);
void SaveToolbarCustomization(CWorkspace& workspace, const CToolbarCustomization& buttons);
