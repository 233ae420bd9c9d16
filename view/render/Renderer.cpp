/*
 * Draws a view's frames into an off-screen framebuffer with textures for colour, surface ids, iso
 * values and depth, then shows, copies or picks from them. InitShaders builds the programs and
 * uniform buffers once; a frame then runs from BeginFrame through ClearFrame and a SetPassState
 * before each pass to Present or CaptureImage. Picks read single texels of the id and iso textures
 * and remember them until the next frame or SetViewport. Because views share one context, the
 * current program, blending and iso switch are tracked in members that BeginFrame resets. Camera
 * and material changes reach the shaders through UploadMatrices and UploadMaterial.
 */
#include "view/render/Renderer.h"

#include "foundation/Log.h"
#include "foundation/IsoTextureMap.h"
#include "geometry/core/Geo.h"
#include "view/render/DrawDesc.h"
#include "view/render/GLTarget.h"
#include "view/render/IsoStore.h"
#include "view/render/IsoUpload.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Colour components closer than this are one colour (not a geometric tolerance).
constexpr float kSameMaterial = 1e-6f;
// An object colour with less alpha than this is drawn opaque (alpha 0 means "no alpha").
constexpr float kMinAlpha = 0.01f;

// The vertex input of iso coordinates (361_transform.vert).
constexpr GLuint kIsoCoordsLocation = 6;

// The targets have this size until the first SetViewport with another one.
constexpr std::int32_t kStartWidth = 640;
constexpr std::int32_t kStartHeight = 480;

// Polygon offset of filled passes, so that wires drawn over them win the depth test.
constexpr float kFillOffsetFactor = 2.0f;
constexpr float kFillOffsetUnits = 4.0f;

// Shader sources, in the order they are created and compiled; `define` goes after the source's
// first line (its #version) when set.
struct SShaderSpec {
    int id;
    GLenum stage;
    const char* define = nullptr;
};
constexpr int kShaderCount = 12;
// kPrograms refers to these entries by position, so inserting or moving one shifts the stages of
// the programs. Source 360 stands here twice: plain at index 1, and with its define at index 11.
constexpr SShaderSpec kShaders[kShaderCount] = {
    {361, GL_VERTEX_SHADER},   {360, GL_FRAGMENT_SHADER}, {410, GL_FRAGMENT_SHADER}, {364, GL_VERTEX_SHADER},
    {362, GL_FRAGMENT_SHADER}, {442, GL_FRAGMENT_SHADER}, {414, GL_VERTEX_SHADER},   {413, GL_FRAGMENT_SHADER},
    {440, GL_GEOMETRY_SHADER}, {441, GL_GEOMETRY_SHADER}, {487, GL_GEOMETRY_SHADER},
    {360, GL_FRAGMENT_SHADER, "#define LIT_MATERIAL_ONLY\n"},
};

// Programs in link order, each with the indices (into kShaders) of its stages.
struct SProgramSpec {
    EProgram program;
    // Unused places hold -1. PROGRAM_CROSSES with {0, 8, 2}, for example, links sources 361, 440
    // and 410.
    int shaders[3];
};
constexpr SProgramSpec kPrograms[PROGRAM_COUNT] = {
    {PROGRAM_LIT, {0, 1, -1}},      {PROGRAM_WIRES, {0, 2, -1}},   {PROGRAM_OVERLAY, {3, 4, -1}},
    {PROGRAM_GRADIENT, {3, 5, -1}}, {PROGRAM_GRID, {6, 7, -1}},    {PROGRAM_CROSSES, {0, 8, 2}},
    {PROGRAM_EDGES, {0, 9, 2}},     {PROGRAM_NORMALS, {0, 10, 2}},  {PROGRAM_LIT_MATERIAL, {0, 11, -1}},
};

constexpr SLight kStartLights[kLightCount] = {
    {{-1, 1, -1, 0}, {0.7f, 0.7f, 0.7f, 0}}, {{1, 1, -1, 0}, {0.7f, 0.7f, 0.7f, 0}},
    {{1, -1, -1, 0}, {0.7f, 0.7f, 0.7f, 0}}, {{1, 0, 0, 0}, {0.7f, 0.7f, 0.7f, 0}},
    {{0, -1, 0, 0}, {0.7f, 0.7f, 0.7f, 0}},
};
constexpr SMaterial kStartMaterial = {{0.1f, 0.1f, 0.1f, 0}, {0.5f, 0.5f, 0.5f, 0}, {0.7f, 0.7f, 0.7f, 0}, {80, 0, 0, 0}};

