// Editing operations of the Bezier curve that change its shape: appending and closing, arcs in
// place of a range, corner rounding, the join with the mirror image (how symmetric groove
// contours are made whole from their halves), and the parameter at a chord distance that the
// rounding starts from.

#include "geometry/curves/Cseg.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool IsFinite(const CVertex& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The inner points of the cubic arc from p0 to p3 with the end tangents t0 and t3.
bool ArcHandles(const CVertex& p0, const CVertex& p3, const CVektor& t0, const CVektor& t3, CVertex& h1,
                CVertex& h2)
{
    CPointGrid grid(4, 1);
    grid(0, 0) = p0;
    grid(1, 0) = p0;
    grid(2, 0) = p3;
    grid(3, 0) = p3;
    CCseg::SetArcSegment(grid, t0, t3, 0);
    h1 = grid(1, 0);
    h2 = grid(2, 0);
    return IsFinite(h1) && IsFinite(h2);
}

// Halving a step factor for good once its step turns.
void Damp(double step, double& previousSign, double& factor)
{
    const double sign = step > 0.0 ? 1.0 : (step < 0.0 ? -1.0 : 0.0);
    if (sign * previousSign < 0.0)
        factor *= 0.5;
    previousSign = sign;
}

constexpr int kRoundIterations = 60;
constexpr double kRoundConverged = tol::kConfusion;
// Parameters nearer than this leave nothing to round.
constexpr double kRoundMinSpan = tol::kCoarse;
// ParamAtDistance: steps per knot span, the end of the bisection, and its bound (a range
// far from 0 cannot be halved below its spacing of doubles).
constexpr int kStepsPerSpan = 10;
constexpr double kBisectionEnd = tol::kParamConfusion;
constexpr int kMaxBisections = 200;
// Steps allowed beyond the curve's own span count: a thousand spans past either end.
constexpr int kExtraSteps = 1000 * kStepsPerSpan;

} // namespace

// ---------------------------------------------------------------------------- appending

void CCseg::ConnectTo(const CCseg* other)
{
    if (!other || other->m_segments <= 0)
        return;
    // A copy first: the other curve may be this one.
    CCseg tail(*other);
    if (m_segments <= 0) {
        TakeCurveData(tail);
        return;
    }
    const bool joined = GetEndPoint().DistanceTo(tail.GetStartPoint()) < tol::kConfusion;
    CKnotenvektor knots(m_knots);
    knots.Append(tail.m_knots, joined);
    std::vector<std::uint8_t> degrees = m_order.Degrees();
    if (!joined)
        degrees.push_back(1);
    degrees.insert(degrees.end(), tail.m_order.Degrees().begin(), tail.m_order.Degrees().end());
    // Joined, this curve's end point stays as the shared point.
    std::vector<CVertex> cells = m_controlPoints.Cells();
    const std::vector<CVertex>& more = tail.m_controlPoints.Cells();
    cells.insert(cells.end(), more.begin() + (joined ? 1 : 0), more.end());

    CPointGrid grid(static_cast<std::uint32_t>(cells.size()), 1);
    grid.Cells() = std::move(cells);
    m_controlPoints.Swap(grid);
    m_knots = std::move(knots);
    m_segments = static_cast<std::int32_t>(degrees.size());
    m_order = COrder(std::move(degrees));
    m_points = static_cast<std::int32_t>(m_controlPoints.GetColumns());
    CalcSegmentStarts();
}

void CCseg::CloseGap(double tolerance)
{
    if (m_segments <= 0 || m_controlPoints.IsEmpty())
        return;
    // Only a gap below the tolerance counts as closed: with 0 even a closed curve gets a
    // (zero-length) line.
    if (GetStartPoint().DistanceTo(GetEndPoint()) < tolerance)
        return;
    CKnotenvektor knots(m_knots);
    knots.InsertKnot(GetTn() + 1.0, 1);
    COrder order(m_order);
    order.Degrees().push_back(1);
    const CVertex start = m_controlPoints.Cells().front();
    m_controlPoints.InsertPoints(m_controlPoints.GetColumns(), EGridDirection::Columns, 1, 0, start);
    m_knots = std::move(knots);
    m_order = std::move(order);
    ++m_segments;
    ++m_points;
    CalcSegmentStarts();
}

// ---------------------------------------------------------------------------- arcs

void CCseg::ReplaceRangeByArc(double a, double b)
{
    // a >= b (or NaN) names no range: the curve stays as it is.
    if (m_segments <= 0 || !(a < b))
        return;
    // Both tangents from outside the range.
    const CVektor ta = GetTangentFromSide(a, 0);
    const CVektor tb = GetTangentFromSide(b, m_segments);
    CVertex h1;
    CVertex h2;
    if (!ArcHandles(GetPoint(a), GetPoint(b), ta, tb, h1, h2))
        return;
    InsertKnot(a, 1);
    InsertKnot(b, 1);
    const int i = m_knots.FindNearestKnot(a);
    const int j = m_knots.FindNearestKnot(b);
    if (j <= i)
        return;
    ReplaceSpansByCubic(i, j, h1, h2);
}

