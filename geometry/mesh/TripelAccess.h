#pragma once
// Checked reads of a triangle's corners and neighbours inside the mesh layer: an index
// outside its array (-1 included) makes the read fail instead of touching memory.

#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Tripel.h"
#include "geometry/mesh/Trirep.h"

#include <cmath>

namespace tripel {

template <class T>
inline bool Corners(std::span<const T> array, const std::int32_t (&idx)[3], T (&out)[3])
{
    for (int k = 0; k < 3; ++k) {
        if (idx[k] < 0 || std::size_t(idx[k]) >= array.size())
            return false;
        out[k] = array[std::size_t(idx[k])];
    }
    return true;
}

inline bool ParamCorners(const CTripel& t, CVertex (&out)[3])
{
    return t.mesh && Corners(t.mesh->GetParamPoints(), t.param, out);
}

// The same as pointers into the mesh's parameter points (valid until the next append), for the
// hot loops that only read them.
inline bool ParamCornerPointers(const CTripel& t, const CVertex* (&out)[3])
{
    if (!t.mesh)
        return false;
    const std::span<const CVertex> params = t.mesh->GetParamPoints();
    for (int k = 0; k < 3; ++k) {
        if (t.param[k] < 0 || std::size_t(t.param[k]) >= params.size())
            return false;
        out[k] = &params[std::size_t(t.param[k])];
    }
    return true;
}

// The corner after and the corner before k (k in 0 .. 2), without a division.
inline constexpr int kNextCorner[3] = {1, 2, 0};
inline constexpr int kPrevCorner[3] = {2, 0, 1};

// The mean of the parameter corners read from `params`; the origin when a corner is outside.
inline CVertex ParamCentroidIn(std::span<const CVertex> params, const CTripel& t)
{
    CVertex p[3];
    if (!Corners(params, t.param, p))
        return {};
    constexpr double third = 1.0 / 3.0;
    return {(p[0].x + p[1].x + p[2].x) * third, (p[0].y + p[1].y + p[2].y) * third,
            (p[0].z + p[1].z + p[2].z) * third};
}

// The mean of the parameter corners in the triangle's mesh; the origin when a corner cannot be
// read.
inline CVertex ParamCentroid(const CTripel& t)
{
    return t.mesh ? ParamCentroidIn(t.mesh->GetParamPoints(), t) : CVertex();
}

// CTripel::LinkedNeighbour for the hot loops of this layer, inlined: the neighbour across edge
// k when it exists in the triangle's mesh and points back (its slot in `back`), else null.
inline CTripel* LinkedNeighbour(const CTripel& t, int k, int& back)
{
    back = -1;
    if (!t.mesh || k < 0 || k > 2)
        return nullptr;
    const std::int32_t n = t.neighbour[k];
    const std::span<CTripel> tris = t.mesh->Triangles();
    if (n < 0 || n == t.index || std::size_t(n) >= tris.size())
        return nullptr;
    CTripel& other = tris[std::size_t(n)];
    for (int j = 0; j < 3; ++j)
        if (other.neighbour[j] == t.index) {
            back = j;
            return &other;
        }
    return nullptr;
}

inline bool SpaceCorners(const CTripel& t, CVertex (&out)[3])
{
    return t.mesh && Corners(t.mesh->GetPoints(), t.point, out);
}

// The box of three corners, added in corner order.
inline SBox3D BoxOf(const CVertex (&p)[3])
{
    SBox3D box;
    for (const CVertex& c : p)
        box.Add(c);
    return box;
}

// The largest index among the corners `which` of the triangles; -1 when there is none.
inline std::int32_t LargestCorner(std::span<const CTripel> triangles, std::int32_t (CTripel::*which)[3])
{
    std::int32_t m = -1;
    for (const CTripel& t : triangles)
        for (const std::int32_t c : t.*which)
            m = c > m ? c : m;
    return m;
}

inline double SignedArea(const CVertex& a, const CVertex& b, const CVertex& c)
{
    return 0.5 * ((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x));
}

// Unit (b - a) x (c - b); (0, 0, 1) when its squared length is below tol::kNoDirection.
inline CVektor UnitNormal(const CVertex& a, const CVertex& b, const CVertex& c)
{
    const CVektor n = (b - a).Cross(c - b);
    const double sq = n.SquaredLength();
    if (!(sq >= tol::kNoDirection))
        return {0.0, 0.0, 1.0};
    return n / std::sqrt(sq);
}

} // namespace tripel
