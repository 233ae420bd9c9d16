// Editing a mesh as a whole: free triangles of the STL reader, appending meshes, iso tiles and
// their texture coordinates, and the alignment of a loaded mesh with a reference mesh.
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"

#include "foundation/IsoTextureMap.h"
#include "geometry/core/Constructions.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

std::int32_t CTrirep::AddTriangle(const CVertex& p0, const CVertex& p1, const CVertex& p2, const CVektor& normal)
{
    CVektor n = normal;
    if (n.SquaredLength() < tol::kConfusion)
        n = (p1 - p0).Cross(p2 - p0);
    if (n.SquaredLength() > tol::kNoNormal) {
        const double length = n.Length();
        n = n / (length < tol::kNoDirection ? 1.0 : length);
    } else {
        n = CVektor(0.0, 0.0, 1.0);
    }
    CTripel t;
    t.active = 1;
    t.point[0] = AddPoint(p0);
    t.point[1] = AddPoint(p1);
    t.point[2] = AddPoint(p2);
    t.normal[0] = t.normal[1] = t.normal[2] = AddNormal(n);
    return AddTriangle(t);
}

void CTrirep::Append(const CTrirep* other)
{
    if (!other || other->m_triangles.empty())
        return;
    ReleaseIsoTiles();
    m_params.clear();
    m_params.shrink_to_fit();
    // Sizes first and room reserved: appending a mesh to itself copies what it held before.
    const std::size_t c = m_points.size(), d = m_normals.size(), f = m_triangles.size();
    const std::size_t oc = other->m_points.size(), od = other->m_normals.size(), of = other->m_triangles.size();
    if (f + of > std::size_t(INT32_MAX) || c + oc > std::size_t(INT32_MAX) || d + od > std::size_t(INT32_MAX))
        throw std::length_error("mesh array beyond int32 indices");
    // Room grows geometrically: a mesh built by appending many parts (the chunks of a large
    // STL file) must not copy everything it holds at every part.
    auto grow = [](auto& v, std::size_t n) {
        if (v.capacity() < n)
            v.reserve(std::max(n, 2 * v.capacity()));
    };
    grow(m_points, c + oc);
    grow(m_normals, d + od);
    grow(m_triangles, f + of);
    for (std::size_t i = 0; i < oc; ++i)
        m_points.push_back(other->m_points[i]);
    for (std::size_t i = 0; i < od; ++i)
        m_normals.push_back(other->m_normals[i]);
    for (std::size_t i = 0; i < of; ++i) {
        CTripel t(other->m_triangles[i]); // no iso tile: the other mesh keeps its tiles
        t.mesh = this;
        t.index = std::int32_t(f + i);
        for (int k = 0; k < 3; ++k) {
            if (t.point[k] >= 0) // -1 (a point no active triangle used) stays no point
                t.point[k] += std::int32_t(c);
            if (t.normal[k] != -1)
                t.normal[k] += std::int32_t(d);
            if (t.neighbour[k] != -1)
                t.neighbour[k] += std::int32_t(f);
        }
        m_triangles.push_back(t);
    }
    m_state = TrirepFlagChange(ETrirepEvent::Merged).set;
}

void CTrirep::ReleaseIsoTiles()
{
    // Whatever was computed is gone with the tiles: the same quantity asked again must
    // compute again.
    m_isoStamp = 0;
    CIsoTextureMap* store = GetIsoTextureMap();
    if (!store)
        return;
    // Tiles are handed out only under the assigned flag, so without it there is nothing to give
    // back; every point insertion comes here, and a scan of all triangles each time would make
    // trimming quadratic.
    if (!Has(TRIREP_ISO_ASSIGNED))
        return;
    std::unordered_set<std::int32_t> seen;
    std::vector<std::int32_t> tiles;
    for (const std::int32_t tile : m_isoTiles)
        if (tile != 0 && seen.insert(tile).second)
            tiles.push_back(tile);
    m_isoTiles.clear();
    std::sort(tiles.begin(), tiles.end());
    if (!tiles.empty())
        store->FreePatches(tiles);
    Note(ETrirepEvent::IsoReleased);
}

