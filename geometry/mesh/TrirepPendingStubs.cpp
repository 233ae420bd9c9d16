// Stand-ins for the topology and trimming operations until their own files land; the
// tessellation calls them by these names. Minimal forms: links, iso edges, point maps and
// removal work; trimming, classification, swaps and smoothing do nothing.
#include "geometry/mesh/Trirep.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

// Renumbers parameter and space points, flags edges along the parameter axes, drops marked
// triangles and links triangles over shared parameter edges. Edge k lies opposite corner k and
// runs from corner (k + 1) % 3 to corner (k + 2) % 3. The visited mark carries the removal
// decision: InitVisitedFlags sets it on inactive triangles, and RemoveDegenerateTriangles drops
// whatever has it set, then calls CompactPoints so that no unused space point stays behind. Both
// linking and removal treat a triangle's index as its position in the list.
std::int32_t CTrirep::MapUsedParamPoints(std::vector<std::int32_t>& map, bool activeOnly) const
{
    std::int32_t largest = -1;
    for (const CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, t.param[k]);
    // Sized by the corners of inactive triangles too, so a caller can look up any non-negative
    // corner even with activeOnly set.
    map.assign(std::size_t(largest + 1), -1);
    for (const CTripel& t : m_triangles)
        if (t.active || !activeOnly)
            for (int k = 0; k < 3; ++k)
                if (t.param[k] >= 0)
                    map[std::size_t(t.param[k])] = 0;
    std::int32_t n = 0;
    // New numbers follow the old order: with points 0, 2 and 5 in use the map becomes 0, -1, 1,
    // -1, -1, 2 and the result is 3.
    for (std::int32_t& m : map)
        if (m == 0)
            m = n++;
    return n;
}

void CTrirep::MarkIsoEdges()
{
    const std::size_t np = m_params.size();
    for (CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            if (a < 0 || b < 0 || std::size_t(a) >= np || std::size_t(b) >= np)
                continue;
            // Equal x means the edge runs along V. Flags are only added here, and an edge whose
            // ends coincide gets both.
            if (std::fabs(m_params[std::size_t(a)].x - m_params[std::size_t(b)].x) < 1e-6)
                t.edgeFlags[k] |= EDGE_V_DIRECTION;
            if (std::fabs(m_params[std::size_t(a)].y - m_params[std::size_t(b)].y) < 1e-6)
                t.edgeFlags[k] |= EDGE_U_DIRECTION;
        }
}

void CTrirep::InitVisitedFlags()
{
    if (Has(TRIREP_VISIT_INIT))
        return;
    for (CTripel& t : m_triangles)
        t.visited = t.active ? 0 : 1;
    Note(ETrirepEvent::VisitInit);
}

void CTrirep::RemoveDegenerateTriangles()
{
    // The whole table is needed before any triangle moves, since a neighbour may stand later in
    // the list.
    std::vector<std::int32_t> newIndex(m_triangles.size(), -1);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_triangles.size(); ++i)
        if (!m_triangles[i].visited)
            newIndex[i] = std::int32_t(kept++);
    std::size_t to = 0;
    for (std::size_t i = 0; i < m_triangles.size(); ++i) {
        if (newIndex[i] < 0)
            continue;
        CTripel& t = m_triangles[i];
        t.index = newIndex[i];
        // A link to a dropped triangle becomes -1, which makes that edge open; negative links stay
        // as they are.
        for (int k = 0; k < 3; ++k)
            if (t.neighbour[k] >= 0)
                t.neighbour[k] = newIndex[std::size_t(t.neighbour[k])];
        if (to != i)
            m_triangles[to] = std::move(t);
        ++to;
    }
    m_triangles.resize(to);
    CompactPoints();
}

void CTrirep::CompactPoints()
{
    if (m_points.empty())
        return;
    std::int32_t largest = -1;
    for (const CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, t.point[k]);
    std::vector<std::int32_t> map(std::size_t(largest + 1), -1);
    for (const CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k)
            if (t.point[k] >= 0)
                map[std::size_t(t.point[k])] = 0;
    std::int32_t n = 0;
    // n never exceeds i, so the forward copy overwrites no point that is still to be read. With
    // corners on 1 and 3 only, point 1 moves to 0 and point 3 to 1.
    for (std::size_t i = 0; i < map.size(); ++i)
        if (map[i] == 0 && i < m_points.size()) {
            m_points[std::size_t(n)] = m_points[i];
            map[i] = n++;
        }
    m_points.resize(std::size_t(n));
    for (CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k)
            if (t.point[k] >= 0)
                t.point[k] = map[std::size_t(t.point[k])];
}

std::pair<std::int32_t, std::int32_t> CTrirep::ClassifyRegions()
{
    return {0, 0};
}

void CTrirep::TrimByLoop(const CVertexArray&) {}
void CTrirep::SwapPassParam() {}
void CTrirep::SwapPass3D() {}
std::int32_t CTrirep::SmoothPoints()
{
    return 0;
}

void LinkParamNeighbours(CTrirep& mesh)
{
    std::span<CTripel> tris = mesh.Triangles();
    std::unordered_map<std::uint64_t, std::int32_t> open;
    open.reserve(tris.size() * 2);
    // The cast through uint32 keeps a negative b from spilling sign bits into the half that holds
    // a.
    const auto key = [](std::int32_t a, std::int32_t b) { return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b); };
    for (CTripel& t : tris)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            // Neighbours of equal orientation run along their common edge in opposite directions,
            // hence the swapped ends.
            const auto it = open.find(key(b, a));
            if (it != open.end()) {
                CTripel& o = tris[std::size_t(it->second >> 2)];
                const int j = it->second & 3;
                t.neighbour[k] = o.index;
                o.neighbour[j] = t.index;
                open.erase(it);
            } else {
                // Packs position and slot: triangle 5, slot 2 gives 22, read back as 22 >> 2 = 5
                // and 22 & 3 = 2. If the same directed edge is already waiting, emplace keeps the
                // first entry.
                open.emplace(key(a, b), (t.index << 2) | k);
            }
        }
}
