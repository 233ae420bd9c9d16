// Polylines in the parameter plane of a surface: parameter lines and grids, the knot grid,
// refinement by segment counts, knot-line crossings and snapping, and the two
// reparametrizations of the trim loops used by data exchange.
#include "geometry/core/Constructions.h"
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"

#include "foundation/settings/Tridesign.h"
#include "platform/InvalidArgException.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// A parameter point this near to a knot line lies on it; a crossing this near to the current
// point replaces it.
constexpr double kOnKnotLine = tol::kParamConfusion;
// Snapping window of SnapToKnotLines.
constexpr double kSnapWindow = tol::kCoarse;

// nu x count + 1 points of a parameter line along one direction, or empty when the count
// asks for more than a polyline may hold.
std::unique_ptr<CVertexArray> ParamLine(const CKnotenvektor& knots, std::int32_t spans, std::int32_t count,
                                        double other, bool alongU)
{
    const std::int64_t steps = std::int64_t(std::max(spans, 0)) * std::max(count, 0);
    if (steps > kMaxPolylineSegments)
        return nullptr;
    auto line = std::make_unique<CVertexArray>();
    line->Points().reserve(std::size_t(steps + 1));
    const auto add = [&](double t) { line->Add(alongU ? CVertex(t, other, 0.0) : CVertex(other, t, 0.0)); };
    add(CSurface::DomainKnot(knots, 0));
    for (std::int32_t s = 0; s < spans; ++s) {
        const double a = CSurface::DomainKnot(knots, s);
        const double width = CSurface::DomainKnot(knots, s + 1) - a;
        for (std::int32_t i = 1; i <= count; ++i)
            add(a + i * width / count);
    }
    return line;
}

// The distinct domain knots within [lo, hi], ascending.
std::vector<double> KnotsIn(const CKnotenvektor& knots, std::int32_t spans, double lo, double hi)
{
    std::vector<double> out;
    double last = -DBL_MAX;
    for (std::int32_t i = 0; i <= spans; ++i) {
        const double k = CSurface::DomainKnot(knots, i);
        if (k < lo)
            continue;
        if (k > hi)
            break;
        if (k > last) {
            out.push_back(k);
            last = k;
        }
    }
    return out;
}

double NearestKnotValue(const CKnotenvektor& knots, double t)
{
    return CSurface::DomainKnot(knots, knots.FindNearestKnot(t));
}

// The knot strictly beyond t in the direction of d (none for d = 0: returns t).
double KnotToward(const CKnotenvektor& knots, double t, double d)
{
    if (d > 0.0)
        return knots.NextDistinctKnot(t, knots.FindSpan(t));
    if (d < 0.0)
        return knots.PrevDistinctKnot(t, knots.FindSpan(t));
    return t;
}

// x limited to the interval between a and b, for a walk in the direction of d (d = 0: b).
double LimitToward(double x, double a, double b, double d)
{
    if (d > 0.0)
        return std::max(a, std::min(b, x));
    if (d < 0.0)
        return std::min(a, std::max(b, x));
    return b;
}

} // namespace

std::unique_ptr<CVertexArray> CSurface::GetParamLineU(double v, std::int32_t count) const
{
    return ParamLine(m_knotsU, m_nu, count, v, true);
}

std::unique_ptr<CVertexArray> CSurface::GetParamLineV(double u, std::int32_t count) const
{
    return ParamLine(m_knotsV, m_nv, count, u, false);
}

std::unique_ptr<CVertexMatrix> CSurface::GetParamGrid(std::int32_t countU, std::int32_t countV) const
{
    const std::unique_ptr<CVertexArray> us = GetParamLineU(DomainKnot(m_knotsV, 0), countU);
    if (!us)
        return nullptr;
    // Checked before the rows are made: all rows together stay within one polyline's cap.
    const std::int64_t rowPoints = std::int64_t(std::max(m_nv, 0)) * std::max(countV, 0) + 1;
    if (rowPoints * us->GetSize() > std::int64_t(kMaxPolylineSegments))
        return nullptr;
    auto grid = std::make_unique<CVertexMatrix>();
    grid->Rows().reserve(std::size_t(us->GetSize()));
    for (const CVertex& p : *us)
        grid->Rows().push_back(std::move(*GetParamLineV(p.x, countV)));
    return grid;
}

CPointGrid CSurface::GetKnotGrid(const SParamRange& box) const
{
    const std::vector<double> us = KnotsIn(m_knotsU, m_nu, box.umin, box.umax);
    const std::vector<double> vs = KnotsIn(m_knotsV, m_nv, box.vmin, box.vmax);
    if (us.empty() || vs.empty())
        return {};
    CPointGrid grid(std::uint32_t(us.size()), std::uint32_t(vs.size()));
    for (std::size_t j = 0; j < vs.size(); ++j)
        for (std::size_t i = 0; i < us.size(); ++i)
            grid(std::uint32_t(i), std::uint32_t(j)) = CVertex(us[i], vs[j], 0.0);
    return grid;
}