int CCseg::RoundCorner(double a, double radius)
{
    if (m_segments <= 0)
        return 1;
    if (!std::isfinite(a) || !std::isfinite(radius))
        return 0;
    if (!m_knots.IsKnot(a)) {
        const double kappa = GetCurvature(a);
        const double rho = std::fabs(kappa) > tol::kConfusion ? 1.0 / kappa : 1e6;
        if (radius < rho)
            return 1; // already rounder than asked
    }
    double t1 = ParamAtDistance(a, -1.0);
    double t2 = ParamAtDistance(a, 1.0);
    double f1 = 1.0;
    double f2 = 1.0;
    double sign1 = 0.0;
    double sign2 = 0.0;
    CVertex q1;
    CVertex q2;
    bool converged = false;
    for (int it = 0; it < kRoundIterations && !converged; ++it) {
        const CVertex p1 = GetPoint(t1);
        const CVertex p2 = GetPoint(t2);
        const CVektor d1 = GetTangent(t1).Normalized();
        const CVektor d2 = GetTangent(t2).Normalized();
        const CVertex x = ClosestPointOfLines(SLine{p1, d1}, SLine{p2, d2}, 0);
        const double w = radius * std::tan(0.5 * d1.Angle(d2));
        q1 = x - d1 * w;
        q2 = x + d2 * w;
        const double e1 = GetParamNear(t1, q1) - t1;
        const double e2 = GetParamNear(t2, q2) - t2;
        if (!std::isfinite(e1) || !std::isfinite(e2) || !IsFinite(q1) || !IsFinite(q2))
            return 0;
        Damp(e1, sign1, f1);
        Damp(e2, sign2, f2);
        t1 = m_knots.StepParam(t1, e1 * f1);
        t2 = m_knots.StepParam(t2, e2 * f2);
        converged = std::fabs(e1) + std::fabs(e2) < kRoundConverged;
    }
    if (!converged)
        return 0;
    if (std::fabs(t2 - t1) < kRoundMinSpan)
        return 1;
    // The fillet runs forwards from t1 to t2; crossed parameters leave no piece to replace.
    if (t2 < t1)
        return 0;
    CVertex h1;
    CVertex h2;
    if (!ArcHandles(q1, q2, GetTangent(t1), GetTangent(t2), h1, h2))
        return 0;
    InsertKnot(t1, 1);
    InsertKnot(t2, 1);
    const int i = m_knots.FindNearestKnot(t1);
    const int j = m_knots.FindNearestKnot(t2);
    if (j <= i)
        return 0;
    ReplaceSpansByCubic(i, j, h1, h2);
    return 1;
}

// ---------------------------------------------------------------------------- symmetry

void CCseg::JoinWithTransformedCopy(const CPlane& plane)
{
    if (m_segments <= 0)
        return;
    CCseg mirrored(*this);
    mirrored.Mirror(plane);
    // The transition joins the nearest ends and turns the copy as needed, so a half contour
    // that ends on the plane becomes the whole contour.
    CCseg whole(this, &mirrored, 0, tol::kConfusion);
    TakeCurveData(whole);
}

// ---------------------------------------------------------------------------- distances

double CSpline::ParamAtDistance(double t, double s) const
{
    if (s == 0.0 || m_segments <= 0 || !std::isfinite(t) || !std::isfinite(s))
        return t;
    const double dir = s > 0.0 ? 1.0 : -1.0;
    s = std::fabs(s);
    const CVertex p = GetPoint(t);
    // The walk is bounded: a curve whose continuation never gets s away from P (one collapsed
    // to a point) would otherwise step for ever. It then ends at the farthest point it found.
    const std::int64_t maxSteps = std::int64_t(kStepsPerSpan) * m_segments + kExtraSteps;
    double inner = t;
    double farthest = t;
    double farthestDistance = 0.0;
    for (std::int64_t step = 0; step < maxSteps; ++step) {
        const int span = std::clamp(m_knots.FindSpan(inner), 0, m_segments - 1);
        const double h = (m_knots.SpanKnot(span + 1) - m_knots.SpanKnot(span)) / kStepsPerSpan;
        const double outer = inner + dir * h;
        // An empty end span or a parameter too large to move gives no step at all.
        if (!(h > 0.0) || outer == inner)
            break;
        const double d = GetPoint(outer).DistanceTo(p);
        if (!(d < s)) {
            double lo = inner;
            double hi = outer;
            double mid = 0.5 * (lo + hi);
            for (int k = 0; k < kMaxBisections; ++k) {
                mid = 0.5 * (lo + hi);
                const double dm = GetPoint(mid).DistanceTo(p);
                if (dm < s)
                    lo = mid;
                else if (dm > s)
                    hi = mid;
                else
                    lo = hi = mid;
                if (!(std::fabs(hi - lo) >= kBisectionEnd))
                    break;
            }
            return mid;
        }
        inner = outer;
        if (d >= farthestDistance) {
            farthestDistance = d;
            farthest = outer;
        }
    }
    return farthest;
}
