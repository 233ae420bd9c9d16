#pragma once
// The shared context without any window: EGL on Mesa's surfaceless platform
// (EGL_PLATFORM_SURFACELESS_MESA). Frames live in the renderer's own framebuffer only; tests,
// benchmarks and image export draw here. The EGL display is opened once and kept for the
// process; the context follows the renderers (GLContext.h).

#include "view/render/GLTarget.h"

class CEglSurfacelessTarget final : public CGLTarget {
public:
    bool CreateSharedContext() override;
    void DeleteSharedContext() override;
    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    bool HasWindow() const override { return false; }
    void SwapBuffers() override {}
    void SetSwapInterval(int) override {} // no surface, nothing to pace
};
