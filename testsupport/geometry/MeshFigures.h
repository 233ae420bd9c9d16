#pragma once
// A face's mesh as views and exports place it: the area and the box of its active triangles,
// their corners evaluated on the surface from their parameters. Zero and an empty box without a
// mesh.

#include "geometry/core/Box.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"

namespace testsupport {

struct SMeshFigures {
    double area = 0.0;
    SBox3D box;
};

inline SMeshFigures MeshFigures(const CSurface& surface)
{
    SMeshFigures out;
    const CTrirep* mesh = surface.GetTrirep();
    if (!mesh)
        return out;
    const auto params = mesh->GetParamPoints();
    for (const CTripel& t : mesh->GetTriangles()) {
        if (!t.active)
            continue;
        CVertex c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = surface.Evaluate(params[t.param[k]].x, params[t.param[k]].y);
            out.box.Add(c[k]);
        }
        out.area += 0.5 * (c[1] - c[0]).Cross(c[2] - c[0]).Length();
    }
    return out;
}

} // namespace testsupport
