#include "geometry/curves/CurveJoin.h"

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"

#include <utility>

namespace {

// A point nearer than this to a curve's end is that end.
constexpr double kPointOnEnd = tol::kConfusion;

enum class EKind { Missing, Point, Edge, Cseg, Nurbs, RationalNurbs, Other };

EKind KindOf(const CGeo* g)
{
    if (!g)
        return EKind::Missing;
    if (g->IsVertex())
        return EKind::Point;
    if (g->IsEdge())
        return EKind::Edge;
    if (g->IsCseg())
        return EKind::Cseg;
    if (g->IsCnurb())
        return g->IsRational() ? EKind::RationalNurbs : EKind::Nurbs;
    return EKind::Other;
}

// A curve in the form T: the input itself when it has it, else a converted temporary held in
// `owned`; null when it does not convert.
template <class T>
struct SForm {
    const T* curve = nullptr;
    std::unique_ptr<CGeo> owned;

    bool Take(std::unique_ptr<CGeo> g)
    {
        if (const T* t = dynamic_cast<const T*>(g.get())) {
            curve = t;
            owned = std::move(g);
            return true;
        }
        return false;
    }
};

// The Bezier form: ToBezier(0.01), and ToCseg for the curves whose ToBezier is null.
SForm<CCseg> AsCseg(const CGeo* g)
{
    SForm<CCseg> f;
    if (!g)
        return f;
    if ((f.curve = dynamic_cast<const CCseg*>(g)))
        return f;
    if (!f.Take(g->ToBezier(0.01)))
        f.Take(g->ToCseg());
    return f;
}

SForm<CCnurb> AsNurbs(const CGeo* g)
{
    SForm<CCnurb> f;
    if (!g)
        return f;
    if ((f.curve = dynamic_cast<const CCnurb*>(g)))
        return f;
    f.Take(g->ToNurbs());
    return f;
}

// The form itself when it is a temporary, else a copy.
template <class T>
std::unique_ptr<CSpline> Result(SForm<T>& f)
{
    if (f.owned)
        return std::unique_ptr<CSpline>(static_cast<T*>(f.owned.release()));
    return std::make_unique<T>(*f.curve);
}

std::unique_ptr<CSpline> JoinPoint(const CVertex& point, const CGeo* curve, EKind kind, bool pointFirst)
{
    // A rational NURBS curve and splines of other kinds keep their form; everything else is
    // taken as Bezier segments so that the line can be added.
    if (kind == EKind::RationalNurbs || (kind == EKind::Other && curve->IsSpline())) {
        const CSpline* s = dynamic_cast<const CSpline*>(curve);
        if (!s)
            return nullptr;
        std::unique_ptr<CGeo> copy = CGeo::Clone(s);
        if (!dynamic_cast<CSpline*>(copy.get()))
            return nullptr;
        return std::unique_ptr<CSpline>(static_cast<CSpline*>(copy.release()));
    }
    SForm<CCseg> c = AsCseg(curve);
    if (!c.curve)
        return nullptr;
    const CVertex end = pointFirst ? c.curve->GetStartPoint() : c.curve->GetEndPoint();
    if ((point - end).Length() < kPointOnEnd)
        return Result(c);
    if (pointFirst)
        return std::make_unique<CCseg>(point, *c.curve);
    return std::make_unique<CCseg>(*c.curve, point);
}

} // namespace

std::unique_ptr<CSpline> JoinCurves(const CGeo* first, const CGeo* second, int mode, double tolerance)
{
    const EKind k1 = KindOf(first);
    const EKind k2 = KindOf(second);
    if (k1 == EKind::Point && k2 == EKind::Point)
        return std::make_unique<CCseg>(first->GetStartPoint(), second->GetStartPoint());
    if (k1 == EKind::Point)
        return k2 == EKind::Missing ? nullptr : JoinPoint(first->GetStartPoint(), second, k2, true);
    if (k2 == EKind::Point)
        return k1 == EKind::Missing ? nullptr : JoinPoint(second->GetStartPoint(), first, k1, false);
    if (k1 == EKind::RationalNurbs || k2 == EKind::RationalNurbs) {
        SForm<CCnurb> a = AsNurbs(first);
        SForm<CCnurb> b = AsNurbs(second);
        if (!a.curve && !b.curve)
            return nullptr;
        return std::make_unique<CCnurb>(a.curve, b.curve, mode, tolerance);
    }
    SForm<CCseg> a = AsCseg(first);
    SForm<CCseg> b = AsCseg(second);
    if (!a.curve && !b.curve)
        return nullptr;
    return std::make_unique<CCseg>(a.curve, b.curve, mode, tolerance);
}

const CCseg* BezierFormForJoin(const CGeo& g, std::unique_ptr<CGeo>& owned)
{
    SForm<CCseg> f = AsCseg(&g);
    owned = std::move(f.owned);
    return f.curve;
}
