/*
 * Popup dialogs that work on the active document, with the number field and coloured list they
 * use. A popup cancels itself when it is deactivated or loses the focus to a window outside it,
 * and is destroyed only after the running handler has returned. In the curve shift popup, slider,
 * spin button and number field all feed one total shift, which is previewed in the document and
 * then either applied or taken back to zero on cancel. The undo popup lists the document's
 * history, keeps a value for each row to restore by, and refills itself after a restore.
 */
#include "app/wx/Popups.h"

#include "app/wx/WxText.h"
#include "document/DocShell.h"
#include "document/TolmirDoc.h"
#include "inspector/CadUI.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/weakref.h>

wxDEFINE_EVENT(EVT_FLOAT_EDIT_VALUE, wxCommandEvent);

namespace {

// One hook is shared by all fields. As a function-local static it is constructed on first use, so
// it can be set at any point of start-up.
CFloatEdit::ErrorHook& ErrorHookSlot()
{
    static CFloatEdit::ErrorHook hook;
    return hook;
}

constexpr std::uint32_t kRestoreText = 18046;

} // namespace

// ---------------------------------------------------------------- CFloatEdit

CFloatEdit::CFloatEdit(wxWindow* parent, int id)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER | wxWANTS_CHARS)
{
    floatfield::RegisterFloatFieldStrings();
    Bind(wxEVT_KEY_DOWN, &CFloatEdit::OnKeyDown, this);
}

void CFloatEdit::SetErrorHook(ErrorHook hook)
{
    ErrorHookSlot() = std::move(hook);
}

void CFloatEdit::SetValue(double value)
{
    m_value = value;
    // ChangeValue sends no text event, so setting the number from code does not look like typing.
    ChangeValue(wxString::FromUTF8(floatfield::FormatValue(value, m_decimals)));
    // Clearing the flag tells ParseValue that the text is only a formatted copy of m_value.
    SetModified(false);
}

bool CFloatEdit::ParseValue(bool showErrors)
{
    // The message box below runs its own event loop, so a key or focus event can come back here;
    // such a nested call fails at once and leaves m_error alone.
    if (m_busy)
        return false;
    const std::string text(GetValue().Left(static_cast<size_t>(floatfield::kReadChars)).utf8_str());
    const floatfield::SReading reading = floatfield::ParseValue(text, m_range);
    m_error = reading.error;
    if (m_error == floatfield::kNoError) {
        // Untouched text may show fewer decimals than m_value holds, so it is checked but not read
        // back; otherwise 1.234 shown as 1.23 would lose its last digit.
        if (IsModified())
            m_value = reading.value;
        return true;
    }
    if (showErrors && !m_busy) {
        m_busy = 1;
        const wxString caption = ResText(floatfield::kErrorCaption);
        const wxString message = ToWx(floatfield::ErrorText(static_cast<floatfield::EFieldError>(m_error), m_range));
        if (ErrorHookSlot())
            ErrorHookSlot()(caption, message);
        else
            wxMessageBox(message, caption, wxOK | wxICON_ERROR, GetParent());
        m_busy = 0;
        // Done after the box has closed, so that the focus lands in the field with the bad text
        // selected, ready to be overtyped.
        SetFocus();
        SelectAll();
        ShowPosition(GetInsertionPoint());
    }
    return false;
}

void CFloatEdit::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE) {
        // Errors stay silent here. If the text does not parse, m_value keeps the last good number
        // and that number is what gets posted.
        ParseValue(false);
        wxCommandEvent value(EVT_FLOAT_EDIT_VALUE, GetId());
        value.SetEventObject(this);
        // The event carries an integer, so the value travels in thousandths: 1.25 goes out as 1250
        // and OnFieldValue multiplies it by 0.001.
        value.SetExtraLong(static_cast<long>(floatfield::ValueTimesThousand(m_value)));
        if (GetParent())
            wxPostEvent(GetParent(), value);
    }
    event.Skip();
}

// ---------------------------------------------------------------- CColorListCtrl

CColorListCtrl::CColorListCtrl(wxWindow* parent, int id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_NO_HEADER)
{
    AppendColumn(wxEmptyString);
    // A double click does nothing here.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [](wxListEvent&) {});
    Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // The single column has no header to drag, so it follows the client width on each resize.
        SetColumnWidth(0, GetClientSize().x);
    });
}

void CColorListCtrl::SetRows(std::vector<wxString> rows)
{
    m_rows = std::move(rows);
    // The list is virtual and stores only a count; texts and colours are fetched by row when
    // painting. The rows must therefore be in place before the count changes.
    SetItemCount(static_cast<long>(m_rows.size()));
    Refresh();
}

std::uint32_t CColorListCtrl::GetRowTextColor(long row) const
{
    return floatfield::RowTextColor(m_ranges, static_cast<std::int32_t>(row));
}

wxColour CColorListCtrl::GetRowBkColor(long) const
{
    return GetBackgroundColour();
}

wxString CColorListCtrl::OnGetItemText(long item, long) const
{
    return item >= 0 && item < static_cast<long>(m_rows.size()) ? m_rows[static_cast<std::size_t>(item)] : wxString();
}

