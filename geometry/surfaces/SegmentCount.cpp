// Into how many equal parameter steps a straight parameter segment is cut so that its image
// on the surface meets a tessellation design.
#include "geometry/core/Constructions.h"
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/ChordBounds.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Surface.h"

#include "foundation/settings/Tridesign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <typeinfo>

namespace {

// The other criteria stop at CSurface::kMaxSegments; only the chord criterion may ask for more.
std::int32_t SegmentsFor(double wanted, std::int32_t cap = CSurface::kMaxSegments)
{
    // Clamped before the conversion: a NaN (zero derivatives) asks for 1, anything beyond the
    // cap (tiny tolerances, huge values) for the cap.
    const double k = std::ceil(wanted);
    if (!(k >= 1.0))
        return 1;
    return k < cap ? static_cast<std::int32_t>(k) : cap;
}

// A chord of a curve with |S' x S''| / |S'| = m per unit parameter, cut into n steps of a
// parameter length L, keeps within L^2 m / (8 n^2) of it: the steps for the largest sample
// `most` of L^2 m. Rises with `most`.
std::int32_t ChordStepsFor(double most, double tolerance)
{
    return SegmentsFor(std::sqrt(most / (8.0 * tolerance)), CSurface::kMaxChordSegments);
}

// The most steps the chord criterion can ask for on the parameter lines along u (alongU) or v
// from fromD to toD at fixed parameters from fixedLow to fixedHigh; kMaxChordSegments where no
// ceiling is known. Only the exact kind has one: a subclass may evaluate otherwise.
std::int32_t ChordStepsCeiling(const CSurface& s, bool alongU, double fromD, double toD, double fixedLow,
                               double fixedHigh, double tolerance)
{
    if (typeid(s) != typeid(CBezSurf))
        return CSurface::kMaxChordSegments;
    return ChordStepsFor(IsoChordCeiling(static_cast<const CBezSurf&>(s), alongU, fromD, toD, fixedLow, fixedHigh),
                         tolerance);
}

} // namespace

bool CSurface::InnerLinesMayRaise(bool alongU, const CVertex& a, const CVertex& c, double tolerance,
                                  std::int32_t bar) const
{
    const double fromD = alongU ? a.x : a.y, toD = alongU ? c.x : c.y;
    const double fromO = alongU ? a.y : a.x, toO = alongU ? c.y : c.x;
    return ChordStepsCeiling(*this, alongU, fromD, toD, fromO + 0.25 * (toO - fromO), fromO + 0.75 * (toO - fromO),
                             tolerance) > bar;
}

std::int32_t CSurface::CalcSegmentCount(const CVertex& p, const CVertex& q, const CTridesign& design) const
{
    return CalcSegmentCount(p, q, design, 0);
}

std::int32_t CSurface::CalcSegmentCount(const CVertex& p, const CVertex& q, const CTridesign& design,
                                        std::int32_t floor) const
{
    const std::int32_t criteria = design.criteria;
    if (!(criteria & TRIDESIGN_STRAIGHT_EDGES) && IsKnotLineEdge(p, q) != 0)
        return 1;
    std::int32_t n = 1;
    if (criteria & TRIDESIGN_TRISIZE) {
        const CVertex a = Evaluate(p.x, p.y);
        const CVertex b = Evaluate(q.x, q.y);
        n = std::max(n, SegmentsFor(a.DistanceTo(b) / std::fabs(design.trisize)));
    }
    if (criteria & TRIDESIGN_TANANGLE) {
        // Just inside both ends, so that a knot at an end does not pick the neighbour patch.
        const CVertex a = Lerp(p, q, 0.001);
        const CVertex b = Lerp(p, q, 0.999);
        const CVertex d(b.x - a.x, b.y - a.y, b.z - a.z);
        // GetDirectionalDeriv's spans and unit direction; the exact kind leaves out the point and
        // a derivative the direction does not use. Only zero components can differ (in sign),
        // which neither the angle nor the length sees.
        const auto tangentForAngle = [this](const CVertex& at, const CVertex& direction) {
            if (typeid(*this) != typeid(CBezSurf))
                return GetDirectionalDeriv(at.x, at.y, direction);
            const double u = at.x, v = at.y;
            std::int32_t spanU = 0, spanV = 0;
            DirectionalSpans(u, v, direction, spanU, spanV);
            double du = 0.0, dv = 0.0;
            UnitParamDirection(direction, du, dv);
            return static_cast<const CBezSurf&>(*this).DirectionalDerivInSpans(u, v, spanU, spanV, du, dv);
        };
        const CVektor da = tangentForAngle(a, d);
        const CVektor db = tangentForAngle(b, d);
        std::int32_t k = 1;
        if (!(da.SquaredLength() < tol::kConfusion || db.SquaredLength() < tol::kConfusion))
            k = SegmentsFor(da.Angle(db) / design.tanangle);
        n = std::max(n, k);
    }
    if (criteria & TRIDESIGN_SUBMIN)
        n = std::max(n, std::min(design.submin, kMaxSegments));
    // The chord criterion last: its samples are taken only where no ceiling shows that they ask
    // for no more than the other criteria or the floor. A parameter line along u or v has one.
    if ((criteria & TRIDESIGN_SEKTOL) && std::fabs(design.trisize) > std::fabs(design.sektol)) {
        const double tolerance = std::fabs(design.sektol);
        const std::int32_t bar = std::max(n, floor);
        const bool raises = p.y == q.y   ? ChordStepsCeiling(*this, true, p.x, q.x, p.y, p.y, tolerance) > bar
                            : p.x == q.x ? ChordStepsCeiling(*this, false, p.y, q.y, p.x, p.x, tolerance) > bar
                                         : true;
        if (raises)
            n = std::max(n, CalcChordSegments(p, q, tolerance));
    }
    return n;
}

