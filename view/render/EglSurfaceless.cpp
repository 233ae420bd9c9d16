/*
 * Makes, binds and destroys one desktop OpenGL context that has no window or surface behind it.
 * The display and the context are file-level variables, so every target object works on the same
 * pair. CreateSharedContext opens the display when needed and must succeed before MakeCurrent can;
 * deleting the context leaves the display open for the next one.
 */
#include "view/render/EglSurfaceless.h"

#include "foundation/Log.h"

#include <epoxy/egl.h>

#include <cstring>

namespace {

EGLDisplay g_display = EGL_NO_DISPLAY;
EGLContext g_context = EGL_NO_CONTEXT;

// A hit counts only when a space or an end of the list bounds it on both sides, so a name that is
// merely the beginning of a longer one is passed over.
bool HasClientExtension(const char* name)
{
    const char* list = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!list)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + n, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

bool OpenDisplay()
{
    if (g_display != EGL_NO_DISPLAY)
        return true;
    if (!HasClientExtension("EGL_MESA_platform_surfaceless") || !HasClientExtension("EGL_EXT_platform_base")) {
        LogMessage(LOG_DEBUG, "EGL: no surfaceless platform");
        return false;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        LogMessage(LOG_DEBUG, "EGL: the surfaceless display cannot be initialised");
        return false;
    }
    // Stored only once initialised, so a failed attempt leaves the next call to try again.
    g_display = display;
    return true;
}

} // namespace

bool CEglSurfacelessTarget::CreateSharedContext()
{
    if (g_context != EGL_NO_CONTEXT)
        return true;
    // EGL's default API is OpenGL ES; desktop OpenGL has to be bound before the context is made.
    if (!OpenDisplay() || !eglBindAPI(EGL_OPENGL_API))
        return false;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    g_context = eglCreateContext(g_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (g_context == EGL_NO_CONTEXT) {
        LogMessage(LOG_DEBUG, "EGL: no OpenGL 4.3 compatibility context");
        return false;
    }
    return true;
}

void CEglSurfacelessTarget::DeleteSharedContext()
{
    if (g_context == EGL_NO_CONTEXT)
        return;
    // eglDestroyContext only marks a context that is still current, so it is unbound first.
    eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(g_display, g_context);
    g_context = EGL_NO_CONTEXT;
}

bool CEglSurfacelessTarget::MakeCurrent()
{
    if (g_context == EGL_NO_CONTEXT)
        return false;
    if (eglGetCurrentContext() == g_context)
        return true;
    return eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_context) == EGL_TRUE;
}

void CEglSurfacelessTarget::ReleaseCurrent()
{
    if (g_display != EGL_NO_DISPLAY)
        eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
