// Local refinement of the triangle list (a point into a triangle or onto an edge), the
// movement freedom of parameter points, and the closing of gaps between merged meshes.
#include "geometry/mesh/TripelAccess.h"
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepLinks.h"
#include "geometry/mesh/TrirepTables.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_map>

namespace {

// Gaps up to this size (mm) between open edges of merged meshes are closed.
constexpr double kZipTol = tol::kMeshZipGap;

// Points the slot of triangle `of` that links to `from` at `to`.
void Relink(std::span<CTripel> tris, std::int32_t of, std::int32_t from, std::int32_t to)
{
    if (of < 0 || std::size_t(of) >= tris.size())
        return;
    const int s = trilinks::SlotOf(tris[std::size_t(of)], from);
    if (s >= 0)
        tris[std::size_t(of)].neighbour[s] = to;
}

void ClearEdge(CTripel& t, int k)
{
    t.edgeFlags[k] = 0;
}

using CornerOf = std::int32_t (CTripel::*)[3];

} // namespace

void CTrirep::InsertPointInTriangle(std::int32_t t, std::int32_t p)
{
    if (t < 0 || std::size_t(t) >= m_triangles.size())
        return;
    ReserveMoreTriangles(2);
    const std::int32_t A = std::int32_t(m_triangles.size());
    const std::int32_t B = A + 1;
    m_triangles.push_back(m_triangles[std::size_t(t)]);
    m_triangles.push_back(m_triangles[std::size_t(t)]);
    CTripel& T = m_triangles[std::size_t(t)];
    CTripel& a = m_triangles[std::size_t(A)];
    CTripel& b = m_triangles[std::size_t(B)];
    const std::int32_t n1 = T.neighbour[1], n2 = T.neighbour[2];

    T.param[0] = p;
    T.neighbour[1] = A;
    T.neighbour[2] = B;
    ClearEdge(T, 1);
    ClearEdge(T, 2);

    a.index = A;
    a.param[1] = p;
    a.neighbour[0] = t;
    a.neighbour[2] = B;
    ClearEdge(a, 0);
    ClearEdge(a, 2);
    Relink(m_triangles, n1, t, A);

    b.index = B;
    b.param[2] = p;
    b.neighbour[0] = t;
    b.neighbour[1] = A;
    ClearEdge(b, 0);
    ClearEdge(b, 1);
    Relink(m_triangles, n2, t, B);
}

namespace {

// The edge split of both insertion kinds on the corners `which`; returns the neighbour's slot
// that pointed to t, or -1 when the edge has no (linked) neighbour.
template <class Triangles>
int SplitEdge(Triangles& tris, std::int32_t t, int k, std::int32_t p, CornerOf which)
{
    const int m = (k + 1) % 3, q = (k + 2) % 3;
    int r = -1;
    const std::int32_t n = trilinks::Linked(tris, t, k, r);
    const std::int32_t d = std::int32_t(tris.size());
    tris.push_back(tris[std::size_t(t)]);
    if (n >= 0)
        tris.push_back(tris[std::size_t(n)]);

    CTripel& T = tris[std::size_t(t)];
    CTripel& D = tris[std::size_t(d)];
    const std::int32_t nq = T.neighbour[q];
    T.neighbour[q] = d;
    ClearEdge(T, q);
    (T.*which)[m] = p;

    D.index = d;
    Relink(tris, nq, t, d);
    D.neighbour[m] = t;
    ClearEdge(D, m);
    (D.*which)[q] = p;
    if (n < 0) {
        D.neighbour[k] = -1;
        return -1;
    }

    D.neighbour[k] = d + 1;
    const int m2 = (r + 1) % 3, q2 = (r + 2) % 3;
    CTripel& N = tris[std::size_t(n)];
    CTripel& E = tris[std::size_t(d) + 1];
    const std::int32_t nm = N.neighbour[m2];
    ClearEdge(N, m2);
    (N.*which)[q2] = p;
    N.neighbour[m2] = d + 1;

    E.index = d + 1;
    Relink(tris, nm, n, d + 1);
    ClearEdge(E, q2);
    (E.*which)[m2] = p;
    E.neighbour[q2] = n;
    E.neighbour[r] = d;
    return r;
}

} // namespace

