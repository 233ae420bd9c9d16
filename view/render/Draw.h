#pragma once
// The one walk that turns geometry into a picture. The 3D views draw their scene with it pass
// by pass on the OpenGL back end; the 2D back end hands the whole walk to the 2D painter
// (drawing/paint/Paint2D.h), and both choose colours by the painter's one role resolution.
//
// OpenGL back end, per object: a pass override of the object's draw attachment holds while it
// and its members are drawn (restored on every exit); groups mesh their surfaces in one
// parallel loop and draw their members; hidden objects are drawn only when selected or asked
// for; wires (hidden objects, the wireframe pass) as GL lines of P5; surfaces in passes 1, 3, 4,
// 5, 8 as triangles with their entity id for picking; spline curves in draw mode 1 hatched.
//
// Draw buffers are filled on the first draw and again only when the geometry says its drawn
// form is stale, so that an unchanged scene uploads nothing and allocates nothing per frame.
// A store of iso tiles that runs out while buffers are filled leaves the mesh without iso
// coordinates (logged once); the mesh is still drawn.
//
// UI thread, shared context current, the description's pass state set (CRenderer::SetPassState).

#include <cstdint>

class CGeo;
class CTrirep;
class CWireframe;
struct DRAW_DESC;

void Draw(CGeo& geo, DRAW_DESC& desc);
// The colour of the object in this pass into the renderer's material (OpenGL) or the pen or
// brush of the description (2D).
void GetDrawColor(const CGeo& geo, DRAW_DESC& desc, bool lines);
// Iso uniforms, then the mesh's triangles (buffers filled first when stale).
void DrawTrirep(CTrirep& trirep, DRAW_DESC& desc);
// Fills the mesh's triangle buffers unless they are current; false when the mesh has none.
bool UploadTrirepBuffers(CTrirep& trirep);
void DrawWireframe(CWireframe& wire, DRAW_DESC& desc);

// Bytes and calls sent to GL by the buffer and texture uploads of drawing and of the iso store
// (UI thread; never reset by the renderer: take differences).
struct SGLUploadCounters {
    std::uint64_t calls = 0;
    std::uint64_t bytes = 0;
};
SGLUploadCounters& GLUploadCounters();
// How often a mesh was drawn without iso coordinates because the tile store was exhausted.
std::uint64_t IsoStoreExhaustedCount();
