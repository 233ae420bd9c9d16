#include "geometry/core/GeoVertex.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Matrix.h"

// Stores nothing of its own: files hold only the class reference.
IMPLEMENT_SERIAL(CGeoVertex, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CGeoVertex)

void CGeoVertex::Transform(const CMatrix& m)
{
    RemoveWireframe();
    TransformPoint(m_point, m);
}

void CGeoVertex::SetStartPoint(const CVertex& p)
{
    RemoveWireframe();
    m_point = p;
}

void CGeoVertex::SetEndPoint(const CVertex& p)
{
    SetStartPoint(p);
}
