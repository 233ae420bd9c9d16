// Into how many equal parameter steps a straight parameter segment is cut so that its image
// on the surface meets a tessellation design.
#include "geometry/core/Constructions.h"
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"

#include "foundation/settings/Tridesign.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kMaxSegments = 30;

// A count asked for as a double, clamped before the conversion: a NaN (zero derivatives) asks
// for 1, anything beyond the cap (tiny tolerances, huge values) for the cap.
std::int32_t SegmentsFor(double wanted)
{
    const double k = std::ceil(wanted);
    if (!(k >= 1.0))
        return 1;
    return k < kMaxSegments ? static_cast<std::int32_t>(k) : kMaxSegments;
}

} // namespace

std::int32_t CSurface::CalcSegmentCount(const CVertex& p, const CVertex& q, const CTridesign& design) const
{
    const std::int32_t criteria = design.criteria;
    if (!(criteria & TRIDESIGN_STRAIGHT_EDGES) && IsKnotLineEdge(p, q) != 0)
        return 1;
    std::int32_t n = 1;
    if ((criteria & TRIDESIGN_SEKTOL) && std::fabs(design.trisize) > std::fabs(design.sektol))
        n = std::max(n, CalcChordSegments(p, q, std::fabs(design.sektol)));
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
        const CVektor da = GetDirectionalDeriv(a.x, a.y, d);
        const CVektor db = GetDirectionalDeriv(b.x, b.y, d);
        std::int32_t k = 1;
        if (!(da.SquaredLength() < tol::kConfusion || db.SquaredLength() < tol::kConfusion))
            k = SegmentsFor(da.Angle(db) / design.tanangle);
        n = std::max(n, k);
    }
    if (criteria & TRIDESIGN_SUBMIN)
        n = std::max(n, design.submin);
    return std::min(n, kMaxSegments);
}

std::int32_t CSurface::CalcChordSegments(const CVertex& p, const CVertex& q, double tolerance) const
{
    const double du = std::fabs(q.x - p.x);
    const double dv = std::fabs(q.y - p.y);
    // Along one direction: the curvature of the iso curve, |S' x S''| / |S'|, sets the count.
    const auto alongIso = [&](const SDirectionDerivs& d, double length) {
        const double sq = d.d1.SquaredLength();
        if (sq <= tol::kRoundOff)
            return 1;
        const double m = d.d1.Cross(d.d2).Length() / std::sqrt(sq);
        return SegmentsFor(length * std::sqrt(m / (8.0 * tolerance)));
    };
    if (dv < 0.001) {
        if (du <= tol::kParamConfusion)
            return 1;
        SDirectionDerivs d;
        GetDerivsU((p.x + q.x) / 2.0, p.y, d);
        return alongIso(d, du);
    }
    if (du < 0.001) {
        SDirectionDerivs d;
        GetDerivsV(p.x, (p.y + q.y) / 2.0, d);
        return alongIso(d, dv);
    }
    // Diagonal: the curvature along the segment as the weighted mean of the two iso curves'
    // (the mixed derivative is not used).
    double most = 0.0;
    for (const double t : {0.25, 0.5, 0.75}) {
        const double u = (1.0 - t) * p.x + t * q.x;
        const double v = (1.0 - t) * p.y + t * q.y;
        SSurfaceDerivs s;
        GetDerivs(u, v, s);
        const double su2 = s.su.SquaredLength(), sv2 = s.sv.SquaredLength();
        const double ku = std::sqrt(s.su.Cross(s.suu).SquaredLength() / (su2 * su2 * su2 + tol::kRoundOff));
        const double kv = std::sqrt(s.sv.Cross(s.svv).SquaredLength() / (sv2 * sv2 * sv2 + tol::kRoundOff));
        const double k = (ku * du * du + kv * dv * dv) / (du * du + dv * dv);
        const CVektor tangent = GetDerivU(u, v) * du + GetDerivV(u, v) * dv;
        const double wanted = std::sqrt(k * tangent.SquaredLength() / (8.0 * tolerance));
        most = std::max(most, wanted); // a NaN sample is passed over
    }
    return SegmentsFor(most);
}