// Rows are chosen by the numeric value of EDrawBuffers and must follow its order. GL_NONE drops a
// shader output but keeps the later ones in their slots: 0 colour, 1 surface ids, 2 iso values.
const GLenum kDrawBufferSets[4][3] = {
    {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE},
    {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2},
    {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_NONE},
    {GL_NONE, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2},
};

// Red is in the lowest byte and the top byte is ignored: 0x00FF8000 gives red 0, green 0.502, blue
// 1.
void ColorBytes(std::uint32_t color, float (&rgb)[3])
{
    rgb[0] = static_cast<float>(color & 0xFF) / 255.0f;
    rgb[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    rgb[2] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
}

bool Differs(const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(a[i] - b[i]) > kSameMaterial)
            return true;
    return false;
}

void DeleteTexture(std::uint32_t& name)
{
    if (name != 0)
        glDeleteTextures(1, &name);
    name = 0;
}

} // namespace

// The hook of the GL iso store.
namespace {
// Not owned; whoever registers a hook must take it back with null before the hook goes away.
CGLIsoUpload* g_isoUpload = nullptr;
}
CGLIsoUpload* GetGLIsoUpload()
{
    return g_isoUpload;
}
void SetGLIsoUpload(CGLIsoUpload* hook)
{
    g_isoUpload = hook;
}

// Searches the filled entries alone. The result points into the cache and a later Add may
// overwrite it, so callers copy the texel at once.
template <class Texel>
const Texel* CRenderer::SPickCache<Texel>::Find(std::int32_t x, std::int32_t y) const
{
    for (int i = 0; i < count; ++i)
        if (entries[static_cast<std::size_t>(i)].x == x && entries[static_cast<std::size_t>(i)].y == y)
            return &entries[static_cast<std::size_t>(i)].texel;
    return nullptr;
}

template <class Texel>
void CRenderer::SPickCache<Texel>::Add(std::int32_t x, std::int32_t y, const Texel& texel)
{
    entries[static_cast<std::size_t>(next)] = {x, y, texel};
    // The entries form a ring: once it is full, next points at the oldest one, which the following
    // Add replaces. Duplicates are not looked for, as callers add after a miss in Find.
    next = (next + 1) % kSize;
    count = std::min(count + 1, kSize);
}

// The programs are members and create their GL objects on construction, so the shared context must
// be current already. Targets and buffers wait for InitShaders.
CRenderer::CRenderer()
{
    m_overlayTexture.target = GL_TEXTURE_2D;
    m_highlightTexture.target = GL_TEXTURE_1D;
    m_colorTarget.target = GL_TEXTURE_2D;
    m_indexTarget.target = GL_TEXTURE_2D;
    m_isoTarget.target = GL_TEXTURE_2D;
    m_depthTarget.target = GL_TEXTURE_2D;
    ResetLightsAndMaterial();
}

CRenderer::~CRenderer() = default;

