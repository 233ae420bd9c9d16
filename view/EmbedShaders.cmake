# Writes the GLSL sources of view/shaders/ into one C++ file as raw string literals, each under
# the id its file name starts with ("361_transform.vert" is source 361).
#   cmake -DOUTPUT=<file.cpp> -DSOURCES=<a;b;...> -P EmbedShaders.cmake
set(body "")
foreach(path IN LISTS SOURCES)
  get_filename_component(name ${path} NAME)
  string(REGEX MATCH "^[0-9]+" id "${name}")
  if(NOT id)
    message(FATAL_ERROR "shader ${name}: the file name must start with its id")
  endif()
  file(READ ${path} text)
  string(FIND "${text}" ")glsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "shader ${name} holds the literal's closing delimiter")
  endif()
  string(APPEND body "    {${id}, R\"glsl(${text})glsl\"},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from view/shaders/ by view/EmbedShaders.cmake; do not edit.
#include \"view/render/ShaderSources.h\"

#include <array>

namespace {
struct SEmbedded {
    int id;
    const char* text;
};
const SEmbedded kSources[] = {
${body}};
} // namespace

std::string_view EmbeddedShaderSource(int id)
{
    for (const SEmbedded& s : kSources)
        if (s.id == id)
            return s.text;
    return {};
}
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
