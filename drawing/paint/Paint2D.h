#pragma once
// Geometry and dimensions painted on the 2D back end (gfx2d): the drawing sheet, the template
// drawings and the information page paint through here, and the views call it for their 2D
// pages. The OpenGL back end of the same walk lives with the renderer.
//
// Drawings have y upward and the page y downward: every point (u, v) is painted at (u, -v).
// Colours come from the colour setup by role (3 wire, 4 area, 5 wire of a shaded surface,
// 7/8 selected, 9/10 highlighted, 25 hatch lines); an object's own colour word overrides the
// role (plain 0x00BBGGRR, or a palette code 0x1000000 + role). Pens come from the cache by
// colour and the object's line type, brushes by colour.
//
// Back end 4 draws wires, fills (draw mode 2) and the hatch of a spline curve (draw mode 1);
// it draws no triangles, so surfaces appear by their wireframes.

#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"

#include <cstdint>

class CBem;
class CBemGde;
class CColorSetup;
class CGeo;
class CWireframe;
struct SFontDesc;

// The state of one 2D painting, as the 2D half of the draw description.
struct S2DPaintDesc {
    static constexpr std::int32_t kHiddenToo = 1;   // draw hidden objects too
    static constexpr std::int32_t kShadingOn = 4;   // wires of surfaces take role 5

    std::int32_t passKind = 2;                      // 2 wireframe; 1, 3, 4, 5, 8 draw surfaces
    const CColorSetup* colorSetup = nullptr;        // null: the screen defaults of the role table
    gfx2d::CGraphics* graphics = nullptr;
    const gfx2d::CPen* pen = nullptr;               // set by the colour choice
    const gfx2d::CBrush* brush = nullptr;
    std::int32_t flags = 0;
};

// The font of colour setup 2 (printing) or 1 (screen).
const gfx2d::CFont& GetSetupFont(const gfx2d::CGraphics& g, bool printing);
// The setup font for the graphics' own printing flag: what widgets use when they have none.
const gfx2d::CFont& GetDefaultFont(const gfx2d::CGraphics& g);
gfx2d::SLogFont ToLogFont(const SFontDesc& font);

// The colour (0x00BBGGRR) of a role: the setup's, else the screen default; white without a row.
std::uint32_t GetRoleColor(const CColorSetup* setup, std::int32_t role);
// The colour (0x00BBGGRR) of the object in a pass: its role by pass and state, the role's colour,
// the shaded-wire role with kShadingOn, then its own colour word. Both back ends choose by it.
std::uint32_t ResolveDrawColor(const CGeo& geo, const CColorSetup* setup, std::int32_t passKind, std::int32_t flags,
                               bool lines);
// Chooses the pen (lines) or brush (areas) for the object in this pass.
void GetDrawColor(CGeo& geo, S2DPaintDesc& desc, bool lines);

// Draws the object, and a group's members; wireframes are made when missing.
void Draw2D(CGeo& geo, S2DPaintDesc& desc);
void DrawPolylines2D(const CWireframe& wire, S2DPaintDesc& desc);
void FillPolygon2D(const CWireframe& wire, S2DPaintDesc& desc);

// A dimension: each text element's text ("Arial" at the text height, aligned by the style's
// alignment code, turned by the text angle), then each element's lines and arrows.
void DrawBem(const CBem& bem, S2DPaintDesc& desc);
// One display element of a dimension, as DrawBem draws it.
void DrawLabels3D(const CBemGde& element, S2DPaintDesc& desc);