bool CRenderer::InitShaders(ShaderSourceFn sources)
{
    GLuint shaders[kShaderCount] = {};
    int created = 0;
    try {
        for (const SShaderSpec& spec : kShaders) {
            const std::string_view text = sources(spec.id);
            const GLuint shader = glCreateShader(spec.stage);
            // Counted as soon as it exists, so that a failure further on deletes just the shaders
            // made so far.
            shaders[created++] = shader;
            // A missing source compiles as empty; a define follows the version line.
            const std::size_t firstLine = spec.define ? std::min(text.find('\n') + 1, text.size()) : text.size();
            const std::string_view define = spec.define ? spec.define : "";
            // The parts are version line, define and rest. A source that starts with "#version
            // 400" and a newline splits after 13 characters; without a define, the first part is
            // the whole text and the other two have length 0.
            const GLchar* parts[3] = {text.empty() ? "" : text.data(), define.data(),
                                      text.empty() ? "" : text.data() + firstLine};
            // Explicit lengths, because a string_view need not end in a zero character.
            const GLint lengths[3] = {static_cast<GLint>(firstLine), static_cast<GLint>(define.size()),
                                      static_cast<GLint>(text.size() - firstLine)};
            glShaderSource(shader, 3, parts, lengths);
        }
        for (GLuint shader : shaders)
            CompileShader(shader);
        for (const SProgramSpec& spec : kPrograms) {
            CGLProgram& program = m_programs[spec.program];
            for (int s : spec.shaders)
                if (s >= 0)
                    glAttachShader(program.GetName(), shaders[s]);
            program.Link();
        }
    } catch (const CGLException& e) {
        // Reached from a failed compile as well as a failed link. Programs linked before the
        // failure stay until Destroy or the destructor.
        LogMessage(LOG_DEBUG, e.Message());
        for (int i = 0; i < created; ++i)
            DeleteShader(shaders[i]);
        return false;
    }
    // Linked programs no longer need the shader objects; GL itself keeps one that is still
    // attached until its program lets go of it.
    for (GLuint shader : shaders)
        DeleteShader(shader);

    // The iso tiles and palette are shared by every view: the first renderer makes the store
    // (with the default palette) and registers it, so that meshes get tiles to colour. A store
    // registered already is kept.
    if (!GetIsoTextureMap() && !GetGLIsoUpload())
        InstallGLIsoStore();

    CGLProgram& lit = m_programs[PROGRAM_LIT];
    // glUniform1i writes to the program in use, so the program must be bound before its samplers
    // get their units.
    lit.Use();
    glUniform1i(lit.FindUniform("isoMap").location, kIsoMapUnit);
    glUniform1i(lit.FindUniform("isoColors").location, kIsoPaletteUnit);

    m_matrices = CGLBuffer::Create();
    glBindBuffer(GL_UNIFORM_BUFFER, m_matrices->GetName());
    // Storage has to exist before UploadMatrices, which maps the buffer and copies into it.
    glBufferData(GL_UNIFORM_BUFFER, kMatricesBlockBytes, nullptr, GL_STREAM_DRAW);
    UploadMatrices();
    m_material = CGLBuffer::Create();
    glBindBuffer(GL_UNIFORM_BUFFER, m_material->GetName());
    glBufferData(GL_UNIFORM_BUFFER, sizeof(SMaterialBlock), nullptr, GL_STREAM_DRAW);
    // The block may have gone to an earlier buffer that Destroy released, so the new one is filled
    // in any case.
    m_materialDirty = true;
    UploadMaterial();
    BindBlocks();

    // These point into the tables of PROGRAM_LIT and hold until that program is released.
    m_getColor = &lit.FindSubroutineUniform("u_getColor");
    m_materialColor = &lit.FindSubroutine("s_getMaterialColor");
    m_patchColor = &lit.FindSubroutine("s_getPatchColor");

    m_emptyVertexArray = CGLVertexArray::Create();
    glGenTextures(1, &m_highlightTexture.name); // never filled or sampled
    m_width = kStartWidth;
    m_height = kStartHeight;
    ResizeTargets();
    return true;
}

// Every program that declares a block gets its binding point (GLSL 400 cannot say it).
void CRenderer::BindBlocks()
{
    // Indexed buffer bindings belong to the context, and each renderer has its own buffers.
    // BeginFrame therefore repeats this, or a frame could use another view's matrices and
    // material.
    glBindBufferBase(GL_UNIFORM_BUFFER, kMatricesBinding, m_matrices->GetName());
    glBindBufferBase(GL_UNIFORM_BUFFER, kMaterialBinding, m_material->GetName());
    for (const CGLProgram& p : m_programs) {
        // A program that does not use the block reports GL_INVALID_INDEX and is left alone.
        const GLuint matrices = glGetUniformBlockIndex(p.GetName(), "Matrices");
        if (matrices != GL_INVALID_INDEX)
            glUniformBlockBinding(p.GetName(), matrices, kMatricesBinding);
        const GLuint material = glGetUniformBlockIndex(p.GetName(), "MaterialInfo");
        if (material != GL_INVALID_INDEX)
            glUniformBlockBinding(p.GetName(), material, kMaterialBinding);
    }
}

