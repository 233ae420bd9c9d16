#include "exchange/StlMeshCheck.h"

#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace {

constexpr double kStlSizeShare = 0.005; // the share of the faces' size a point may move
constexpr int kMostSteps = 200;           // samples along a triangle's side at most

using Corners = std::array<CVertex, 3>;

// Calls f(corners) for every active triangle of the mesh whose corners all exist, in order; f
// returns false to stop. The meshes are read where they lie: no copy of their triangles.
template <class F>
void ForEachTriangle(const CTrirep& mesh, F&& f)
{
    const std::span<const CVertex> points = mesh.GetPoints();
    for (const CTripel& t : mesh.GetTriangles()) {
        if (!t.active)
            continue;
        const std::int32_t a = t.point[0], b = t.point[1], c = t.point[2];
        if (a < 0 || b < 0 || c < 0 || std::size_t(a) >= points.size() || std::size_t(b) >= points.size() ||
            std::size_t(c) >= points.size())
            continue;
        if (!f(Corners{points[std::size_t(a)], points[std::size_t(b)], points[std::size_t(c)]}))
            return;
    }
}

// Points on triangles no further apart than a step, filed by cells of the reach: whether a
// point lies within the reach of one is found with a look at 27 cells at most, and mostly
// at the first sample of its own cell. A triangle within one step has its corners as samples:
// they are taken once per point of the mesh, not once per triangle (a point is a corner of
// about six), so the samples of a fine mesh hold a fraction of the mesh's own size.
class CSampleCells {
public:
    explicit CSampleCells(double reach) : m_reach(reach) {}

    // The samples of the meshes, counted first so that their room is taken once.
    void Build(std::span<const CTrirep* const> meshes)
    {
        std::size_t count = 0;
        for (const CTrirep* mesh : meshes)
            if (mesh)
                count += Samples(*mesh, nullptr);
        m_samples.reserve(count);
        for (const CTrirep* mesh : meshes)
            if (mesh)
                Samples(*mesh, &m_samples);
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

    // Steps along the longest side of a triangle.
    int Steps(const Corners& t) const
    {
        const double step = m_reach / 2.0;
        const double size = std::max({t[0].DistanceTo(t[1]), t[1].DistanceTo(t[2]), t[2].DistanceTo(t[0])});
        return std::clamp(static_cast<int>(std::ceil(size / step)), 1, kMostSteps);
    }

    // The samples of a mesh appended to out, or only counted (out null); returns the count.
    std::size_t Samples(const CTrirep& mesh, std::vector<SSample>* out) const
    {
        const std::span<const CVertex> points = mesh.GetPoints();
        std::vector<char> corner(points.size(), 0);
        std::size_t count = 0;
        const auto add = [&](const CVertex& p) {
            ++count;
            if (out)
                out->push_back({Key(Cell(p.x), Cell(p.y), Cell(p.z)), p});
        };
        for (const CTripel& t : mesh.GetTriangles())
            if (t.active && t.point[0] >= 0 && t.point[1] >= 0 && t.point[2] >= 0 &&
                std::size_t(t.point[0]) < points.size() && std::size_t(t.point[1]) < points.size() &&
                std::size_t(t.point[2]) < points.size())
                for (int k = 0; k < 3; ++k)
                    corner[std::size_t(t.point[k])] = 1;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (corner[i] != 0)
                add(points[i]);
        ForEachTriangle(mesh, [&](const Corners& t) {
            const int n = Steps(t);
            if (n == 1)
                return true; // its corners are in
            for (int i = 0; i <= n; ++i)
                for (int j = 0; i + j <= n; ++j) {
                    const double a = static_cast<double>(i) / n, b = static_cast<double>(j) / n;
                    add(t[0] + (t[1] - t[0]) * a + (t[2] - t[0]) * b);
                }
            return true;
        });
        return count;
    }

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
bool Off(const Corners& t, const CSampleCells& cells)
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
    std::vector<const CTrirep*> faces;
    SBox3D box;
    // The surfaces the merge takes, found as it finds them.
    const std::unique_ptr<CGroupArray> surfaces = group.Select([](const CGeo& g) { return g.IsSurface(); });
    if (!surfaces)
        return check;
    surfaces->ForEachMember([&](const CGeo& g) {
        const CTrirep* mesh = g.GetTrirep<CTrirep>();
        faces.push_back(mesh);
        if (mesh)
            ForEachTriangle(*mesh, [&box](const Corners& t) {
                for (const CVertex& c : t)
                    box.Add(c);
                return true;
            });
    });
    check.faces = static_cast<std::int32_t>(faces.size());
    ForEachTriangle(merged, [&check](const Corners&) {
        ++check.triangles;
        return true;
    });
    if (faces.empty())
        return check;
    const double size = box.IsEmpty() ? 0.0 : std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    const double reach = kStlSizeShare * size + kMergeWeld;
    {
        CSampleCells writtenSamples(reach);
        const CTrirep* const written[] = {&merged};
        writtenSamples.Build(written);
        for (const CTrirep* face : faces) {
            bool off = true; // a face without triangles is lost
            if (face)
                ForEachTriangle(*face, [&](const Corners& t) {
                    off = Off(t, writtenSamples);
                    return !off;
                });
            if (off)
                ++check.facesOff;
        }
    }
    CSampleCells faceSamples(reach);
    faceSamples.Build(faces);
    ForEachTriangle(merged, [&](const Corners& t) {
        if (Off(t, faceSamples))
            ++check.trianglesOff;
        return true;
    });
    return check;
}
