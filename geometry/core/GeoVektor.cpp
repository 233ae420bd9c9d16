#include "geometry/core/GeoVektor.h"

#include "geometry/core/Matrix.h"

// Stores nothing of its own: files hold only the class reference.
IMPLEMENT_SERIAL(CGeoVektor, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CGeoVektor)

void CGeoVektor::Transform(const CMatrix& m)
{
    RemoveWireframe();
    m_vector.Transform(m);
}

double CGeoVektor::GetDeviation(const CGeo& other) const
{
    if (other.IsEdge() || other.IsCircle())
        return other.GetDeviation(*this);
    return 0.0;
}