// Needs the shared context current. The wrappers are reset before the deferred deletions run, so
// that whatever they queue goes in the same call.
void CRenderer::Destroy()
{
    m_matrices.reset();
    m_material.reset();
    m_framebuffer.reset();
    m_emptyVertexArray.reset();
    ProcessDeferredGLDeletes();
    m_indexCache.Clear();
    m_isoCache.Clear();
    m_captureBuffer = {};
    for (STexture* t : {&m_overlayTexture, &m_highlightTexture, &m_colorTarget, &m_indexTarget, &m_isoTarget,
                        &m_depthTarget})
        DeleteTexture(t->name);
    // Otherwise an overlay of the same size would skip defining storage for the next, still empty
    // texture.
    m_overlayWidth = m_overlayHeight = 0;
    for (CGLProgram& p : m_programs)
        p.Release();
    // Releasing the programs cleared the tables these pointed into.
    m_getColor = nullptr;
    m_materialColor = nullptr;
    m_patchColor = nullptr;
}

// Names are made once and kept; a new size only defines their images anew, which leaves the
// contents undefined until ClearFrame. An empty size leaves the old targets alone.
void CRenderer::ResizeTargets()
{
    if (m_width <= 0 || m_height <= 0)
        return;
    if (!m_framebuffer)
        m_framebuffer = CGLFramebuffer::Create();
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer->GetName());
    m_framebuffer->SetBinding(GL_FRAMEBUFFER);
    glActiveTexture(GL_TEXTURE0);
    struct SFormat {
        STexture* texture;
        GLint internalFormat;
        GLenum format;
        GLenum type;
        bool nearest;
        GLenum attachment;
    };
    // Surface ids need an integer format to arrive bit for bit, and integer textures allow no
    // linear filtering. Iso values are kept as 32-bit floats so that picking returns the value,
    // not a colour.
    const SFormat formats[4] = {
        {&m_colorTarget, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, false, GL_COLOR_ATTACHMENT0},
        {&m_indexTarget, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, true, GL_COLOR_ATTACHMENT1},
        {&m_isoTarget, GL_RGBA32F, GL_RGBA, GL_FLOAT, true, GL_COLOR_ATTACHMENT2},
        {&m_depthTarget, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, GL_DEPTH_ATTACHMENT},
    };
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const SFormat& f : formats) {
        if (f.texture->name == 0)
            glGenTextures(1, &f.texture->name);
        glBindTexture(GL_TEXTURE_2D, f.texture->name);
        glTexImage2D(GL_TEXTURE_2D, 0, f.internalFormat, m_width, m_height, 0, f.format, f.type, nullptr);
        if (f.nearest) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    for (const SFormat& f : formats)
        glFramebufferTexture(GL_FRAMEBUFFER, f.attachment, f.texture->name, 0);
    // The choice of draw buffers is stored in the framebuffer, so it is made while ours is bound.
    SelectDrawBuffers(EDrawBuffers::AllTargets);
}

void CRenderer::SelectDrawBuffers(EDrawBuffers set)
{
    glDrawBuffers(3, kDrawBufferSets[static_cast<int>(set)]);
}

// Expensive work is done for a new size only, while projection, pick caches and matrices are
// renewed on each call with a valid size. A mere switch between perspective and orthographic thus
// takes effect too.
void CRenderer::SetViewport(std::int32_t width, std::int32_t height, bool perspective)
{
    // A minimised or not yet laid out window: nothing to size, and no projection to divide by.
    if (width <= 0 || height <= 0)
        return;
    if (width != m_width || height != m_height) {
        char line[48];
        std::snprintf(line, sizeof line, "x: %d, y: %d", width, height);
        LogMessage(LOG_DEBUG, line);
        m_width = width;
        m_height = height;
        ResizeTargets();
        glViewport(0, 0, width, height);
    }
    if (perspective)
        m_camera.SetPerspective(width, height);
    else
        m_camera.SetOrthographic(width, height);
    // The targets may be new; old answers would describe another picture.
    m_indexCache.Clear();
    m_isoCache.Clear();
    // Comes after the projection is set, since the matrices are computed from the camera.
    UploadMatrices();
}

