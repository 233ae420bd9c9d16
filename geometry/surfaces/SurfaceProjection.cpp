// Projection of 3D points onto surfaces: knot snapping, the seam crossing of a parameter
// segment, the Newton iteration, the grid search it falls back on, and the relaxed steps of
// the Bezier surface. Nothing here allocates: the loader maps thousands of loop points per face.
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Surface.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Solvers.h"

#include <algorithm>
#include <cmath>

namespace {

// A parameter nearer a knot than this (and than tol::kParamConfusion of its span) is moved
// onto it; the share of the end span within which a parameter of a closed direction lies at
// its seam.
constexpr double kKnotSnapFraction = 0.001; // of a unit parameter range: the knot's own place
constexpr double kSeamShare = 0.001;        // of the end span's width: at the seam

// Moves t onto its nearest knot when it lies very near; true when it moved.
bool SnapParam(const CKnotenvektor& knots, double& t)
{
    if (knots.GetSpans() <= 0)
        return false;
    const double k = knots.SpanKnot(knots.FindNearestKnot(t));
    if (k == t)
        return false;
    const int span = knots.FindSpan(t);
    const double width = knots.IsUniform() ? 1.0 : knots.SpanKnot(span + 1) - knots.SpanKnot(span);
    const double d = std::fabs(k - t);
    if (d < kKnotSnapFraction && d < tol::kParamConfusion * width) {
        t = k;
        return true;
    }
    return false;
}

double NextKnot(const CKnotenvektor& knots, double t) { return knots.NextDistinctKnot(t, knots.FindSpan(t)); }
double PrevKnot(const CKnotenvektor& knots, double t) { return knots.PrevDistinctKnot(t, knots.FindSpan(t)); }

// One Newton step in one direction: never across a knot line, wrapping at the seam of a
// closed direction, clamped to [lo, hi].
double StepAcrossKnots(const CKnotenvektor& knots, bool closed, double lo, double hi, double t, double d)
{
    double n;
    if (d > 0.0) {
        const double k = NextKnot(knots, t);
        if (t < k && k < t + d)
            n = k;
        else if (closed && t + d > k)
            n = lo;
        else
            n = t + d;
        return n >= hi ? hi : n;
    }
    const double k = PrevKnot(knots, t);
    if (t + d < k && k < t)
        n = k;
    else if (closed && t + d < k)
        n = hi;
    else
        n = t + d;
    return n <= lo ? lo : n;
}

// A step that changes sign against the previous one is damped by the remaining count.
double Damp(double step, double previous, bool first, int remaining)
{
    if (first)
        return step;
    const bool up = step > 0.0, wasUp = previous > 0.0;
    return up != wasUp ? step * remaining / 100.0 : step;
}

// Moves a grid-search window after the nearest of its three samples was index i.
void MoveWindow(int i, double lo0, double hi0, double& lo, double& hi, int& lastMove)
{
    const double w = (hi - lo) / 2.0;
    const double mid = (lo + hi) / 2.0;
    if (i == 0) {
        lo = std::max(lo0, lo - (lastMove < 0 ? 2.0 * w : w));
        hi = mid;
        lastMove = -1;
    } else if (i == 2) {
        hi = std::min(hi0, hi + (lastMove > 0 ? 2.0 * w : w));
        lo = mid;
        lastMove = 1;
    } else {
        lo = (mid + lo) / 2.0;
        hi = (mid + hi) / 2.0;
        lastMove = 0;
    }
}

} // namespace

bool CSurface::SnapToKnot(CVertex& point) const
{
    const bool u = SnapParam(m_knotsU, point.x);
    const bool v = SnapParam(m_knotsV, point.y);
    return u || v;
}

CVertex CSurface::FindSeamCrossing(const CVertex& p, const CVertex& q) const
{
    if (!IsClosedU() && !IsClosedV())
        return p;
    const double du = q.x - p.x, dv = q.y - p.y;
    const bool inU = IsClosedU() && (!IsClosedV() || std::fabs(du) > std::fabs(dv));
    const bool backward = inU ? du < 0.0 : dv < 0.0;
    const SParamRange r = GetParameterRange();
    const double lo0 = inU ? r.umin : r.vmin, hi0 = inU ? r.umax : r.vmax;
    const double mid0 = (lo0 + hi0) / 2.0;
    const CVertex a = Evaluate(p.x, p.y), b = Evaluate(q.x, q.y);
    CVertex c = p;
    double lo = 0.0, hi = 1.0;
    while (hi - lo > tol::kParamConfusion) {
        const double s = (lo + hi) / 2.0;
        CVertex next;
        if (ProjectPointNewton(Lerp(a, b, s), c, next))
            c = next;
        const double t = inU ? c.x : c.y;
        if (t == lo0 || t == hi0)
            break;
        if ((t > mid0) == backward)
            lo = s;
        else
            hi = s;
    }
    CVertex result = c;
    (inU ? result.x : result.y) = backward ? hi0 : lo0;
    return result;
}

