#pragma once
// The CAD view on screen: a wxGLCanvas that shows the frames of a CCADViewEx and forwards its
// mouse to it. Every canvas asks for the same pixel format (RGBA, 24-bit depth, double
// buffered, single sample), so the one shared wxGLContext (OpenGL 4.3 compatibility) can be made
// current on any of them; the first canvas makes the context, the last renderer's release
// deletes it (GLContext.h). The splitter's scroll bars follow the view descriptor (0x08
// vertical, 0x10 horizontal) through the scroll-style hook.

#include "view/CADViewEx.h"
#include "view/render/GLTarget.h"

#include <wx/glcanvas.h>
#include <wx/tooltip.h>

#include <functional>
#include <memory>

class CCadCanvas;

// The canvas as the renderer's target (a member: wxGLCanvas has its own SwapBuffers).
class CCanvasTarget final : public CGLTarget {
public:
    explicit CCanvasTarget(CCadCanvas& canvas) : m_canvas(canvas) {}
    bool CreateSharedContext() override;
    void DeleteSharedContext() override;
    bool MakeCurrent() override;
    void ReleaseCurrent() override {}
    bool HasWindow() const override { return true; }
    void SwapBuffers() override;
    void SetSwapInterval(int) override {}

private:
    CCadCanvas& m_canvas;
};

class CCadCanvas final : public wxGLCanvas, public CViewHost {
public:
    // `makeView` builds the view (the document view or the plain CAD view) for this canvas.
    CCadCanvas(wxWindow* parent, const std::function<std::unique_ptr<CCADViewEx>(CViewHost&)>& makeView);
    ~CCadCanvas() override;

    CCADViewEx& View() { return *m_view; }
    // False when the renderer could not be made (the view told the user).
    bool IsReady() const { return m_ready; }
    // The scroll-style hook of the parent splitter.
    void SetScrollStyleHook(std::function<void(bool, bool)> hook) { m_scrollHook = std::move(hook); }
    // The right button release (context menus) and the vertical scroll range of a scrolled page.
    void SetRightUpHook(std::function<void(SPoint2)> hook) { m_rightUpHook = std::move(hook); }
    void SetVerticalScrollHook(std::function<void(std::int32_t, std::int32_t, std::int32_t)> hook)
    {
        m_vscrollHook = std::move(hook);
    }
    // The identical attributes of every canvas.
    static const wxGLAttributes& Attributes();

    // ---- CViewHost
    void Invalidate() override { Refresh(false); }
    SPoint2 GetClientSize() const override;
    void SetScrollStyle(bool vertical, bool horizontal) override;
    void DeactivateTooltip() override;
    void ShowTooltip(const std::string& text) override;
    bool TrackMouseLeave() override { return true; } // GTK sends leave events unasked
    void ShowMessage(const CString& text) override;
    void RunLater(std::function<void()> task) override;
    void SetVerticalScroll(std::int32_t max, std::int32_t page, std::int32_t pos) override
    {
        if (m_vscrollHook)
            m_vscrollHook(max, page, pos);
    }

    CGLTarget& Target() { return m_target; }
    // Makes the shared context current on this canvas.
    bool MakeCurrent() { return m_target.MakeCurrent(); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnDestroyWindow(wxWindowDestroyEvent& event);
    static std::uint32_t Keys(const wxMouseEvent& event);

    CCanvasTarget m_target{*this};
    std::unique_ptr<CCADViewEx> m_view;
    std::function<void(bool, bool)> m_scrollHook;
    std::function<void(SPoint2)> m_rightUpHook;
    std::function<void(std::int32_t, std::int32_t, std::int32_t)> m_vscrollHook;
    bool m_ready = false;
    bool m_created = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
