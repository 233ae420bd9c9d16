#include "view/render/GLContext.h"

#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "view/render/GLTarget.h"
#include "view/render/IsoStore.h"
#include "view/render/IsoUpload.h"

#include <epoxy/gl.h>

#include <array>
#include <string>

namespace {

constexpr std::array<SResString, 1> kContextStrings = {{
    {IDS_NO_GL_CONTEXT, "Could not create OpenGL context!"},
}};
const bool registered = (AddResStrings(kContextStrings), true);

void LogGLMessage(std::uint32_t stringId)
{
    LogMessage(LOG_SEVERE, LoadResString(stringId));
}

struct SContextState {
    bool exists = false;
    std::int32_t renderers = 0;
    std::int32_t maxTextureSize = 0;
    std::int32_t maxArrayLayers = 0;
    bool limitsRead = false;
    GLMessageHandler message = &LogGLMessage;
};
SContextState g_state;

void DeleteContext(CGLTarget& target)
{
    target.DeleteSharedContext();
    g_state.exists = false;
    // The shared iso store outlives every context, registered or not at this moment: its
    // texture names must not be bound in the next context, where they name nothing or another
    // object.
    CGLIsoUpload* iso = GetGLIsoUpload();
    if (iso)
        iso->ContextDeleted();
    if (CGLIsoStore* store = GetGLIsoStore(); store && store != iso)
        store->ContextDeleted();
    // Names made in that context died with it; records still queued must not delete a name
    // of the next one.
    AdvanceGLContextGeneration();
}

void SetDefaultState(CGLTarget& target)
{
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnablei(GL_BLEND, 0); // only the colour target blends; ids and iso values are written whole
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (SmoothsLines(renderer ? renderer : ""))
        glEnable(GL_LINE_SMOOTH);
    else
        glDisable(GL_LINE_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glLineWidth(1.0f);
    target.SetSwapInterval(0);
}

} // namespace

bool SmoothsLines(std::string_view renderer)
{
    for (std::string_view software : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.find(software) != std::string_view::npos)
            return false;
    return true;
}

void SetGLMessageHandler(GLMessageHandler handler)
{
    g_state.message = handler ? handler : &LogGLMessage;
}

std::unique_ptr<CRenderer> CreateGLContext(CGLTarget& target, ShaderSourceFn sources)
{
    (void)registered;
    if (!g_state.exists) {
        if (!target.CreateSharedContext()) {
            g_state.message(IDS_NO_GL_CONTEXT);
            return nullptr;
        }
        g_state.exists = true;
    }
    if (!target.MakeCurrent()) {
        if (g_state.renderers == 0)
            DeleteContext(target);
        g_state.message(IDS_NO_GL_CONTEXT);
        return nullptr;
    }
    if (!g_state.limitsRead) {
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g_state.maxTextureSize);
        glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &g_state.maxArrayLayers);
        g_state.limitsRead = true;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    LogMessage(LOG_DEBUG, std::string("Successfully created OpenGL context. Version: ") + (version ? version : ""));
    SetDefaultState(target);

    auto renderer = std::make_unique<CRenderer>();
    ++g_state.renderers;
    // A renderer without programs would have no buffers or targets to draw into: none at all.
    if (!renderer->InitShaders(sources)) {
        renderer->Destroy();
        renderer.reset();
        if (--g_state.renderers == 0)
            DeleteContext(target);
        g_state.message(IDS_NO_GL_CONTEXT);
        return nullptr;
    }
    renderer->ResetLightsAndMaterial();
    renderer->UploadMaterial();
    return renderer;
}

void ReleaseRenderer(std::unique_ptr<CRenderer> renderer, CGLTarget& target)
{
    if (!renderer)
        return;
    target.MakeCurrent();
    renderer->Destroy();
    renderer.reset();
    if (--g_state.renderers == 0)
        DeleteContext(target);
}

std::int32_t GetRendererCount()
{
    return g_state.renderers;
}

bool HasSharedGLContext()
{
    return g_state.exists;
}

std::int32_t GetMaxTextureSize()
{
    return g_state.maxTextureSize;
}

std::int32_t GetMaxArrayTextureLayers()
{
    return g_state.maxArrayLayers;
}
