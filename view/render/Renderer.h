#pragma once
// The OpenGL renderer of one 3D view. It draws a frame into off-screen targets (colour, surface
// index, iso value, depth) with nine programs, then shows it in the view's window or copies it
// into an image; the surface-index and iso-value targets answer, after the frame, which surface
// or iso value lies under a pixel.
//
// - Created and released through GLContext.h (CreateGLContext / ReleaseRenderer), which keep the
//   one shared context alive while any renderer lives. A renderer that exists has its programs,
//   uniform buffers and targets.
// - UI thread only, with the shared context current (BeginFrame makes it current).
// - Picking reads only the one texel asked for, and keeps it until the next BeginFrame
//   (SetViewport drops the answers too): hovering over one pixel costs one read per frame.
// - Materials are compared before they are stored and uploaded only when they changed, since
//   every drawn object sets one; an unchanged frame allocates nothing.
// - The colour target blends (by the source's alpha) only while a lit fragment can be
//   translucent: a material alpha below 1, or P0 taking vertex colours. Every other output is
//   opaque, where blending would give the same pixel at the cost of reading it first.
// - Colours are 0x00BBGGRR words (object colours carry alpha in the top byte).

#include "view/render/Camera.h"
#include "view/render/GLObjects.h"
#include "view/render/GLProgram.h"
#include "view/render/ShaderSources.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CGLTarget;
class CGeo;
struct DRAW_DESC;

// Programs, by what they draw.
enum EProgram : std::int32_t {
    PROGRAM_LIT = 0,       // P0: lit surfaces, picking outputs, iso colours
    PROGRAM_OVERLAY = 1,   // P1: the UI overlay
    PROGRAM_GRADIENT = 2,  // P2: the background
    PROGRAM_EDGES = 3,     // P3: triangle outlines
    PROGRAM_NORMALS = 4,   // P4: normals
    PROGRAM_WIRES = 5,     // P5: wireframes
    PROGRAM_GRID = 6,      // P6: dot grid
    PROGRAM_CROSSES = 7,   // P7: point crosses
    // P8: P0 in the material colour without iso colours, for the passes that need no more
    // (it reads two of P0's four interpolated inputs and runs no iso branch).
    PROGRAM_LIT_MATERIAL = 8,
    PROGRAM_COUNT = 9,
};

// Which targets a pass writes.
enum class EDrawBuffers { ColourOnly, AllTargets, ColourAndIndex, PickTargets };

// Uniform buffer binding points.
inline constexpr std::uint32_t kMatricesBinding = 1;
inline constexpr std::uint32_t kMaterialBinding = 2;
// Texture units of the iso map and its palette.
inline constexpr std::int32_t kIsoMapUnit = 2;
inline constexpr std::int32_t kIsoPaletteUnit = 3;

inline constexpr std::int32_t kLightCount = 5;

struct SLight {
    float direction[4]; // x, y, z, 0
    float intensity[4]; // r, g, b, unused
};

struct SMaterial {
    float ambient[4];
    float diffuse[4]; // r, g, b, alpha
    float specular[4];
    float shininess[4]; // first lane only
};

// The MaterialInfo uniform block as std140 lays it out: 14 vec4.
struct SMaterialBlock {
    SLight lights[kLightCount];
    SMaterial material;
};
static_assert(sizeof(SMaterialBlock) == 224);

// A caller's 32-bit image, BGRA bytes, rows top-down `stride` bytes apart. Captures draw into the
// rectangle at (0, 0) of width - marginLeft - marginRight by height - marginTop - marginBottom.
struct SImageBGRA {
    std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::int32_t marginLeft = 0;
    std::int32_t marginTop = 0;
    std::int32_t marginRight = 0;
    std::int32_t marginBottom = 0;
};

class CRenderer {
public:
    // Needs the shared context current; makes empty programs. CreateGLContext builds the rest.
    CRenderer();
    // Destroy must have run (it needs the context); the destructor makes no GL call.
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // Compiles and links the programs, makes the uniform buffers, the empty vertex array of the
    // full-screen quads and 640 x 480 targets. False when a shader or program fails (the
    // driver's log is in the log file).
    bool InitShaders(ShaderSourceFn sources = &EmbeddedShaderSource);
    // Releases every GL object of the renderer (context current).
    void Destroy();

    // Sizes the targets and sets the projection. A side of 0 or less keeps the old projection
    // and targets.
    void SetViewport(std::int32_t width, std::int32_t height, bool perspective);
    // Makes the shared context current on the target and prepares the frame; false when the
    // context cannot be made current there.
    bool BeginFrame(CGLTarget& target);
    // Depth off, the background gradient, then all targets with index, depth and iso cleared.
    void ClearFrame(std::uint32_t topColor, std::uint32_t bottomColor);
    void DrawBackground(std::uint32_t topColor, std::uint32_t bottomColor);
    void SelectDrawBuffers(EDrawBuffers set);
    // Program and GL state of the description's pass kind; records the program in it.
    void SetPassState(DRAW_DESC& desc);
    // Makes the program current unless it is (a wire drawn within a surface pass switches to
    // P5 and back); the lit program gets its colour source back, which GL forgets on every
    // change of program. The drawing code makes programs current only through here, so that a
    // frame of many objects changes program only where it must.
    void UseProgram(const CGLProgram& program);
    // The lit program's u_isoColors (at `location`), sent only when it changes within the pass.
    void SetIsoColoring(std::int32_t location, bool on);
    // The UI overlay image over the frame; `transparent` drops its nearly clear pixels.
    void DrawOverlay(const SImageBGRA& image, bool transparent);
    // The overlay texture: defined when the image size changes, refilled from the image (rows
    // top-down). DrawOverlayTexture blends the last image over the frame without sending it
    // again (premultiplied alpha).
    void SetOverlayImage(const SImageBGRA& image);
    void DrawOverlayTexture(bool transparent);
    std::uint64_t GetOverlayBytes() const { return m_overlayBytes; }
    // Shows the frame in the target's window (blit and swap); finishes the GL work elsewhere.
    void Present(CGLTarget& target);
    // Copies the colour target into the image (rows top-down, scaled into the image less its
    // margins). False when the image is empty or the rectangle has no pixels.
    bool CaptureImage(SImageBGRA& image);