bool CSurface::ProjectPointNewton(const CVertex& target, const CVertex& start, CVertex& result) const
{
    CVertex startImage;
    return ProjectPointNewton(target, start, result, startImage);
}

bool CSurface::ProjectPointNewton(const CVertex& target, const CVertex& start, CVertex& result,
                                  CVertex& startImage) const
{
    const SParamRange r = GetParameterRange();
    double u = start.x, v = start.y;
    double lastDu = 0.0, lastDv = 0.0;
    bool first = true;
    SSurfaceDerivs d;
    CVertex here;
    for (int n = 50; n > 0; --n) {
        GetPointAndSecondDerivs(u, v, here, d);
        if (first)
            startImage = here;
        const double e = d.su.Dot(d.su), h = d.sv.Dot(d.sv);
        double du = 0.0, dv = 0.0;
        bool newton = false;
        if (std::min(e, h) / (std::max(e, h) + tol::kConfusion) > tol::kConfusion) {
            const CVektor diff = here - target;
            const double gu = d.su.Dot(diff), gv = d.sv.Dot(diff);
            const double huu = e + d.suu.Dot(diff), hvv = h + d.svv.Dot(diff);
            const double huv = d.su.Dot(d.sv) + d.suv.Dot(diff);
            const double det = huu * hvv - huv * huv;
            if (det != 0.0) {
                du = (huv * gv - hvv * gu) / det;
                dv = (huv * gu - huu * gv) / det;
                // A nearly singular system can still overflow: treat it as degenerate.
                newton = std::isfinite(du) && std::isfinite(dv);
            }
        }
        if (!newton) {
            // Degenerate derivatives or a singular system: the grid search, else a step to
            // what the result point holds.
            CVertex found = result;
            if (ProjectPoint(target, CVertex(u, v, 0.0), found)) {
                result = found;
                return true;
            }
            du = found.x - u;
            dv = found.y - v;
        }
        du = Damp(du, lastDu, first, n);
        dv = Damp(dv, lastDv, first, n);
        first = false;
        lastDu = du;
        lastDv = dv;
        const double nu = StepAcrossKnots(m_knotsU, IsClosedU(), r.umin, r.umax, u, du);
        const double nv = StepAcrossKnots(m_knotsV, IsClosedV(), r.vmin, r.vmax, v, dv);
        if (std::fabs(nv - v) + std::fabs(nu - u) < tol::kParamConfusion) {
            result = CVertex(nu, nv, 0.0);
            return true;
        }
        u = nu;
        v = nv;
    }
    return false;
}

bool CSurface::ProjectPoint(const CVertex& target, const CVertex& start, CVertex& result) const
{
    const SParamRange r = GetParameterRange();
    double ulo = PrevKnot(m_knotsU, start.x), uhi = NextKnot(m_knotsU, start.x);
    double vlo = PrevKnot(m_knotsV, start.y), vhi = NextKnot(m_knotsV, start.y);
    int lastU = 0, lastV = 0;
    for (int iteration = 0; iteration < 60; ++iteration) {
        const double us[3] = {ulo, (ulo + uhi) / 2.0, uhi};
        const double vs[3] = {vlo, (vlo + vhi) / 2.0, vhi};
        CVertex window[9]; // (us[i], vs[j]) at 3 i + j
        EvaluateParamGrid(us, vs, window);
        int bi = 0, bj = 0;
        double best = 0.0;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const double dist = window[3 * i + j].DistanceTo(target);
                if ((i == 0 && j == 0) || dist < best) {
                    best = dist;
                    bi = i;
                    bj = j;
                }
            }
        const double halfWidths = (uhi - ulo) / 2.0 + (vhi - vlo) / 2.0;
        MoveWindow(bi, r.umin, r.umax, ulo, uhi, lastU);
        MoveWindow(bj, r.vmin, r.vmax, vlo, vhi, lastV);
        if (halfWidths < tol::kParamConfusion) {
            result = CVertex((ulo + uhi) / 2.0, (vlo + vhi) / 2.0, 0.0);
            return true;
        }
    }
    return false;
}