std::int32_t CTrirep::InsertPointOnEdge(std::int32_t t, int k, std::int32_t p)
{
    if (t < 0 || std::size_t(t) >= m_triangles.size() || k < 0 || k > 2)
        return p;
    ReserveMoreTriangles(2);
    const int r = SplitEdge(m_triangles, t, k, p, &CTripel::param);
    return r < 0 ? p : r;
}

void CTrirep::InsertPointOnEdge3D(std::int32_t t, int k, std::int32_t p)
{
    if (t < 0 || std::size_t(t) >= m_triangles.size() || k < 0 || k > 2)
        return;
    ReserveMoreTriangles(2);
    SplitEdge(m_triangles, t, k, p, &CTripel::point);
}

std::int32_t CTrirep::CalcPointFreedom(std::vector<std::uint8_t>& mask) const
{
    const std::int32_t largest = tripel::LargestCorner(m_triangles, &CTripel::param);
    mask.assign(std::size_t(largest + 1), 3);
    for (const CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t f = t.edgeFlags[k];
            if (!(f & EDGE_FIXED))
                continue;
            std::uint8_t d = 0;
            if (f & EDGE_PARFACE)
                d = 0;
            else if ((f & EDGE_U_DIRECTION) && !(f & EDGE_V_DIRECTION))
                d = 1;
            else if (f & EDGE_V_DIRECTION)
                d = 2;
            for (std::int32_t c : {t.param[(k + 1) % 3], t.param[(k + 2) % 3]})
                if (c >= 0)
                    mask[std::size_t(c)] &= d;
        }
    return std::int32_t(std::count_if(mask.begin(), mask.end(), [](std::uint8_t m) { return m != 0; }));
}

std::int32_t CTrirep::CountOpenEdges() const
{
    std::int32_t n = 0;
    for (const CTripel& t : m_triangles)
        for (std::int32_t nb : t.neighbour)
            n += nb == -1 ? 1 : 0;
    return n;
}

namespace {

// Triangles that hold a point as a corner during one zipping pass: the table's row plus the
// triangles that received the point later (splits, merges into it). The table is made at the
// pass's first change (Ready), from the triangles as the pass found them: a pass that closes
// nothing, as every pass over a part that is open by design ends, never makes it.
struct SZipHolders {
    std::optional<CPointTriangleTable> table;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> extra;

    // Before the first triangle of the pass changes.
    void Ready(std::span<const CTripel> triangles)
    {
        if (!table)
            table.emplace(triangles, CPointTriangleTable::ECorners::Point);
    }

    template <class F>
    void ForEach(std::int32_t p, F&& f) const
    {
        for (std::int32_t t : table->Row(p))
            f(t);
        if (const auto it = extra.find(p); it != extra.end())
            for (std::int32_t t : it->second)
                f(t);
    }
};


// Border points by uniform cells, so that an open edge looks only at the points near it. A
// point that can be merged into an end of the edge or split it lies within the tolerance of
// the segment, hence in the cells of the segment's box grown by the tolerance; the candidates
// come back in ascending index order, as the scan of the whole list would meet them.
class CBorderCells {
public:
    CBorderCells(std::span<const CVertex> points, const std::vector<std::int32_t>& list, double cell)
        : m_cell(cell)
    {
        m_entries.reserve(list.size());
        for (std::int32_t p : list) {
            SKey key;
            if (KeyOf(points[std::size_t(p)], key))
                m_entries.push_back({key, p});
        }
        std::sort(m_entries.begin(), m_entries.end(), [](const SEntry& l, const SEntry& r) {
            return l.key != r.key ? l.key < r.key : l.point < r.point;
        });
    }

