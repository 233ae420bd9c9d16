/*
 * Reads and edits the connectivity of triangles in which slot k holds a corner and also the
 * neighbour and flags of the edge opposite it, between corners k + 1 and k + 2 modulo 3. The pair
 * collector and the table builders only read; the two insertions split triangles in place and
 * repair the links around them, so tables built earlier no longer fit. MarkIsoEdges sets the
 * direction flags that CalcPointFreedom turns into a mask per parameter point, and so has to run
 * before it.
 */
#include "geometry/mesh/MeshEditsInterim.h"

#include <algorithm>
#include <cmath>

namespace interim {

// The test b >= a drops the -1 of an open edge and lists a mutual link once, from its lower
// triangle.
std::vector<std::pair<std::int32_t, std::int32_t>> CollectNeighbourPairs(std::span<const CTripel> tris)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::size_t a = 0; a < tris.size(); ++a)
        for (const std::int32_t b : tris[a].neighbour)
            if (b >= std::int32_t(a))
                out.emplace_back(std::int32_t(a), b);
    return out;
}

int CRows::GetRow(std::int32_t row, std::vector<std::int32_t>& out) const
{
    out.clear();
    if (row >= 0 && std::size_t(row) < rows.size())
        out = rows[std::size_t(row)];
    return static_cast<int>(out.size());
}

namespace {

std::int32_t LargestParam(std::span<const CTripel> tris)
{
    std::int32_t m = -1;
    for (const CTripel& t : tris)
        for (const std::int32_t p : t.param)
            m = std::max(m, p);
    return m;
}

void SortUnique(CRows& r)
{
    for (auto& row : r.rows) {
        std::sort(row.begin(), row.end());
        row.erase(std::unique(row.begin(), row.end()), row.end());
    }
}

} // namespace

CRows BuildEdgeTable(std::span<const CTripel> tris)
{
    CRows r;
    r.rows.resize(std::size_t(LargestParam(tris) + 1));
    for (const CTripel& t : tris)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            if (a < 0 || b < 0)
                continue;
            r.rows[std::size_t(a)].push_back(b);
            r.rows[std::size_t(b)].push_back(a);
        }
    // An inner edge is entered from both of its triangles: (0, 1, 2) and (2, 1, 3) fill row 1 with
    // 2, 0, 3, 2, which becomes 0, 2, 3.
    SortUnique(r);
    return r;
}

CRows BuildParamPointTriangleTable(std::span<const CTripel> tris)
{
    CRows r;
    r.rows.resize(std::size_t(LargestParam(tris) + 1));
    for (const CTripel& t : tris)
        for (const std::int32_t p : t.param)
            if (p >= 0)
                r.rows[std::size_t(p)].push_back(t.index);
    SortUnique(r);
    return r;
}

namespace {

void Repoint(CTrirep& mesh, std::int32_t n, std::int32_t from, std::int32_t to)
{
    if (n < 0 || std::size_t(n) >= mesh.GetTriangles().size())
        return;
    for (std::int32_t& x : mesh.Triangles()[std::size_t(n)].neighbour)
        if (x == from) {
            x = to;
            return;
        }
}

} // namespace

// Splits (v0, v1, v2) into (p, v1, v2) at t, (v0, p, v2) at A and (v0, v1, p) at B. Each keeps one
// outer edge with its flags, while the new inner edges start with flags 0. The index t must be
// valid, as it is not checked.
void InsertPointInTriangle(CTrirep& mesh, std::int32_t t, std::int32_t p)
{
    mesh.Reserve(mesh.GetElementCount() + 2, 0, 0, 0);
    const CTripel copy = mesh.GetTriangles()[std::size_t(t)];
    const std::int32_t A = mesh.AddTriangle(copy);
    const std::int32_t B = mesh.AddTriangle(copy);
    // Taken after the last AddTriangle, since an append may move the storage.
    auto tris = mesh.Triangles();
    CTripel& T = tris[std::size_t(t)];
    CTripel& a = tris[std::size_t(A)];
    CTripel& b = tris[std::size_t(B)];
    const std::int32_t n1 = T.neighbour[1], n2 = T.neighbour[2];
    T.param[0] = p;
    T.neighbour[1] = A;
    T.neighbour[2] = B;
    T.edgeFlags[1] = T.edgeFlags[2] = 0;
    T.cornerValue[1] = T.cornerValue[2] = 0;
    a.param[1] = p;
    a.neighbour[0] = t;
    a.neighbour[2] = B;
    a.edgeFlags[0] = a.edgeFlags[2] = 0;
    a.cornerValue[0] = a.cornerValue[2] = 0;
    Repoint(mesh, n1, t, A);
    b.param[2] = p;
    b.neighbour[0] = t;
    b.neighbour[1] = A;
    b.edgeFlags[0] = b.edgeFlags[1] = 0;
    b.cornerValue[0] = b.cornerValue[1] = 0;
    Repoint(mesh, n2, t, B);
}