// On false nothing was touched and the frame must not be drawn. Otherwise the shared context is
// brought back to this renderer's state, whatever other views left in it.
bool CRenderer::BeginFrame(CGLTarget& target)
{
    if (!target.MakeCurrent())
        return false;
    m_indexCache.Clear();
    m_isoCache.Clear();
    m_current = nullptr; // another view's renderer may have drawn with this context since
    // The value -1 means unknown: it equals neither 0 nor 1, so the next comparison fails and the
    // state is really sent to GL.
    m_isoColoring = -1;
    m_blending = -1;
    SyncBlending();
    // Deleting GL objects needs a current context, which is certain from here on.
    ProcessDeferredGLDeletes();
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer->GetName());
    m_framebuffer->SetBinding(GL_FRAMEBUFFER);
    BindBlocks();
    glViewport(0, 0, m_width, m_height);
    return true;
}

void CRenderer::ClearFrame(std::uint32_t topColor, std::uint32_t bottomColor)
{
    // With the depth test off the background passes everywhere and writes no depth. It takes the
    // place of a colour clear.
    glDisable(GL_DEPTH_TEST);
    DrawBackground(topColor, bottomColor);
    // glClearBuffer counts draw buffer slots, and a slot set to GL_NONE would not be cleared. So
    // the full set is chosen before slots 1 and 2 are cleared.
    SelectDrawBuffers(EDrawBuffers::AllTargets);
    glEnable(GL_DEPTH_TEST);
    // Zero is what picking takes for nothing there: id 0 is no surface, and an iso texel whose
    // fourth component is 0 has no value.
    const GLuint zeroIndex[4] = {0, 0, 0, 0};
    const GLfloat zeroIso[4] = {0, 0, 0, 0};
    const GLfloat farDepth = 1.0f;
    glClearBufferuiv(GL_COLOR, 1, zeroIndex);
    glClearBufferfv(GL_DEPTH, 0, &farDepth);
    glClearBufferfv(GL_COLOR, 2, zeroIso);
}

