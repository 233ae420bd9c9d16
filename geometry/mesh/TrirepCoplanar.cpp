// A mesh seen as planar pieces: coplanar regions and their boundary polygons for the export of
// planar faces, and the stripping of triangles on the symmetry and end planes of a loaded mesh.
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepLinks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kStackHint = 10;
// Half-width of the slabs about the planes whose triangles RemoveTrianglesOnPlanes strips (mm).
constexpr double kPlaneSlab = 0.1;

bool PointOf(std::span<const CVertex> points, std::int32_t corner, CVertex& out)
{
    if (corner < 0 || std::size_t(corner) >= points.size())
        return false;
    out = points[std::size_t(corner)];
    return true;
}

// The plane of a region's seed: corner 0 and the unit normal, or the zero normal when the
// triangle has no area to speak of (every distance is then 0: the seed takes its whole
// connected surroundings).
STrianglePlane SeedPlane(const CTripel& t, std::span<const CVertex> points)
{
    CVertex p[3];
    for (int k = 0; k < 3; ++k)
        if (!PointOf(points, t.point[k], p[k]))
            return {};
    return {p[0], (p[1] - p[0]).Cross(p[2] - p[1]).UnitNormalOrZero()};
}

// One entry of a region boundary: edge `edge` of triangle `tri` lies on the boundary. The
// entries form a list linked by index; removed entries stay in the array, unlinked.
struct SBoundaryEntry {
    std::int32_t tri;
    int edge;
    std::int32_t prev;
    std::int32_t next;
};

class CBoundaryList {
public:
    explicit CBoundaryList(std::size_t room) { m_entries.reserve(room); }

    std::int32_t Head() const { return m_head; }
    SBoundaryEntry& operator[](std::int32_t i) { return m_entries[std::size_t(i)]; }
    const SBoundaryEntry& operator[](std::int32_t i) const { return m_entries[std::size_t(i)]; }

    std::int32_t PushBack(std::int32_t tri, int edge)
    {
        const std::int32_t i = std::int32_t(m_entries.size());
        m_entries.push_back({tri, edge, m_tail, -1});
        if (m_tail >= 0)
            m_entries[std::size_t(m_tail)].next = i;
        else
            m_head = i;
        m_tail = i;
        return i;
    }
    std::int32_t InsertBefore(std::int32_t at, std::int32_t tri, int edge)
    {
        const std::int32_t i = std::int32_t(m_entries.size());
        const std::int32_t before = m_entries[std::size_t(at)].prev;
        m_entries.push_back({tri, edge, before, at});
        m_entries[std::size_t(at)].prev = i;
        if (before >= 0)
            m_entries[std::size_t(before)].next = i;
        else
            m_head = i;
        return i;
    }
    void Remove(std::int32_t i)
    {
        const SBoundaryEntry e = m_entries[std::size_t(i)];
        if (e.prev >= 0)
            m_entries[std::size_t(e.prev)].next = e.next;
        else
            m_head = e.next;
        if (e.next >= 0)
            m_entries[std::size_t(e.next)].prev = e.prev;
        else
            m_tail = e.prev;
    }

private:
    std::vector<SBoundaryEntry> m_entries;
    std::int32_t m_head = -1;
    std::int32_t m_tail = -1;
};

} // namespace

std::int32_t CTrirep::GroupCoplanarTriangles(double tolerance)
{
    const std::size_t count = m_triangles.size();
    // Largest triangles seed first; the stable order keeps equal areas in list order, so the
    // regions come out the same on every run. A broken area sorts last.
    std::vector<double> area(count);
    std::vector<std::int32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double a = m_triangles[i].SpaceArea();
        area[i] = std::isnan(a) ? -1.0 : a;
        order[i] = std::int32_t(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&area](std::int32_t a, std::int32_t b) { return area[std::size_t(a)] > area[std::size_t(b)]; });

    InitVisitedFlags(); // inactive triangles start marked and are never grouped
    std::vector<std::int32_t> stack;
    stack.reserve(kStackHint);
    std::int32_t regions = 0;
    for (const std::int32_t s : order) {
        if (m_triangles[std::size_t(s)].visited)
            continue;
        ++regions;
        // Every candidate is measured against the seed's plane, not its neighbour's, so that
        // a slow curve does not creep into one region step by step.
        const STrianglePlane plane = SeedPlane(m_triangles[std::size_t(s)], m_points);
        stack.clear();
        stack.push_back(s);
        while (!stack.empty()) {
            const std::int32_t t = stack.back();
            stack.pop_back();
            CTripel& tri = m_triangles[std::size_t(t)];
            if (tri.visited)
                continue;
            tri.visited = 1;
            tri.work[0] = regions;
            for (int k = 0; k < 3; ++k) {
                int back = -1;
                const std::int32_t u = trilinks::Linked(m_triangles, t, k, back);
                if (u < 0 || m_triangles[std::size_t(u)].visited)
                    continue;
                // The corner of u opposite the shared edge is the only one not yet tested.
                CVertex p;
                if (PointOf(m_points, m_triangles[std::size_t(u)].point[back], p) &&
                    std::abs(plane.Distance(p)) < tolerance)
                    stack.push_back(u);
            }
        }
    }
    Note(ETrirepEvent::VisitUsed);
    return regions;
}