// Splits t at p on edge k: t keeps the half towards corner q, and d gets the half towards corner
// m. A neighbour across the edge that links back to t is split as well, so that p does not lie
// inside one of its edges.
int InsertPointOnEdge(CTrirep& mesh, std::int32_t t, int k, std::int32_t p)
{
    mesh.Reserve(mesh.GetElementCount() + 2, 0, 0, 0);
    const int m = (k + 1) % 3, q = (k + 2) % 3;
    const std::int32_t n = mesh.GetTriangles()[std::size_t(t)].neighbour[k];
    const std::int32_t d = mesh.AddTriangle(mesh.GetTriangles()[std::size_t(t)]);
    {
        auto tris = mesh.Triangles();
        CTripel& T = tris[std::size_t(t)];
        CTripel& D = tris[std::size_t(d)];
        const std::int32_t nq = T.neighbour[q];
        T.neighbour[q] = d;
        T.edgeFlags[q] = 0;
        T.cornerValue[q] = 0;
        T.param[m] = p;
        Repoint(mesh, nq, t, d);
        D.neighbour[m] = t;
        D.edgeFlags[m] = 0;
        D.cornerValue[m] = 0;
        D.param[q] = p;
    }
    if (n < 0)
        return p;
    int r = -1;
    for (int j = 0; j < 3; ++j)
        if (mesh.GetTriangles()[std::size_t(n)].neighbour[j] == t)
            r = j;
    if (r < 0)
        return p;
    // Names e before it exists, which needs AddTriangle to hand out consecutive indices.
    mesh.Triangles()[std::size_t(d)].neighbour[k] = d + 1;
    const std::int32_t e = mesh.AddTriangle(mesh.GetTriangles()[std::size_t(n)]);
    auto tris = mesh.Triangles();
    CTripel& N = tris[std::size_t(n)];
    CTripel& E = tris[std::size_t(e)];
    const int m2 = (r + 1) % 3, q2 = (r + 2) % 3;
    const std::int32_t nm = N.neighbour[m2];
    N.edgeFlags[m2] = 0;
    N.cornerValue[m2] = 0;
    // Neighbours run along their shared edge in opposite directions, so N gives up the same point
    // as t did: N goes on bordering t, and E borders d.
    N.param[q2] = p;
    N.neighbour[m2] = e;
    Repoint(mesh, nm, n, e);
    E.edgeFlags[q2] = 0;
    E.cornerValue[q2] = 0;
    E.param[m2] = p;
    E.neighbour[q2] = n;
    E.neighbour[r] = d;
    return r;
}

void MarkIsoEdges(CTrirep& mesh)
{
    const auto params = mesh.GetParamPoints();
    for (CTripel& t : mesh.Triangles())
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            if (a < 0 || b < 0 || std::size_t(a) >= params.size() || std::size_t(b) >= params.size())
                continue;
            // Equal x means that the edge runs along the second parameter, as from (0.5, 0) to
            // (0.5, 1). An edge shorter than 1e-6 in both coordinates gets both flags.
            if (std::abs(params[std::size_t(a)].x - params[std::size_t(b)].x) < 1e-6)
                t.edgeFlags[k] |= EDGE_V_DIRECTION;
            if (std::abs(params[std::size_t(a)].y - params[std::size_t(b)].y) < 1e-6)
                t.edgeFlags[k] |= EDGE_U_DIRECTION;
        }
}

// A point's mask starts at 3, and each fixed edge ending there ANDs in 1 for U, 2 for V, or 0 for
// EDGE_PARFACE or no direction. A point on U edges alone keeps 1; where a U and a V edge meet, 1 &
// 2 leaves 0.
int CalcPointFreedom(std::span<CTripel> tris)
{
    std::vector<int> mask;
    for (const CTripel& t : tris)
        for (const std::int32_t p : t.param)
            if (p >= 0 && std::size_t(p) >= mask.size())
                mask.resize(std::size_t(p) + 1, 3);
    for (const CTripel& t : tris)
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t f = t.edgeFlags[k];
            if (!(f & EDGE_FIXED))
                continue;
            int d = 0;
            if (f & EDGE_PARFACE)
                d = 0;
            else if ((f & EDGE_U_DIRECTION) && !(f & EDGE_V_DIRECTION))
                d = 1;
            else if (f & EDGE_V_DIRECTION)
                d = 2;
            for (const int c : {(k + 1) % 3, (k + 2) % 3})
                if (t.param[c] >= 0)
                    mask[std::size_t(t.param[c])] &= d;
        }
    for (CTripel& t : tris)
        for (int k = 0; k < 3; ++k)
            t.cornerValue[k] = t.param[k] >= 0 ? mask[std::size_t(t.param[k])] : 0;
    int n = 0;
    for (const int m : mask)
        n += m != 0 ? 1 : 0;
    return n;
}

} // namespace interim
