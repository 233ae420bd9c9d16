/*
 * Lists the copies the autosave still has on offer and turns selected rows back into copies by
 * their index, so rows and LeftCopies() must stay in the same order. Fill and Selected both read
 * LeftCopies() afresh, as the dialog stores no copies itself. A button or an activated row passes
 * the selected copies to m_open or to Discard, then AfterDecision refills the list or ends the
 * dialog.
 */
#include "app/wx/RecoveryDialog.h"

#include "app/core/AppStrings.h"
#include "app/core/RecoveryRows.h"
#include "app/wx/WxText.h"
#include "document/Autosave.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CRecoveryDialog::CRecoveryDialog(wxWindow* parent, CAutosave& autosave, std::function<void(const SRecoveryCopy&)> open)
    : wxDialog(parent, wxID_ANY, ResText(IDS_RECOVERY_TITLE), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_autosave(autosave), m_open(std::move(open))
{
    auto* intro = new wxStaticText(this, wxID_ANY, ResText(IDS_RECOVERY_INTRO));
    // Wrapped before SetSizerAndFit, which would otherwise make the dialog as wide as the unbroken
    // text.
    intro->Wrap(FromDIP(560));
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(600, 200)), wxLC_REPORT);
    m_list->AppendColumn(ResText(IDS_RECOVERY_PROJECT), wxLIST_FORMAT_LEFT, FromDIP(160));
    m_list->AppendColumn(ResText(IDS_RECOVERY_FILE), wxLIST_FORMAT_LEFT, FromDIP(300));
    m_list->AppendColumn(ResText(IDS_RECOVERY_SAVED_AT), wxLIST_FORMAT_LEFT, FromDIP(130));
    m_openButton = new wxButton(this, wxID_ANY, ResText(IDS_RECOVERY_OPEN));
    m_discardButton = new wxButton(this, wxID_ANY, ResText(IDS_RECOVERY_DISCARD));
    // Needs no handler: wxDialog itself ends the modal loop for wxID_CANCEL, and Escape takes the
    // same way.
    auto* later = new wxButton(this, wxID_CANCEL, ResText(IDS_RECOVERY_LATER));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_openButton, 0, wxRIGHT, 6);
    buttons->Add(m_discardButton, 0, wxRIGHT, 6);
    buttons->AddStretchSpacer();
    buttons->Add(later);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(intro, 0, wxALL, 10);
    column->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    column->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(column);

    m_openButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        for (const SRecoveryCopy& copy : Selected())
            m_open(copy);
        AfterDecision();
    });
    m_discardButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        for (const SRecoveryCopy& copy : Selected())
            m_autosave.Discard(copy);
        AfterDecision();
    });
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { UpdateButtons(); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { UpdateButtons(); });
    // A double click or Enter opens the whole selection, not just the row it landed on.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        for (const SRecoveryCopy& copy : Selected())
            m_open(copy);
        AfterDecision();
    });
    m_openButton->SetDefault();
    // Comes last because it ends in UpdateButtons, which uses the list and both buttons.
    Fill();
}

void CRecoveryDialog::Fill()
{
    m_list->DeleteAllItems();
    const std::vector<SRecoveryRow> rows = RecoveryRows(m_autosave.LeftCopies());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const long item = m_list->InsertItem(static_cast<long>(i), ToWx(rows[i].project));
        m_list->SetItem(item, 1, ToWx(rows[i].file));
        m_list->SetItem(item, 2, ToWx(rows[i].savedAt));
    }
    // The newest copy is the likely choice.
    if (!rows.empty())
        m_list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // Called directly because an empty list selects nothing, so no selection event would disable
    // the buttons.
    UpdateButtons();
}

std::vector<SRecoveryCopy> CRecoveryDialog::Selected() const
{
    // Copies, not references: each decision changes the list they come from.
    std::vector<SRecoveryCopy> chosen;
    const std::vector<SRecoveryCopy>& left = m_autosave.LeftCopies();
    // The search starts after the given row, so -1 begins at row 0; with rows 0 and 2 selected it
    // yields 0, 2, then -1. An index past the end of the copies is skipped.
    for (long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (static_cast<std::size_t>(item) < left.size())
            chosen.push_back(left[static_cast<std::size_t>(item)]);
    return chosen;
}

void CRecoveryDialog::UpdateButtons()
{
    const bool any = m_list->GetSelectedItemCount() > 0;
    m_openButton->Enable(any);
    m_discardButton->Enable(any);
}

void CRecoveryDialog::AfterDecision()
{
    // A copy that could not be restored stays on offer, so it is listed again and the dialog
    // remains open.
    if (m_autosave.LeftCopies().empty()) {
        EndModal(wxID_OK);
        return;
    }
    Fill();
}
