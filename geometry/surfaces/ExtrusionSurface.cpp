#include "geometry/surfaces/ExtrusionSurface.h"

#include "geometry/core/Matrix.h"

// Stores nothing of its own; not copied by CGeo::Clone.
IMPLEMENT_SERIAL(CExtrusionSurface, CGeo, VERSIONABLE_SCHEMA | 0)

CExtrusionSurface::CExtrusionSurface(const CGeo& profile, const CVektor& direction)
    : m_profile(CGeo::Clone(&profile)), m_direction(direction)
{
}

void CExtrusionSurface::Transform(const CMatrix& m)
{
    // A surface read back from a file has no profile; its direction still follows.
    if (m_profile)
        m_profile->Transform(m);
    m_direction.Transform(m);
    m_direction.Normalize();
}
