#pragma once
// How far a surface's mesh strays from the surface, the measure of a design's chord tolerance
// that tests and benchmarks check meshes against: the edge midpoints and the centroid of every
// active triangle (corners evaluated from their parameter points) measured against the exact
// surface, each by a Newton projection started at the matching parameter point (the distance to
// the surface point at that parameter point when it is nearer, or when Newton does not converge).
// Cost: four projections a triangle; reads the surface and the mesh only.

#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct SMeshDeviation {
    double largest = 0.0;
    std::int64_t triangles = 0;
};

inline double DistanceToSurface(const CSurface& surface, const CVertex& point, const CVertex& start)
{
    double best = point.DistanceTo(surface.Evaluate(start.x, start.y));
    CVertex found;
    if (surface.ProjectPointNewton(point, start, found))
        best = std::min(best, point.DistanceTo(surface.Evaluate(found.x, found.y)));
    return best;
}

inline SMeshDeviation MeasureMeshDeviation(const CSurface& surface, const CTrirep& mesh)
{
    SMeshDeviation out;
    const auto params = mesh.GetParamPoints();
    std::vector<CVertex> corners(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        corners[i] = surface.Evaluate(params[i].x, params[i].y);
    const auto mid = [](const CVertex& a, const CVertex& b) {
        return CVertex((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
    };
    for (const CTripel& t : mesh.GetTriangles()) {
        if (!t.active)
            continue;
        ++out.triangles;
        const std::size_t i[3] = {std::size_t(t.param[0]), std::size_t(t.param[1]), std::size_t(t.param[2])};
        for (int e = 0; e < 3; ++e) {
            const std::size_t a = i[e], b = i[(e + 1) % 3];
            out.largest = std::max(out.largest, DistanceToSurface(surface, mid(corners[a], corners[b]),
                                                                  mid(params[a], params[b])));
        }
        const CVertex& pa = params[i[0]];
        const CVertex& pb = params[i[1]];
        const CVertex& pc = params[i[2]];
        const CVertex& ca = corners[i[0]];
        const CVertex& cb = corners[i[1]];
        const CVertex& cc = corners[i[2]];
        const CVertex centroid((ca.x + cb.x + cc.x) / 3.0, (ca.y + cb.y + cc.y) / 3.0, (ca.z + cb.z + cc.z) / 3.0);
        const CVertex start((pa.x + pb.x + pc.x) / 3.0, (pa.y + pb.y + pc.y) / 3.0, 0.0);
        out.largest = std::max(out.largest, DistanceToSurface(surface, centroid, start));
    }
    return out;
}