std::unique_ptr<CVertexArray> CTrirep::GetRegionBoundary(std::int32_t region)
{
    const std::int32_t count = std::int32_t(m_triangles.size());
    // Only active triangles carry region numbers of the grouping; an inactive one may hold a
    // stale number of an earlier labelling.
    std::int32_t start = -1;
    for (std::int32_t i = 0; i < count && start < 0; ++i)
        if (m_triangles[std::size_t(i)].active && m_triangles[std::size_t(i)].work[0] == region)
            start = i;
    if (start < 0)
        return nullptr;

    InitVisitedFlags();
    m_triangles[std::size_t(start)].visited = 1;
    // Each triangle joins at most once and adds at most one entry.
    CBoundaryList list(std::size_t(count) + 3);
    for (int k = 0; k < 3; ++k)
        list.PushBack(start, k);

    const std::span<const CTripel> tris = m_triangles;
    const auto borders = [&](std::int32_t entry, std::int32_t u) {
        return trilinks::Linked(tris, list[entry].tri, list[entry].edge) == u;
    };
    // Every step advances or marks a triangle; the bound only guards against a list that
    // malformed links could keep from shrinking.
    const std::int64_t maxSteps = 4 * (std::int64_t(count) + 4);
    std::int64_t steps = 0;
    std::int32_t g = list.Head();
    while (g >= 0 && steps++ < maxSteps) {
        int back = -1;
        const std::int32_t u = trilinks::Linked(tris, list[g].tri, list[g].edge, back);
        if (u < 0 || m_triangles[std::size_t(u)].work[0] != region || m_triangles[std::size_t(u)].visited) {
            g = list[g].next;
            continue;
        }
        m_triangles[std::size_t(u)].visited = 1;
        const int D = back;
        // The run of consecutive entries along u: up to two on either side of g, never
        // across the list's ends.
        std::int32_t first = g, last = g;
        int run = 1;
        for (int n = 0; n < 2 && list[first].prev >= 0 && borders(list[first].prev, u); ++n, ++run)
            first = list[first].prev;
        for (int n = 0; n < 2 && list[last].next >= 0 && borders(list[last].next, u); ++n, ++run)
            last = list[last].next;
        const CTripel& ut = m_triangles[std::size_t(u)];
        if (run == 1) {
            // The boundary now runs around u: its two other edges replace the shared one.
            list[g].tri = u;
            list[g].edge = (D + 2) % 3;
            g = list.InsertBefore(g, u, (D + 1) % 3);
        } else if (run == 2) {
            // u's third edge replaces the two boundary edges it shares.
            const std::int32_t other = list[first == g ? last : first].tri;
            int o = -1;
            for (int k = 0; k < 3 && o < 0; ++k)
                if (k != D && ut.neighbour[k] == other)
                    o = k;
            if (o < 0) {
                g = list[g].next; // links that disagree: u stays out
                continue;
            }
            list[first].tri = u;
            list[first].edge = 3 - o - D;
            list.Remove(last);
            g = first;
        } else if (run == 3) {
            // u filled a notch; the last entry stays and is passed over, its neighbour marked.
            for (std::int32_t e = first; e != last;) {
                const std::int32_t next = list[e].next;
                list.Remove(e);
                e = next;
            }
            g = last;
        } else {
            g = list[g].next;
        }
    }

    auto polygon = std::make_unique<CVertexArray>();
    for (std::int32_t e = list.Head(); e >= 0; e = list[e].next) {
        CVertex p;
        if (PointOf(m_points, m_triangles[std::size_t(list[e].tri)].point[(list[e].edge + 2) % 3], p))
            polygon->Add(p);
    }
    if (!polygon->IsEmpty())
        polygon->Add(polygon->GetAt(0));
    Note(ETrirepEvent::VisitUsed);
    return polygon;
}

void CTrirep::RemoveTrianglesOnPlanes()
{
    // The box before any removal: the end planes are those of the whole mesh.
    const SBox3D box = GetBoundingBox();
    const CPlane planes[4] = {
        CPlane(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 0.0, 1.0)),
        CPlane(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 1.0, 0.0)),
        CPlane(CVertex(box.xmin, box.ymin, box.zmin), CVektor(1.0, 0.0, 0.0)),
        CPlane(CVertex(box.xmax, box.ymax, box.zmax), CVektor(1.0, 0.0, 0.0)),
    };
    for (const CPlane& plane : planes) {
        MarkTrianglesInBox(plane.GetSlabBox(kPlaneSlab));
        RemoveDegenerateTriangles();
    }
    CompactPoints();
}
