/*
 * Shows a progress state as a small modeless dialog. ApplyProgress drives everything: the first
 * state that exists builds the window through Create, later ones refresh its texts and bar, and
 * one that no longer exists destroys it. A null m_dialog means there is no window, so the next job
 * builds a new one.
 */
#include "app/wx/ProgressWnd.h"

#include "app/wx/WxText.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
constexpr int ID_PROGRESS_CANCEL = 2;
constexpr int ID_PROGRESS_BAR = 6961;
constexpr int ID_PROGRESS_DESCRIPTION = 6970;
constexpr int ID_PROGRESS_LABEL2 = 6962;
} // namespace

// The dialog is a child of the frame and goes with it.
CProgressWnd::~CProgressWnd() = default;

void CProgressWnd::Create()
{
    m_dialog = new wxDialog(m_parent, 1525, wxString(), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxBORDER_SUNKEN);
    m_description = new wxStaticText(m_dialog, ID_PROGRESS_DESCRIPTION, wxString());
    m_gauge = new wxGauge(m_dialog, ID_PROGRESS_BAR, 100, wxDefaultPosition, wxSize(440, -1));
    m_label2 = new wxStaticText(m_dialog, ID_PROGRESS_LABEL2, wxString());
    auto* cancel = m_cancel = new wxButton(m_dialog, ID_PROGRESS_CANCEL, _("Cancel"));
    // canCancel is asked once per dialog, here, so SetCancelHandlers has to run before the window
    // is built; without a handler the button stays grey.
    cancel->Enable(m_canCancel && m_canCancel());
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_cancel->Disable(); // one request is enough
        if (m_onCancel)
            m_onCancel();
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_description, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(m_gauge, 0, wxEXPAND | wxALL, 8);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(m_label2, 1, wxALIGN_CENTER_VERTICAL);
    bottom->Add(cancel, 0);
    sizer->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    m_dialog->SetSizerAndFit(sizer);
}

void CProgressWnd::SetCancelHandlers(std::function<bool()> canCancel, std::function<void()> cancel)
{
    m_canCancel = std::move(canCancel);
    m_onCancel = std::move(cancel);
}

void CProgressWnd::ApplyProgress(const SProgressState& state)
{
    if (!state.exists) {
        if (m_dialog)
            m_dialog->Destroy();
        // Destroy defers deleting a top-level window, so the pointers are cleared at once and the
        // getters answer null.
        m_dialog = nullptr;
        m_gauge = nullptr;
        m_cancel = nullptr;
        return;
    }
    if (!m_dialog)
        Create();
    m_dialog->SetTitle(ToWx(state.title));
    m_description->SetLabel(ToWx(state.description));
    m_label2->SetLabel(ToWx(state.label2));
    // The toolkit's bar starts at 0: the range is shifted by its lower bound.
    const int range = std::max(1, state.upper - state.lower);
    // The range goes first, since a gauge value must not exceed it. With lower 20, upper 70 and
    // position 45, the bar shows 25 of 50.
    if (m_gauge->GetRange() != range)
        m_gauge->SetRange(range);
    m_gauge->SetValue(std::min(range, state.ShownPosition() - state.lower));
    if (state.visible != m_dialog->IsShown())
        m_dialog->Show(state.visible);
}