    // False when the box spans too many cells; the caller then scans the whole list.
    bool Near(const CVertex& a, const CVertex& b, double tol, std::vector<std::int32_t>& out) const
    {
        out.clear();
        SKey lo, hi;
        const CVertex pmin(std::min(a.x, b.x) - tol, std::min(a.y, b.y) - tol, std::min(a.z, b.z) - tol);
        const CVertex pmax(std::max(a.x, b.x) + tol, std::max(a.y, b.y) + tol, std::max(a.z, b.z) + tol);
        if (!KeyOf(pmin, lo) || !KeyOf(pmax, hi))
            return false;
        if ((hi.x - lo.x + 1) * (hi.y - lo.y + 1) * (hi.z - lo.z + 1) > kMaxCells)
            return false;
        for (std::int64_t x = lo.x; x <= hi.x; ++x)
            for (std::int64_t y = lo.y; y <= hi.y; ++y)
                for (std::int64_t z = lo.z; z <= hi.z; ++z) {
                    const SKey key{x, y, z};
                    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                               [](const SEntry& e, const SKey& k) { return e.key < k; });
                    for (; it != m_entries.end() && it->key == key; ++it)
                        out.push_back(it->point);
                }
        std::sort(out.begin(), out.end());
        return true;
    }

private:
    struct SKey {
        std::int64_t x = 0, y = 0, z = 0;
        auto operator<=>(const SKey&) const = default;
    };
    struct SEntry {
        SKey key;
        std::int32_t point;
    };
    static constexpr std::int64_t kMaxCells = 512;

    bool KeyOf(const CVertex& p, SKey& key) const
    {
        const double c[3] = {p.x / m_cell, p.y / m_cell, p.z / m_cell};
        for (double v : c)
            if (!(std::fabs(v) < 1e15))
                return false; // not finite or beyond the cell numbering: never a candidate
        key = {std::int64_t(std::floor(c[0])), std::int64_t(std::floor(c[1])), std::int64_t(std::floor(c[2]))};
        return true;
    }

    double m_cell;
    std::vector<SEntry> m_entries;
};

} // namespace

bool CTrirep::ZipOpenEdges(bool* changed)
{
    if (changed)
        *changed = false;
    if (m_triangles.empty())
        return true;
    // A pass that neither merges nor splits ends the work; a mesh not oriented or not manifold
    // could keep changing, so the passes are bounded by the open edges at the start.
    const std::int32_t bound = CountOpenEdges();
    for (std::int32_t pass = 0; pass < bound; ++pass) {
        if (m_triangles.empty() || CountOpenEdges() == 0)
            return true;
        if (!ZipPass())
            return true;
        if (changed)
            *changed = true;
    }
    return m_triangles.empty() || CountOpenEdges() == 0;
}

