/*
 * Hosts a 3D view in a wxGLCanvas and supplies the OpenGL context it draws with. wxWidgets paint,
 * size and mouse events are turned into calls on the view, with client positions scaled by the
 * content scale factor. The first paint creates the view's GL side through m_target, later paints
 * render, and the window's destroy event tears it down. CCanvasTarget keeps one context for the
 * process in g_context, which must exist before MakeCurrent can succeed.
 */
#include "view/wx/CadCanvas.h"

#include "foundation/Log.h"
#include "platform/CString.h"

#include <wx/app.h>
#include <wx/dcclient.h>

namespace {

// The one context of the process; made on the first canvas that asks.
wxGLContext* g_context = nullptr;

} // namespace

const wxGLAttributes& CCadCanvas::Attributes()
{
    static const wxGLAttributes attributes = [] {
        wxGLAttributes a;
        a.PlatformDefaults().RGBA().Depth(24).DoubleBuffer().EndList();
        return a;
    }();
    return attributes;
}

CCadCanvas::CCadCanvas(wxWindow* parent, const std::function<std::unique_ptr<CCADViewEx>(CViewHost&)>& makeView)
    : wxGLCanvas(parent, Attributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE)
{
    // The view is made before any handler is bound, because the handlers use m_view without a null
    // check.
    m_view = makeView(*this);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CCadCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, &CCadCanvas::OnSize, this);
    for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                            wxEVT_MOTION, wxEVT_MOUSEWHEEL, wxEVT_LEAVE_WINDOW})
        Bind(type, &CCadCanvas::OnMouse, this);
    Bind(wxEVT_DESTROY, &CCadCanvas::OnDestroyWindow, this);
}

CCadCanvas::~CCadCanvas() = default;

void CCadCanvas::OnDestroyWindow(wxWindowDestroyEvent& event)
{
    // Destroy events of child windows propagate up to here too, so the sender is compared first.
    // Clearing m_created keeps OnDestroy from running twice.
    if (event.GetEventObject() == this && m_created) {
        m_view->OnDestroy(m_target);
        m_created = false;
    }
    event.Skip();
}

SPoint2 CCadCanvas::GetClientSize() const
{
    // Scales wx's logical size to physical pixels and drops the fraction: 333 wide at scale 1.5
    // gives 499.
    const wxSize size = wxGLCanvas::GetClientSize();
    const double scale = GetContentScaleFactor();
    return {std::int32_t(size.x * scale), std::int32_t(size.y * scale)};
}

void CCadCanvas::SetScrollStyle(bool vertical, bool horizontal)
{
    if (m_scrollHook)
        m_scrollHook(vertical, horizontal);
}

void CCadCanvas::DeactivateTooltip()
{
    UnsetToolTip();
}

void CCadCanvas::ShowTooltip(const std::string& text)
{
    SetToolTip(wxString::FromUTF8(text));
}

void CCadCanvas::ShowMessage(const CString& text)
{
    LogMessage(1, text);
}

void CCadCanvas::RunLater(std::function<void()> task)
{
    // The queued task holds only a weak reference, so it is skipped if m_alive has been released
    // by the time the event loop reaches it.
    std::weak_ptr<bool> alive = m_alive;
    CallAfter([alive, task = std::move(task)] {
        if (alive.lock())
            task();
    });
}

bool CCanvasTarget::CreateSharedContext()
{
    if (g_context)
        return true;
    wxGLContextAttrs attrs;
    attrs.PlatformDefaults().CompatibilityProfile().OGLVersion(4, 3).EndList();
    auto* context = new wxGLContext(&m_canvas, nullptr, &attrs);
    // A failed context is never stored, so g_context stays null and a later call tries again.
    if (!context->IsOK()) {
        delete context;
        return false;
    }
    g_context = context;
    return true;
}

void CCanvasTarget::DeleteSharedContext()
{
    delete g_context;
    g_context = nullptr;
}

bool CCanvasTarget::MakeCurrent()
{
    // The order matters: without a context nothing is dereferenced, and SetCurrent needs a window
    // that is shown.
    return g_context && m_canvas.IsShownOnScreen() && m_canvas.SetCurrent(*g_context);
}

void CCanvasTarget::SwapBuffers()
{
    m_canvas.SwapBuffers();
}

void CCadCanvas::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this); // validates the client area
    if (!m_created) {
        // The context needs a window that is shown: made at the first paint.
        m_created = true;
        // m_created is already set, so OnCreate runs once; its result decides whether this and
        // later paints render.
        m_ready = m_view->OnCreate(m_target);
    }
    if (m_ready)
        m_view->Render(m_target);
}

void CCadCanvas::OnSize(wxSizeEvent& event)
{
    m_view->OnSize();
    event.Skip();
}

std::uint32_t CCadCanvas::Keys(const wxMouseEvent& event)
{
    return (event.ShiftDown() ? kKeyShift : 0u) | (event.ControlDown() ? kKeyControl : 0u);
}

void CCadCanvas::OnMouse(wxMouseEvent& event)
{
    const double scale = GetContentScaleFactor();
    const SPoint2 p{std::int32_t(event.GetX() * scale), std::int32_t(event.GetY() * scale)};
    // Unlike p, the screen position stays in wx's own units, unscaled.
    const wxPoint screen = ClientToScreen(event.GetPosition());
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        SetFocus();
        m_view->OnLButtonDown(p, Keys(event));
    } else if (type == wxEVT_LEFT_UP) {
        m_view->OnLButtonUp(p, Keys(event));
    } else if (type == wxEVT_RIGHT_DOWN) {
        m_view->OnRButtonDown(p);
    } else if (type == wxEVT_RIGHT_UP) {
        // Right-button release goes to the hook, if one is set, and not to the view.
        if (m_rightUpHook)
            m_rightUpHook(p);
    } else if (type == wxEVT_MIDDLE_DOWN) {
        m_view->OnMButtonDown(p);
    } else if (type == wxEVT_MIDDLE_UP) {
        m_view->OnMButtonUp(p);
    } else if (type == wxEVT_MOTION) {
        m_view->OnMouseMove(p, {screen.x, screen.y});
    } else if (type == wxEVT_MOUSEWHEEL) {
        m_view->OnMouseWheel(event.GetWheelRotation(), p);
    } else if (type == wxEVT_LEAVE_WINDOW) {
        m_view->OnMouseLeave();
    }
    event.Skip();
}
