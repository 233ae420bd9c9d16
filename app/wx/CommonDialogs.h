#pragma once
// The dialogs that many commands share: the message dialog with up to three command buttons,
// the settings dialog, the file dialog that remembers the formats used last, the folder
// picker and the about box.

#include "app/core/DialogLayouts.h"
#include "app/core/FileFormats.h"
#include "platform/CString.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class CProjectExplorerEntry;
class CPropertiesWnd;
class wxButton;
class wxPropertyGrid;
class wxTreeCtrl;
class wxTreeItemId;

struct SMessageButton {
    CString label;
    std::int32_t command; // sent to the parent window when pressed; 0 only closes
};

// Dialog 1510.
class CDlgMessage : public wxDialog {
public:
    CDlgMessage(wxWindow* parent, const CString& text, std::span<const SMessageButton> buttons);
    wxButton* Button(int index) const { return m_buttons[static_cast<size_t>(index)]; }

private:
    void OnPressed(int index);

    std::array<wxButton*, 3> m_buttons{};
    std::array<std::int32_t, 3> m_commands{};
};

// Modal; the pressed button's command runs in `parent` before the dialog closes.
void ShowMessageWithButtons(wxWindow* parent, const CString& text, std::span<const SMessageButton> buttons);

// Dialog 1527: the settings tree beside a property grid. The tree holds the global settings
// entries of the project explorer, and a chosen entry's page fills the grid as it fills the
// properties pane, with the same rows and the same commits (each edit is stored and saved at
// once). OK keeps what was edited; Cancel (or closing the window) puts the settings back as they
// were when the dialog opened and saves them so.
class CDlgSettings : public wxDialog {
public:
    // `updateViews` gets the view-update hint of an edit (the frame's views); may be empty.
    explicit CDlgSettings(wxWindow* parent, std::function<void(std::int32_t)> updateViews = {});
    ~CDlgSettings() override;
    wxTreeCtrl* Tree() const { return m_tree; }
    wxPropertyGrid* Grid() const;
    CPropertiesWnd& Pane() const;
    void ApplyLayout();
    // The first show lays the dialog out at its own size, over the middle of its parent.
    bool Show(bool show = true) override;

private:
    class CPagesUI;
    struct SSnapshot;
    void ShowPageOf(const wxTreeItemId& item);
    void Revert();

    wxTreeCtrl* m_tree = nullptr;
    CPropertiesWnd* m_pane = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_cancel = nullptr;
    std::unique_ptr<CPagesUI> m_ui;
    std::vector<std::unique_ptr<CProjectExplorerEntry>> m_entries;
    std::unique_ptr<SSnapshot> m_before;
};

// The file dialog of the exchange commands. Filters in the toolkit's form ("Name|*.ext|...");
// the filter index is 1-based as the commands count it. The name chosen last starts the next
// dialog; on OK the name gets the chosen filter's extension when it has none, and the format
// moves to the front of the recently used formats.
class CFileDialogExt {
public:
    CFileDialogExt(bool open, long style, const wxString& filter, wxWindow* parent = nullptr);
    int ShowModal();
    wxString GetPath() const { return m_path; }
    wxArrayString GetPaths() const;
    int GetFilterIndex() const { return m_dialog.GetFilterIndex() + 1; }
    wxFileDialog& Dialog() { return m_dialog; }
    // What OK does with the dialog's choice; the completed path.
    wxString AcceptChoice(const wxString& path, int filterIndex0);

private:
    wxFileDialog m_dialog;
    std::vector<SFileFilter> m_filters;
    wxString m_path;
};

// A folder chosen by the user, starting at `folder`; false on cancel.
bool PickFolder(wxWindow* parent, const wxString& title, wxString& folder);

// Dialog 30028 with its two pages.
class CDlgAbout : public wxDialog {
public:
    explicit CDlgAbout(wxWindow* parent);
};