bool CTrirep::ZipPass()
{
    struct SEntry {
        std::int32_t t;
        int k;
    };
    const std::size_t np = m_points.size();
    const auto valid = [np](std::int32_t p) { return p >= 0 && std::size_t(p) < np; };
    std::vector<SEntry> entries;
    std::vector<std::uint8_t> border(np, 0); // 1 border point, 2 merged away
    for (const CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k) {
            if (t.neighbour[k] != -1)
                continue;
            const std::int32_t a = t.point[(k + 1) % 3], b = t.point[(k + 2) % 3];
            if (!valid(a) || !valid(b))
                continue;
            entries.push_back({t.index, k});
            border[std::size_t(a)] = border[std::size_t(b)] = 1;
        }
    std::vector<std::int32_t> list;
    for (std::size_t i = 0; i < np; ++i)
        if (border[i])
            list.push_back(std::int32_t(i));
    // Cells about the mean open-edge length, at least twice the tolerance.
    double length = 0.0;
    std::size_t measured = 0;
    for (const SEntry& e : entries) {
        const CTripel& t = m_triangles[std::size_t(e.t)];
        const double l = (m_points[std::size_t(t.point[(e.k + 2) % 3])] - m_points[std::size_t(t.point[(e.k + 1) % 3])]).Length();
        if (std::isfinite(l)) {
            length += l;
            ++measured;
        }
    }
    const double mean = measured ? length / double(measured) : 0.0;
    const CBorderCells cells(m_points, list, std::max(2.0 * kZipTol, mean));
    std::vector<std::int32_t> near;
    SZipHolders holders;
    bool changed = false;
    bool grown = false;
    // Every corner F of the triangles holding F becomes `to`; they now hold `to`.
    const auto merge = [&](std::int32_t f, std::int32_t to) {
        holders.Ready(m_triangles);
        std::vector<std::int32_t>& into = holders.extra[to];
        std::vector<std::int32_t> moved;
        holders.ForEach(f, [&](std::int32_t ti) {
            CTripel& tri = m_triangles[std::size_t(ti)];
            for (std::int32_t& c : tri.point)
                if (c == f) {
                    c = to;
                    moved.push_back(ti);
                }
        });
        into.insert(into.end(), moved.begin(), moved.end());
        border[std::size_t(f)] = 2;
        changed = true;
    };
    // The halves of a split edge join the list, so an edge that meets many points of the other
    // side is closed within this pass rather than one point per pass over the whole mesh.
    for (std::size_t ei = 0; ei < entries.size(); ++ei) {
        const SEntry e = entries[ei];
        if (m_triangles[std::size_t(e.t)].neighbour[e.k] != -1)
            continue; // an earlier split closed it
        const CTripel& t = m_triangles[std::size_t(e.t)];
        const std::int32_t a = t.point[(e.k + 1) % 3], b = t.point[(e.k + 2) % 3];
        // An edge collapsed by a merge earlier in the pass is no side of a gap any more.
        if (!valid(a) || !valid(b) || a == b)
            continue;
        const CVertex A = m_points[std::size_t(a)], B = m_points[std::size_t(b)];
        const CVektor d = (B - A).Normalized();
        // The triangle's own third corner is no point of the other side: splitting at it
        // would leave two degenerate halves, and the removal after the pass would drop the
        // whole triangle.
        const std::int32_t own = t.point[e.k];
        const std::vector<std::int32_t>& candidates = cells.Near(A, B, kZipTol, near) ? near : list;
        for (std::int32_t f : candidates) {
            if (f == a || f == b || f == own || border[std::size_t(f)] != 1)
                continue;
            const CVertex& F = m_points[std::size_t(f)];
            if (d.Cross(F - A).Length() > kZipTol)
                continue;
            if ((A - F).Length() < kZipTol) {
                merge(f, a);
                break;
            }
            if ((B - F).Length() < kZipTol) {
                merge(f, b);
                break;
            }
            if ((A - F).Dot(B - F) <= 0.0) {
                // Most remaining entries split at most once: room for all of them at the first
                // split, so a large mesh is moved once and not left at twice its size (one
                // more, as the split asks room for two when the edge had a neighbour). Edges
                // that split again outgrow it; from then on the room doubles, so the moves stay
                // linear in the mesh.
                holders.Ready(m_triangles);
                if (m_triangles.size() + 2 > m_triangles.capacity()) {
                    ReserveMoreTriangles(std::int32_t(std::min<std::size_t>(entries.size() - ei + 1, 1u << 30)), !grown);
                    grown = true;
                }
                const std::int32_t added = std::int32_t(m_triangles.size());
                InsertPointOnEdge3D(e.t, e.k, f);
                std::vector<std::int32_t>& hf = holders.extra[f];
                hf.push_back(e.t);
                hf.push_back(added);
                for (std::int32_t c : m_triangles[std::size_t(added)].point)
                    if (c != f && c >= 0)
                        holders.extra[c].push_back(added);
                entries.push_back({e.t, e.k});
                entries.push_back({added, e.k});
                changed = true;
                break;
            }
        }
    }
    // A pass that changed nothing leaves the mesh as linked as it came.
    if (changed) {
        MarkDegenerate();
        LinkTriangleNeighbours();
    }
    return changed;
}
