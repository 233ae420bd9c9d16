// The point where a surface, offset along its normal, reaches a given x, and the arc there.

#include "geometry/core/Constructions.h"
#include "geometry/core/Line.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMarchStep = 0.1;
constexpr double kBisectionTol = tol::kParamConfusion;

} // namespace

CVertex CSurface::FindNormalOffsetPoint(double u, double r, std::array<CVertex, 4>& arc) const
{
    const double vmin = DomainKnot(m_knotsV, 0);
    const double vmax = DomainKnot(m_knotsV, m_nv);
    // The normal turned to the side the offset points to.
    const auto normal = [&](double v) {
        CVektor n = GetNormal(u, v);
        if (n.x - n.y - n.z < 0.0)
            n = -n;
        return n;
    };

    double lo = vmin;
    double v = vmin;
    CVertex Q;
    // Bounded by the end of the v range: a surface that never reaches x = r stops there.
    while (r > Q.x && v < vmax) {
        lo = v;
        v = std::min(v + kMarchStep, vmax);
        Q = Evaluate(u, v) + r * normal(v);
    }
    double hi = v;
    double vStar = lo;
    CVertex P;
    CVektor n;
    do {
        vStar = (lo + hi) / 2.0;
        n = normal(vStar);
        P = Evaluate(u, vStar);
        const double x = P.x + r * n.x;
        if (r > x)
            lo = vStar;
        else if (r < x)
            hi = vStar;
        else
            lo = hi = vStar;
    } while (hi - lo >= kBisectionTol);

    const CVektor xAxis(1.0, 0.0, 0.0);
    const CPlane e1(CVertex(r, 0.0, 0.0), xAxis);
    const CPlane e2(P, n.Cross(xAxis).Normalized());
    const SLine line = IntersectPlanes(e1, e2);
    const CVertex foot = ProjectPointOnLine(line, P);
    const double dist = DistancePointLine(line, P);
    CVertex K = foot + line.direction * std::sqrt(std::max(r * r - dist * dist, 0.0));
    K.x = 0.0;

    const CVektor t0(0.0, -n.y, -n.z);
    const CVektor w = (P - K).Cross(xAxis).Normalized();
    const CVektor t1 = w.Cross(n);
    CPointGrid grid(4, 1);
    grid(0, 0) = K;
    grid(3, 0) = P;
    CCseg::SetArcSegment(grid, t0, t1, 0);
    grid(1, 0).x = 0.0;
    for (std::uint32_t i = 0; i < 4; ++i)
        arc[i] = grid(i, 0);
    return {u, vStar, 0.0};
}
