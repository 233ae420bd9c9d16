#pragma once
// Small meshes built by hand: points used both as parameter points and 3D points, triangles
// by their corner indices, neighbours linked where two triangles share an edge.

#include "geometry/mesh/Trirep.h"

#include <array>
#include <memory>
#include <vector>

namespace meshfix {

// Links every pair of triangles that share an edge (by corner indices).
inline void LinkNeighbours(CTrirep& mesh)
{
    auto tris = mesh.Triangles();
    for (CTripel& t : tris)
        for (int k = 0; k < 3; ++k) {
            const int a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            for (const CTripel& o : tris) {
                if (&o == &t)
                    continue;
                for (int j = 0; j < 3; ++j)
                    if (o.param[(j + 1) % 3] == b && o.param[(j + 2) % 3] == a)
                        t.neighbour[k] = o.index;
            }
        }
}

inline std::unique_ptr<CTrirep> MakeMesh(const std::vector<CVertex>& points, const std::vector<std::array<int, 3>>& tris)
{
    auto mesh = std::make_unique<CTrirep>();
    for (const CVertex& p : points) {
        mesh->AddParamPoint(p);
        mesh->AddPoint(p);
    }
    for (const auto& c : tris) {
        CTripel t;
        t.active = 1;
        for (int k = 0; k < 3; ++k)
            t.param[k] = t.point[k] = c[k];
        mesh->AddTriangle(t);
    }
    LinkNeighbours(*mesh);
    return mesh;
}

// n x n unit cells over [0, n]^2 at z = 0, two counterclockwise triangles a cell; cells where
// skip(i, j) holds are left out. Point (i, j) is j (n + 1) + i.
template <class Skip>
std::unique_ptr<CTrirep> GridMesh(int n, Skip skip)
{
    std::vector<CVertex> pts;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            pts.emplace_back(i, j, 0);
    std::vector<std::array<int, 3>> tris;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (skip(i, j))
                continue;
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            tris.push_back({a, b, d});
            tris.push_back({a, d, c});
        }
    return MakeMesh(pts, tris);
}

// The unit square as (0,0)-(1,0)-(0,1) and (1,1)-(0,1)-(1,0), sharing edge 0 of both.
inline std::unique_ptr<CTrirep> UnitSquare(const CVertex& fourth = CVertex(1, 1, 0))
{
    return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, fourth}, {{0, 1, 2}, {3, 2, 1}});
}

} // namespace meshfix