void CTrirep::AssignIsoTexCoords()
{
    if (Has(TRIREP_ISO_ASSIGNED) || !m_owner || m_params.empty())
        return;
    const CIsoTextureMap* store = GetIsoTextureMap();
    if (!store)
        return;
    const std::int32_t side = std::min(store->GetSide(), CIsoTextureMap::kMaxSide);
    const std::int32_t perRow = side / CIsoTextureMap::kTileSide;
    if (perRow <= 0)
        return;
    const double s = double(side);
    const double tile = double(CIsoTextureMap::kTileSide);
    const std::size_t nParams = m_params.size();
    m_isoTexCoords.resize(m_triangles.size());
    for (std::size_t i = 0; i < m_triangles.size(); ++i) {
        const CTripel& t = m_triangles[i];
        if (!t.active)
            continue;
        const CVertex c = t.ParamCentroid();
        const std::int32_t su = m_owner->SpanOfU(c.x);
        const std::int32_t sv = m_owner->SpanOfV(c.y);
        const std::int32_t h = GetIsoTile(std::int32_t(i)) & 0xFFFF;
        const double column = double(h % perRow) * tile;
        const double row = double((h / perRow) % perRow) * tile;
        const double layer = double(h / (perRow * perRow));
        for (int k = 0; k < 3; ++k) {
            const std::int32_t p = t.param[k];
            if (p < 0 || std::size_t(p) >= nParams)
                continue;
            const double lu = m_owner->LocalU(m_params[std::size_t(p)].x, su);
            const double lv = m_owner->LocalV(m_params[std::size_t(p)].y, sv);
            m_isoTexCoords[i].corner[k] = CVertex((column + tile * lu) / s, (row + tile * lv) / s, layer);
        }
    }
    Note(ETrirepEvent::IsoAssigned);
}

std::int32_t CTrirep::MarkTrianglesInBox(const SBox3D& box)
{
    InitVisitedFlags();
    const std::size_t n = m_points.size();
    // Bounds included; written as comparisons that hold, so that a point that is not a number
    // is outside.
    const auto within = [&box](const CVertex& p) {
        return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax && p.z >= box.zmin &&
               p.z <= box.zmax;
    };
    std::int32_t count = 0;
    for (CTripel& t : m_triangles) {
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k)
            inside = t.point[k] >= 0 && std::size_t(t.point[k]) < n && within(m_points[std::size_t(t.point[k])]);
        if (inside) {
            t.visited = 1;
            ++count;
        }
    }
    Note(ETrirepEvent::VisitUsed);
    return count;
}

std::int32_t CTrirep::NormalizeOrientation(const CTrirep& reference)
{
    const SBox3D r = reference.GetBoundingBox();
    double sum[3] = {0.0, 0.0, 0.0};
    for (const CVertex& p : reference.m_points) {
        sum[0] += p.x - r.xmin;
        sum[1] += p.y - r.ymax;
        sum[2] += p.z - r.zmin;
    }
    // a: the axis of the smallest component, b: the dominant one (first on ties), c: the third.
    int a = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(sum[k]) < std::fabs(sum[a]))
            a = k;
    const int b0 = CVektor(sum[0], sum[1], sum[2]).DominantAxis() - 1;
    int b = b0;
    if (a == b) {
        // Three equal magnitudes name no axis twice: the axes in x, y, z order.
        a = 0;
        b = 1;
    }
    const int c = 3 - a - b;

    CVektor q[8];
    for (const CVertex& p : m_points) {
        int octant = p.x >= 0.0 ? (p.y >= 0.0 ? 0 : 2) : (p.y >= 0.0 ? 4 : 6);
        octant += p.z < 0.0 ? 1 : 0;
        q[octant] += p - CVertex();
    }
    int o = 0;
    for (int k = 1; k < 8; ++k)
        if (q[k].SquaredLength() > q[o].SquaredLength())
            o = k;
    const double l = q[o].SquaredLength();
    SBox3D box{-0.1, 0.1, -0.1, 0.1, -0.1, 0.1};
    (q[o].x > 0.0 ? box.xmax : box.xmin) = q[o].x > 0.0 ? l : -l;
    (q[o].y > 0.0 ? box.ymax : box.ymin) = q[o].y > 0.0 ? l : -l;
    (q[o].z > 0.0 ? box.zmax : box.zmin) = q[o].z > 0.0 ? l : -l;

    MarkTrianglesInBox(box);
    for (CTripel& t : m_triangles)
        t.visited = t.visited ? 0 : 1;
    Note(ETrirepEvent::VisitUsed);
    RemoveDegenerateTriangles();
    CompactPoints();

    for (CVertex& p : m_points)
        PermuteAxes(p, b + 1, c + 1, a + 1);
    // The box as GetBoundingBox gives it: neither the removal nor the permutation clears it.
    const SBox3D box2 = GetBoundingBox();
    Translate(CVektor(-box2.xmin, -box2.ymax, -box2.zmin));
    return 1;
}
