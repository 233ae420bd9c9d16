// Conversions of the other curve kinds to CCseg: edges, arcs and conics override the
// geometry interface's ToCseg (and edges ToBezier) here, where CCseg is known.

#include "geometry/core/GeoVertex.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/PointToBezier.h"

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

std::unique_ptr<CCseg> PointToBezier(const CGeoVertex& vertex)
{
    return std::make_unique<CCseg>(vertex.GetStartPoint(), vertex.GetStartPoint());
}
