// Refinement of a trimmed surface mesh to its chord tolerance. The knot cells are counted to
// meet the tolerance, but the triangles re-made along the trim lines (and the points the
// optimisation moved) are not: here every active triangle asked for (all, or those the trimming
// changed) whose edge midpoints or centroid stray from the surface by more than the tolerance
// is split, and so are the pieces, until none does. Measured as MeshDeviation.h measures a
// mesh, so that a refined mesh passes that measure. Asked to, it also splits the triangles
// whose plane leans from the surface by more than the design's normal angle.
#include "geometry/surfaces/SurfaceTessellation.h"

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/MeshDeviation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

// Edges shorter than this in the parameter plane are never split: their midpoint would come
// within the confusion distance of their ends.
constexpr double kShortestSplit = tol::kShortestParamSplit;
// A surface whose chords do not converge (a singular point, damaged data) stops after this
// many rounds or when the mesh has grown by this factor: memory stays bounded.
constexpr int kMaxRounds = 40;
constexpr std::int64_t kGrowthLimit = 16;
// A leaning triangle is split where an edge's image bows away from the edge by more than this
// share of the chord tolerance.
constexpr double kLeanSag = 0.1;

CVertex Mid(const CVertex& a, const CVertex& b)
{
    return CVertex((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
}

class CChordRefiner {
public:
    CChordRefiner(CTrirep& mesh, const CSurface& surface, double tolerance, double lean)
        : m_mesh(mesh), m_surface(surface), m_tol(tolerance),
          m_leastCosine(lean > 0.0 && lean < kRightAngle ? std::cos(lean) : -1.0)
    {
    }

    // work: the triangles to measure first (ascending, each once).
    std::int32_t Run(std::vector<std::int32_t> work)
    {
        const auto tris = m_mesh.GetTriangles();
        const std::int64_t limit = kGrowthLimit * std::int64_t(tris.size()) + 64;
        std::int32_t inserted = 0;
        for (int round = 0; round < kMaxRounds && !work.empty(); ++round) {
            // Each triangle changes at most once a round; one changed already waits for the next.
            const std::size_t before = m_mesh.GetTriangles().size();
            std::vector<char> touched(before, 0);
            m_shared.assign(3 * before, kUnknown);
            std::vector<std::int32_t> next;
            for (const std::int32_t t : work) {
                if (std::int64_t(m_mesh.GetTriangles().size()) > limit)
                    return inserted;
                if (std::size_t(t) >= before || touched[std::size_t(t)]) {
                    next.push_back(t);
                    continue;
                }
                const CTripel& T = m_mesh.GetTriangles()[std::size_t(t)];
                if (!T.active || !HasParams(T))
                    continue;
                int k = WorstEdge(t, T);
                if (k < 0 && Leans(T))
                    k = MostBowedEdge(T);
                if (k >= 0) {
                    const std::int32_t n = Neighbour(t, k);
                    if (n >= 0 && (std::size_t(n) >= before || touched[std::size_t(n)])) {
                        next.push_back(t);
                        continue;
                    }
                    const CVertex& a = Param(T.param[(k + 1) % 3]);
                    const CVertex& b = Param(T.param[(k + 2) % 3]);
                    const std::int32_t p = m_mesh.AddParamPoint(Mid(a, b));
                    const auto added = std::int32_t(m_mesh.GetTriangles().size());
                    m_mesh.InsertPointOnEdge(t, k, p);
                    touched[std::size_t(t)] = 1;
                    next.push_back(t);
                    next.push_back(added);
                    if (n >= 0) {
                        touched[std::size_t(n)] = 1;
                        next.push_back(n);
                        next.push_back(added + 1);
                    }
                    ++inserted;
                } else if (CentroidDeviation(T) > m_tol) {
                    const CVertex c = T.ParamCentroid();
                    const std::int32_t p = m_mesh.AddParamPoint(CVertex(c.x, c.y, 0.0));
                    const auto added = std::int32_t(m_mesh.GetTriangles().size());
                    m_mesh.InsertPointInTriangle(t, p);
                    touched[std::size_t(t)] = 1;
                    next.insert(next.end(), {t, added, added + 1});
                    ++inserted;
                }
            }
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            work.swap(next);
        }
        return inserted;
    }

private:
    const CVertex& Param(std::int32_t p) const { return m_mesh.GetParamPoints()[std::size_t(p)]; }

    bool HasParams(const CTripel& t) const
    {
        const std::size_t n = m_mesh.GetParamPoints().size();
        for (const std::int32_t p : t.param)
            if (p < 0 || std::size_t(p) >= n)
                return false;
        return true;
    }

    // The surface point of parameter point p, evaluated once (a copy: the cache grows).
    CVertex Corner(std::int32_t p)
    {
        const std::size_t i = std::size_t(p);
        if (i >= m_corners.size()) {
            m_corners.resize(m_mesh.GetParamPoints().size());
            m_known.resize(m_corners.size(), 0);
        }
        if (!m_known[i]) {
            const CVertex& q = Param(p);
            m_corners[i] = m_surface.Evaluate(q.x, q.y);
            m_known[i] = 1;
        }
        return m_corners[i];
    }

    // The neighbour across edge k when it links back, else -1.
    std::int32_t Neighbour(std::int32_t t, int k) const
    {
        const auto tris = m_mesh.GetTriangles();
        const std::int32_t n = tris[std::size_t(t)].neighbour[k];
        if (n < 0 || n == t || std::size_t(n) >= tris.size())
            return -1;
        for (const std::int32_t back : tris[std::size_t(n)].neighbour)
            if (back == t)
                return n;
        return -1;
    }

    // Within the tolerance when the surface point at the parameter midpoint is near enough
    // (the cheap upper bound), else the projected distance decides.
    double Deviation(const CVertex& point, const CVertex& start) const
    {
        const double direct = point.DistanceTo(m_surface.Evaluate(start.x, start.y));
        if (!(direct > m_tol))
            return direct;
        return DistanceToSurface(m_surface, point, start);
    }

    // The edge whose midpoint strays farthest beyond the tolerance (the first on ties), -1
    // when none does.
    int WorstEdge(std::int32_t index, const CTripel& t)
    {
        int worst = -1;
        double largest = m_tol;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            const CVertex& pa = Param(a);
            const CVertex& pb = Param(b);
            const double du = pb.x - pa.x, dv = pb.y - pa.y;
            if (!(std::sqrt(du * du + dv * dv) > kShortestSplit))
                continue;
            double d = kUnknown;
            const std::size_t slot = 3 * std::size_t(index) + std::size_t(k);
            if (slot < m_shared.size())
                d = m_shared[slot];
            if (d == kUnknown) {
                d = Deviation(Mid(Corner(a), Corner(b)), Mid(pa, pb));
                Share(index, k, a, b, d);
            }
            if (d > largest) {
                largest = d;
                worst = k;
            }
        }
        return worst;
    }

    // The neighbour across edge k meets the same midpoint from its side later in the round:
    // it is handed the value (a function of the edge's ends alone) instead of measuring again.
    // A triangle changed in the round is not measured again in it, so the value stays true.
    void Share(std::int32_t index, int k, std::int32_t a, std::int32_t b, double d)
    {
        const std::int32_t n = Neighbour(index, k);
        if (n < 0 || 3 * std::size_t(n) + 2 >= m_shared.size())
            return;
        const CTripel& N = m_mesh.GetTriangles()[std::size_t(n)];
        for (int j = 0; j < 3; ++j) {
            const std::int32_t c = N.param[(j + 1) % 3], e = N.param[(j + 2) % 3];
            if (N.neighbour[j] == index && ((c == a && e == b) || (c == b && e == a))) {
                m_shared[3 * std::size_t(n) + std::size_t(j)] = d;
                return;
            }
        }
    }

    // Whether the triangle's plane leans from the surface at its centroid by more than the
    // design's normal angle. Its corners may all lie on the surface and its edges' midpoints
    // near it, yet a long edge across a narrow face bows away from the surface by as much as
    // the face is wide: the nearest surface point of its midpoint then lies beside the face,
    // and the triangle stands up from it, its area far more than the face's piece under it.
    bool Leans(const CTripel& t)
    {
        if (m_leastCosine < 0.0 || std::fabs(ParamArea(t)) <= kShortestSplit * kShortestSplit)
            return false;
        const CVertex a = Corner(t.param[0]);
        const CVertex b = Corner(t.param[1]);
        const CVertex c = Corner(t.param[2]);
        const CVektor plane = (b - a).Cross(c - a);
        const CVertex centroid = t.ParamCentroid();
        const CVektor normal = m_surface.GetNormal(centroid.x, centroid.y);
        const double lengths = plane.Length() * normal.Length();
        if (!(lengths > 0.0))
            return false; // a flat triangle or a pole: no direction to compare
        return std::fabs(plane.Dot(normal)) < m_leastCosine * lengths;
    }

    // The edge whose image bows farthest from it (the surface point at its parameter midpoint
    // against its own midpoint), -1 when none bows by more than kLeanSag of the tolerance or
    // none may be split: a split there would straighten nothing, and near a pole, where the
    // normal turns within any triangle, the splits would never end.
    int MostBowedEdge(const CTripel& t)
    {
        int worst = -1;
        double largest = kLeanSag * m_tol;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t a = t.param[(k + 1) % 3], b = t.param[(k + 2) % 3];
            const CVertex& pa = Param(a);
            const CVertex& pb = Param(b);
            if (!(std::hypot(pb.x - pa.x, pb.y - pa.y) > kShortestSplit))
                continue;
            const CVertex m = Mid(pa, pb);
            const double bow = Mid(Corner(a), Corner(b)).DistanceTo(m_surface.Evaluate(m.x, m.y));
            if (bow > largest) {
                largest = bow;
                worst = k;
            }
        }
        return worst;
    }

    double CentroidDeviation(const CTripel& t)
    {
        // A sliver has no room for a point inside it.
        if (std::fabs(ParamArea(t)) <= kShortestSplit * kShortestSplit)
            return 0.0;
        const CVertex a = Corner(t.param[0]);
        const CVertex b = Corner(t.param[1]);
        const CVertex c = Corner(t.param[2]);
        const CVertex centroid((a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0);
        const CVertex start = t.ParamCentroid();
        return Deviation(centroid, CVertex(start.x, start.y, 0.0));
    }

    double ParamArea(const CTripel& t) const
    {
        const CVertex& a = Param(t.param[0]);
        const CVertex& b = Param(t.param[1]);
        const CVertex& c = Param(t.param[2]);
        return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }

    static constexpr double kRightAngle = std::numbers::pi / 2.0;

    CTrirep& m_mesh;
    const CSurface& m_surface;
    double m_tol;
    double m_leastCosine; // of the largest lean; negative: not measured
    std::vector<CVertex> m_corners;
    std::vector<char> m_known;
    // Per triangle edge of the round: the deviation its neighbour measured, else kUnknown.
    static constexpr double kUnknown = -1.0;
    std::vector<double> m_shared;
};

} // namespace

std::int32_t RefineToChordTolerance(CTrirep& mesh, const CSurface& surface, double tolerance)
{
    const auto tris = mesh.GetTriangles();
    std::vector<std::int32_t> all;
    for (std::size_t t = 0; t < tris.size(); ++t)
        if (tris[t].active)
            all.push_back(std::int32_t(t));
    return RefineToChordTolerance(mesh, surface, tolerance, std::move(all));
}

std::int32_t RefineToChordTolerance(CTrirep& mesh, const CSurface& surface, double tolerance,
                                    std::vector<std::int32_t> start, double lean)
{
    if (!(tolerance > 0.0) || mesh.GetTriangles().empty())
        return 0;
    const std::size_t n = mesh.GetTriangles().size();
    std::sort(start.begin(), start.end());
    start.erase(std::unique(start.begin(), start.end()), start.end());
    std::erase_if(start, [n](std::int32_t t) { return t < 0 || std::size_t(t) >= n; });
    const std::int32_t inserted = CChordRefiner(mesh, surface, tolerance, lean).Run(std::move(start));
    if (inserted > 0)
        mesh.Note(ETrirepEvent::PointInserted);
    return inserted;
}