void CSurface::EvaluatePolyline(CVertexArray& polyline) const
{
    for (CVertex& p : polyline)
        p = Evaluate(p.x, p.y);
}

void CSurface::EvaluateParamGrid(std::span<const double> us, std::span<const double> vs, std::span<CVertex> out) const
{
    if (out.size() != us.size() * vs.size())
        AfxThrowInvalidArgException();
    for (std::size_t i = 0; i < us.size(); ++i)
        for (std::size_t j = 0; j < vs.size(); ++j)
            out[i * vs.size() + j] = Evaluate(us[i], vs[j]);
}

void CSurface::EvaluatePoints(std::span<const CVertex> params, std::span<CVertex> out) const
{
    const std::size_t n = std::min(params.size(), out.size());
    for (std::size_t k = 0; k < n; ++k)
        out[k] = Evaluate(params[k].x, params[k].y);
}

std::int32_t CSurface::IsKnotLineEdge(const CVertex& p, const CVertex& q) const
{
    const double du = std::fabs(q.x - p.x);
    const double dv = std::fabs(q.y - p.y);
    if (du >= dv && dv < kOnKnotLine) {
        const double k = NearestKnotValue(m_knotsV, p.y);
        if (std::fabs(p.y - k) < kOnKnotLine && std::fabs(q.y - k) < kOnKnotLine)
            return 1;
    }
    if (du <= dv && du < kOnKnotLine) {
        const double k = NearestKnotValue(m_knotsU, p.x);
        if (std::fabs(p.x - k) < kOnKnotLine && std::fabs(q.x - k) < kOnKnotLine)
            return 2;
    }
    return 0;
}

void CSurface::SubdividePolyline(CVertexArray& polyline, const CTridesign& design) const
{
    const std::vector<CVertex>& in = polyline.Points();
    if (in.size() < 2)
        return;
    std::vector<std::int32_t> counts(in.size() - 1);
    std::size_t total = 1;
    for (std::size_t i = 1; i < in.size(); ++i) {
        counts[i - 1] = CalcSegmentCount(in[i - 1], in[i], design);
        total += std::size_t(counts[i - 1]);
    }
    std::vector<CVertex> out;
    out.reserve(total);
    out.push_back(in[0]);
    for (std::size_t i = 1; i < in.size(); ++i) {
        const std::int32_t k = counts[i - 1];
        for (std::int32_t l = 1; l < k; ++l)
            out.push_back(Lerp(in[i - 1], in[i], double(l) / k));
        out.push_back(in[i]);
    }
    polyline.Points() = std::move(out);
}

void CSurface::InsertKnotCrossings(CVertexArray& polyline, const CTridesign& design) const
{
    std::vector<CVertex>& pts = polyline.Points();
    if (pts.size() < 2)
        return;
    const bool straight = (design.criteria & TRIDESIGN_STRAIGHT_EDGES) != 0;
    // Every step moves the current point onto a further knot line: the knots bound the walk.
    const std::int64_t maxSteps = std::int64_t(std::max(m_nu, 0)) + std::max(m_nv, 0) + 4;
    const std::size_t segments = pts.size() - 1; // fixed: inserted points are not visited
    std::size_t c = 0;                           // index of the current segment's start
    for (std::size_t s = 0; s < segments; ++s) {
        const CVertex a = pts[c];
        const CVertex b = pts[c + 1];
        if (!straight && IsKnotLineEdge(a, b) != 0) {
            ++c;
            continue;
        }
        const double du = b.x - a.x, dv = b.y - a.y;
        for (std::int64_t step = 0; step < maxSteps; ++step) {
            const CVertex cur = pts[c];
            CVertex cand = b;
            bool crossing = false;
            if (du != 0.0) {
                const double t = KnotToward(m_knotsU, cur.x, du);
                if ((t - cur.x) * (t - b.x) < 0.0) {
                    const double v = (a.y * (b.x - t) + b.y * (t - a.x)) / du;
                    cand = CVertex(t, LimitToward(v, cur.y, b.y, dv), 0.0);
                    crossing = true;
                }
            }
            if (dv != 0.0) {
                const double w = KnotToward(m_knotsV, cur.y, dv);
                if ((w - cur.y) * (w - cand.y) < 0.0) {
                    const double u = (a.x * (b.y - w) + b.x * (w - a.y)) / dv;
                    cand = CVertex(du != 0.0 ? LimitToward(u, cur.x, cand.x, du) : cand.x, w, 0.0);
                    crossing = true;
                }
            }
            if (!crossing)
                break;
            if (std::hypot(cand.x - cur.x, cand.y - cur.y) < kOnKnotLine) {
                pts[c] = cand;
            } else {
                pts.insert(pts.begin() + std::ptrdiff_t(c + 1), cand);
                ++c;
            }
        }
        ++c; // b
    }
}

