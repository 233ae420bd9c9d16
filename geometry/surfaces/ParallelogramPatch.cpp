// The affine patch: its detection from the net corners and the foot-point solve.
#include "geometry/surfaces/ParallelogramPatch.h"

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cmath>

namespace {

// The corners are a parallelogram when the fourth lies within this share of the shorter edge
// of where the other three put it: rounding in the builders' net (a plane's frame moved onto
// the loop extents) leaves a few units of the last place, and the affine map then differs
// from the bilinear patch by far less than a parameter confusion.
constexpr double kParallelogramShare = tol::kWideRounding; // a share of the edge length

bool Finite(const CVektor& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

std::optional<SParallelogramPatch> MakeParallelogramPatch(const CVertex& p00, const CVertex& p10, const CVertex& p01,
                                                          const CVertex& p11, double u0, double u1, double v0,
                                                          double v1)
{
    const CVektor a = p10 - p00, b = p01 - p00;
    const CVektor twist = (p11 - p10) - b;
    const double edge = std::min(a.Length(), b.Length());
    if (!Finite(a) || !Finite(b) || !Finite(twist) || !(edge > 0.0) || !(twist.Length() <= kParallelogramShare * edge))
        return std::nullopt;
    if (!(u1 > u0) || !(v1 > v0) || !std::isfinite(u1 - u0) || !std::isfinite(v1 - v0))
        return std::nullopt;
    SParallelogramPatch p;
    p.origin = p00;
    p.su = a / (u1 - u0);
    p.sv = b / (v1 - v0);
    p.u0 = u0;
    p.v0 = v0;
    const double e = p.su.Dot(p.su), g = p.sv.Dot(p.sv);
    if (!(e > 0.0) || !(g > 0.0) || !std::isfinite(e) || !std::isfinite(g))
        return std::nullopt;
    p.suDotSv = p.su.Dot(p.sv);
    p.across = p.sv - p.su * (p.suDotSv / e);
    const double w = p.across.Dot(p.across);
    // The squared sine of the angle between the edges: below tol::kParallel they run parallel.
    if (!(w > tol::kParallel * g))
        return std::nullopt;
    p.invSuSu = 1.0 / e;
    p.invAcross = 1.0 / w;
    return p;
}

bool ParallelogramFootParams(const SParallelogramPatch& patch, const CVertex& target, double& u, double& v)
{
    // target - origin = du su + dv sv + (a part along the normal); across is orthogonal to su,
    // so across . d = dv (across . sv) = dv (across . across), and su . d = du su . su + dv su . sv.
    const CVektor d = target - patch.origin;
    const double dv = patch.across.Dot(d) * patch.invAcross;
    const double du = (patch.su.Dot(d) - patch.suDotSv * dv) * patch.invSuSu;
    u = patch.u0 + du;
    v = patch.v0 + dv;
    return std::isfinite(u) && std::isfinite(v);
}

std::optional<SParallelogramPatch> ParallelogramPatchOf(const CSurface& surface)
{
    const auto* nurbs = dynamic_cast<const CNurbsSurf*>(&surface);
    if (!nurbs || nurbs->GetOrderU() != 2 || nurbs->GetOrderV() != 2 || nurbs->GetNu() != 1 || nurbs->GetNv() != 1 ||
        nurbs->IsClosedU() || nurbs->IsClosedV())
        return std::nullopt;
    const CPointGrid& net = nurbs->GetNet();
    const CKnotenvektor& knotsU = nurbs->GetKnotsU();
    const CKnotenvektor& knotsV = nurbs->GetKnotsV();
    // The counts the evaluation checks (a net of 2 x 2, knot vectors of order 2 and one span),
    // else the surface evaluates to the origin.
    if (net.GetColumns() != 2 || net.GetRows() != 2 || knotsU.GetOrder() != 2 || knotsU.GetSpans() != 1 ||
        knotsV.GetOrder() != 2 || knotsV.GetSpans() != 1)
        return std::nullopt;
    if (nurbs->IsRational()) {
        const CGrid2D& weights = nurbs->GetWeights();
        if (!weights.IsEmpty()) {
            if (weights.GetColumns() != 2 || weights.GetRows() != 2)
                return std::nullopt;
            const double w = weights(0, 0);
            if (!(w > 0.0) || !std::isfinite(w))
                return std::nullopt;
            for (const double other : weights.Cells())
                if (other != w)
                    return std::nullopt;
        }
    }
    return MakeParallelogramPatch(net(0, 0), net(1, 0), net(0, 1), net(1, 1), CSurface::DomainKnot(knotsU, 0),
                                  CSurface::DomainKnot(knotsU, 1), CSurface::DomainKnot(knotsV, 0),
                                  CSurface::DomainKnot(knotsV, 1));
}
