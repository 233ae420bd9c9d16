// The side faces and the mid-plane face of a roll segment, in the roll frame of the groove
// surface (ToolSegments.cpp). A segment is wrapped about the roll axis or, for the developed
// variant, laid out straight along +x; the faces are ruled between two boundaries of equal
// segment counts, so the mid-plane face's bore edge is split where the groove edge has its
// knots, never closer than a tenth of a degree.

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/ToolSegmentFrame.h"
#include "rolling/Walzprodukt.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Split points of the mid-plane face's bore edge advance at least this far about the roll
// axis, so no ruled patch gets a zero-width edge.
constexpr double kWalkStep = std::numbers::pi / 1800.0; // 0.1 degrees
constexpr double kEdgeChord = 0.1;

// The angle of a point about the z axis, from +y towards +x, in [0, 2 pi).
double AngleOf(const CVertex& p)
{
    const double a = std::atan2(p.x, p.y);
    return a < 0.0 ? a + 2.0 * std::numbers::pi : a;
}

CVertex OnCircle(double radius, double angle)
{
    return CVertex(radius * std::sin(angle), radius * std::cos(angle), 0.0);
}

// Arcs of the circle about the origin between consecutive angles, one cubic each, uniform
// knots.
std::unique_ptr<CCseg> ArcChain(double radius, const std::vector<double>& angles)
{
    const int n = static_cast<int>(angles.size()) - 1;
    CPointGrid grid(static_cast<std::uint32_t>(3 * n + 1), 1);
    for (int i = 0; i < n; ++i) {
        const double a0 = angles[i];
        const double a1 = angles[i + 1];
        const double k = 4.0 / 3.0 * std::tan((a1 - a0) / 4.0) * radius;
        const CVektor t0(std::cos(a0), -std::sin(a0), 0.0);
        const CVektor t1(std::cos(a1), -std::sin(a1), 0.0);
        grid(3 * i, 0) = OnCircle(radius, a0);
        grid(3 * i + 1, 0) = OnCircle(radius, a0) + t0 * k;
        grid(3 * i + 2, 0) = OnCircle(radius, a1) - t1 * k;
        grid(3 * i + 3, 0) = OnCircle(radius, a1);
    }
    return std::make_unique<CCseg>(grid, n, 3);
}

// The line y = radius cut at the x values, one segment per piece, uniform knots.
std::unique_ptr<CCseg> LineChain(double radius, const std::vector<double>& xs)
{
    const int n = static_cast<int>(xs.size()) - 1;
    CPointGrid grid(static_cast<std::uint32_t>(n + 1), 1);
    for (int i = 0; i <= n; ++i)
        grid(i, 0) = CVertex(xs[i], radius, 0.0);
    return std::make_unique<CCseg>(grid, n, 1);
}

// One split point per list point: each at least kWalkStep beyond the one before it about the
// roll axis (the previous one turned forward when the list point lags behind).
std::vector<CVertex> AngleWalk(const std::vector<CVertex>& points, double angle, CVertex q)
{
    std::vector<CVertex> out;
    out.reserve(points.size());
    for (const CVertex& p : points) {
        angle += kWalkStep;
        if (AngleOf(p) < angle) {
            const double c = std::cos(kWalkStep);
            const double s = std::sin(kWalkStep);
            // A turn about (0, 0, -1): from +y towards +x.
            q = CVertex(q.x * c + q.y * s, -q.x * s + q.y * c, q.z);
        } else {
            q = p;
            angle = AngleOf(p);
        }
        out.push_back(q);
    }
    return out;
}

std::unique_ptr<CCseg> AsCseg(std::unique_ptr<CGeo> g)
{
    if (!dynamic_cast<CCseg*>(g.get()))
        return nullptr;
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(g.release()));
}

} // namespace

std::unique_ptr<CGeo> CWalzprodukt::BuildSideFaces(int key)
{
    const STSFrame f = ToolSegmentFrame(key);
    const CCseg radial(CVertex(0.0, f.r, 0.0), CVertex(0.0, f.h, 0.0));
    if (f.developed)
        return std::make_unique<CBezSurf>(radial, CVektor(f.L, 0.0, 0.0), CString("Rulesurf"));
    return std::make_unique<CBezSurf>(radial, SegmentSweep(f), CString("Rotsurf"));
}

std::unique_ptr<CGeo> CWalzprodukt::BuildCenterGroup(int key)
{
    const auto* g = dynamic_cast<const CBezSurf*>(GetCachedGeometry(key));
    if (!g)
        return nullptr;
    const STSFrame f = ToolSegmentFrame(key);
    const SParamBox box = ParamBoxOf(*g);
    std::unique_ptr<CCseg> k =
        AsCseg(g->MapParamSegment(CVertex(box.ub, box.va, 0.0), CVertex(box.ub, box.vb, 0.0), kEdgeChord));
    if (!k || k->GetSegmentCount() < 1)
        return nullptr;
    k->ResetKnots();
    const int n = k->GetSegmentCount();
    std::vector<CVertex> inner;
    for (int i = 1; i < n; ++i)
        inner.push_back(k->GetSegmentPoints(i)(0, 0));
    const std::vector<CVertex> splits = AngleWalk(inner, 0.0, CVertex(0.0, 1.0, 0.0));

    std::unique_ptr<CCseg> bore;
    if (f.developed) {
        std::vector<double> xs {0.0};
        for (const CVertex& p : splits)
            xs.push_back(p.x);
        xs.push_back(f.L);
        bore = LineChain(f.r, xs);
    } else {
        std::vector<double> angles {0.0};
        for (const CVertex& p : splits)
            angles.push_back(AngleOf(p));
        angles.push_back(f.theta);
        bore = ArcChain(f.r, angles);
    }
    return std::make_unique<CBezSurf>(*bore, *k, CString("Center"));
}