namespace {

// The length of the chords between the images of the points at tenths of the parameter
// segment p-q, from p's image (given) to q's (handed back); the ten points in one call.
double TenthsLength(const CSurface& s, const CVertex& p, const CVertex& pImage, const CVertex& q, CVertex& qImage)
{
    CVertex params[10], images[10];
    for (int i = 1; i < 10; ++i)
        params[i - 1] = Lerp(p, q, i * 0.1);
    params[9] = q;
    s.EvaluatePoints(params, images);
    double length = 0.0;
    CVertex last = pImage;
    for (const CVertex& next : images) {
        length += last.DistanceTo(next);
        last = next;
    }
    qImage = images[9];
    return length;
}

} // namespace

double CSurface::GetSegmentImageLength(const CVertex& p, const CVertex& q) const
{
    CVertex qImage;
    return TenthsLength(*this, p, Evaluate(p.x, p.y), q, qImage);
}

CVertex CBezSurf::ProjectPointFrom(const CVertex& target, const CVertex& start) const
{
    double u = start.x, v = start.y;
    double c = 1.0;
    SDerivsAndNormal d;
    for (int iteration = 0; iteration < 50; ++iteration, c -= 0.019) {
        GetDerivsAndNormal(u, v, d);
        const CVektor rest = target - Evaluate(u, v);
        const CVertex s = Solve3x3(d.su, d.sv, d.normal, rest);
        double nu = u + c * s.x, nv = v + c * s.y;
        if (s.x > 0.0)
            nu = std::min(nu, NextKnot(m_knotsU, u));
        else if (s.x < 0.0)
            nu = std::max(nu, PrevKnot(m_knotsU, u));
        if (s.y > 0.0)
            nv = std::min(nv, NextKnot(m_knotsV, v));
        else if (s.y < 0.0)
            nv = std::max(nv, PrevKnot(m_knotsV, v));
        const bool done = std::fabs(nv - v) + std::fabs(nu - u) <= tol::kParamConfusion;
        u = nu;
        v = nv;
        if (done)
            break;
    }
    return CVertex(u, v, 0.0);
}

bool CSurface::IsStraightOnSurface(const CVertex& p, const CVertex& q) const
{
    CVertex qImage;
    return IsStraightOnSurface(p, Evaluate(p.x, p.y), q, qImage);
}

bool CSurface::IsStraightOnSurface(const CVertex& p, const CVertex& pImage, const CVertex& q, CVertex& qImage) const
{
    const double length = TenthsLength(*this, p, pImage, q, qImage);
    const double chord = pImage.DistanceTo(qImage);
    return 2.0 * chord >= length || length < tol::kContour;
}

namespace {

// The other end of a closed direction's range when t lies within 0.001 of the end span's
// width from one end; false otherwise.
bool SeamPartner(const CKnotenvektor& knots, std::int32_t spans, double lo, double hi, double t, double& other)
{
    const double first = CSurface::DomainKnot(knots, 1) - CSurface::DomainKnot(knots, 0);
    const double last = CSurface::DomainKnot(knots, spans) - CSurface::DomainKnot(knots, spans - 1);
    if (std::fabs(t - lo) < kSeamShare * first) {
        other = hi;
        return true;
    }
    if (std::fabs(t - hi) < kSeamShare * last) {
        other = lo;
        return true;
    }
    return false;
}

} // namespace

bool CSurface::SnapAcrossSeam(const CVertex& p, CVertex& q) const
{
    CVertex qImage;
    return SnapAcrossSeam(p, Evaluate(p.x, p.y), q, qImage);
}

bool CSurface::SnapAcrossSeam(const CVertex& p, const CVertex& pImage, CVertex& q, CVertex& qImage) const
{
    const SParamRange r = GetParameterRange();
    double u = q.x, v = q.y;
    const bool hasU = IsClosedU() && m_nu > 0 && SeamPartner(m_knotsU, m_nu, r.umin, r.umax, q.x, u);
    const bool hasV = IsClosedV() && m_nv > 0 && SeamPartner(m_knotsV, m_nv, r.vmin, r.vmax, q.y, v);
    const CVertex tries[] = {CVertex(u, q.y, q.z), CVertex(q.x, v, q.z), CVertex(u, v, q.z)};
    const bool usable[] = {hasU, hasV, hasU && hasV};
    for (int i = 0; i < 3; ++i) {
        CVertex image;
        if (usable[i] && IsStraightOnSurface(p, pImage, tries[i], image)) {
            q = tries[i];
            qImage = image;
            return true;
        }
    }
    return false;
}