wxItemAttr* CColorListCtrl::OnGetItemAttr(long item) const
{
    // One attribute object is refilled for each row. The list only reads it through the returned
    // pointer and does not free it, so it has to outlive the call.
    m_attr.SetTextColour(wxColour(static_cast<unsigned long>(GetRowTextColor(item))));
    m_attr.SetBackgroundColour(GetRowBkColor(item));
    return &m_attr;
}

long GetSelectedListItem(const wxListCtrl& list)
{
    // Starting at -1 makes the search include row 0; the result is -1 when nothing is selected.
    return list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// ---------------------------------------------------------------- CPopupDialog

CPopupDialog::CPopupDialog(wxWindow* parent, int id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxRESIZE_BORDER)
{
    Bind(wxEVT_ACTIVATE, &CPopupDialog::OnActivate, this);
    Bind(wxEVT_KILL_FOCUS, &CPopupDialog::OnKillFocus, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancelPopup(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelPopup(); }, wxID_CANCEL);
}

void CPopupDialog::OnCancelPopup()
{
    if (m_closing == 2)
        return; // already on its way out
    // Set before Hide, because hiding can itself cause deactivation or focus loss, and both
    // handlers lead back here.
    m_closing = 2;
    Hide();
    // The window goes after the handler that closes it has returned.
    wxWeakRef<CPopupDialog> self(this);
    // The weak reference turns null if the parent destroys the dialog before the queued call runs.
    CallAfter([self] {
        if (self)
            self->Destroy();
    });
}

void CPopupDialog::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    // Only an untouched popup (0) reacts; 1 marks a cancel begun by deactivation and 2 one that is
    // under way.
    if (!event.GetActive() && m_closing == 0) {
        m_closing = 1;
        OnCancelPopup();
    }
}

void CPopupDialog::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    // The focus moving on to one of the popup's own controls is no loss.
    for (wxWindow* next = event.GetWindow(); next; next = next->GetParent())
        if (next == this)
            return;
    // Also reached when the event names no window, as when the focus leaves the program.
    OnCancelPopup();
}

// ---------------------------------------------------------------- CDlgMassShift

CDlgMassShift::CDlgMassShift(wxWindow* parent, CCadUI& ui)
    : CPopupDialog(parent, kDialogId, _("Shift curve left/right")), m_ui(ui)
{
    m_field = new CFloatEdit(this, kEditId);
    m_spin = new wxSpinButton(this, kSpinId, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // OnSliderScroll scales positions by 0.1, so the thumb covers -10.0 to 10.0 around the current
    // shift.
    m_slider = new wxSlider(this, kSliderId, 0, -100, 100, wxDefaultPosition, wxSize(200, -1), wxSL_HORIZONTAL);
    auto* apply = new wxButton(this, kApplyId, _("Apply"));
    auto* reset = new wxButton(this, kResetId, _("Reset"));

    m_spin->SetRange(-32768, 32767);
    m_field->SetMaxLength(40);
    m_field->SetStep(0.1);
    m_field->SetRange(true, -1000.0, 1000.0);
    m_field->SetDecimals(2);
    m_field->SetValue(0.0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_field, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(m_spin, 0, wxEXPAND);
    top->Add(row, 0, wxEXPAND | wxALL, 6);
    top->Add(m_slider, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(apply, 0, wxRIGHT, 6);
    buttons->Add(reset);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizerAndFit(top);

    for (const wxEventTypeTag<wxScrollEvent> type :
         {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_LINEUP,
          wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
        m_slider->Bind(type, [this](wxScrollEvent& event) { OnSliderScroll(event.GetEventType()); });
    m_spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent& event) {
        OnSpinDelta(1);
        event.Veto(); // the spin box keeps no position of its own
    });
    m_spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent& event) {
        OnSpinDelta(-1);
        event.Veto();
    });
    Bind(EVT_FLOAT_EDIT_VALUE, [this](wxCommandEvent& event) { OnFieldValue(event.GetExtraLong()); }, kEditId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); }, kApplyId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); }, kResetId);
}

CTolmirDoc* CDlgMassShift::Document() const
{
    // Asked anew on each use rather than stored, since the active document can change or be
    // absent.
    return m_ui.GetActiveDocument();
}

void CDlgMassShift::ApplyShift(double shift)
{
    CTolmirDoc* doc = Document();
    if (floatfield::PreviewCurveShift(doc, shift))
        if (IDocumentShell* shell = GetDocumentShell())
            shell->UpdateAllViews(*doc, kDocViewHint);
}

void CDlgMassShift::SetShift(double shift)
{
    m_shift = shift;
    m_field->SetValue(shift);
    ApplyShift(shift);
}

