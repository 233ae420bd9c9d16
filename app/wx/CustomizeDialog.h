#pragma once
// The toolbars' customize dialog: a list of the toolbars (checked: the toolbar is shown) beside
// the buttons of the selected one (checked: the button is shown), Reset for that toolbar, Reset
// All, OK and Cancel. It edits copies; the frame applies them on OK.

#include "app/core/ToolbarCustomize.h"

#include <wx/dialog.h>

#include <cstdint>
#include <map>

class CWorkspace;
class wxButton;
class wxCheckListBox;
class wxListCtrl;

class CDlgCustomizeToolbars : public wxDialog {
public:
    // `toolbarsShown`: window id -> shown, for every toolbar of the model.
    CDlgCustomizeToolbars(wxWindow* parent, const CToolbarCustomization& buttons,
                          const std::map<std::int32_t, bool>& toolbarsShown);

    const CToolbarCustomization& Buttons() const { return m_buttons; }
    const std::map<std::int32_t, bool>& ToolbarsShown() const { return m_toolbarsShown; }

    // The window name the dialog is found by.
    static constexpr const char* kName = "customizeToolbars";

    // Its controls, for the window tests.
    wxCheckListBox* ToolbarList() const { return m_toolbarList; }
    wxListCtrl* ButtonList() const { return m_buttonList; }
    wxButton* ResetButton() const { return m_reset; }
    wxButton* ResetAllButton() const { return m_resetAll; }
    // Selects the toolbar at `index` of the list, as a click would.
    void SelectToolbar(int index);

private:
    std::int32_t SelectedToolbar() const;
    void FillButtons();
    void FillToolbarChecks();
    void OnButtonChecked(long item, bool shown);

    CToolbarCustomization m_buttons;
    std::map<std::int32_t, bool> m_toolbarsShown;
    wxCheckListBox* m_toolbarList = nullptr;
    wxListCtrl* m_buttonList = nullptr;
    wxButton* m_reset = nullptr;
    wxButton* m_resetAll = nullptr;
    bool m_filling = false;
};

// The hidden buttons kept in the workspace file, and writing them back (flushed at once).
CToolbarCustomization LoadToolbarCustomization(const CWorkspace& workspace);
void SaveToolbarCustomization(CWorkspace& workspace, const CToolbarCustomization& buttons);
