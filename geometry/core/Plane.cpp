#include "geometry/core/Plane.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"

// Stores nothing of its own: files hold only the class reference.
IMPLEMENT_SERIAL(CPlane, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CPlane)

namespace {

// In-plane part of a direction, relative to its length, below which it lies along the normal.
constexpr double kAlongNormal = tol::kParallel;

} // namespace

CPlane::CPlane(const CVertex& origin, const CVektor& normal) : m_origin(origin), m_normal(normal.Normalized()) {}

CPlane::CPlane(const CVertex& p1, const CVertex& p2, const CVertex& p3)
    : m_origin(p1), m_normal((p2 - p1).Cross(p3 - p1).UnitNormalOrZero())
{
}

void CPlane::Transform(const CMatrix& m)
{
    RemoveWireframe();
    TransformPoint(m_origin, m);
    m_normal.Transform(m);
}

double CPlane::GetDistance(const CVertex& p) const
{
    return (p - m_origin).Dot(m_normal);
}

SPlaneFrame CPlane::ProjectDirection(const CVektor& d) const
{
    const CVektor& n = m_normal;
    CVektor u = d - n * d.Dot(n);
    // A direction along the normal leaves only rounding in the plane, which would pick an
    // arbitrary axis or none: such a direction counts as no direction at all.
    if (!(u.SquaredLength() > kAlongNormal * kAlongNormal * d.SquaredLength()))
        u = n.Perpendicular();
    u.Normalize();
    if (u[u.DominantAxis() - 1] < 0.0)
        u = -u;
    return {u, n.Cross(u), n};
}

SLine IntersectPlanes(const CPlane& first, const CPlane& second)
{
    const CVektor& n1 = first.GetNormal();
    const CVektor& n2 = second.GetNormal();
    const CVektor w = n1.Cross(n2);
    double length = w.Length();
    if (length < tol::kNoDirection)
        length = 1.0;
    const double b = n1.Dot(n2);
    const double k = 1.0 - b * b;
    if (k < tol::kParallel)
        return {};
    const double d1 = (first.GetStartPoint() - CVertex()).Dot(n1);
    const double d2 = (second.GetStartPoint() - CVertex()).Dot(n2);
    return {CVertex() + n1 * ((d1 - b * d2) / k) + n2 * ((d2 - b * d1) / k), w / length};
}

std::unique_ptr<CPlane> CVertexArray::FitPlane() const
{
    CVertex centroid;
    if (!m_points.empty()) {
        CVektor sum;
        for (const CVertex& p : m_points)
            sum += p - CVertex();
        sum /= static_cast<double>(m_points.size());
        centroid = CVertex() + sum;
    }
    CVektor normal(0.0, 0.0, 1.0);
    if (m_points.size() > 2) {
        normal = CVektor();
        for (std::size_t j = 1; j < m_points.size(); ++j) {
            const CVektor cross = (m_points[j - 1] - centroid).Cross(m_points[j] - centroid);
            if (cross.SquaredLength() != 0.0)
                normal += cross;
        }
        normal.Normalize();
    }
    return std::make_unique<CPlane>(centroid, normal);
}