    void SetMaterial(const float (&ambient)[4], const float (&diffuse)[4], const float (&specular)[4], float shininess);
    // Material for an object colour 0xAABBGGRR (alpha below 0.01 counts as opaque), uploaded.
    void SetMaterialColor(std::uint32_t color, DRAW_DESC& desc);
    void UploadMaterial();
    void SetLight(std::int32_t index, const SLight& light);
    const SMaterialBlock& MaterialInfo() const { return m_block; }
    // Lights and material to their start values (all marked for upload).
    void ResetLightsAndMaterial();

    // The surface under window pixel (x, y), y downwards from the top row; null on background,
    // non-surfaces and outside the target.
    CGeo* PickSurface(std::int32_t x, std::int32_t y);
    // The 64-bit entity id written there (low half in the first component, high in the
    // second); 0 on background and outside the target.
    std::int64_t PickSurfaceId(std::int32_t x, std::int32_t y);
    // The iso value under the pixel, when the pixel carries one.
    std::optional<double> PickIsoValue(std::int32_t x, std::int32_t y);

    CCamera& Camera() { return m_camera; }
    // Recomputes the inverse and writes the four matrices into the Matrices buffer.
    void UploadMatrices();

    CGLProgram& Program(EProgram p) { return m_programs[p]; }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    std::uint32_t GetFramebufferName() const { return m_framebuffer ? m_framebuffer->GetName() : 0; }
    std::uint32_t GetMatricesBufferName() const { return m_matrices ? m_matrices->GetName() : 0; }
    std::uint32_t GetMaterialBufferName() const { return m_material ? m_material->GetName() : 0; }

    // Texel reads of picking and material uploads so far (what the caches save).
    std::uint64_t GetPickReads() const { return m_pickReads; }
    std::uint64_t GetMaterialUploads() const { return m_materialUploads; }

private:
    struct STexture {
        std::uint32_t name = 0;
        std::uint32_t target = 0;
    };
    template <class Texel>
    struct SPickCache {
        static constexpr int kSize = 8; // a hover touches few pixels per frame
        struct SEntry {
            std::int32_t x, y;
            Texel texel;
        };
        std::array<SEntry, kSize> entries{};
        int count = 0;
        int next = 0;

        const Texel* Find(std::int32_t x, std::int32_t y) const;
        void Add(std::int32_t x, std::int32_t y, const Texel& texel);
        void Clear() { count = next = 0; }
    };
    using IndexTexel = std::array<std::uint32_t, 4>;
    using IsoTexel = std::array<float, 4>;

    void ResizeTargets();
    void BindBlocks();
    // Makes the lit program of the description current (P8 unless vertex or iso colours need
    // P0, whose colour source it selects) and returns it.
    CGLProgram& UseLit(const DRAW_DESC& desc);
    // Switches the colour target's blending to what the material and colour source need.
    void SyncBlending();

    std::array<CGLProgram, PROGRAM_COUNT> m_programs;
    STexture m_overlayTexture;
    STexture m_highlightTexture;
    STexture m_colorTarget;
    STexture m_indexTarget;
    STexture m_isoTarget;
    STexture m_depthTarget;
    std::unique_ptr<CGLBuffer> m_matrices;
    std::unique_ptr<CGLBuffer> m_material;
    std::unique_ptr<CGLFramebuffer> m_framebuffer;
    std::unique_ptr<CGLVertexArray> m_emptyVertexArray;
    const SGLSubroutineUniform* m_getColor = nullptr;
    const SGLSubroutine* m_materialColor = nullptr;
    const SGLSubroutine* m_patchColor = nullptr;
    const CGLProgram* m_current = nullptr; // what the drawing code last made current; null: unknown
    std::int32_t m_isoColoring = -1;       // the lit program's u_isoColors as sent; -1: unknown
    std::int32_t m_blending = -1;          // the colour target's blending as set; -1: unknown
    bool m_vertexColors = false;           // P0 takes the vertex colour (and its alpha)
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    CCamera m_camera;
    SMaterialBlock m_block{};
    bool m_materialDirty = true;
    SPickCache<IndexTexel> m_indexCache;
    SPickCache<IsoTexel> m_isoCache;
    std::vector<std::uint8_t> m_captureBuffer;
    std::uint64_t m_pickReads = 0;
    std::uint64_t m_materialUploads = 0;
    std::int32_t m_overlayWidth = 0;
    std::int32_t m_overlayHeight = 0;
    std::uint64_t m_overlayBytes = 0;
};
