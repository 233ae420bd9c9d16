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

std::unique_ptr<CVertexArray> CBezSurf::GetSectionPolyline(const CPlane& plane) const
{
    const CVektor n = plane.GetNormal();
    if (n.SquaredLength() == 0.0 || m_patches.IsEmpty())
        return nullptr;
    const CVertex origin = plane.GetStartPoint();

    // A second axis perpendicular to n, in the plane of its dominant axis and the next one.
    const int axis = n.DominantAxis();
    const int f = (axis - 1) % 3;
    const int h = (f + 1) % 3;
    CVektor reference(0.0, 0.0, 0.0);
    reference[f] = -n[h];
    reference[h] = n[f];

    const CVektor d = n.Normalized();
    CSectionParams params;
    params.planeCount = 1;
    params.firstPlane = params.lastPlane = (origin - CVertex(0.0, 0.0, 0.0)).Dot(d);
    params.rangeStart = params.rangeEnd = params.firstPlane;
    params.direction = d;
    params.secondAxis = reference.Normalized();

    // Sectioned on a copy of the patches, knots and loops (no mesh cloned): the surface
    // keeps its own section family, and an invisible surface is cut all the same.
    CBezSurf work(m_patches, m_knotsU, m_knotsV);
    if (m_trimLoops)
        work.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(*m_trimLoops));
    work.SetVisible(1);
    work.SectionByPlanes(params);
    const CSectionResult* result = work.GetSectionResult();
    if (!result || result->planes.empty())
        return nullptr;

    const CPlaneSection& lines = result->planes.front();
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
    auto out = std::make_unique<CVertexArray>();
    out->Points().reserve(best->size());
    for (const SSectionPoint& p : *best)
        out->Add(CVertex(p.position.x, p.position.y, 0.0));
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
