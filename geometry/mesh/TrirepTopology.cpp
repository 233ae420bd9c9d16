// Neighbour links, iso-edge flags, counting and the removal of marked triangles with the
// compaction of the point arrays.
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepLinks.h"
#include "geometry/mesh/TriangleBlocks.h"
#include "geometry/mesh/TrirepTables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// 0.25 |cross|^2 below this: a 3D area below tol::kConfusion.
constexpr double kDegenerateArea2 = tol::kConfusion * tol::kConfusion;

int SlotOfCorner(const std::int32_t (&c)[3], std::int32_t v, int not_slot = -1)
{
    for (int j = 0; j < 3; ++j)
        if (j != not_slot && c[j] == v)
            return j;
    return -1;
}

using CornerOf = std::int32_t (CTripel::*)[3];

// What a block of the parallel linking costs, roughly, and one of the degenerate marks.
constexpr std::int64_t kLinkBlockNanos = 2'000'000;
constexpr std::int64_t kDegenerateBlockNanos = 300'000;

// The links of a mesh whose corners are all set and distinct in every triangle and whose
// every edge belongs to at most two triangles: each triangle takes the other triangle of each
// of its edges, block by block in parallel. Those are the links made in order below (the
// earlier of two triangles finds the later one, and no third triangle shares the edge to
// change either). False, with every link -1, for another mesh.
bool LinkManifold(std::span<CTripel> tris, CornerOf which, const CPointTriangleTable& table)
{
    const std::size_t n = tris.size();
    std::vector<std::uint8_t> other(triblocks::Count(n), 0); // a block met another mesh
    triblocks::ForEachBlock(n, kLinkBlockNanos, [&](std::size_t begin, std::size_t end, std::size_t b) {
                              for (std::size_t t = begin; t < end && !other[b]; ++t) {
                                  CTripel& tri = tris[t];
                                  const auto& c = tri.*which;
                                  if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
                                      other[b] = 1;
                                      break;
                                  }
                                  for (int k = 0; k < 3; ++k) {
                                      const std::int32_t e = c[(k + 2) % 3];
                                      const std::int32_t s = c[(k + 1) % 3];
                                      std::int32_t found = -1;
                                      for (const std::int32_t u : table.Row(e)) {
                                          if (std::size_t(u) == t || SlotOfCorner(tris[std::size_t(u)].*which, s) < 0)
                                              continue;
                                          if (found >= 0)
                                              other[b] = 1; // a third triangle on the edge
                                          found = u;
                                      }
                                      tri.neighbour[k] = found;
                                  }
                              }
                          });
    if (std::find(other.begin(), other.end(), std::uint8_t(1)) == other.end())
        return true;
    for (CTripel& t : tris)
        t.neighbour[0] = t.neighbour[1] = t.neighbour[2] = -1;
    return false;
}

// Links by the corners `which`; skipEqual leaves edges with equal ends alone.
void LinkBy(std::span<CTripel> tris, CornerOf which, bool skipEqual)
{
    for (CTripel& t : tris)
        t.neighbour[0] = t.neighbour[1] = t.neighbour[2] = -1;
    const CPointTriangleTable table(tris, which == &CTripel::point ? CPointTriangleTable::ECorners::Point
                                                                    : CPointTriangleTable::ECorners::Param);
    if (LinkManifold(tris, which, table))
        return;
    const std::int32_t n = std::int32_t(tris.size());
    for (std::int32_t t = 0; t < n; ++t) {
        CTripel& tri = tris[std::size_t(t)];
        const auto& c = tri.*which;
        for (int k = 0; k < 3; ++k) {
            if (tri.neighbour[k] != -1)
                continue;
            const std::int32_t e = c[(k + 2) % 3];
            const std::int32_t s = c[(k + 1) % 3];
            if (e < 0 || s < 0 || (skipEqual && e == s))
                continue;
            const auto row = table.Row(e);
            for (auto it = std::upper_bound(row.begin(), row.end(), t); it != row.end(); ++it) {
                CTripel& u = tris[std::size_t(*it)];
                const auto& cu = u.*which;
                const int i = SlotOfCorner(cu, e);
                // With equal ends the start must be another corner of u than the end.
                const int j = SlotOfCorner(cu, s, e == s ? i : -1);
                if (i < 0 || j < 0)
                    continue;
                tri.neighbour[k] = *it;
                u.neighbour[3 - i - j] = t;
                break;
            }
        }
    }
}

// Used-index map over 0 .. largest corner: new indices in index order; returns the count.
template <class Pick>
std::int32_t MapUsed(std::span<const CTripel> tris, Pick pick, std::vector<std::int32_t>& map)
{
    std::int32_t largest = -1;
    for (const CTripel& t : tris)
        if (const auto* c = pick(t))
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, c[k]);
    map.assign(std::size_t(largest + 1), -1);
    for (const CTripel& t : tris)
        if (const auto* c = pick(t))
            for (int k = 0; k < 3; ++k)
                if (c[k] >= 0)
                    map[std::size_t(c[k])] = 0;
    std::int32_t count = 0;
    for (std::int32_t& m : map)
        if (m == 0)
            m = count++;
    return count;
}

