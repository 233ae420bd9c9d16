// Surfaces fitted around the boundary of a face: the planar faces of both surface kinds, the
// extruded face, the loop attachment by loop space, and the tangent plane the writers use for
// planar faces.
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Surface.h"

#include "geometry/core/Plane.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The unit direction, or the direction as it is when it has no length.
CVektor Unit(const CVektor& d)
{
    const double length = d.Length();
    return length < 1e-20 ? d : d / length;
}

// The planes beyond the outer loop's extent along the unit direction n, with a margin of a
// tenth of the extent, at most 1. False without an outer loop or a polyline of it.
bool ExtentPlanes(const CFaceLoops& faceLoops, const CVektor& n, CPlane& low, CPlane& high)
{
    if (!faceLoops.outerLoop)
        return false;
    const auto extent = faceLoops.outerLoop->DirectionalExtent(n);
    if (!extent)
        return false;
    const double tmin = (extent->first - CVertex()).Dot(n);
    const double tmax = (extent->second - CVertex()).Dot(n);
    const double m = std::min(0.1 * (tmax - tmin), 1.0);
    low = CPlane(CVertex() + n * (tmin - m), n);
    high = CPlane(CVertex() + n * (tmax + m), n);
    return true;
}

} // namespace

void CSurface::AttachFaceLoops(const CFaceLoops& faceLoops)
{
    if (faceLoops.loopSpace == LOOPS_IN_PARAMETER_SPACE)
        AttachTrimLoops(faceLoops);
}

void CSurface::FitToLoopExtents(const CFaceLoops& faceLoops, const CVektor& d1, const CVektor& d2)
{
    CPlane low1, high1, low2, high2;
    if (ExtentPlanes(faceLoops, Unit(d1), low1, high1) && ExtentPlanes(faceLoops, Unit(d2), low2, high2)) {
        MakeSideOrthogonal(low1, 4);
        MakeSideOrthogonal(high1, 1);
        MakeSideOrthogonal(low2, 5);
        MakeSideOrthogonal(high2, 2);
    }
    AttachFaceLoops(faceLoops);
}

std::unique_ptr<CSurface> CSurface::CreateExtrudedFace(const CVektor& direction, const CFaceLoops& faceLoops) const
{
    std::unique_ptr<CGeo> copy = CGeo::Clone(this);
    if (!copy || !copy->IsSurface())
        return nullptr;
    std::unique_ptr<CSurface> face(static_cast<CSurface*>(copy.release()));
    CPlane low, high;
    if (ExtentPlanes(faceLoops, Unit(direction), low, high)) {
        face->MakeSideOrthogonal(low, 5);
        face->MakeSideOrthogonal(high, 2);
    }
    face->AttachFaceLoops(faceLoops);
    return face;
}

CPlane CSurface::GetTangentPlane() const
{
    const std::int32_t loops = GetTrimLoopCount();
    if (loops > 0) {
        const CVertexArray* last = GetTrimLoop(loops - 1);
        if (!last || last->GetSize() == 0)
            throw std::invalid_argument("tangent plane of an empty trim loop");
        const CVertex p = (*last)[0];
        return CPlane(Evaluate(p.x, p.y), GetNormal(p.x, p.y).Normalized());
    }
    const SParamRange r = GetParameterRange();
    return CPlane(Evaluate(r.umin, r.vmin), GetNormal(r.umin, r.vmax).Normalized());
}

CBezSurf::CBezSurf(const CPlane& plane, const CFaceLoops& faceLoops, const CVektor& direction, const CString& name)
    : CBezSurf(plane.GetStartPoint(), plane.GetStartPoint() + plane.ProjectDirection(direction).u,
               plane.GetStartPoint() + plane.ProjectDirection(direction).v,
               plane.GetStartPoint() + plane.ProjectDirection(direction).u + plane.ProjectDirection(direction).v, name)
{
    const SPlaneFrame f = plane.ProjectDirection(direction);
    ResetKnotsU();
    ResetKnotsV();
    FitToLoopExtents(faceLoops, f.u, f.v);
}

CNurbsSurf::CNurbsSurf(const CPlane& plane, const CFaceLoops& faceLoops)
{
    const SPlaneFrame f = plane.ProjectDirection(CVektor());
    const CVertex o = plane.GetStartPoint();
    m_orderU = m_orderV = 2;
    m_nu = m_nv = 1;
    m_rational = 0;
    m_net = CPointGrid(2, 2);
    m_net(0, 0) = o;
    m_net(1, 0) = o + f.u;
    m_net(0, 1) = o + f.v;
    m_net(1, 1) = o + f.u + f.v;
    ResetKnotsU();
    ResetKnotsV();
    FitToLoopExtents(faceLoops, f.u, f.v);
}
