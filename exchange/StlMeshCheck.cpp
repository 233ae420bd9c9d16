#include "exchange/StlMeshCheck.h"

#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kStlSizeShare = 0.005; // the share of the faces' size a point may move
constexpr int kMostSteps = 200;           // samples along a triangle's side at most

using Facets = std::vector<std::array<CVertex, 3>>;

Facets FacetsOf(const CTrirep& mesh)
{
    Facets out;
    out.reserve(static_cast<std::size_t>(std::max(mesh.GetTriangleCount(), 0)));
    mesh.ForEachActiveFacet([&out](const STrirepFacet& f) { out.push_back({f.corner[0], f.corner[1], f.corner[2]}); });
    return out;
}

// Points on triangles no further apart than a step, filed by cells of the reach: whether a
// point lies within the reach of one is found with a look at 27 cells at most, and mostly
// at the first sample of its own cell.
class CSampleCells {
public:
    explicit CSampleCells(double reach) : m_reach(reach) {}

    void Add(const Facets& facets)
    {
        const double step = m_reach / 2.0;
        for (const auto& t : facets) {
            const double size = std::max({t[0].DistanceTo(t[1]), t[1].DistanceTo(t[2]), t[2].DistanceTo(t[0])});
            const int n = std::clamp(static_cast<int>(std::ceil(size / step)), 1, kMostSteps);
            for (int i = 0; i <= n; ++i)
                for (int j = 0; i + j <= n; ++j) {
                    const double a = static_cast<double>(i) / n, b = static_cast<double>(j) / n;
                    const CVertex p = t[0] + (t[1] - t[0]) * a + (t[2] - t[0]) * b;
                    m_samples.push_back({Key(Cell(p.x), Cell(p.y), Cell(p.z)), p});
                }
        }
    }

    void Index()
    {
        std::sort(m_samples.begin(), m_samples.end(),
                  [](const SSample& a, const SSample& b) { return a.key < b.key; });
    }

    bool Near(const CVertex& p) const
    {
        const double reach2 = m_reach * m_reach;
        const std::int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
        for (std::int64_t dx : {0, -1, 1})
            for (std::int64_t dy : {0, -1, 1})
                for (std::int64_t dz : {0, -1, 1}) {
                    const std::uint64_t key = Key(cx + dx, cy + dy, cz + dz);
                    auto it = std::lower_bound(m_samples.begin(), m_samples.end(), key,
                                               [](const SSample& s, std::uint64_t k) { return s.key < k; });
                    for (; it != m_samples.end() && it->key == key; ++it)
                        if (it->p.SquaredDistanceTo(p) <= reach2)
                            return true;
                }
        return false;
    }

private:
    struct SSample {
        std::uint64_t key;
        CVertex p;
    };
    std::int64_t Cell(double x) const { return static_cast<std::int64_t>(std::floor(x / m_reach)); }
    // Cells far apart may share a key: they are only looked at more often.
    static std::uint64_t Key(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        return static_cast<std::uint64_t>(x) * 73856093u ^ static_cast<std::uint64_t>(y) * 19349663u ^
               static_cast<std::uint64_t>(z) * 83492791u;
    }
    double m_reach;
    std::vector<SSample> m_samples;
};

// Whether a corner or edge middle of t lies beyond the reach of the samples.
bool Off(const std::array<CVertex, 3>& t, const CSampleCells& cells)
{
    for (int k = 0; k < 3; ++k)
        if (!cells.Near(t[k]) || !cells.Near(t[k] + (t[(k + 1) % 3] - t[k]) * 0.5))
            return true;
    return false;
}

} // namespace

SStlMeshCheck CheckStlMesh(CGroupArray& group, const CTrirep& merged)
{
    SStlMeshCheck check;
    std::vector<Facets> faces;
    SBox3D box;
    // The surfaces the merge takes, found as it finds them.
    const std::unique_ptr<CGroupArray> surfaces = group.Select([](const CGeo& g) { return g.IsSurface(); });
    if (!surfaces)
        return check;
    surfaces->ForEachMember([&](const CGeo& g) {
        const CTrirep* mesh = g.GetTrirep<CTrirep>();
        faces.push_back(mesh ? FacetsOf(*mesh) : Facets());
        for (const auto& t : faces.back())
            for (const CVertex& c : t)
                box.Add(c);
    });
    check.faces = static_cast<std::int32_t>(faces.size());
    const Facets written = FacetsOf(merged);
    check.triangles = static_cast<std::int32_t>(written.size());
    if (faces.empty())
        return check;
    const double size = box.IsEmpty() ? 0.0 : std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    const double reach = kStlSizeShare * size + kMergeWeld;
    CSampleCells writtenSamples(reach);
    writtenSamples.Add(written);
    writtenSamples.Index();
    CSampleCells faceSamples(reach);
    for (const Facets& f : faces) {
        if (f.empty() || std::any_of(f.begin(), f.end(), [&](const auto& t) { return Off(t, writtenSamples); }))
            ++check.facesOff;
        faceSamples.Add(f);
    }
    faceSamples.Index();
    for (const auto& t : written)
        if (Off(t, faceSamples))
            ++check.trianglesOff;
    return check;
}
