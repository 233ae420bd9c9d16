// Curvature measures, kink and draft angles of a surface: the iso-colour quantities.

#include "geometry/core/Solvers.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/surfaces/Surface.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Computes the scalar values behind the iso colours at one parameter point: kinks across knots,
// curvatures and draft angles. GetIsoColorValue picks the measure by kind, and the directional
// measures take their axes from GetIsoFrame. That frame depends on a centre passed in by the
// caller, which GetIsoFrameCentre derives from the surface. Only the principal curvatures fill
// both halves of the returned pair.
constexpr double kKnotSide = tol::kParamConfusion;

} // namespace

CVertex CSurface::GetIsoFrameCentre() const
{
    if (GetIdent() != 6 && GetIdent() != 10)
        return CVertex();
    // With more than two V patches the arc starts at domain knot 2 instead of 0, so the first two
    // patches do not influence the fitted circle.
    const std::int32_t j = m_nv > 2 ? 2 : 0;
    const double va = DomainKnot(m_knotsV, j);
    const double vb = DomainKnot(m_knotsV, m_nv);
    const CCircle circle(Evaluate(0.0, va), Evaluate(0.0, (va + vb) / 2.0), Evaluate(0.0, vb));
    return circle.GetCenter();
}

std::array<CVektor, 3> CSurface::GetIsoFrame(double u, double v, const CVertex& c) const
{
    if (GetIdent() != 6 && GetIdent() != 10)
        return {CVektor(1, 0, 0), CVektor(0, 1, 0), CVektor(0, 0, 1)};
    const CVertex p = Evaluate(u, v);
    const CVektor d = CVektor(p.x, p.y - c.y, 0.0).Normalized();
    // The first axis is d turned by -90 degrees about z, so d = (0, 1, 0) gives (1, 0, 0) and
    // matches the fixed frame above.
    return {CVektor(d.y, -d.x, 0.0), d, CVektor(0, 0, 1)};
}

double CSurface::GetKinkAngleU(double u, double v) const
{
    const std::int32_t s1 = m_knotsU.FindSpan(u - kKnotSide);
    const std::int32_t s2 = m_knotsU.FindSpan(u + kKnotSide);
    // Equal spans mean that no knot lies here. NaN marks this, and kind 3 relies on it failing the
    // comparison.
    if (s1 == s2)
        return std::numeric_limits<double>::quiet_NaN();
    const std::int32_t t = m_knotsV.FindSpan(v);
    // Both normals are taken at the same point, but each from the patch on its own side of the
    // knot.
    return GetNormalInSpan(u, v, s1, t).Angle(GetNormalInSpan(u, v, s2, t));
}

double CSurface::GetKinkAngleV(double u, double v) const
{
    const std::int32_t s1 = m_knotsV.FindSpan(v - kKnotSide);
    const std::int32_t s2 = m_knotsV.FindSpan(v + kKnotSide);
    if (s1 == s2)
        return 0.0;
    const std::int32_t t = m_knotsU.FindSpan(u);
    return GetNormalInSpan(u, v, t, s1).Angle(GetNormalInSpan(u, v, t, s2));
}

std::pair<double, double> CSurface::GetPrincipalCurvatures(double u, double v) const
{
    SSurfaceDerivs d;
    GetDerivs(u, v, d);
    const double E = d.su.Dot(d.su);
    const double F = d.su.Dot(d.sv);
    const double G = d.sv.Dot(d.sv);
    double D = E * G - F * F;
    // Keeps the divisions below finite where su and sv are nearly parallel or vanish.
    if (std::fabs(D) < tol::kRoundOff)
        D = tol::kRoundOff;
    const CVektor N = d.su.Cross(d.sv).Normalized();
    const double L = N.Dot(d.suu);
    const double M = N.Dot(d.suv);
    const double Nn = N.Dot(d.svv);
    const double H = (L * G - 2.0 * M * F + Nn * E) / (2.0 * D);
    const double K = (L * Nn - M * M) / D;
    // The negated test also catches NaN, which a plain >= would let through.
    if (!(std::fabs(2.0 * H) < 1e12))
        return {0.0, 0.0};
    // Rounding can push q below zero where both curvatures agree, hence the fallback to H twice.
    // With H = 3 and K = 8, q is 1 and the result is 2 and 4, smaller first.
    const double q = H * H - K;
    if (q > 0.0)
        return {H - std::sqrt(q), H + std::sqrt(q)};
    return {H, H};
}

double CSurface::GetDirectionalCurvature(double u, double v, std::int32_t mode, const CVertex& centre) const
{
    const auto frame = GetIsoFrame(u, v, centre);
    SSurfaceDerivs d;
    GetDerivs(u, v, d);
    const CVektor n = d.su.Cross(d.sv);
    CVektor q = n.Cross(frame[0]);
    // The cross product vanishes when the normal is parallel to the first axis, so z stands in as
    // the direction.
    if (q.SquaredLength() < tol::kConfusion)
        q = CVektor(0, 0, 1);
    // Turns q within the tangent plane by a right angle, onto the projection of the first frame
    // axis.
    if (mode == 1)
        q = q.Cross(n);
    const CVertex abc = Solve3x3(d.su, d.sv, n, q);
    double a = abc.x, b = abc.y;
    const double ab = std::hypot(a, b);
    if (ab >= tol::kNoDirection) {
        a /= ab;
        b /= ab;
    }
    const CVektor t = a * d.su + b * d.sv;
    const CVektor s = (a * a) * d.suu + (b * b) * d.svv;
    const double sign = s.Dot(n) > 0.0 ? -1.0 : 1.0;
    const double tt = t.SquaredLength();
    // A zero tangent would divide by zero below.
    if (tt == 0.0)
        return sign * std::numeric_limits<double>::infinity();
    return sign * t.Cross(s).Length() / (tt * std::sqrt(tt));
}

std::pair<double, double> CSurface::GetIsoColorValue(std::int32_t kind, double u, double v,
                                                     const CVertex& centre) const
{
    switch (kind) {
    case 1:
        return {GetKinkAngleU(u, v), 0.0};
    case 2:
        return {GetKinkAngleV(u, v), 0.0};
    case 3: {
        // A NaN u angle compares false and yields the v angle.
        const double a = GetKinkAngleU(u, v);
        const double b = GetKinkAngleV(u, v);
        return {a > b ? a : b, 0.0};
    }
    case 4:
    case 13:
        return {GetDirectionalCurvature(u, v, 2, centre), 0.0};
    case 5:
        return {GetDirectionalCurvature(u, v, 1, centre), 0.0};
    case 6:
        return GetPrincipalCurvatures(u, v);
    case 7:
    case 12:
    case 14: {
        const CVektor y = GetIsoFrame(u, v, centre)[1];
        // A normal at 60 degrees to the frame's second axis yields 30 degrees, in radians.
        const double a = y.Angle(GetNormal(u, v));
        return {a > std::numbers::pi ? a - std::numbers::pi / 2.0 : std::numbers::pi / 2.0 - a, 0.0};
    }
    default:
        return {0.0, 0.0};
    }
}
