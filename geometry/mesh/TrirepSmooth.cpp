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

namespace {

constexpr int kMaxIterations = 5;
constexpr double kSettled = tol::kCoarse; // largest squared displacement that ends the iterations
constexpr double kFractionStep = 0.01; // bisection ends when the bracket is this narrow
constexpr double kMinArea = tol::kRoundOff; // parameter area every triangle around a moved point keeps
// Marks a triangle of another mesh in the corner copy: its area is read through the triangle.
constexpr std::int32_t kForeign = std::numeric_limits<std::int32_t>::min();

} // namespace

std::int32_t CTrirep::SmoothPoints()
{
    MarkIsoEdges();
    if (CalcPointFreedom() == 0)
        return 0;
    ReleaseIsoTiles();
    const CPointAdjacency adjacency = BuildEdgeTable(m_triangles);
    const CPointTriangleTable around = BuildParamPointTriangleTable(m_triangles);

    // The freedom of each used point, from the corner values CalcPointFreedom wrote.
    std::vector<int> freedom(m_params.size(), 0);
    for (const CTripel& t : m_triangles)
        for (int k = 0; k < 3; ++k)
            if (t.param[k] >= 0 && std::size_t(t.param[k]) < freedom.size())
                freedom[std::size_t(t.param[k])] = t.cornerValue[k];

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

    std::int32_t moved = 0;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        for (std::size_t p = 0; p < m_params.size(); ++p) {
            const auto row = adjacency.Row(std::int32_t(p));
            if (!freedom[p] || row.empty())
                continue;
            CVektor sum;
            for (const std::int32_t q : row)
                sum += m_params[std::size_t(q)] - CVertex();
            target[p] = CVertex() + sum / double(row.size());
        }
        moved = 0;
        double largest = 0.0;
        for (std::size_t p = 0; p < m_params.size(); ++p) {
            if (!freedom[p] || adjacency.Row(std::int32_t(p)).empty())
                continue;
            const CVertex old = m_params[p];
            CVertex goal = target[p];
            if (freedom[p] == 1)
                goal.y = old.y;
            else if (freedom[p] == 2)
                goal.x = old.x;
            const CVektor step = goal - old;
            const auto at = [&](double f) { return f < 0.5 ? old + step * f : goal + step * (f - 1.0); };
            tris = around.Row(std::int32_t(p));
            double accepted = 0.0, refused = 1.0;
            if (keepsArea(std::int32_t(p), goal)) {
                accepted = 1.0;
            } else {
                while (refused - accepted > kFractionStep) {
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
        }
        if (largest < kSettled)
            break;
    }
    Note(ETrirepEvent::Smoothed);
    return moved;
}
