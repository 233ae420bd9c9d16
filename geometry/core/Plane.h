#pragma once
// An unbounded plane: a point and a unit normal. Cutting and mirror planes, planar faces of
// imported solids, and the argument of every curve's plane intersection.

#include "geometry/core/Geo.h"
#include "geometry/core/Line.h"

// In-plane axes u, v and the normal n of a plane (u x v = n).
struct SPlaneFrame {
    CVektor u;
    CVektor v;
    CVektor n;
};

class CPlane : public CGeo {
    DECLARE_SERIAL(CPlane)
public:
    // Origin (0, 0, 0) with the zero normal (a degenerate plane).
    CPlane() = default;
    // The normal is normalized.
    CPlane(const CVertex& origin, const CVektor& normal);
    // Through p1, normal (p2 - p1) x (p3 - p1) normalized; the zero normal for collinear points.
    CPlane(const CVertex& p1, const CVertex& p2, const CVertex& p3);

    bool IsPlane() const override { return true; }
    std::int32_t GetType() const override { return GEO_PLANE; }
    // The normal goes through the 3x3 block and is not normalized again.
    void Transform(const CMatrix& m) override;
    void Reverse() override { m_normal = -m_normal; }
    CVertex GetStartPoint() const override { return m_origin; }
    CVertex GetEndPoint() const override { return m_origin; }
    void SetStartPoint(const CVertex& p) override { m_origin = p; }
    void SetEndPoint(const CVertex& p) override { m_origin = p; }
    // Signed distance, positive on the side the normal points to; 0 for a degenerate plane.
    double GetDistance(const CVertex& p) const override;
    // A circle of radius 0.2 about the origin, the origin, and origin + 6 x normal (21 points).
    void GenWireframe() override;

    // Puts this plane through the origin with the normal (normalized), as the constructor
    // would, but keeps the entity: no new registration, nothing allocated (hot loops reuse one
    // plane).
    void Set(const CVertex& origin, const CVektor& normal)
    {
        m_origin = origin;
        m_normal = normal.Normalized();
    }
    const CVertex& GetOrigin() const { return m_origin; }
    const CVektor& GetNormal() const { return m_normal; }
    // u: the normalized in-plane part of d (a perpendicular of the normal for d = 0 or d along
    // the normal), turned so that its dominant component is positive; v = n x u.
    SPlaneFrame ProjectDirection(const CVektor& d) const;
    // The box within halfWidth of the origin on the normal's dominant axis, unbounded on the
    // other two: only an approximation for an oblique plane (the mesh code cuts near planes with it).
    SBox3D GetSlabBox(double halfWidth) const { return SBox3D::Slab(m_origin, m_normal, halfWidth); }

private:
    CVertex m_origin;
    CVektor m_normal;
};

// The common line of two planes: its point nearest to the coordinate origin and the unit
// direction N1 x N2. Parallel planes (1 - (N1 . N2)^2 < tol::kParallel) give the zero point and the zero
// direction, which callers test for.
SLine IntersectPlanes(const CPlane& first, const CPlane& second);
