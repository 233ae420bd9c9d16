/*
 * Builds the frame of a cylinder or cone and carries it through a matrix, finding the new half
 * angle and radius by mapping test vectors and measuring the results.
 */
#include "geometry/surfaces/Conical.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"

#include <cmath>

// Stores nothing of its own; not copied by CGeo::Clone.
IMPLEMENT_SERIAL(CConical, CGeo, VERSIONABLE_SCHEMA | 0)

CConical::CConical(const CVertex& origin, const CVektor& axis, double radius, double halfAngle,
                   const CVektor& reference)
    : m_origin(origin), m_axis(axis), m_reference(reference), m_radius(radius), m_halfAngle(halfAngle)
{
    m_axis.Normalize();
    if (m_reference.SquaredLength() < tol::kConfusion)
        m_reference = m_axis.Perpendicular();
    m_reference.Normalize();
}

void CConical::Transform(const CMatrix& m)
{
    TransformPoint(m_origin, m);
    m_axis = m.ApplyToVector(m_axis).Normalized();
    m_reference = m.ApplyToVector(m_reference).Normalized();

    // The two test directions enclose the half angle in the fixed xy-plane, not in the cone's own
    // frame; a rotation or uniform scale leaves that angle unchanged.
    const CVektor base = m.ApplyToVector({1.0, 0.0, 0.0});
    const CVektor flank = m.ApplyToVector({std::cos(m_halfAngle), std::sin(m_halfAngle), 0.0});
    const double angle = base.Angle(flank);
    // Keeping the old value within the tolerance stops rounding from creeping in over repeated
    // rigid motions.
    if (std::fabs(angle - m_halfAngle) > tol::kConfusion)
        m_halfAngle = angle;

    // Only the matrix's stretch along x counts here: radius 2 under a uniform scale of 3 maps to a
    // vector of length 6.
    const double radius = m.ApplyToVector({m_radius, 0.0, 0.0}).Length();
    if (std::fabs(radius - m_radius) > tol::kConfusion)
        m_radius = radius;
}
