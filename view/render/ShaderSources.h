#pragma once
// The GLSL sources of view/shaders/, compiled into the program at build time and found by the
// id their file name starts with.

#include <string_view>

// The source with that id, or empty when there is none.
std::string_view EmbeddedShaderSource(int id);

// Where the renderer takes its sources from (tests hand it a set with one missing).
using ShaderSourceFn = std::string_view (*)(int id);
