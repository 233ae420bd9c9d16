#pragma once
// The properties pane without its window: the grid of the current page, its caption and
// toolbar id, and the routing of edits, commands and row selection to the current page. The
// toolkit's pane derives from it and shows what it holds.

#include "inspector/PropertyGrid.h"
#include "inspector/SelectedObject.h"

#include <cstdint>

class CCadUI;

class CPropertiesPane {
public:
    explicit CPropertiesPane(CCadUI& cadUI);
    virtual ~CPropertiesPane();
    CPropertiesPane(const CPropertiesPane&) = delete;
    CPropertiesPane& operator=(const CPropertiesPane&) = delete;

    CPropertyGrid& GetGrid() { return m_grid; }
    CCadUI& GetCadUI() { return m_cadUI; }
    const CString& GetCaption() const { return m_caption; }
    std::uint32_t GetToolbarID() const { return m_toolbarId; }

    // The pane's window text.
    virtual void SetCaption(const CString& caption) { m_caption = caption; }
    void SetToolbarID(std::uint32_t id) { m_toolbarId = id; }
    // Places toolbar (rebuilt for a non-zero id, hidden for 0) and grid.
    virtual void AdjustLayout() {}
    // Redraws the grid (after redrawing was switched on again).
    virtual void RedrawGrid() {}
    // The page refused what the user entered: the text says why and what it takes. The window
    // shows it where the user looks (the description box and the status line).
    virtual void ShowRefusal(const CString& text) { m_refusal = text; }
    const CString& GetLastRefusal() const { return m_refusal; }

    // A row edit: the page's hint goes to the frame even when it is 0. Nothing without a page.
    void OnPropertyChanged(CPropertyItem* row);
    // Commands 0-65535 of the pane's toolbar; a non-zero result goes to the frame like an edit's.
    void OnPageCommand(std::uint32_t id);
    void OnUpdatePageCommand(SCommandState& state);

private:
    CCadUI& m_cadUI;
    CPropertyGrid m_grid;
    CString m_caption;
    CString m_refusal;
    std::uint32_t m_toolbarId = 0;
};