// Moves the used elements of `array` down to their mapped places and cuts it; corners that
// point outside the array become -1.
template <class T, class A>
void CompactArray(std::vector<T, A>& array, std::span<CTripel> tris, CornerOf which)
{
    std::vector<std::int32_t> map;
    MapUsed(std::span<const CTripel>(tris.data(), tris.size()), [which](const CTripel& t) { return &(t.*which)[0]; },
            map);
    // Corners beyond the array name no element; they come last in index order, so cutting
    // the map leaves the other numbers as they are.
    const bool beyond = map.size() > array.size();
    if (beyond)
        map.resize(array.size());
    std::int32_t kept = 0;
    for (std::int32_t m : map)
        if (m >= 0)
            kept = m + 1;
    if (!beyond && std::size_t(kept) == map.size()) {
        array.resize(map.size());
        return;
    }
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] >= 0)
            array[std::size_t(map[i])] = array[i];
    array.resize(std::size_t(kept));
    for (CTripel& t : tris)
        for (std::int32_t& c : t.*which)
            if (c >= 0)
                c = std::size_t(c) < map.size() ? map[std::size_t(c)] : -1;
}

} // namespace

void CTrirep::LinkTriangleNeighbours()
{
    LinkBy(m_triangles, &CTripel::point, true);
}

void CTrirep::LinkParamNeighbours()
{
    LinkBy(m_triangles, &CTripel::param, false);
}

void CTrirep::MarkIsoEdges()
{
    const std::size_t np = m_params.size();
    for (CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            if (a < 0 || b < 0 || std::size_t(a) >= np || std::size_t(b) >= np)
                continue;
            t.edgeFlags[k] |= IsoEdgeFlags(m_params[std::size_t(a)], m_params[std::size_t(b)]);
        }
}

std::int32_t CTrirep::CountUsedPoints() const
{
    std::vector<std::int32_t> map;
    return MapUsed(std::span<const CTripel>(m_triangles), [](const CTripel& t) { return &t.point[0]; }, map);
}

std::int32_t CTrirep::FindUnvisitedTriangle() const
{
    for (const CTripel& t : m_triangles)
        if (!t.visited)
            return t.index;
    return -1;
}

std::int32_t CTrirep::FindUnvisitedBoundaryTriangle() const
{
    for (const CTripel& t : m_triangles)
        if (t.active && !t.visited &&
            ((t.edgeFlags[0] | t.edgeFlags[1] | t.edgeFlags[2]) & EDGE_PARFACE))
            return t.index;
    return -1;
}

std::vector<std::pair<std::int32_t, std::int32_t>> CTrirep::CollectNeighbourPairs(std::size_t room) const
{
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    std::size_t n = 0;
    for (const CTripel& t : m_triangles)
        for (std::int32_t b : t.neighbour)
            n += b >= t.index ? 1 : 0;
    pairs.reserve(std::max(n, room));
    for (std::size_t a = 0; a < m_triangles.size(); ++a)
        for (std::int32_t b : m_triangles[a].neighbour)
            if (b >= std::int32_t(a))
                pairs.emplace_back(std::int32_t(a), b);
    return pairs;
}

std::int32_t CTrirep::MapUsedParamPoints(std::vector<std::int32_t>& map, bool activeOnly) const
{
    return MapUsed(
        std::span<const CTripel>(m_triangles),
        [activeOnly](const CTripel& t) -> const std::int32_t* { return activeOnly && !t.active ? nullptr : &t.param[0]; },
        map);
}

