#include "exchange/StlMeshCheck.h"

#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/FaceLoopFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kStlShareOfSize = 0.005; // the share of the faces' size a point may move
constexpr double kMergeWeld = 0.1;        // the merge's weld tolerance, mm (GroupTessellation.cpp)
constexpr int kMostSteps = 200;           // samples along a triangle's side at most

using Facets = std::vector<std::array<CVertex, 3>>;

Facets FacetsOf(const CTrirep& mesh)
{
    Facets out;
    out.reserve(static_cast<std::size_t>(std::max(mesh.GetTriangleCount(), 0)));
    mesh.ForEachActiveFacet([&out](const STrirepFacet& f) { out.push_back({f.corner[0], f.corner[1], f.corner[2]}); });
    return out;
}

void AddSamples(const Facets& facets, double step, CSegmentGrid& grid)
{
    for (const auto& t : facets) {
        for (int k = 0; k < 3; ++k)
            grid.AddSegment(t[k], t[(k + 1) % 3]);
        const double size = std::max({t[0].DistanceTo(t[1]), t[1].DistanceTo(t[2]), t[2].DistanceTo(t[0])});
        const int n = std::clamp(static_cast<int>(std::ceil(size / step)), 1, kMostSteps);
        for (int i = 1; i < n; ++i)
            for (int j = 1; i + j < n; ++j) {
                const double a = static_cast<double>(i) / n, b = static_cast<double>(j) / n;
                const CVertex p = t[0] + (t[1] - t[0]) * a + (t[2] - t[0]) * b;
                grid.AddSegment(p, p);
            }
    }
}

// Whether a corner or edge middle of t lies beyond the reach of the grid's samples.
bool Off(const std::array<CVertex, 3>& t, const CSegmentGrid& grid, double reach)
{
    for (int k = 0; k < 3; ++k)
        if (!(grid.Distance(t[k]) <= reach) || !(grid.Distance(t[k] + (t[(k + 1) % 3] - t[k]) * 0.5) <= reach))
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
    const double reach = kStlShareOfSize * size + kMergeWeld;
    CSegmentGrid writtenSamples;
    AddSamples(written, reach / 2.0, writtenSamples);
    writtenSamples.Index(reach);
    CSegmentGrid faceSamples;
    for (const Facets& f : faces) {
        if (f.empty() || std::any_of(f.begin(), f.end(), [&](const auto& t) { return Off(t, writtenSamples, reach); }))
            ++check.facesOff;
        AddSamples(f, reach / 2.0, faceSamples);
    }
    faceSamples.Index(reach);
    for (const auto& t : written)
        if (Off(t, faceSamples, reach))
            ++check.trianglesOff;
    return check;
}
