// Conversions of the other curve kinds to CCseg: edges, arcs and conics override the
// geometry interface's ToCseg (and edges ToBezier) here, where CCseg is known.

#include "geometry/core/GeoVertex.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/PointToBezier.h"
#include "geometry/core/VertexArray.h"

#include <vector>

std::unique_ptr<CGeo> CEdge::ToBezier(double) const
{
    auto line = std::make_unique<CCseg>(m_start, m_end);
    line->SetColor(GetColor());
    return line;
}

std::unique_ptr<CGeo> CEdge::ToCseg() const
{
    return ToBezier(0.0);
}

std::unique_ptr<CGeo> CCircle::ToCseg() const
{
    return std::make_unique<CCseg>(*this);
}

std::unique_ptr<CGeo> CConic::ToCseg() const
{
    return std::make_unique<CCseg>(*this);
}

CCseg::CCseg(const CCpoly& poly)
{
    const int n = poly.GetSegmentCount();
    const auto& starts = poly.GetSegmentStarts();
    if (n <= 0 || poly.GetOrder().GetSize() != n || starts.size() != std::size_t(n) + 1
        || poly.GetControlPoints().GetCellCount() < starts.back())
        return;
    // Joints shared: each segment gives its Bezier points but the last, which the next one
    // starts with; the final segment gives all of them.
    std::vector<CVertex> points;
    points.reserve(static_cast<std::size_t>(poly.GetOrder().GetDegreeSum()) + 1);
    for (int i = 0; i < n; ++i) {
        CVertex b[COrder::kMaxDegree + 1];
        poly.GetBezierPoints(i, b);
        const int d = poly.GetOrder()[i];
        points.insert(points.end(), b, b + (i + 1 < n ? d : d + 1));
    }
    *this = CCseg(CVertexArray(std::move(points)), poly.GetOrder(), poly.GetKnots());
    SetColor(poly.GetColor());
}

std::unique_ptr<CCseg> PointToBezier(const CGeoVertex& vertex)
{
    return std::make_unique<CCseg>(vertex.GetStartPoint(), vertex.GetStartPoint());
}
