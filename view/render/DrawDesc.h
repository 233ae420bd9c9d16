#pragma once
// The description a picture of geometry is drawn with, pass by pass: what kind of pass, which back
// end, the settings that choose tessellation and colours, and the state the renderer records for
// the drawing code (the program it bound).

#include <cstdint>

class CTridesign;
class CColorSetup;
class CRenderer;
class CGLProgram;
namespace gfx2d { // the 2D back end's graphics, pen and brush
class CGraphics;
struct CPen;
struct CBrush;
} // namespace gfx2d

// Pass kinds.
inline constexpr std::int32_t PASS_SHADED = 1;
inline constexpr std::int32_t PASS_WIREFRAME = 2;
inline constexpr std::int32_t PASS_TRIANGLE_EDGES = 3;
inline constexpr std::int32_t PASS_ISO_COLORS = 4;
inline constexpr std::int32_t PASS_NORMALS = 5;
// Passes 6 to 8 are further passes; surfaces take colour role 27 in 7 and 8, and 8 draws no
// triangles.

// Back ends.
inline constexpr std::int32_t DRAW_BACKEND_OPENGL = 2;
inline constexpr std::int32_t DRAW_BACKEND_2D = 4;

// Flags.
inline constexpr std::int32_t DRAW_HIDDEN_TOO = 1;    // draw hidden objects too
inline constexpr std::int32_t DRAW_VERTEX_COLORS = 2; // surfaces take the vertex colour
inline constexpr std::int32_t DRAW_SHADING_ON = 4;    // wires of surfaces use the shaded-wire colour

struct DRAW_DESC {
    std::int32_t passKind = PASS_SHADED;
    std::int32_t backEnd = DRAW_BACKEND_OPENGL;
    std::int32_t reserved0 = 0; // set by the callers, not read by drawing
    std::int32_t reserved1 = 1;
    const CTridesign* tridesign = nullptr;   // may be null on the 2D back end
    const CColorSetup* colorSetup = nullptr; // null: the default colours of the role table
    gfx2d::CGraphics* graphics = nullptr; // the 2D back end's target
    const gfx2d::CPen* pen = nullptr;     // set by the colour choice on the 2D back end
    const gfx2d::CBrush* brush = nullptr;
    std::int32_t reserved2 = 0;
    double scale = 1.0;
    double reserved3 = 0.0;
    std::int32_t reserved4 = 0;
    CRenderer* renderer = nullptr; // null on the 2D back end
    CGLProgram* currentProgram = nullptr; // set by CRenderer::SetPassState
    std::int32_t flags = 0;
};