void CTrirep::RemoveDegenerateTriangles()
{
    if (m_triangles.empty())
        return;
    const std::int32_t n = std::int32_t(m_triangles.size());
    bool any = false;
    // Join the two neighbours across a collapsed parameter edge so the hole closes.
    const auto join = [this, n](std::int32_t a, int x, int y, std::uint16_t w) {
        const CTripel& t = m_triangles[std::size_t(a)];
        const std::int32_t X = t.neighbour[x], Y = t.neighbour[y];
        // The slot of `side` that pointed to a now points to `across`.
        const auto relink = [&](std::int32_t side, std::int32_t across) {
            if (side < 0 || side >= n)
                return;
            CTripel& ns = m_triangles[std::size_t(side)];
            const int s = trilinks::SlotOf(ns, a);
            if (s >= 0) {
                ns.neighbour[s] = across;
                ns.edgeFlags[s] = w;
            }
        };
        relink(X, Y);
        relink(Y, X);
    };
    for (std::int32_t a = 0; a < n; ++a) {
        const CTripel& t = m_triangles[std::size_t(a)];
        if (!t.visited)
            continue;
        any = true;
        const std::int32_t* c = t.param;
        const std::uint16_t* f = t.edgeFlags;
        if (c[1] == c[2] && c[0] != c[1])
            join(a, 1, 2, std::uint16_t(f[1] | f[2]));
        else if (c[0] == c[2] && c[1] != c[0])
            join(a, 2, 0, std::uint16_t(f[0] | f[2]));
        else if (c[0] == c[1] && c[2] != c[0])
            join(a, 0, 1, std::uint16_t(f[0] | f[1]));
    }
    if (!any)
        return;
    // Survivors move down in order; links follow through the old-to-new map.
    std::vector<std::int32_t> remap(std::size_t(n), -1);
    std::int32_t kept = 0;
    for (std::int32_t a = 0; a < n; ++a) {
        if (m_triangles[std::size_t(a)].visited)
            continue;
        remap[std::size_t(a)] = kept;
        if (kept != a) {
            m_triangles[std::size_t(kept)] = std::move(m_triangles[std::size_t(a)]);
            // The texture coordinates beside the triangles move down with theirs.
            if (std::size_t(kept) < m_isoTexCoords.size())
                m_isoTexCoords[std::size_t(kept)] =
                    std::size_t(a) < m_isoTexCoords.size() ? m_isoTexCoords[std::size_t(a)] : STriangleTexCoords {};
            if (std::size_t(kept) < m_isoTiles.size())
                m_isoTiles[std::size_t(kept)] = GetIsoTile(a);
        }
        ++kept;
    }
    m_triangles.resize(std::size_t(kept));
    if (m_isoTexCoords.size() > std::size_t(kept))
        m_isoTexCoords.resize(std::size_t(kept));
    if (m_isoTiles.size() > std::size_t(kept))
        m_isoTiles.resize(std::size_t(kept));
    for (std::int32_t a = 0; a < kept; ++a) {
        CTripel& t = m_triangles[std::size_t(a)];
        t.index = a;
        for (std::int32_t& nb : t.neighbour)
            nb = (nb >= 0 && nb < n) ? remap[std::size_t(nb)] : -1;
    }
    if (!m_params.empty())
        CompactArray(m_params, m_triangles, &CTripel::param);
    CompactPoints();
}

void CTrirep::CompactPoints()
{
    if (!m_points.empty())
        CompactArray(m_points, m_triangles, &CTripel::point);
}

void CTrirep::MarkDegenerate()
{
    const std::size_t np = m_points.size();
    triblocks::ForEachBlock(m_triangles.size(), kDegenerateBlockNanos, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            CTripel& t = m_triangles[i];
            const std::int32_t* c = t.point;
            bool degenerate = c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
            if (!degenerate && c[0] >= 0 && c[1] >= 0 && c[2] >= 0 && std::size_t(c[0]) < np &&
                std::size_t(c[1]) < np && std::size_t(c[2]) < np) {
                const CVertex& p0 = m_points[std::size_t(c[0])];
                const CVektor cr = (m_points[std::size_t(c[2])] - p0).Cross(m_points[std::size_t(c[1])] - p0);
                degenerate = 0.25 * cr.SquaredLength() < kDegenerateArea2;
            }
            t.visited = degenerate ? 1 : 0;
        }
    });
    // The marks no longer mirror the active flags.
    Note(ETrirepEvent::VisitUsed);
    RemoveDegenerateTriangles();
}

void CTrirep::RemoveDuplicateTriangles()
{
    const CPointTriangleTable table(m_triangles, CPointTriangleTable::ECorners::Point);
    for (CTripel& t : m_triangles)
        t.visited = 0;
    Note(ETrirepEvent::VisitUsed);
    const auto among = [](std::int32_t v, const std::int32_t (&c)[3]) { return c[0] == v || c[1] == v || c[2] == v; };
    for (CTripel& t : m_triangles) {
        if (t.visited || t.point[0] < 0 || t.point[1] < 0 || t.point[2] < 0)
            continue;
        for (std::int32_t ui : table.Row(t.point[0])) {
            CTripel& u = m_triangles[std::size_t(ui)];
            if (ui == t.index || u.visited)
                continue;
            if (among(t.point[1], u.point) && among(t.point[2], u.point) && among(u.point[0], t.point) &&
                among(u.point[1], t.point) && among(u.point[2], t.point))
                u.visited = 1;
        }
    }
    RemoveDegenerateTriangles();
}

void CTrirep::InitVisitedFlags()
{
    if (Has(TRIREP_VISIT_INIT))
        return;
    for (CTripel& t : m_triangles)
        t.visited = t.active ? 0 : 1;
    Note(ETrirepEvent::VisitInit);
}

void CTrirep::InvertActiveTriangles()
{
    for (CTripel& t : m_triangles) {
        t.active = t.active ? 0 : 1;
        for (std::uint16_t& f : t.edgeFlags)
            if (f & EDGE_PARFACE)
                f = t.active ? std::uint16_t(f | EDGE_INSIDE) : std::uint16_t(f & ~EDGE_INSIDE);
    }
    Note(ETrirepEvent::RegionsClassified);
    Note(ETrirepEvent::VisitUsed);
}

void CTrirep::ReserveMoreTriangles(std::int32_t extra, bool exact)
{
    const std::size_t need = m_triangles.size() + std::size_t(std::max(extra, 0));
    // Positions and links are int32.
    if (need > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("mesh array beyond int32 indices");
    if (need > m_triangles.capacity())
        m_triangles.reserve(exact ? need : std::max(need, 2 * m_triangles.capacity()));
}
