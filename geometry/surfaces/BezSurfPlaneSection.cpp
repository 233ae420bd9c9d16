// Plane sections of a Bezier surface handed out as a parameter polyline and as a cubic curve
// across the patch columns.

#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The one-plane family of the plane: its position along the unit normal, the normal and a
// second axis perpendicular to it, in the plane of its dominant axis and the next one.
CSectionParams OnePlane(const CPlane& plane)
{
    const CVektor n = plane.GetNormal();
    const int axis = n.DominantAxis();
    const int f = (axis - 1) % 3;
    const int h = (f + 1) % 3;
    CVektor reference(0.0, 0.0, 0.0);
    reference[f] = -n[h];
    reference[h] = n[f];

    const CVektor d = n.Normalized();
    CSectionParams params;
    params.planeCount = 1;
    params.firstPlane = params.lastPlane = (plane.GetStartPoint() - CVertex(0.0, 0.0, 0.0)).Dot(d);
    params.rangeStart = params.rangeEnd = params.firstPlane;
    params.direction = d;
    params.secondAxis = reference.Normalized();
    return params;
}

bool SameNormal(const CPlane& a, const CPlane& b)
{
    const CVektor m = a.GetNormal(), n = b.GetNormal();
    return m.x == n.x && m.y == n.y && m.z == n.z;
}

} // namespace

std::unique_ptr<CVertexArray> CBezSurf::GetSectionPolyline(const CPlane& plane) const
{
    std::vector<std::unique_ptr<CVertexArray>> one = GetSectionPolylines(std::span<const CPlane>(&plane, 1));
    return std::move(one.front());
}

std::vector<std::unique_ptr<CVertexArray>> CBezSurf::GetSectionPolylines(std::span<const CPlane> planes) const
{
    std::vector<std::unique_ptr<CVertexArray>> out(planes.size());
    if (m_patches.IsEmpty())
        return out;

    // The line of a plane's section that passes nearest to the plane's origin.
    const auto nearest = [&](const CPlaneSection& lines, const CVertex& origin) -> std::unique_ptr<CVertexArray> {
        std::optional<CPlaneSection::Line> best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const CPlaneSection::Line line : lines)
            for (const SSectionPoint& p : line) {
                const double dist = (Evaluate(p.position.x, p.position.y) - origin).SquaredLength();
                if (dist < bestDistance) {
                    bestDistance = dist;
                    best = line;
                }
            }
        if (!best)
            return nullptr;
        auto polyline = std::make_unique<CVertexArray>();
        polyline->Points().reserve(best->size());
        for (const SSectionPoint& p : *best)
            polyline->Add(CVertex(p.position.x, p.position.y, 0.0));
        return polyline;
    };

    // Runs of planes with one normal are cut on one copy, turned into their common frame
    // (the copy is cut as an invisible surface would be all the same).
    std::vector<double> positions;
    for (std::size_t first = 0; first < planes.size();) {
        std::size_t end = first + 1;
        while (end < planes.size() && SameNormal(planes[end], planes[first]))
            ++end;
        if (planes[first].GetNormal().SquaredLength() == 0.0) {
            first = end;
            continue;
        }
        CSectionParams params = OnePlane(planes[first]);
        positions.clear();
        for (std::size_t i = first; i < end; ++i)
            positions.push_back((planes[i].GetStartPoint() - CVertex(0.0, 0.0, 0.0)).Dot(params.direction));
        params.firstPlane = *std::min_element(positions.begin(), positions.end());
        params.lastPlane = *std::max_element(positions.begin(), positions.end());
        const std::vector<CPlaneSection> cuts = CutAtPositions(params, positions, false);
        for (std::size_t i = first; i < end; ++i)
            out[i] = nearest(cuts[i - first], planes[i].GetStartPoint());
        first = end;
    }
    return out;
}

std::unique_ptr<CCseg> CBezSurf::IntersectPlane(const CPlane& plane)
{
    const std::unique_ptr<CVertexArray> s = GetSectionPolyline(plane);
    if (!s)
        return nullptr;
    const std::int32_t nu = m_nu;
    CVertexArray points;
    points.Points().assign(std::size_t(3) * std::size_t(nu) + 1, CVertex(0.0, 0.0, 0.0));

    // The neighbour patch of a joint, cubic along u with its first row put onto the plane.
    const auto onPlane = [&](std::int32_t column, std::int32_t row) {
        CPatch patch = GetPatch(column, row);
        patch.ElevateDegreeU(3);
        patch.MakeSideOrthogonal(plane, 5);
        return patch;
    };
    for (const CVertex& p : s->Points()) {
        std::int32_t knot = -1;
        for (std::int32_t k = 0; k <= nu; ++k)
            if (std::fabs(p.x - DomainKnot(m_knotsU, k)) <= tol::KnotTolerance(p.x)) {
                knot = k;
                break;
            }
        if (knot < 0)
            continue;
        const std::int32_t row = std::clamp(m_knotsV.FindSpan(p.y), 0, m_nv - 1);
        const std::size_t at = std::size_t(3) * std::size_t(knot);
        points[std::int64_t(at)] = Evaluate(p.x, p.y);
        if (knot < nu) {
            const CPatch patch = onPlane(knot, row);
            points[std::int64_t(at + 1)] = patch.GetNet()(1, 0);
        }
        if (knot > 0) {
            const CPatch patch = onPlane(knot - 1, row);
            const CPointGrid& net = patch.GetNet();
            points[std::int64_t(at - 1)] = net(net.GetColumns() - 2, 0);
        }
    }
    COrder order;
    order.Degrees().assign(std::size_t(nu), std::uint8_t(3));
    return std::make_unique<CCseg>(points, order);
}
