#pragma once
// The output pane: the tabs "Application" (list 12) and "Project" (list 13), each a virtual
// one-column list of the lines written to its channel.

#include "app/core/OutputLines.h"
#include "foundation/OutputRouting.h"

#include <wx/listctrl.h>
#include <wx/panel.h>

class wxAuiNotebook;
class wxMenu;

class COutputList : public wxListCtrl {
public:
    COutputList(wxWindow* parent, wxWindowID id);

    // Appends a line and scrolls it into view, even when the user had scrolled up.
    void AddOutputLine(const CString& text);
    const COutputLines& Lines() const { return m_lines; }

    // After a font change.
    void RemeasureLines();

    // Copy, Clear, Hide.
    void BuildContextMenu(wxMenu& menu);

    void OnCopy();
    void OnClear();
    void OnHide();

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void OnContextMenu(wxContextMenuEvent& event);
    void MeasureLine(const CString& text);
    void FitColumn();

    COutputLines m_lines;
    int m_widest = 0; // pixels of the widest line
};

class COutputWnd : public wxPanel, public IOutputSink {
public:
    explicit COutputWnd(wxWindow* parent);

    void AddOutputLine(std::int32_t channel, const CString& text) override;
    // The lists take the toolkit's regular GUI font.
    void UpdateFonts();

    COutputList* List(std::int32_t channel) const;
    wxAuiNotebook* Tabs() const { return m_tabs; }

private:
    wxAuiNotebook* m_tabs = nullptr;
    COutputList* m_application = nullptr;
    COutputList* m_project = nullptr;
};
