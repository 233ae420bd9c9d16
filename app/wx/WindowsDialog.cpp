/*
 * Lists the open documents and applies the buttons to the selected rows. Fill builds the rows and
 * m_shown together in the same order, so a row number is also the index of its document, and
 * Selected relies on this to turn the selection into documents. Saving and closing walk a copy of
 * the selection and then refill the list, which also sets the buttons again.
 */
#include "app/wx/WindowsDialog.h"

#include "app/core/MainFrameLayout.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/WxText.h"
#include "document/TolmirDoc.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <algorithm>

// The title is the short command text up to its first dot, without the trailing space: "Windows
// ..." gives "Windows".
CDlgWindows::CDlgWindows(wxWindow* parent, CDocumentTabs& docs)
    : wxDialog(parent, wxID_ANY, ShortText(ID_WINDOWS_DIALOG).BeforeFirst('.').Trim(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_docs(docs)
{
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(320, 220), 0, nullptr, wxLB_EXTENDED);
    m_activate = new wxButton(this, wxID_ANY, _("&Activate"));
    m_save = new wxButton(this, wxID_ANY, _("&Save"));
    m_close = new wxButton(this, wxID_ANY, _("&Close Window"));
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (wxButton* b : {m_activate, ok, m_save, m_close})
        buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 6);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_list, 1, wxEXPAND | wxALL, 8);
    row->Add(buttons, 0, wxTOP | wxRIGHT, 8);
    SetSizerAndFit(row);

    m_activate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (Activate())
            EndModal(wxID_OK);
    });
    m_save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveSelected(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseSelected(); });
    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        if (Activate())
            EndModal(wxID_OK);
    });
    m_activate->SetDefault();
    // Comes last, since it fills the list and enables or disables the three buttons, which must
    // exist by then.
    Fill();
}

void CDlgWindows::Fill()
{
    const CTolmirDoc* active = m_docs.GetActiveDocument();
    m_shown = m_docs.GetAllDocuments();
    m_list->Clear();
    for (size_t i = 0; i < m_shown.size(); ++i) {
        m_list->Append(ToWx(m_shown[i]->GetTitle()));
        if (m_shown[i] == active)
            m_list->SetSelection(static_cast<int>(i));
    }
    // Filling and selecting from code sends no wxEVT_LISTBOX, so the buttons are set here as well
    // as in the event handler.
    UpdateButtons();
}

std::vector<CTolmirDoc*> CDlgWindows::Selected() const
{
    wxArrayInt rows;
    m_list->GetSelections(rows);
    std::vector<CTolmirDoc*> docs;
    for (int row : rows)
        if (row >= 0 && static_cast<size_t>(row) < m_shown.size())
            docs.push_back(m_shown[static_cast<size_t>(row)]);
    return docs;
}

void CDlgWindows::UpdateButtons()
{
    const size_t count = Selected().size();
    m_activate->Enable(count == 1);
    m_save->Enable(count > 0);
    m_close->Enable(count > 0);
}

bool CDlgWindows::Activate()
{
    const std::vector<CTolmirDoc*> docs = Selected();
    // The button is disabled without exactly one row, but a double click and direct callers get
    // here too.
    if (docs.size() != 1)
        return false;
    m_docs.ActivateFirstView(*docs.front());
    return true;
}

void CDlgWindows::SaveSelected()
{
    for (CTolmirDoc* doc : Selected())
        if (!m_docs.Save(*doc))
            break; // cancelled or failed: the rest stay as they are
    Fill();
}

void CDlgWindows::CloseSelected()
{
    // The loop runs over its own list of pointers, so documents leaving the tabs don't disturb it.
    for (CTolmirDoc* doc : Selected())
        if (!m_docs.CloseDocument(*doc))
            break; // cancelled: the rest stay open
    // Needed after a break too: documents earlier in the selection may already be closed, and
    // m_shown would still point to them.
    Fill();
}
