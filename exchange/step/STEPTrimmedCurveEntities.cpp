// Trimmed curves: the basis curve cut between its two trims, from the first to the second.
//
// A trim is a point or a parameter of the basis curve (a file may give both); the curve's
// preference (.CARTESIAN. or .PARAMETER.) chooses, and without one a point is taken before a
// parameter, as it needs no unit. A parameter is that of the basis curve as the file defines it:
// point + u * vector on a line, the angle in the context's plane angle unit on a circle or
// ellipse, (a cosh u, b sinh u) on a hyperbola, and the curve's own parameter on the others (on a
// B-spline, a parabola and a polyline it is the file's; on a trimmed curve as read).
// A trim the basis curve cannot place, or trims that meet in one point of an open curve, leave
// the instance empty.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPGeometryReads.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/Vektor.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Spline.h"

#include <cmath>
#include <optional>

namespace step_ap242 {

namespace {

// Named-constant codes of the trimming preference (CSTEPEvaluator::NamedConstant).
constexpr std::int32_t kPreferCartesian = 26;
constexpr std::int32_t kPreferParameter = 27;

struct STrim {
    std::optional<CVertex> point;
    std::optional<double> parameter;
    SP21UnitsRef units; // of the parameter
};

STrim ReadTrim(const SP21Result& select)
{
    STrim trim;
    for (const SP21Result& element : select.GetList()) {
        if (element.Index() == SP21Result::POINT) {
            trim.point = element.GetPoint();
        } else if (element.HoldsReal()) {
            trim.parameter = element.GetReal();
            trim.units = element.units;
        }
    }
    return trim;
}

// The point of a circle or ellipse at an angle in radians: its centre and axes are read from
// the curve's points at the start, a quarter and a half of its range (0, 90 and 180 degrees).
CVertex AngleConicPoint(const CSpline& curve, double angle)
{
    const double t0 = curve.GetT0(), tn = curve.GetTn();
    const CVertex p0 = curve.GetPoint(t0);
    const CVertex p90 = curve.GetPoint(t0 + 0.25 * (tn - t0));
    const CVertex p180 = curve.GetPoint(t0 + 0.5 * (tn - t0));
    const CVertex centre = p0 + (p180 - p0) * 0.5;
    return centre + (p0 - centre) * std::cos(angle) + (p90 - centre) * std::sin(angle);
}

// The point of a hyperbola branch at u: its knots are the file's parameter, symmetric about the
// vertex, which is a knot. From P(-r), P(0), P(r): a X = ((P(r) + P(-r)) / 2 - P(0)) / (cosh r - 1),
// b Y = (P(r) - P(-r)) / (2 sinh r), centre = P(0) - a X.
CVertex HyperbolaPoint(const CSpline& curve, double u)
{
    const double r = curve.GetTn();
    const CVertex lo = curve.GetPoint(curve.GetT0());
    const CVertex hi = curve.GetPoint(r);
    const CVertex vertex = curve.GetPoint(0.0);
    const CVertex mid = lo + (hi - lo) * 0.5;
    const CVektor ax = (mid - vertex) * (1.0 / (std::cosh(r) - 1.0));
    const CVektor by = (hi - lo) * (1.0 / (2.0 * std::sinh(r)));
    return vertex - ax + ax * std::cosh(u) + by * std::sinh(u);
}

// Where a parameter lies on the basis curve; none off the range of a bounded curve.
std::optional<CVertex> PointAt(const SP21Result& basis, const STrim& trim)
{
    const double u = *trim.parameter;
    if (!std::isfinite(u))
        return std::nullopt;
    if (basis.Index() == SP21Result::LINE) {
        const SP21Line& line = basis.GetLine();
        return line.point + line.direction * (u * line.magnitude);
    }
    const auto* curve = dynamic_cast<const CSpline*>(basis.GetGeometry().get());
    if (!curve)
        return std::nullopt;
    if (basis.flags & SP21Result::kAngleConic)
        return AngleConicPoint(*curve, ConvertMeasure(trim.units->planeAngle, u));
    if (basis.flags & SP21Result::kHyperbolaBranch) {
        if (std::fabs(u) > curve->GetTn())
            return std::nullopt;
        return HyperbolaPoint(*curve, u);
    }
    const double t0 = curve->GetT0(), tn = curve->GetTn();
    if (u < t0 - tol::KnotTolerance(u, t0) || u > tn + tol::KnotTolerance(u, tn))
        return std::nullopt;
    return curve->GetPoint(std::clamp(u, t0, tn));
}

std::optional<CVertex> TrimPoint(const SP21Result& basis, const STrim& trim, std::int32_t preference)
{
    const bool byParameter = trim.parameter && (preference == kPreferParameter || !trim.point);
    if (byParameter)
        return PointAt(basis, trim);
    return trim.point;
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_TRIMMED_CURVE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 6)
        return {};
    const SP21Result& basis = attributes[1];
    const STrim trim1 = ReadTrim(attributes[2]);
    const STrim trim2 = ReadTrim(attributes[3]);
    const bool sense = attributes[4].GetLogical();
    const std::int32_t preference = attributes[5].Index() == SP21Result::ENUMERATION ? attributes[5].GetEnum() : 0;
    const std::optional<CVertex> p1 = TrimPoint(basis, trim1, preference);
    const std::optional<CVertex> p2 = TrimPoint(basis, trim2, preference);
    if (!p1 || !p2)
        return {};
    if (basis.Index() == SP21Result::LINE) {
        if (p1->DistanceTo(*p2) < tol::kConfusion)
            return {};
        return SP21Result::FromGeometry(std::make_shared<CCnurb>(*p1, *p2));
    }
    if (basis.Index() != SP21Result::GEOMETRY || !dynamic_cast<const CSpline*>(basis.GetGeometry().get()))
        return {};
    std::unique_ptr<CGeo> copy = CGeo::Clone(basis.GetGeometry().get());
    auto* curve = dynamic_cast<CSpline*>(copy.get());
    if (!curve)
        return {};
    if (curve->IsClosed(tol::kConfusion)) {
        // Along the curve from the first trim to the second, or against it: the part from the
        // second to the first, turned round. Trims in one point keep the whole curve, from there.
        if (p1->DistanceTo(*p2) < tol::kConfusion) {
            curve->StartAt(*p1);
            if (!sense)
                curve->Reverse();
        } else if (sense) {
            curve->TrimBetweenPoints(*p1, *p2);
        } else {
            curve->TrimBetweenPoints(*p2, *p1);
            curve->Reverse();
        }
    } else {
        const double a = curve->GetParameter(*p1);
        const double b = curve->GetParameter(*p2);
        if (std::fabs(a - b) <= tol::KnotTolerance(a, b))
            return {};
        curve->GetPart(a, b); // from the first trim to the second, whichever way the curve runs
    }
    return SP21Result::FromGeometry(std::shared_ptr<CGeo>(std::move(copy)));
}

} // namespace step_ap242
