// The circle that fits a Bezier curve at a parameter and the one-sided tangent at a knot: what
// the drawing templates read off contours to place radius and width dimensions.

#include "geometry/curves/Cseg.h"

#include "geometry/core/Tolerances.h"

#include <algorithm>
#include <cmath>

bool CCseg::GetTangentAtKnot(CVektor& out, double t, int r) const
{
    if (!HasSegments())
        return false;
    // The span of t, then whether t sits on the knot that starts it (or, on the last span, the
    // knot that ends the curve): the drawing callers pass knot values they computed, so the
    // match is looser than the curve's own knot identity.
    const int i = std::clamp(m_knots.FindSpan(t), 0, m_segments - 1);
    const auto onKnot = [t](double k) { return std::fabs(t - k) <= tol::kParamConfusion * std::max(1.0, std::fabs(k)); };
    int span = i;
    if (i > 0 && onKnot(m_knots.SpanKnot(i)) && r < i)
        span = i - 1;
    else if (i + 1 < m_segments && onKnot(m_knots.SpanKnot(i + 1)) && r >= i + 1)
        span = i + 1;
    // A segment's own polynomial evaluated at the shared knot: the derivative from that side.
    CVektor derivs[2];
    GetDerivsInSegment(t, span, derivs);
    out = derivs[0];
    return true;
}

bool CCseg::ToCircle(CCircle& out, double t) const
{
    if (!HasSegments()) {
        out = CCircle(GetPoint(t) - CVektor(kStraightRadius, 0.0, 0.0), kStraightRadius);
        return false;
    }
    CVektor d[2];
    GetDerivs(t, d);
    const CVertex p = GetPoint(t);
    const double speed = std::hypot(d[0].x, d[0].y);
    // Signed curvature in x-y: positive for a left (counter-clockwise) turn.
    const double cross = d[0].x * d[1].y - d[0].y * d[1].x;
    const double kappa = speed > tol::kNoLength ? cross / (speed * speed * speed) : 0.0;
    // The left normal of the direction of travel; a stationary point has none, so the normal
    // of +x stands in.
    const CVektor left = speed > tol::kNoLength ? CVektor(-d[0].y / speed, d[0].x / speed, 0.0) : CVektor(0.0, 1.0, 0.0);
    if (!(std::fabs(kappa) > 1.0 / kStraightRadius)) {
        out = CCircle(p + left * kStraightRadius, kStraightRadius);
        return false;
    }
    const double radius = 1.0 / kappa;
    out = CCircle(p + left * radius, radius);
    return true;
}
