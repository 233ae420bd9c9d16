#pragma once
// The area of a surface's mesh as every view and export places it: the active triangles with
// their corners evaluated on the surface from their parameters. 0 without a mesh.

#include "geometry/core/Vertex.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"

namespace testsupport {

inline double MeshArea(const CSurface& surface)
{
    const CTrirep* mesh = surface.GetTrirep();
    if (!mesh)
        return 0.0;
    const auto params = mesh->GetParamPoints();
    double area = 0.0;
    for (const CTripel& t : mesh->GetTriangles()) {
        if (!t.active)
            continue;
        CVertex p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = surface.Evaluate(params[t.param[k]].x, params[t.param[k]].y);
        area += 0.5 * (p[1] - p[0]).Cross(p[2] - p[0]).Length();
    }
    return area;
}

} // namespace testsupport
