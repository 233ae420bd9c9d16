#pragma once
// The document view on screen: the canvas of one project's tab showing its CTolmirView, with
// the vertical scroll bar of the information page, the context menus at the cursor and the
// cursors of the 2D pages. One view per tab.

#include "view/TolmirView.h"

#include <wx/panel.h>

#include <cstdint>
#include <memory>
#include <span>

class CCadCanvas;
class CCadUI;
class CTolmirDoc;
class wxScrollBar;
namespace sarvo {
class IClipboard;
}
class wxScrollEvent;

class CDocumentViewWindow final : public wxPanel {
public:
    CDocumentViewWindow(wxWindow* parent, CTolmirDoc& doc, CCadUI* cadUI);
    ~CDocumentViewWindow() override;

    CTolmirView& View();
    CCadCanvas& Canvas() { return *m_canvas; }
    CTolmirDoc& GetDocument() const { return m_doc; }

    // The commands of the document view the frame routes to the active view.
    static std::span<const std::uint32_t> CommandIds();
    // Runs a view command; false when the view did not take it.
    bool RunCommand(std::uint32_t id);
    SViewCommandState GetCommandState(std::uint32_t id);
    // Whether the command shows a check mark in menus.
    static bool IsCheckCommand(std::uint32_t id);

    // The clipboard Copy Image writes to (none: the command tells the user it failed).
    void SetClipboard(sarvo::IClipboard* clipboard) { m_clipboard = clipboard; }

    // The menu the view asked for, as shown (tests); 0 none yet.
    std::uint32_t LastMenuResource() const { return m_lastMenu; }
    // Shows the menus it is asked for; off in tests, which run the commands themselves.
    void SetShowMenus(bool show) { m_showMenus = show; }

private:
    void OnRightUp(SPoint2 p);
    void OnSetCursor(wxSetCursorEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnMenu(wxCommandEvent& event);
    void SetVerticalScroll(std::int32_t max, std::int32_t page, std::int32_t pos);
    void SetScrollStyle(bool vertical);

    CTolmirDoc& m_doc;
    CCadCanvas* m_canvas = nullptr;
    wxScrollBar* m_vscroll = nullptr;
    std::uint32_t m_lastMenu = 0;
    bool m_showMenus = true;
    sarvo::IClipboard* m_clipboard = nullptr;
};
