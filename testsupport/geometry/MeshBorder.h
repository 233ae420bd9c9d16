#pragma once
// The border of a surface's mesh as every view and export places it: the ends and the middle
// of each edge of an active triangle that has no active neighbour there, evaluated on the
// surface from their parameters. Edges shorter than `degenerate` (a pole row) and runs along a
// seam lie inside the face in space: left out. Empty without a mesh.

#include "geometry/core/Vertex.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"

#include <cstdint>
#include <vector>

namespace testsupport {

// Calls visit(pa, pb, a, b, corner) for each such border edge: its ends' parameters and points
// and the parameter point of the triangle's third corner (the side of the edge the mesh lies on).
template <class Visit>
void ForEachMeshBorderEdge(const CSurface& surface, double degenerate, Visit&& visit)
{
    const CTrirep* mesh = surface.GetTrirep();
    if (!mesh)
        return;
    const auto params = mesh->GetParamPoints();
    const auto triangles = mesh->GetTriangles();
    for (const CTripel& t : triangles) {
        if (!t.active)
            continue;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t n = t.neighbour[k];
            if (n >= 0 && n < static_cast<std::int32_t>(triangles.size()) && triangles[n].active)
                continue;
            const CVertex& pa = params[t.param[(k + 1) % 3]];
            const CVertex& pb = params[t.param[(k + 2) % 3]];
            const CVertex a = surface.Evaluate(pa.x, pa.y);
            const CVertex b = surface.Evaluate(pb.x, pb.y);
            if (a.DistanceTo(b) < degenerate || surface.IsSeamRun(pa, pb))
                continue;
            visit(pa, pb, a, b, params[t.param[k]]);
        }
    }
}

inline std::vector<CVertex> MeshBorder(const CSurface& surface, double degenerate)
{
    std::vector<CVertex> out;
    ForEachMeshBorderEdge(surface, degenerate,
                          [&](const CVertex& pa, const CVertex& pb, const CVertex& a, const CVertex&, const CVertex&) {
                              out.push_back(a);
                              out.push_back(surface.Evaluate((pa.x + pb.x) / 2.0, (pa.y + pb.y) / 2.0));
                          });
    return out;
}

} // namespace testsupport
