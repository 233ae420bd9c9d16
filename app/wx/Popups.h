#pragma once
// Reusable controls and the popups of the toolbar drop-down buttons:
//   CFloatEdit       one double value with an optional range, the words for the limits and an
//                    error box; Enter or Space send EVT_FLOAT_EDIT_VALUE (value x 1000) to the parent
//   CColorListCtrl   a virtual report list whose rows take their text colour by row ranges
//   CPopupDialog     a modeless dialog that cancels itself once it loses the focus or is
//                    deactivated, and is deleted after its window is gone
//   CDlgMassShift    shifts the selected mass-distribution curve with a jog slider, a spin box
//                    and a numeric field (dialog 1680)
//   CDlgUndoHistory  the undo timeline; Restore goes back or forth to the selected row (dialog 482)
// The logic of the field and the shift lives in app/core/FloatField.h.

#include "app/core/FloatField.h"

#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <functional>
#include <vector>

class CCadUI;
class CTolmirDoc;
class wxButton;
class wxSlider;
class wxSpinButton;

// Sent to the parent on Enter or Space: GetId() the field's id, GetExtraLong() the value x 1000
// rounded half away from zero.
wxDECLARE_EVENT(EVT_FLOAT_EDIT_VALUE, wxCommandEvent);

class CFloatEdit : public wxTextCtrl {
public:
    CFloatEdit(wxWindow* parent, int id);

    using wxTextCtrl::SetValue;
    // Stores and shows the value; the field is then unmodified.
    void SetValue(double value);
    // Reads the text into the value when modified; false (and the error box when asked) on an
    // error. Never while the error box is up.
    bool ParseValue(bool showErrors);

    double GetNumber() const { return m_value; }
    std::int32_t GetLastError() const { return m_error; }
    void SetDecimals(std::int32_t decimals) { m_decimals = decimals; }
    void SetRange(bool check, double minimum, double maximum) { m_range = {check, minimum, maximum}; }
    const floatfield::SRange& GetNumberRange() const { return m_range; }
    void SetStep(double step) { m_step = step; }
    double GetStep() const { return m_step; }

    // Where error boxes go instead of a modal box (tests); caption and text.
    using ErrorHook = std::function<void(const wxString&, const wxString&)>;
    static void SetErrorHook(ErrorHook hook);

private:
    void OnKeyDown(wxKeyEvent& event);

    std::int32_t m_busy = 0;
    std::int32_t m_error = 0;
    std::int32_t m_decimals = -1;
    floatfield::SRange m_range;
    double m_value = 0.0;
    double m_step = 1.0;
};

class CColorListCtrl : public wxListCtrl {
public:
    CColorListCtrl(wxWindow* parent, int id);

    void SetRows(std::vector<wxString> rows);
    void AddColorRange(std::int32_t first, std::uint32_t color) { m_ranges.push_back({first, color}); }
    void ClearColorRanges() { m_ranges.clear(); }
    // 0x00BBGGRR of the row's range (black without one).
    std::uint32_t GetRowTextColor(long row) const;
    wxColour GetRowBkColor(long row) const;

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    std::vector<wxString> m_rows;
    std::vector<floatfield::SColorRange> m_ranges;
    mutable wxItemAttr m_attr;
};

// The first selected item, or -1.
long GetSelectedListItem(const wxListCtrl& list);

class CPopupDialog : public wxDialog {
public:
    CPopupDialog(wxWindow* parent, int id, const wxString& title);

    bool IsClosing() const { return m_closing != 0; }
    // The cancel operation has run; the window goes in the next idle time.
    bool IsCancelled() const { return m_closing == 2; }
    // Cancels and closes the popup (once); its window is destroyed in the next idle time.
    virtual void OnCancelPopup();

protected:
    void OnActivate(wxActivateEvent& event);
    void OnKillFocus(wxFocusEvent& event);

private:
    std::int32_t m_closing = 0;
};

class CDlgMassShift : public CPopupDialog {
public:
    static constexpr int kDialogId = 1680;
    static constexpr int kEditId = 5410;
    static constexpr int kSpinId = 5413;
    static constexpr int kSliderId = 18040;
    static constexpr int kApplyId = 5;
    static constexpr int kResetId = 36;

    CDlgMassShift(wxWindow* parent, CCadUI& ui);

    double GetShift() const { return m_shift; }
    CFloatEdit* Field() const { return m_field; }
    wxSlider* Slider() const { return m_slider; }

    // The handlers, callable as the controls call them.
    void OnSliderScroll(wxEventType type);
    void OnSpinDelta(int delta);
    void OnFieldValue(long thousandths);
    void OnReset();
    void OnApply();
    void OnCancelPopup() override;

private:
    CTolmirDoc* Document() const;
    // Shows the shift and previews the curve with it.
    void SetShift(double shift);
    void ApplyShift(double shift);

    CCadUI& m_ui;
    CFloatEdit* m_field = nullptr;
    wxSlider* m_slider = nullptr;
    wxSpinButton* m_spin = nullptr;
    double m_shift = 0.0;
};

class CDlgUndoHistory : public CPopupDialog {
public:
    static constexpr int kDialogId = 482;
    static constexpr int kListId = 6929;
    static constexpr int kRestoreId = 18046;

    CDlgUndoHistory(wxWindow* parent, CCadUI& ui);

    CColorListCtrl* List() const { return m_list; }
    wxButton* RestoreButton() const { return m_restore; }
    // The row values of the rows shown.
    const std::vector<std::int32_t>& RowValues() const { return m_values; }
    void Fill();
    void Restore();
    bool CanRestore() const;

private:
    CCadUI& m_ui;
    CColorListCtrl* m_list = nullptr;
    wxButton* m_restore = nullptr;
    std::vector<std::int32_t> m_values;
};
