// Iso-parameter curves of a piecewise Bezier surface.

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Below this the two running parameters are the same and no curve is made.
constexpr double kSameParam = tol::kParamConfusion;

} // namespace

std::unique_ptr<CGeo> CBezSurf::GetIsoCurveU(const CVertex& p0, const CVertex& p1) const
{
    return IsoCurve(p0, p1, true);
}

std::unique_ptr<CGeo> CBezSurf::GetIsoCurveV(const CVertex& p0, const CVertex& p1) const
{
    return IsoCurve(p0, p1, false);
}

// The points carry u in x and v in y. The tolerance matters only when both parameters change; a
// run in one direction becomes an iso curve. If neither difference reaches kSameParam, the call
// ends in IsoCurve, which returns null, whereas a planar surface still gives its segment.
std::unique_ptr<CGeo> CBezSurf::GetCurveBetween(const CVertex& p0, const CVertex& p1, double tolerance) const
{
    if (IsPlanar())
        return std::make_unique<CCseg>(Evaluate(p0.x, p0.y), Evaluate(p1.x, p1.y));
    const double du = std::fabs(p1.x - p0.x);
    const double dv = std::fabs(p1.y - p0.y);
    if (du >= kSameParam && dv >= kSameParam)
        return GetCurveAlongSegment(p0, p1, tolerance);
    return dv <= kSameParam ? GetIsoCurveU(p0, p1) : GetIsoCurveV(p0, p1);
}

// Collects the iso curve of each patch crossed between the two running parameters into one
// piecewise curve, then trims it to the exact range. Null comes back for a range below kSameParam
// or a patch grid that is empty or does not fit the counts.
std::unique_ptr<CGeo> CBezSurf::IsoCurve(const CVertex& p0, const CVertex& p1, bool alongU) const
{
    // Along u the running parameter is x of the parameter points and the fixed one y.
    const double a = alongU ? p0.x : p0.y;
    const double b = alongU ? p1.x : p1.y;
    if (std::fabs(b - a) < kSameParam || m_patches.IsEmpty() || !GridFitsCounts())
        return nullptr;
    const CKnotenvektor& runKnots = alongU ? m_knotsU : m_knotsV;
    const CKnotenvektor& fixKnots = alongU ? m_knotsV : m_knotsU;
    const std::int32_t runSpans = alongU ? m_nu : m_nv;
    const std::int32_t fixSpans = alongU ? m_nv : m_nu;
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    const double fixed = alongU ? (p0.y + p1.y) / 2 : (p0.x + p1.x) / 2;

    // The clamp keeps a parameter on or beyond an end of the range in an existing patch: with n =
    // 3, a span of 3 becomes 2.
    const auto span = [](const CKnotenvektor& k, double t, std::int32_t n) {
        return std::clamp(k.FindSpan(t), 0, n - 1);
    };
    const std::int32_t f = span(fixKnots, fixed, fixSpans);
    const double local = fixKnots.GetLocalParam(fixed, f);
    const std::int32_t first = span(runKnots, low, runSpans);
    const std::int32_t last = span(runKnots, high, runSpans);

    CVertexArray points;
    COrder order;
    std::vector<double> knots;
    // A cubic piece followed by a quadratic one gives 4 + 2 = 6 points and the degrees 3, 2.
    for (std::int32_t k = first; k <= last; ++k) {
        const CPatch& patch = alongU ? GetPatch(k, f) : GetPatch(f, k);
        const std::unique_ptr<CCseg> piece = alongU ? patch.GetIsoCurveU(local) : patch.GetIsoCurveV(local);
        const CPointGrid& cp = piece->GetControlPoints();
        // Neighbours share the joint point: it is taken once.
        for (std::uint32_t c = k == first ? 0 : 1; c < cp.GetColumns(); ++c)
            points.Add(cp(c, 0));
        order.Degrees().push_back(static_cast<std::uint8_t>(cp.GetColumns() - 1));
        knots.push_back(runKnots.IsUniform() ? k : runKnots.SpanKnot(k));
    }
    // Closes the last span, so there is one knot more than pieces: spans 2 to 4 of a uniform
    // vector give 2, 3, 4, 5.
    knots.push_back(runKnots.IsUniform() ? last + 1 : runKnots.SpanKnot(last + 1));

    CKnotenvektor curveKnots;
    curveKnots.SetKnots(0, std::move(knots));
    auto curve = std::make_unique<CCseg>(points, order, curveKnots);
    // The pieces cover whole spans in rising order, so the curve is cut with low and high first
    // and only then turned to run from p0 to p1.
    curve->GetPart(low, high);
    if (b < a)
        curve->Reverse();
    curve->ResetKnots();
    // The fixed parameter was the mean of the two points' values, so the ends are set to the
    // surface points at p0 and p1 themselves.
    curve->SetStartPoint(Evaluate(p0.x, p0.y));
    curve->SetEndPoint(Evaluate(p1.x, p1.y));
    return curve;
}
