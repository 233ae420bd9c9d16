// Relaxing the free parameter points of a trimmed mesh towards the mean of their neighbours.
// Points on fixed edges keep their place (trim edges entirely, knot lines and the domain
// border across the line); a move never lets a triangle around the point fold or vanish.
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/TripelAccess.h"
#include "geometry/mesh/TrirepTables.h"
#include "geometry/mesh/Trirep.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <vector>

namespace {

constexpr int kMaxIterations = 5;
constexpr double kSettled = tol::kCoarse; // largest squared displacement that ends the iterations
// The bisection ends when the bracket is this narrow: a share of the step along the edge.
constexpr double kBracketShare = 1e-2;
constexpr double kMinArea = tol::kRoundOff; // parameter area every triangle around a moved point keeps
// A point stays where its step is shorter than this part of the spread of its neighbours (the
// larger side of their box): such a move changes no triangle's shape to speak of, and without
// the stop the relaxation seeps from the trim lines through the whole mesh in ever smaller
// moves, costing a trimmed face several times the mesh of the face without its cuts.
constexpr double kNegligibleStepShare = 1.0 / 64.0;
// Marks a triangle of another mesh in the corner copy: its area is read through the triangle.
constexpr std::int32_t kForeign = std::numeric_limits<std::int32_t>::min();
// How far from the given triangles a limited smoothing reaches, in edges: the triangles re-made
// along a cut get room to even out, and the mesh beyond keeps the places it was made with.
constexpr int kNearRings = 2;

// Freedom 0 for every point but the corners of the triangles and those up to kNearRings edges
// from them.
void KeepNear(std::span<const std::int32_t> near, const CPointAdjacency& adjacency, std::span<const CTripel> triangles,
              std::vector<int>& freedom)
{
    std::vector<char> keep(freedom.size(), 0);
    std::vector<std::int32_t> ring, next;
    const auto add = [&](std::int32_t p, std::vector<std::int32_t>& into) {
        if (p >= 0 && std::size_t(p) < keep.size() && !keep[std::size_t(p)]) {
            keep[std::size_t(p)] = 1;
            into.push_back(p);
        }
    };
    for (const std::int32_t t : near)
        if (t >= 0 && std::size_t(t) < triangles.size())
            for (const std::int32_t p : triangles[std::size_t(t)].param)
                add(p, ring);
    for (int r = 0; r < kNearRings; ++r) {
        next.clear();
        for (const std::int32_t p : ring)
            for (const std::int32_t q : adjacency.Row(p))
                add(q, next);
        ring.swap(next);
    }
    for (std::size_t p = 0; p < freedom.size(); ++p)
        if (!keep[p])
            freedom[p] = 0;
}

} // namespace

std::int32_t CTrirep::SmoothPoints()
{
    return Smooth(nullptr);
}

std::int32_t CTrirep::SmoothPointsNear(std::span<const std::int32_t> triangles)
{
    return Smooth(&triangles);
}

