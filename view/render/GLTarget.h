#pragma once
// Where frames go: every view draws through the one shared OpenGL context, made current on its
// target at the beginning of each frame. A target knows how to make that context (a 4.3
// compatibility context; the first renderer asks its target to make it) and how to show a frame.
// Targets: EGL surfaceless (EglSurfaceless.h: tests, benchmarks, image export) and the view's
// window.

class CGLTarget {
public:
    virtual ~CGLTarget() = default;

    // Makes the shared context; false when the platform gives none.
    virtual bool CreateSharedContext() = 0;
    // Deletes the shared context (the last renderer is gone).
    virtual void DeleteSharedContext() = 0;
    // Makes the shared context current on this target for the calling thread.
    virtual bool MakeCurrent() = 0;
    // Takes the context off the calling thread.
    virtual void ReleaseCurrent() = 0;
    // Whether the target has a window framebuffer that a frame can be presented into.
    virtual bool HasWindow() const = 0;
    virtual void SwapBuffers() = 0;
    // Frames are not tied to the display's refresh (interval 0) where the target has one.
    virtual void SetSwapInterval(int interval) = 0;
};
