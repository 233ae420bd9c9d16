// The surface as its mesh sees it (CMeshSurface).
#include "geometry/surfaces/Surface.h"

// Gives the mesh access to normals, spans, local parameters and neighbouring knots by forwarding
// to the surface and its two knot vectors. Nothing is changed or cached here.
CVektor CSurface::NormalInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV) const
{
    return GetNormalInSpan(u, v, spanU, spanV);
}

std::int32_t CSurface::SpanOfU(double u) const
{
    return m_knotsU.FindSpan(u);
}

std::int32_t CSurface::SpanOfV(double v) const
{
    return m_knotsV.FindSpan(v);
}

double CSurface::LocalU(double u, std::int32_t span) const
{
    return m_knotsU.GetLocalParam(u, span);
}

double CSurface::LocalV(double v, std::int32_t span) const
{
    return m_knotsV.GetLocalParam(v, span);
}

// Direction 1 selects the U knots and any other value the V knots. The search starts from the span
// that holds t.
double CSurface::NextDistinctKnotUV(int direction, double t) const
{
    const CKnotenvektor& knots = direction == 1 ? m_knotsU : m_knotsV;
    return knots.NextDistinctKnot(t, knots.FindSpan(t));
}

double CSurface::PrevDistinctKnotUV(int direction, double t) const
{
    const CKnotenvektor& knots = direction == 1 ? m_knotsU : m_knotsV;
    return knots.PrevDistinctKnot(t, knots.FindSpan(t));
}
