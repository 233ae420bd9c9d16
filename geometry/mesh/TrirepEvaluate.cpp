// A mesh of the parameter plane turned into 3D geometry: evaluation on the owner surface,
// welding of coincident points, the 3D box and rigid transformation.
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TripelAccess.h"
#include "geometry/mesh/TriangleBlocks.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/PointSearch.h"

#include <algorithm>
#include <bit>
#include <span>

namespace {

// Points of one surface closer than this after evaluation are one point (seams, collapsed
// borders, the shared borders of neighbouring cells).
constexpr double kWeldAfterEvaluation = tol::kConfusion;
// What rewriting the corners of a block of triangles costs, roughly.
constexpr std::int64_t kRewriteBlockNanos = 200'000;
// What reading the corners of a block of triangles costs, roughly.
constexpr std::int64_t kScanBlockNanos = 100'000;

} // namespace

SBox3D CTrirep::GetBoundingBox() const
{
    // Lazily derived data of a mesh that one thread uses at a time (meshes are never const
    // objects; the geometry interface asks through a const call).
    const_cast<CTrirep*>(this)->CalcBoundingBox();
    return m_box;
}

void CTrirep::CalcBoundingBox()
{
    if (Has(TRIREP_BOX_VALID))
        return;
    EvaluatePoints();
    m_box = SBox3D();
    const std::size_t n = m_points.size();
    for (const CTripel& t : m_triangles) {
        if (!t.active)
            continue;
        for (int k = 0; k < 3; ++k)
            if (t.point[k] >= 0 && std::size_t(t.point[k]) < n)
                m_box.Add(m_points[std::size_t(t.point[k])]);
    }
    Note(ETrirepEvent::BoxComputed);
}

void CTrirep::EvaluatePoints()
{
    if (Has(TRIREP_EVALUATED))
        return;
    if (!m_owner || m_params.empty()) {
        Note(ETrirepEvent::Evaluated);
        return;
    }
    // Each parameter point an active triangle uses, numbered in index order.
    std::vector<std::int32_t> map;
    const std::int32_t used = MapUsedParamPoints(map, true);
    m_points.clear();
    m_points.shrink_to_fit();
    m_points.resize(std::size_t(used));
    // A corner beyond the parameter points (a damaged mesh) gets the origin, never a read
    // past the array.
    const std::size_t evaluable = std::min(map.size(), m_params.size());
    for (std::size_t i = 0; i < evaluable; ++i)
        if (map[i] >= 0)
            m_points[std::size_t(map[i])] = m_owner->EvaluateUV(m_params[i].x, m_params[i].y);
    for (CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k) {
            const std::int32_t p = t.param[k];
            t.point[k] = p >= 0 && std::size_t(p) < map.size() ? map[std::size_t(p)] : -1;
        }
    WeldVertices(kWeldAfterEvaluation);
    Note(ETrirepEvent::Evaluated);
}

namespace {

// The largest corner of the triangles, per block and then over the blocks.
std::int32_t LargestPointCorner(std::span<const CTripel> triangles)
{
    std::vector<std::int32_t> largest(triblocks::Count(triangles.size()), -1);
    triblocks::ForEachBlock(triangles.size(), kScanBlockNanos, [&](std::size_t begin, std::size_t end, std::size_t b) {
        largest[b] = tripel::LargestCorner(triangles.subspan(begin, end - begin), &CTripel::point);
    });
    return largest.empty() ? -1 : *std::max_element(largest.begin(), largest.end());
}

} // namespace

namespace {

// A 64-bit fingerprint of what a weld and a link read and write: the points, and the corners,
// links and activity of the triangles, with the counts.
std::uint64_t WeldFingerprint(std::span<const CVertex> points, std::span<const CTripel> triangles)
{
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (std::uint64_t(points.size()) << 32) ^ std::uint64_t(triangles.size());
    const auto mix = [&h](std::uint64_t w) {
        h ^= w * 0xBF58476D1CE4E5B9ull;
        h = (h << 27 | h >> 37) * 0x94D049BB133111EBull;
    };
    for (const CVertex& p : points)
        for (const double c : {p.x, p.y, p.z})
            mix(std::bit_cast<std::uint64_t>(c));
    for (const CTripel& t : triangles) {
        for (int k = 0; k < 3; ++k)
            mix(std::uint64_t(std::uint32_t(t.point[k])) << 32 | std::uint32_t(t.neighbour[k]));
        mix(t.active);
    }
    return h;
}

} // namespace

void CTrirep::NoteWeldedAndLinked(double tolerance)
{
    m_weldedAt = tolerance;
    m_weldedPrint = WeldFingerprint(m_points, m_triangles);
}

bool CTrirep::IsWeldedAndLinked(double tolerance) const
{
    return m_weldedAt >= 0.0 && m_weldedAt >= tolerance && WeldFingerprint(m_points, m_triangles) == m_weldedPrint;
}

void CTrirep::WeldVertices(double tolerance)
{
    m_points.resize(std::size_t(LargestPointCorner(m_triangles) + 1));
    std::vector<std::int32_t> map;
    if (WeldPoints(m_points, map, tolerance) == 0)
        return;
    CompactWelded(map);
}

void CTrirep::WeldVertices(double tolerance, PointKeyList& keys)
{
    m_points.resize(std::size_t(LargestPointCorner(m_triangles) + 1));
    if (keys.size() != m_points.size())
        keys = SortByDistanceToRef(m_points);
    std::vector<std::int32_t> map;
    if (WeldPoints(m_points, keys, map, tolerance) == 0)
        return;
    // The points that stay keep their keys, and their order by key and index.
    std::vector<char> stays(map.size(), 0);
    for (std::size_t i = 0; i < map.size(); ++i)
        stays[i] = map[i] == std::int32_t(i) ? 1 : 0;
    CompactWelded(map);
    std::size_t kept = 0;
    for (const auto& [key, index] : keys)
        if (stays[std::size_t(index)] != 0)
            keys[kept++] = {key, map[std::size_t(index)]};
    keys.resize(kept);
}

void CTrirep::CompactWelded(std::vector<std::int32_t>& map)
{
    ::CompactToRepresentatives(m_points, map);
    m_points.shrink_to_fit();
    triblocks::ForEachBlock(m_triangles.size(), kRewriteBlockNanos, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            CTripel& t = m_triangles[i];
            if (!t.active)
                continue;
            for (int k = 0; k < 3; ++k)
                if (t.point[k] >= 0)
                    t.point[k] = map[std::size_t(t.point[k])];
        }
    });
}

void CTrirep::Transform(const CMatrix& m)
{
    RemoveWireframe();
    for (CVertex& p : m_points)
        TransformPoint(p, m);
    // A mirror turns the triangles' winding and the surface's own normal over: the normals
    // follow them, as a mesh made of the mirrored surface would have them.
    const double turn = m.Determinant() < 0.0 ? -1.0 : 1.0;
    for (CVektor& n : m_normals) {
        n = m.ApplyToVector(n) * turn;
        n.Normalize();
    }
    Note(ETrirepEvent::Transformed);
}

std::size_t CTrirep::GetHeldBytes() const
{
    return (m_params.capacity() + m_points.capacity()) * sizeof(CVertex) + m_normals.capacity() * sizeof(CVektor) +
           m_triangles.capacity() * sizeof(CTripel) + m_isoTexCoords.capacity() * sizeof(STriangleTexCoords) +
           m_isoTiles.capacity() * sizeof(std::int32_t);
}
