#pragma once
// The recovery copies an earlier run left, offered at start-up: a list of the projects (title,
// file, time of the copy; RecoveryRows) with Open and Discard for the selected rows and Decide
// Later, which keeps the rest for the next start. What the buttons do is CAutosave's (the
// application opens a restored project in a tab); the dialog only shows the list it keeps.

#include <wx/dialog.h>

#include <functional>
#include <vector>

class CAutosave;
class wxButton;
class wxListCtrl;
struct SRecoveryCopy;

class CRecoveryDialog : public wxDialog {
public:
    // `open` restores one copy (and tells the user when it cannot).
    CRecoveryDialog(wxWindow* parent, CAutosave& autosave, std::function<void(const SRecoveryCopy&)> open);

private:
    void Fill();
    std::vector<SRecoveryCopy> Selected() const;
    void UpdateButtons();
    // After a decision: the rows left, or the end when none is.
    void AfterDecision();

    CAutosave& m_autosave;
    std::function<void(const SRecoveryCopy&)> m_open;
    wxListCtrl* m_list = nullptr;
    wxButton* m_openButton = nullptr;
    wxButton* m_discardButton = nullptr;
};
