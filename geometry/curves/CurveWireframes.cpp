// The wireframes of the curves: what the views draw for edges, arcs and splines.

#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/Wireframe.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/Spline.h"

#include <algorithm>

void CEdge::GenWireframe()
{
    RemoveWireframe();
    const CVertex points[2] = {GetStartPoint(), GetEndPoint()};
    auto w = std::make_unique<CWireframe>();
    w->AddPolyline(std::span<const CVertex>(points));
    AttachWireframe(*this, MakeWireframeAttachment(std::move(w)));
}

void CCircle::GenWireframe()
{
    RemoveWireframe();
    if (const std::unique_ptr<CVertexArray> polyline = GetPolyline(-1, 0.01, kPolylineNoLengthLimit))
        AttachWireframe(*this, CreateWireframeAttachment(*polyline));
}

void CSpline::GenWireframe()
{
    RemoveWireframe();
    // Measured without the old wireframe, so a piecewise Bezier curve measures its control
    // points rather than its last drawing.
    const SBox3D box = GetBoundingBox();
    double extent = 0.0;
    if (!box.IsEmpty())
        extent = std::max({box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin});
    const double tolerance = std::max(0.01, tol::kConfusion * extent);
    if (const std::unique_ptr<CVertexArray> polyline = GetPolyline(0, tolerance, kPolylineNoLengthLimit))
        AttachWireframe(*this, CreateWireframeAttachment(*polyline));
}