void CDlgMassShift::OnSliderScroll(wxEventType type)
{
    const double a = m_slider->GetValue() * 0.1;
    if (type == wxEVT_SCROLL_THUMBTRACK) {
        // A preview only: the shift stays until the thumb is let go.
        m_field->SetValue(m_shift + a);
        // m_shift is left alone, so each tracking step starts from the same base: with a shift of
        // 2.0 and the thumb at 15, the field and preview show 3.5. Letting go then makes 3.5 the
        // new shift.
        ApplyShift(m_shift + a);
        return;
    }
    if (type == wxEVT_SCROLL_CHANGED)
        return; // the end of a scroll
    if (m_shift + a != m_shift)
        SetShift(m_shift + a);
    // A jog control: back to the centre.
    m_slider->SetValue(0);
    m_slider->Refresh();
}

void CDlgMassShift::OnSpinDelta(int delta)
{
    double next = m_field->GetNumber();
    if (delta != 0) {
        // Typed text that was never confirmed is read first, so the arrows step from what the user
        // sees. Bad text brings up the error, and the field goes back to its last good number.
        if (!m_field->ParseValue(true)) {
            m_field->SetValue(m_field->GetNumber());
            return;
        }
        const floatfield::SRange& range = m_field->GetNumberRange();
        const std::optional<double> spun =
            floatfield::SpinValue(m_field->GetNumber(), m_field->GetStep(), delta, range.minimum, range.maximum);
        if (!spun)
            return;
        next = *spun;
    }
    if (next != m_shift)
        SetShift(next);
}

void CDlgMassShift::OnFieldValue(long thousandths)
{
    const double shift = static_cast<double>(thousandths) * 0.001;
    // Confirming an unchanged number does not repeat the preview and the redraw of the views.
    if (shift != m_shift)
        SetShift(shift);
}

void CDlgMassShift::OnReset()
{
    if (m_shift != 0.0)
        SetShift(0.0);
}

void CDlgMassShift::OnApply()
{
    CTolmirDoc* doc = Document();
    // Has to come before the shift is zeroed: it is given no amount and works from the preview in
    // the document, which SetShift(0.0) would take away. Zeroing afterwards also leaves nothing
    // for a later cancel to undo.
    if (floatfield::ApplyCurveShift(doc))
        if (IDocumentShell* shell = GetDocumentShell())
            shell->UpdateAllViews(*doc, kDocViewHint);
    if (m_shift != 0.0)
        SetShift(0.0);
}

void CDlgMassShift::OnCancelPopup()
{
    if (IsCancelled())
        return;
    // An unapplied shift is only a preview: undone.
    if (m_shift != 0.0)
        SetShift(0.0);
    // Comes last, since undoing the preview still uses the field and the document.
    CPopupDialog::OnCancelPopup();
}

// ---------------------------------------------------------------- CDlgUndoHistory

CDlgUndoHistory::CDlgUndoHistory(wxWindow* parent, CCadUI& ui)
    : CPopupDialog(parent, kDialogId, _("Undo History")), m_ui(ui)
{
    m_list = new CColorListCtrl(this, kListId);
    const wxString restore = ResText(kRestoreText);
    // The translated literal stands in when the resource has no text.
    m_restore = new wxButton(this, kRestoreId, restore.empty() ? _("Restore") : restore);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_list, 1, wxEXPAND | wxALL, 4);
    top->Add(m_restore, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    SetSizer(top);
    SetClientSize(ConvertDialogToPixels(wxSize(196, 302)));
    Layout();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Restore(); }, kRestoreId);
    // The button's state is asked for repeatedly in idle time, so it follows the selection without
    // a selection handler.
    m_restore->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CanRestore()); });
    Fill();
}

void CDlgUndoHistory::Fill()
{
    // m_values runs parallel to the list rows, so both are rebuilt together; without a document
    // both end up empty.
    m_values.clear();
    m_list->ClearColorRanges();
    std::vector<wxString> texts;
    if (CTolmirDoc* doc = m_ui.GetActiveDocument()) {
        // Rows coloured black, black, red, blue give three ranges, starting at 0, 2 and 3.
        const std::vector<SHistoryRow> rows = doc->GetHistoryRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A range starts where the colour changes: earlier states black, the current red,
            // the undone ones blue.
            if (i == 0 || rows[i].color != rows[i - 1].color)
                m_list->AddColorRange(static_cast<std::int32_t>(i), rows[i].color);
            texts.push_back(ToWx(rows[i].text));
            m_values.push_back(rows[i].value);
        }
    }
    m_list->SetRows(std::move(texts));
}

bool CDlgUndoHistory::CanRestore() const
{
    const long row = GetSelectedListItem(*m_list);
    // A row whose value is 0 cannot be restored, nor can the -1 of an empty selection.
    return row >= 0 && row < static_cast<long>(m_values.size()) && m_values[static_cast<std::size_t>(row)] != 0;
}

void CDlgUndoHistory::Restore()
{
    if (!CanRestore())
        return;
    CTolmirDoc* doc = m_ui.GetActiveDocument();
    if (!doc)
        return;
    doc->RestoreHistory(m_values[static_cast<std::size_t>(GetSelectedListItem(*m_list))]);
    // Restoring moves the current state, so the colours and values of the old rows no longer hold.
    Fill();
}