void CSurface::SnapToKnotLines(CVertexArray& polyline) const
{
    std::vector<CVertex>& pts = polyline.Points();
    const std::size_t n = pts.size();
    if (n == 0)
        return;
    const bool closed = polyline.ClosureGap() < kOnKnotLine;
    // The window shrinks with a parameter range below 1: on a face a few thousandths wide a
    // fixed window would pull points well inside the face onto its border.
    const SParamRange range = GetParameterRange();
    const auto windowFor = [](double extent) { return extent > 0.0 && extent < 1.0 ? kSnapWindow * extent : kSnapWindow; };
    const double window[2] = {windowFor(range.umax - range.umin), windowFor(range.vmax - range.vmin)};
    // The other coordinate where the segment a-b crosses the line (coordinate `axis` = k),
    // when the line lies strictly between them and the value stays within the window.
    const auto across = [&window](const CVertex& a, const CVertex& b, int axis, double k, double current,
                                  double& out) {
        const double ta = a[axis], tb = b[axis];
        if (!((k - ta) * (k - tb) < 0.0))
            return false;
        const int other = 1 - axis;
        const double value =
            a[other] == b[other] ? a[other] : a[other] + (k - ta) * (b[other] - a[other]) / (tb - ta);
        if (!(std::fabs(value - current) < window[other]))
            return false;
        out = value;
        return true;
    };
    for (std::size_t i = 0; i < n; ++i) {
        CVertex& p = pts[i];
        const double ku = NearestKnotValue(m_knotsU, p.x);
        const double kv = NearestKnotValue(m_knotsV, p.y);
        if (p.x == ku && p.y == kv)
            continue;
        const bool nearU = std::fabs(ku - p.x) < window[0];
        const bool nearV = std::fabs(kv - p.y) < window[1];
        if (!nearU && !nearV)
            continue;
        const CVertex* prev = i > 0 ? &pts[i - 1] : (closed && n >= 2 ? &pts[n - 2] : nullptr);
        const CVertex* next = i + 1 < n ? &pts[i + 1] : (closed && n >= 2 ? &pts[1] : nullptr);
        if (nearU && nearV) {
            p = CVertex(ku, kv, 0.0);
            continue;
        }
        const int axis = nearU ? 0 : 1;
        const double k = nearU ? ku : kv;
        if (p[axis] == k)
            continue;
        double value = p[1 - axis];
        double found;
        if (prev && across(*prev, p, axis, k, value, found))
            value = found;
        else if (next && across(p, *next, axis, k, value, found))
            value = found;
        p = nearU ? CVertex(ku, value, 0.0) : CVertex(value, kv, 0.0);
    }
}

void CSurface::RefineTrimLoops()
{
    if (m_trimLoops) {
        const CTridesign alongKnotsKept(0.1, 1000.0, 1.5882496193148399, 1, TRIDESIGN_SEKTOL | TRIDESIGN_TANANGLE);
        const auto toSpans = [](const CKnotenvektor& knots, std::int32_t spans, double t) {
            const std::int32_t s = knots.FindSpan(t);
            const double value = s + knots.GetLocalParam(t, s);
            return std::max(0.0, std::min(double(std::max(spans, 0)), value));
        };
        for (CVertexArray& loop : m_trimLoops->Rows()) {
            InsertKnotCrossings(loop, alongKnotsKept);
            for (CVertex& p : loop)
                p = CVertex(toSpans(m_knotsU, m_nu, p.x), toSpans(m_knotsV, m_nv, p.y), p.z);
        }
    }
    ResetKnotsU();
    ResetKnotsV();
}

void CSurface::ReparametrizeTrimLoops()
{
    if (!m_trimLoops)
        return;
    // Fitted corrections of the parameter along a span for the two kinds of surface the
    // reader makes of a revolution; both vanish at the span ends and the middle.
    const bool nurbs = IsNurbsSurf();
    for (CVertexArray& loop : m_trimLoops->Rows()) {
        for (CVertex& p : loop) {
            const std::int32_t s = m_knotsV.FindSpan(p.y);
            const double e = m_knotsV.GetLocalParam(p.y, s);
            const double g = 2.0 * e * e - 3.0 * e + 1.0;
            const double h = e * (1.0 - e);
            const double e2 = nurbs ? e * (1.0 + 0.4204688902 * g / (h + 3.79761537))
                                    : e * (1.0 - 0.09393480312 * g / (h + 1.775302002));
            if (m_knotsV.IsUniform())
                p.y = s + e2;
            else
                p.y = DomainKnot(m_knotsV, s) + e2 * (DomainKnot(m_knotsV, s + 1) - DomainKnot(m_knotsV, s));
        }
    }
}
