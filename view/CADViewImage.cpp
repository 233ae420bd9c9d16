// CCADViewEx: frames drawn off screen into images (image copy, image export, printed 3D pages).
#include "view/CADViewEx.h"

#include "view/render/GLTarget.h"
#include "view/render/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>

bool CCADViewEx::RenderImage(CGLTarget& target, std::int32_t width, std::int32_t height, bool printerColors,
                             SImageBGRA& image)
{
    if (!m_renderer || width <= 0 || height <= 0)
        return false;
    // Whatever happens, the window gets back its own cameras and view state, and its next frame
    // sizes the targets and the overlay for the window again.
    struct SRestore {
        CCADViewEx& view;
        CGLTarget& target;
        SViewState state;
        double axisCentre[3];
        float axisZoom;
        ~SRestore()
        {
            view.m_outputSize = {0, 0};
            view.m_outputPrinterColors = false;
            view.m_needsResize = true;
            std::copy(axisCentre, axisCentre + 3, view.m_axisCentre);
            view.m_axisZoom = axisZoom;
            view.m_renderer->Camera().state = state;
            if (target.MakeCurrent())
                view.m_renderer->UploadMatrices();
            view.m_host.Invalidate();
        }
    } restore{*this, target, m_renderer->Camera().state, {m_axisCentre[0], m_axisCentre[1], m_axisCentre[2]}, m_axisZoom};

    m_outputSize = {width, height};
    m_outputPrinterColors = printerColors;
    m_needsResize = true;
    ZoomAllToSize(width, height);
    return Render(target) && m_renderer->CaptureImage(image);
}

SPoint2 CCADViewEx::GetMaxImageSize(CGLTarget& target)
{
    if (!m_renderer || !target.MakeCurrent())
        return {0, 0};
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    GLint texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    return {std::min({viewport[0], renderbuffer, texture}), std::min({viewport[1], renderbuffer, texture})};
}
