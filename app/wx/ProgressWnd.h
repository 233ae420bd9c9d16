#pragma once
// The progress window (dialog 1525): a modeless dialog over the main window with a description,
// a bar, a second label and a Cancel button, live while the owner says the work can be stopped.
// It follows the progress model.

#include "foundation/ProgressModel.h"

#include <functional>

class wxButton;
class wxDialog;
class wxGauge;
class wxStaticText;
class wxWindow;

class CProgressWnd : public IProgressView {
public:
    explicit CProgressWnd(wxWindow* parent) : m_parent(parent) {}
    ~CProgressWnd() override;

    void ApplyProgress(const SProgressState& state) override;
    wxDialog* Dialog() const { return m_dialog; }
    wxGauge* Gauge() const { return m_gauge; }
    wxButton* CancelButton() const { return m_cancel; }
    // Cancel is enabled while `canCancel` answers true; a click calls `cancel`.
    void SetCancelHandlers(std::function<bool()> canCancel, std::function<void()> cancel);

private:
    void Create();

    wxWindow* m_parent;
    wxDialog* m_dialog = nullptr;
    wxGauge* m_gauge = nullptr;
    wxStaticText* m_description = nullptr;
    wxStaticText* m_label2 = nullptr;
    wxButton* m_cancel = nullptr;
    std::function<bool()> m_canCancel;
    std::function<void()> m_onCancel;
};
