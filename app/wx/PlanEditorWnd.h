#pragma once
// The pass-plan editor pane: CCPEditWnd holds a toolbar (technology, copy and orientation menus
// and a few technology buttons), the grid CCPEditControl, a vertical scroll bar and a zoom slider.
// The logic lives in app/core/PlanEditor.h; these windows forward their messages to it and paint
// through app/core/PlanEditorPaint.h on the native cairo context of a wxGraphicsContext.
//
// The grid always works on the frame's active document and reads its plan under the document
// lock; it has no document of its own.

#include "app/core/PlanEditor.h"
#include "foundation/events/CEventManager.h"

#include <wx/window.h>

#include <functional>
#include <memory>
#include <vector>

class CCadUI;
class CCPChangedEvent;
class CColorSetupsChangedEvent;
class CSelectedObject;
class CTolmirDoc;
class wxAuiToolBar;
class wxAuiToolBarEvent;
class wxScrollBar;
class wxSlider;

class CCPEditWnd;

class CCPEditControl : public wxWindow, public CEventReceiver<CCPEditControl> {
public:
    CCPEditControl(CCPEditWnd* pane, CCadUI& ui);
    ~CCPEditControl() override;

    // What a double click shows: the rolling-position page (CSelectedRP), or what the factory
    // makes instead (tests); an empty factory brings the page back.
    using PageFactory = std::function<std::unique_ptr<CSelectedObject>(CTolmirDoc& doc)>;
    static void SetPositionPageFactory(PageFactory factory);

    // Reads P and N under the lock, computes W, H, G and repaints.
    void LayoutGrid();
    int ContentHeight(int width);
    planedit::SGridLayout& Grid() { return m_grid; }
    std::int32_t GetTechnologyType() const { return m_type; }
    void SetTechnologyType(std::int32_t type);
    CTolmirDoc* ActiveDocument();

    // What the mouse does at a client point: select (left or right button down) and open the
    // page (double click); the menu of the right button comes up with ShowContextMenu.
    void SelectAt(const wxPoint& point);
    void OpenPositionPage();
    // Runs or asks the state of 20800-20809.
    void RunSectionCommand(std::int32_t command);

private:
    // The plan's counts, the orientation and the row captions' width, as the layout needs them.
    planedit::SPlanCounts PrepareLayout();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnCPChanged(CCPChangedEvent* event);
    void OnColorSetupsChanged(CColorSetupsChangedEvent* event);

    CCPEditWnd* m_pane;
    CCadUI& m_ui;
    planedit::SGridLayout m_grid;
    std::int32_t m_type = planedit::kTypeSectionType;
};

class CCPEditWnd : public wxWindow {
public:
    CCPEditWnd(wxWindow* parent, int id, CCadUI& ui);

    CCPEditControl* GridControl() const { return m_grid; }
    wxAuiToolBar* ToolBar() const { return m_toolbar; }
    wxScrollBar* ScrollBar() const { return m_scroll; }
    wxSlider* Slider() const { return m_slider; }
    // True once the UI task queued at creation has set up the three menu buttons.
    bool MenusInstalled() const { return m_menusInstalled; }
    // The items of a menu button (20850, 21000, 20950).
    static std::vector<std::int32_t> MenuItems(std::int32_t button);

    void DoLayout();
    int ScrollPage() const { return m_page; }
    int ScrollRange() const { return m_range; }
    void ScrollTo(int value);
    void OnScrollCode(planedit::EScrollCode code, int tracked);
    void OnWheel(int delta);
    void OnArrow(planedit::EArrow arrow);
    void RunCommand(std::int32_t command);
    bool CommandState(std::int32_t command, bool& checked);

private:
    void InstallMenus();
    void OnSize(wxSizeEvent& event);
    void OnShow(wxShowEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnToolDropDown(wxAuiToolBarEvent& event);

    CCadUI& m_ui;
    CCPEditControl* m_grid = nullptr;
    wxAuiToolBar* m_toolbar = nullptr;
    wxScrollBar* m_scroll = nullptr;
    wxSlider* m_slider = nullptr;
    bool m_menusInstalled = false;
    int m_range = 0; // the scroll range: the grid's content height
    int m_page = 0;  // the visible height of the grid
};
