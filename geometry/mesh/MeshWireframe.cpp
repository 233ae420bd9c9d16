/*
 * Turns a mesh's active triangles into closed polylines and attaches them to the mesh in place of
 * its former wireframe.
 */
#include "geometry/mesh/MeshWireframe.h"

#include "geometry/core/GeoAttachments.h"
#include "geometry/mesh/Trirep.h"

std::unique_ptr<CWireframe> MakeMeshWireframe(const CTrirep& mesh)
{
    auto w = std::make_unique<CWireframe>();
    const std::int64_t active = mesh.GetTriangleCount();
    // Four vertices per triangle: 12 triangles reserve 48.
    w->Reserve(active, 4 * active);
    mesh.ForEachActiveFacet([&w](const STrirepFacet& f) {
        const CVertex loop[4] = {f.corner[0], f.corner[1], f.corner[2], f.corner[0]};
        w->AddPolyline(std::span<const CVertex>(loop));
    });
    return w;
}

void CTrirep::GenWireframe()
{
    // Dropped first, so a build that throws leaves no stale wireframe.
    RemoveWireframe();
    AttachWireframe(*this, MakeWireframeAttachment(MakeMeshWireframe(*this)));
}
