#pragma once
// The Window menu's "Windows ..." dialog: the open projects in tab order, with the active one
// selected; a chosen project is brought to front, saved or closed (a modified one is offered
// for saving first). Closing the last project leaves an empty list.

#include <wx/dialog.h>

#include <vector>

class CDocumentTabs;
class CTolmirDoc;
class wxButton;
class wxListBox;

class CDlgWindows : public wxDialog {
public:
    CDlgWindows(wxWindow* parent, CDocumentTabs& docs);

    wxListBox* List() const { return m_list; }
    // The buttons' actions on the selected projects; Activate brings the one chosen project to
    // front (false without exactly one), and its button then closes the dialog.
    bool Activate();
    void SaveSelected();
    void CloseSelected();

private:
    void Fill();
    std::vector<CTolmirDoc*> Selected() const;
    void UpdateButtons();

    CDocumentTabs& m_docs;
    std::vector<CTolmirDoc*> m_shown; // in list order
    wxListBox* m_list = nullptr;
    wxButton* m_activate = nullptr;
    wxButton* m_save = nullptr;
    wxButton* m_close = nullptr;
};
