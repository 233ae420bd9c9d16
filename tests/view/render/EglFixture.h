#pragma once
// GL tests run headless on Mesa's software rasteriser (llvmpipe) through EGL surfaceless, so
// that their pixels are the same on every machine, with or without a GPU.

#include "foundation/IsoTextureMap.h"
#include "view/render/EglSurfaceless.h"
#include "view/render/GLContext.h"
#include "view/render/IsoUpload.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

inline void ForceSoftwareGL()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
}

// One pixel of a framebuffer's colour target, rows from the bottom.
inline std::array<std::uint8_t, 3> FramebufferPixel(GLuint framebuffer, int x, int glRow)
{
    std::array<std::uint8_t, 3> rgb{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, glRow, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// One renderer for the whole suite (building the programs is the slow part).
class RendererSuite : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ForceSoftwareGL();
        s_renderer = CreateGLContext(s_target).release();
        // The first renderer registers the shared iso store; the tests install one where
        // they want it and otherwise bind their own textures.
        SetIsoTextureMap(nullptr);
        SetGLIsoUpload(nullptr);
    }
    static void TearDownTestSuite()
    {
        ReleaseRenderer(std::unique_ptr<CRenderer>(s_renderer), s_target);
        s_renderer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_renderer, nullptr) << "no OpenGL 4.3 context on EGL surfaceless";
        ASSERT_TRUE(s_renderer->BeginFrame(s_target));
    }

    static std::array<std::uint8_t, 3> ColorAt(int x, int glRow)
    {
        return FramebufferPixel(s_renderer->GetFramebufferName(), x, glRow);
    }

    static inline CEglSurfacelessTarget s_target;
    static inline CRenderer* s_renderer = nullptr;
};
