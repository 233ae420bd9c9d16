#pragma once
// The one shared OpenGL context of the process and the renderers that draw with it.
//
// The first renderer asks its target to make the context (4.3 compatibility profile); later ones
// share it; when the last renderer is released the context is deleted, and a later view makes a
// new one. The texture limits are read from the first context and kept. When no context can be
// made, or a renderer cannot build its programs, the user is told with message 30480 "Could not
// create OpenGL context!" and there is no renderer.
// UI thread only; the state here is not locked.

#include "view/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <string_view>

class CGLTarget;

inline constexpr std::uint32_t IDS_NO_GL_CONTEXT = 30480;

// Receives the string id of a message for the user (the shell shows it in a message box). The
// default writes it to the log.
using GLMessageHandler = void (*)(std::uint32_t stringId);
void SetGLMessageHandler(GLMessageHandler handler);

// A new renderer drawing through the shared context made current on `target`, with its programs,
// targets, lights and material set up; null (and the message) when that fails.
std::unique_ptr<CRenderer> CreateGLContext(CGLTarget& target, ShaderSourceFn sources = &EmbeddedShaderSource);
// Destroys the renderer with the context current on `target`; the last one deletes the context.
void ReleaseRenderer(std::unique_ptr<CRenderer> renderer, CGLTarget& target);

// Whether lines are smoothed on the renderer the driver names (its GL_RENDERER string). Hardware
// smooths them for free; Mesa's software renderers (virtual machines, remote desktops) smooth
// every segment on the drawing thread, which made a mesh's outlines most of its frame, so there
// lines are drawn aliased, one pixel wide in their exact colour.
bool SmoothsLines(std::string_view renderer);

std::int32_t GetRendererCount();
bool HasSharedGLContext();
// Read from the first context (0 before any).
std::int32_t GetMaxTextureSize();
std::int32_t GetMaxArrayTextureLayers();