void CRenderer::DrawBackground(std::uint32_t topColor, std::uint32_t bottomColor)
{
    float top[3];
    float bottom[3];
    ColorBytes(topColor, top);
    ColorBytes(bottomColor, bottom);
    const CGLProgram& p = m_programs[PROGRAM_GRADIENT];
    UseProgram(p);
    glUniform3fv(p.FindUniform("u_colorTop").location, 1, top);
    glUniform3fv(p.FindUniform("u_colorBot").location, 1, bottom);
    glBindVertexArray(m_emptyVertexArray->GetName());
    // Six vertices without any buffer; the empty vertex array is bound because a draw needs one.
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

CGLProgram& CRenderer::UseLit(const DRAW_DESC& desc)
{
    const bool vertexColors = (desc.flags & DRAW_VERTEX_COLORS) != 0;
    // Set before SyncBlending, which reads it.
    m_vertexColors = vertexColors;
    SyncBlending();
    // A pass with one plain colour takes the material variant and returns before any subroutine is
    // selected. Vertex colours or iso colours need the full program.
    if (!vertexColors && desc.passKind != PASS_ISO_COLORS) {
        CGLProgram& material = m_programs[PROGRAM_LIT_MATERIAL];
        material.Use();
        m_current = &material;
        return material;
    }
    CGLProgram& lit = m_programs[PROGRAM_LIT];
    lit.Use();
    m_current = &lit;
    // The selection is written to the process-wide table first, as UpdateSubroutines loads from
    // there. It has to follow Use, because binding a program forgets the selection.
    SelectSubroutine(m_getColor->name, vertexColors ? m_patchColor->name : m_materialColor->name);
    lit.UpdateSubroutines();
    return lit;
}

void CRenderer::SyncBlending()
{
    // A diffuse alpha of 0.5 turns blending on, and so do vertex colours, whatever the material.
    // It is switched for colour buffer 0 alone, so that iso values in buffer 2 are not mixed.
    const std::int32_t on = m_block.material.diffuse[3] < 1.0f || m_vertexColors ? 1 : 0;
    if (m_blending == on)
        return;
    if (on)
        glEnablei(GL_BLEND, 0);
    else
        glDisablei(GL_BLEND, 0);
    m_blending = on;
}

void CRenderer::UseProgram(const CGLProgram& program)
{
    // Skipping relies on m_current matching GL, so a program bound past this method must be
    // recorded there as UseLit does.
    if (m_current == &program)
        return;
    program.Use();
    m_current = &program;
    if (&program == &m_programs[PROGRAM_LIT])
        program.UpdateSubroutines(); // the selection UseLit made for the pass
}

// The location must belong to the program in use. The remembered value is not kept per program,
// which is why SetPassState forgets it.
void CRenderer::SetIsoColoring(std::int32_t location, bool on)
{
    const std::int32_t value = on ? 1 : 0;
    if (m_isoColoring == value)
        return;
    glUniform1i(location, value);
    m_isoColoring = value;
}

// Prepares GL for one pass and leaves the program to draw with in desc.currentProgram. It has to
// run before the draws of the pass.
void CRenderer::SetPassState(DRAW_DESC& desc)
{
    CGLProgram* used = nullptr;
    switch (desc.passKind) {
    case PASS_SHADED:
    case PASS_ISO_COLORS:
        glPolygonOffset(kFillOffsetFactor, kFillOffsetUnits);
        used = &UseLit(desc);
        break;
    case PASS_WIREFRAME: {
        glPolygonOffset(0.0f, 0.0f);
        const CGLProgram& wires = m_programs[PROGRAM_WIRES];
        const SGLVariable& overlay = wires.FindUniform("u_overlaycolor");
        if (overlay.location >= 0) {
            // The wires program is bound just to clear its overlay colour, since glUniform writes
            // to the current program. UseLit below then binds the program that desc receives.
            UseProgram(wires);
            const GLfloat none[4] = {0, 0, 0, 0};
            glUniform4fv(overlay.location, 1, none);
        }
        used = &UseLit(desc);
        break;
    }
    case PASS_TRIANGLE_EDGES:
        glPolygonOffset(0.0f, 0.0f);
        used = &m_programs[PROGRAM_EDGES];
        UseProgram(*used);
        break;
    case PASS_NORMALS:
        glPolygonOffset(0.0f, 0.0f);
        used = &m_programs[PROGRAM_NORMALS];
        UseProgram(*used);
        break;
    default:
        glPolygonOffset(0.0f, 0.0f);
        used = &UseLit(desc);
        break;
    }
    // Constant vertex inputs of the pass, set here once rather than before every draw: wires
    // have no vertex colour (P5 shows the material colour where it is clear), and meshes
    // without iso coordinates read none (their programs then colour by no iso value).
    const std::int32_t wireColor = m_programs[PROGRAM_WIRES].FindAttribute("i_color").location;
    // The location is -1 when the linker dropped the input. The constant counts only where a mesh
    // has no array enabled for it.
    if (wireColor >= 0)
        glVertexAttrib4f(GLuint(wireColor), 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib3f(kIsoCoordsLocation, 0.0f, 0.0f, 0.0f);
    // The pass may have changed the program, and the remembered switch would describe the former
    // one.
    m_isoColoring = -1;
    if (CGLIsoUpload* iso = GetGLIsoUpload())
        iso->Upload();
    desc.currentProgram = used;
}

void CRenderer::SetOverlayImage(const SImageBGRA& image)
{
    // A rejected image leaves the previous overlay texture as it is.
    if (!image.bits || image.width <= 0 || image.height <= 0)
        return;
    glActiveTexture(GL_TEXTURE0);
    if (m_overlayTexture.name == 0)
        glGenTextures(1, &m_overlayTexture.name);
    glBindTexture(GL_TEXTURE_2D, m_overlayTexture.name);
    if (image.width != m_overlayWidth || image.height != m_overlayHeight) {
        // Defined once per size; later images only refill it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_overlayWidth = image.width;
        m_overlayHeight = image.height;
    }
    // The image's rows run top-down, the texture's bottom-up: the last row goes first.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in pixels, the image its stride in bytes, with 4 bytes a pixel.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.stride / 4);
    // In an image 3 rows high, row 0 goes to texture row 2 and row 2 to texture row 0.
    for (std::int32_t row = 0; row < image.height; ++row)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, image.height - 1 - row, image.width, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                        image.bits + std::size_t(row) * std::size_t(image.stride));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Counts pixels sent, without stride padding: a 100 x 50 image adds 20000 bytes.
    m_overlayBytes += std::uint64_t(image.width) * std::uint64_t(image.height) * 4;
}

void CRenderer::DrawOverlayTexture(bool transparent)
{
    if (m_overlayTexture.name == 0)
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_overlayTexture.name);
    const CGLProgram& p = m_programs[PROGRAM_OVERLAY];
    UseProgram(p);
    glUniform1i(p.FindUniform("transparent").location, transparent ? 1 : 0);
    // The image is premultiplied (cairo): its colour already carries its alpha.
    glEnable(GL_BLEND);
    // Source colour is added as it is; multiplying by alpha again would darken translucent parts.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(m_emptyVertexArray->GetName());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // Back to the frame's blending: the colour target alone, by the source's alpha, where the
    // material needs it.
    glDisable(GL_BLEND);
    // glDisable has just switched blending off for all draw buffers, so 0 is the true state from
    // which SyncBlending turns buffer 0 back on if needed.
    m_blending = 0;
    SyncBlending();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
}