std::int32_t CTrirep::Smooth(const std::span<const std::int32_t>* near)
{
    MarkIsoEdges();
    std::vector<std::uint8_t> mask;
    if (CalcPointFreedom(mask) == 0)
        return 0;
    ReleaseIsoTiles();
    const CPointAdjacency adjacency = BuildEdgeTable(m_triangles);
    const CPointTriangleTable around = BuildParamPointTriangleTable(m_triangles);

    // The freedom of each point a triangle uses (the others stay fixed).
    std::vector<int> freedom(m_params.size(), 0);
    for (const CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k)
            if (t.param[k] >= 0 && std::size_t(t.param[k]) < freedom.size())
                freedom[std::size_t(t.param[k])] = mask[std::size_t(t.param[k])];
    if (near)
        KeepNear(*near, adjacency, m_triangles, freedom);

    std::vector<CVertex> target(m_params.size());
    std::span<const std::int32_t> tris;
    // ParamArea from a compact copy of the corners, read straight from this mesh's points:
    // the test runs for every triangle around every point in every iteration, and the
    // corners do not change here (the points only move).
    const std::span<const CVertex> params(m_params);
    std::vector<std::array<std::int32_t, 3>> corners(m_triangles.size());
    for (std::size_t i = 0; i < m_triangles.size(); ++i) {
        const CTripel& t = m_triangles[i];
        corners[i] = {t.param[0], t.param[1], t.param[2]};
        if (t.mesh != this)
            corners[i][0] = kForeign;
    }
    const auto area = [&](std::int32_t ti) {
        const std::array<std::int32_t, 3>& c = corners[std::size_t(ti)];
        if (c[0] == kForeign)
            return m_triangles[std::size_t(ti)].ParamArea();
        CVertex p[3];
        const std::int32_t idx[3] = {c[0], c[1], c[2]};
        return tripel::Corners(params, idx, p) ? tripel::SignedArea(p[0], p[1], p[2]) : 0.0;
    };
    const auto keepsArea = [&](std::int32_t p, const CVertex& at) {
        const CVertex old = m_params[std::size_t(p)];
        m_params[std::size_t(p)] = at;
        bool ok = true;
        for (const std::int32_t ti : tris)
            if (!(area(ti) >= kMinArea)) {
                ok = false;
                break;
            }
        m_params[std::size_t(p)] = old;
        return ok;
    };

    // Only what can move is visited again. A point's target (the mean of its neighbours at the
    // start of an iteration) changes only after a neighbour moved in the iteration before, and
    // a point whose target, own place and neighbours' places are those of its last visit meets
    // the same area tests and stays again. So an iteration visits the points that moved in the
    // one before, their neighbours, and the later neighbours of a point that moves in it, in
    // index order: the same moves, in the same order, as visiting every free point.
    const auto movable = [&](std::size_t p) { return freedom[p] != 0 && !adjacency.Row(std::int32_t(p)).empty(); };
    std::vector<double> spread(m_params.size(), 0.0);
    const auto aim = [&](std::size_t p) {
        const auto row = adjacency.Row(std::int32_t(p));
        CVektor sum;
        const CVertex& first = m_params[std::size_t(row.front())];
        double lowX = first.x, highX = first.x, lowY = first.y, highY = first.y;
        for (const std::int32_t q : row) {
            const CVertex& v = m_params[std::size_t(q)];
            sum += v - CVertex();
            lowX = std::min(lowX, v.x);
            highX = std::max(highX, v.x);
            lowY = std::min(lowY, v.y);
            highY = std::max(highY, v.y);
        }
        target[p] = CVertex() + sum / double(row.size());
        spread[p] = std::max(highX - lowX, highY - lowY);
    };
    // What a move of p changes: the targets of its neighbours and the area tests of the corners
    // of the triangles around it (the same points in a sound mesh).
    const auto touched = [&](std::int32_t p, auto&& mark) {
        for (const std::int32_t q : adjacency.Row(p))
            mark(std::size_t(q));
        for (const std::int32_t ti : around.Row(p))
            for (const std::int32_t c : corners[std::size_t(ti)])
                if (c >= 0 && std::size_t(c) < m_params.size())
                    mark(std::size_t(c));
    };
    std::vector<char> visit(m_params.size(), 0);
    std::vector<std::int32_t> movedBefore, movedNow;
    for (std::size_t p = 0; p < m_params.size(); ++p)
        if (movable(p)) {
            aim(p);
            visit[p] = 1;
        }
    std::int32_t moved = 0;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        if (iteration > 0) {
            // Every target from the places at the start of the iteration, before any move.
            for (const std::int32_t m : movedBefore)
                for (const std::int32_t q : adjacency.Row(m))
                    if (movable(std::size_t(q)))
                        aim(std::size_t(q));
            for (const std::int32_t m : movedBefore) {
                visit[std::size_t(m)] = 1;
                touched(m, [&](std::size_t q) { visit[q] = 1; });
            }
        }
        movedNow.clear();
        moved = 0;
        double largest = 0.0;
        for (std::size_t p = 0; p < m_params.size(); ++p) {
            if (!visit[p])
                continue;
            visit[p] = 0;
            if (!movable(p))
                continue;
            const CVertex old = m_params[p];
            CVertex goal = target[p];
            if (freedom[p] == 1)
                goal.y = old.y;
            else if (freedom[p] == 2)
                goal.x = old.x;
            const CVektor step = goal - old;
            if (!(step.Length() > kNegligibleStepShare * spread[p]))
                continue;
            const auto at = [&](double f) { return f < 0.5 ? old + step * f : goal + step * (f - 1.0); };
            tris = around.Row(std::int32_t(p));
            double accepted = 0.0, refused = 1.0;
            if (keepsArea(std::int32_t(p), goal)) {
                accepted = 1.0;
            } else {
                while (refused - accepted > kBracketShare) {
                    const double mid = 0.5 * (accepted + refused);
                    (keepsArea(std::int32_t(p), at(mid)) ? accepted : refused) = mid;
                }
            }
            if (accepted == 0.0)
                continue;
            const CVertex now = at(accepted);
            if (now == old)
                continue;
            m_params[p] = now;
            ++moved;
            largest = std::max(largest, now.SquaredDistanceTo(old));
            movedNow.push_back(std::int32_t(p));
            touched(std::int32_t(p), [&](std::size_t q) {
                if (q > p)
                    visit[q] = 1;
            });
        }
        if (largest < kSettled)
            break;
        movedBefore.swap(movedNow);
    }
    Note(ETrirepEvent::Smoothed);
    return moved;
}
