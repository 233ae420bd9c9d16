#pragma once
// A right circular cylinder or cone: an axis frame, the radius at the origin and the half
// angle (0 for a cylinder). The STEP and IGES readers make one; the surface code turns it into
// a rational surface.

#include "geometry/core/Geo.h"

#include <memory>

class CFaceLoops;
class CNurbsSurf;

class CConical : public CGeo {
    DECLARE_SERIAL(CConical)
public:
    // Origin, axis +z, reference direction +x, radius 1, half angle 0.
    CConical() = default;
    // The axis is normalized; a reference direction of squared length below tol::kConfusion becomes a
    // perpendicular of the axis. It is normalized but not made orthogonal to the axis.
    CConical(const CVertex& origin, const CVektor& axis, double radius, double halfAngle, const CVektor& reference);

    // Axis and reference direction through the 3x3 block, normalized; half angle and radius
    // measured again (kept when they change by at most tol::kConfusion). No wireframe is discarded.
    void Transform(const CMatrix& m) override;
    double GetRadius() const override { return m_radius; }

    // The face of this cone or cylinder around the face loops (FaceBuilders.cpp): its rows
    // moved onto planes across the axis a tenth of the loops' axial extent (holes included) beyond it,
    // never where a cone is narrower than 0.001, with the loops attached; null without an
    // outer loop. Owned by the caller.
    // A face between an outer loop and one hole that each run once round the axis in a plane
    // (two circles, or a circle and the ellipse of a cylinder cut aslant) is the band between
    // their planes, untrimmed.
    std::unique_ptr<CNurbsSurf> CreateTrimmedFace(const CFaceLoops& faceLoops) const;

    const CVertex& GetOrigin() const { return m_origin; }
    const CVektor& GetAxis() const { return m_axis; }
    const CVektor& GetReferenceDirection() const { return m_reference; }
    double GetHalfAngle() const { return m_halfAngle; }

private:
    // The band between the planes of the two loops, or null when they are no band; tmin is the
    // loops' least reach along the axis (FaceBuilders.cpp).
    std::unique_ptr<CNurbsSurf> CreateBandFace(const CFaceLoops& faceLoops, double tmin) const;

    CVertex m_origin;
    CVektor m_axis{0.0, 0.0, 1.0};
    CVektor m_reference{1.0, 0.0, 0.0};
    double m_radius = 1.0;
    double m_halfAngle = 0.0;
};