void CRenderer::DrawOverlay(const SImageBGRA& image, bool transparent)
{
    SetOverlayImage(image);
    DrawOverlayTexture(transparent);
}

void CRenderer::Present(CGLTarget& target)
{
    // Waits until GL has completed the frame, for targets without a window as well.
    glFinish();
    if (!target.HasWindow())
        return;
    // The window stays bound for drawing afterwards; BeginFrame binds the off-screen framebuffer
    // again.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer->GetName());
    m_framebuffer->SetBinding(GL_READ_FRAMEBUFFER);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    target.SwapBuffers();
}

// Scales the whole colour target to the image size less its margins. Returns false, with the image
// untouched, when there is no memory to write to or either size is empty.
bool CRenderer::CaptureImage(SImageBGRA& image)
{
    const std::int32_t w = image.width - image.marginLeft - image.marginRight;
    const std::int32_t h = image.height - image.marginTop - image.marginBottom;
    if (!image.bits || w <= 0 || h <= 0 || m_width <= 0 || m_height <= 0)
        return false;
    m_captureBuffer.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer->GetName());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    // Together with row length 0 this packs rows tightly, as the buffer size and the row
    // arithmetic below assume.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, m_captureBuffer.data());
    // Nearest sampling into the image, rows turned top-down.
    for (std::int32_t y = 0; y < h; ++y) {
        // For a frame 600 high and an image 300 high, y = 10 takes frame row 20, which is row 579
        // counted from the bottom. The 64-bit product keeps large exports from overflowing, and sy
        // stays below m_height because y is below h.
        const std::int64_t sy = static_cast<std::int64_t>(y) * m_height / h;
        const std::uint8_t* src = m_captureBuffer.data() + static_cast<std::size_t>(m_height - 1 - sy) * m_width * 4;
        std::uint8_t* dst = image.bits + static_cast<std::size_t>(y) * image.stride;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int64_t sx = static_cast<std::int64_t>(x) * m_width / w;
            std::memcpy(dst + static_cast<std::size_t>(x) * 4, src + sx * 4, 4);
        }
    }
    // A printed or exported frame can be far larger than the window's: its copy is not kept.
    m_captureBuffer = {};
    return true;
}

// Only marks the block for upload, so the constructor can call it before the buffer exists.
void CRenderer::ResetLightsAndMaterial()
{
    std::copy(std::begin(kStartLights), std::end(kStartLights), m_block.lights);
    m_block.material = kStartMaterial;
    m_materialDirty = true;
}

// Index runs from 0 to kLightCount - 1. The light reaches the shaders with the next
// UploadMaterial.
void CRenderer::SetLight(std::int32_t index, const SLight& light)
{
    m_block.lights[index] = light;
    m_materialDirty = true;
}

void CRenderer::SetMaterial(const float (&ambient)[4], const float (&diffuse)[4], const float (&specular)[4],
                            float shininess)
{
    SMaterial& m = m_block.material;
    // Setting the same material again does not mark the block, which spares a buffer upload for
    // runs of objects in one colour.
    if (!Differs(m.ambient, ambient, 4) && !Differs(m.diffuse, diffuse, 4) && !Differs(m.specular, specular, 4) &&
        !Differs(m.shininess, &shininess, 1))
        return;
    std::copy(ambient, ambient + 4, m.ambient);
    std::copy(diffuse, diffuse + 4, m.diffuse);
    std::copy(specular, specular + 4, m.specular);
    m.shininess[0] = shininess;
    m_materialDirty = true;
}