std::int32_t CSurface::CalcChordSegments(const CVertex& p, const CVertex& q, double tolerance) const
{
    const double du = std::fabs(q.x - p.x);
    const double dv = std::fabs(q.y - p.y);
    // The steps for the largest of the samples (a NaN sample is passed over).
    const auto count = [&](double most) { return ChordStepsFor(most, tolerance); };
    // The count is a step function rising with the largest sample: where it is the same at both
    // bounds of that sample, it is the count the samples themselves give. Only the exact kinds
    // whose spans are polynomials have bounds (a subclass may evaluate otherwise); 0 where the
    // samples must be taken one by one.
    const auto settled = [&](auto&& bound) -> std::int32_t {
        const std::type_info& kind = typeid(*this);
        SChordBounds bounds;
        bool known = false;
        if (kind == typeid(CNurbsSurf))
            known = bound(static_cast<const CNurbsSurf&>(*this), bounds);
        else if (kind == typeid(CBezSurf))
            known = bound(static_cast<const CBezSurf&>(*this), bounds);
        if (!known)
            return 0;
        const std::int32_t low = count(bounds.low);
        return low == count(bounds.high) ? low : 0;
    };
    // Along one direction: the curvature of the iso curve sets the count.
    const auto alongIso = [](const SDirectionDerivs& d, double length) {
        const double sq = d.d1.SquaredLength();
        if (sq <= tol::kRoundOff)
            return 0.0;
        return length * length * d.d1.Cross(d.d2).Length() / std::sqrt(sq);
    };
    // The samples of one parameter line in one call: the fixed parameter is looked up once.
    const auto alongLine = [&](bool alongU) {
        const double from = alongU ? p.x : p.y, to = alongU ? q.x : q.y;
        std::array<double, chord::kSamples> params;
        for (int k = 0; k < chord::kSamples; ++k)
            params[std::size_t(k)] = from + chord::Sample(k) * (to - from);
        const double fixed = alongU ? p.y : p.x, length = alongU ? du : dv;
        if (const std::int32_t n = settled([&](const auto& surface, SChordBounds& bounds) {
                return IsoChordBounds(surface, alongU, fixed, params, length, bounds);
            }))
            return n;
        std::array<SDirectionDerivs, chord::kSamples> d;
        GetIsoLineDerivs(alongU, fixed, params, d);
        double most = 0.0;
        for (const SDirectionDerivs& sample : d)
            most = std::max(most, alongIso(sample, length));
        return count(most);
    };
    // A segment that moves less than a thousandth of a unit parameter range in one direction
    // runs along the other direction's iso line.
    constexpr double kAlongIsoFraction = 0.001;
    if (dv < kAlongIsoFraction) {
        if (du <= tol::kParamConfusion)
            return 1;
        return alongLine(true);
    }
    if (du < kAlongIsoFraction)
        return alongLine(false);
    // Diagonal: the larger of the weighted mean of the two iso curves' curvatures and the part
    // of the segment's image bending away from the surface (with the mixed derivative), which a
    // twisted cell has and the mean misses. The image's bend within the tangent plane keeps the
    // chords on the surface (a flat cell of any shape needs one step): only where the surface
    // has no normal does the image's whole bend count.
    if (const std::int32_t n = settled([&](const auto& surface, SChordBounds& bounds) {
            return DiagonalChordBounds(surface, p, q, du, dv, bounds);
        }))
        return n;
    const double eu = q.x - p.x, ev = q.y - p.y;
    double most = 0.0;
    for (int k = 0; k < chord::kSamples; ++k) {
        const double t = chord::Sample(k);
        const double u = p.x + t * eu;
        const double v = p.y + t * ev;
        SSurfaceDerivs s;
        GetDerivs(u, v, s);
        const double su2 = s.su.SquaredLength(), sv2 = s.sv.SquaredLength();
        const double ku = std::sqrt(s.su.Cross(s.suu).SquaredLength() / (su2 * su2 * su2 + tol::kRoundOff));
        const double kv = std::sqrt(s.sv.Cross(s.svv).SquaredLength() / (sv2 * sv2 * sv2 + tol::kRoundOff));
        const double kMean = (ku * du * du + kv * dv * dv) / (du * du + dv * dv);
        most = std::max(most, kMean * (s.su * du + s.sv * dv).SquaredLength());
        const CVektor bend = s.suu * (eu * eu) + s.suv * (2.0 * eu * ev) + s.svv * (ev * ev);
        const CVektor normal = s.su.Cross(s.sv);
        const double normal2 = normal.SquaredLength();
        if (chord::HasNormal(normal2, su2, sv2)) {
            most = std::max(most, std::fabs(bend.Dot(normal)) / std::sqrt(normal2));
            continue;
        }
        const CVektor tangent = s.su * eu + s.sv * ev;
        const double length2 = tangent.SquaredLength();
        if (length2 > tol::kRoundOff)
            most = std::max(most, tangent.Cross(bend).Length() / std::sqrt(length2));
    }
    return count(most);
}