void CRenderer::SetMaterialColor(std::uint32_t color, DRAW_DESC&)
{
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 0.0f};
    const float specular[4] = {0.5f, 0.5f, 0.5f, 0.0f};
    float diffuse[4];
    for (int i = 0; i < 4; ++i)
        diffuse[i] = static_cast<float>((color >> (8 * i)) & 0xFF) / 255.0f;
    // Alpha comes from the top byte. 0x000000FF has alpha 0 and becomes opaque red; 0x80FF0000
    // keeps 0.502 and is drawn blended blue. Alpha bytes 0 to 2 count as opaque, 3 is the first
    // that stays.
    if (diffuse[3] < kMinAlpha)
        diffuse[3] = 1.0f;
    SetMaterial(ambient, diffuse, specular, 60.0f);
    UploadMaterial();
}

void CRenderer::UploadMaterial()
{
    // Done before the early return, because blending may be out of step even when the block itself
    // has not changed.
    SyncBlending();
    if (!m_materialDirty || !m_material)
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, m_material->GetName());
    // A failed mapping leaves the block marked, so the next call tries again.
    if (void* p = glMapBuffer(GL_UNIFORM_BUFFER, GL_WRITE_ONLY)) {
        std::memcpy(p, &m_block, sizeof m_block);
        glUnmapBuffer(GL_UNIFORM_BUFFER);
        m_materialDirty = false;
        ++m_materialUploads;
    }
}

void CRenderer::UploadMatrices()
{
    const MatricesBlock block = m_camera.ComputeMatrices();
    // There is no buffer before InitShaders or after Destroy; InitShaders uploads the matrices
    // itself once it has made one.
    if (!m_matrices)
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, m_matrices->GetName());
    if (void* p = glMapBuffer(GL_UNIFORM_BUFFER, GL_WRITE_ONLY)) {
        std::memcpy(p, block.data(), kMatricesBlockBytes);
        glUnmapBuffer(GL_UNIFORM_BUFFER);
    }
}

CGeo* CRenderer::PickSurface(std::int32_t x, std::int32_t y)
{
    const std::int64_t id = PickSurfaceId(x, y);
    // The cast gives null for an id without an entity and for an entity that is not a CGeo.
    return id == 0 ? nullptr : dynamic_cast<CGeo*>(CEntity::FromId(id));
}

// y counts from the top row (0) to the bottom row (height - 1); GL rows count from the bottom.
std::int64_t CRenderer::PickSurfaceId(std::int32_t x, std::int32_t y)
{
    if (x < 0 || x >= m_width || y < 0 || y >= m_height || !m_framebuffer)
        return 0;
    IndexTexel texel{};
    // A read from the framebuffer has to wait for pending drawing, so repeated questions about one
    // pixel are answered from the cache. Empty pixels are cached too.
    if (const IndexTexel* cached = m_indexCache.Find(x, y)) {
        texel = *cached;
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer->GetName());
        glReadBuffer(GL_COLOR_ATTACHMENT1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // In a frame 480 high, y = 0 reads GL row 479.
        glReadPixels(x, m_height - 1 - y, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, texel.data());
        // Puts the read buffer back to the colour target after the detour.
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        ++m_pickReads;
        m_indexCache.Add(x, y, texel);
    }
    // The first component is the low half of the id and the second the high half: {5, 1} gives
    // 4294967296 + 5 = 4294967301.
    return static_cast<std::int64_t>(texel[0] | static_cast<std::uint64_t>(texel[1]) << 32);
}

// Works like PickSurfaceId, on the iso target and with its own cache. The context must be current,
// as a miss reads from GL.
std::optional<double> CRenderer::PickIsoValue(std::int32_t x, std::int32_t y)
{
    if (x < 0 || x >= m_width || y < 0 || y >= m_height || !m_framebuffer)
        return std::nullopt;
    IsoTexel texel{};
    if (const IsoTexel* cached = m_isoCache.Find(x, y)) {
        texel = *cached;
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer->GetName());
        glReadBuffer(GL_COLOR_ATTACHMENT2);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, m_height - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, texel.data());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        ++m_pickReads;
        m_isoCache.Add(x, y, texel);
    }
    // The fourth component tells whether a value was drawn here, so that a genuine iso value of 0
    // is not taken for background.
    if (texel[3] > 0.0f)
        return texel[0];
    return std::nullopt;
}
