// Trimming a spline between two points, across the seam of a closed curve.

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/CurveJoin.h"
#include "geometry/curves/Spline.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSamePoint = tol::kConfusion;

// Cuts a clone, so that c keeps its full range and both pieces of a join can be taken from the
// same curve.
std::unique_ptr<CSpline> PartCopy(const CSpline& c, double a, double b)
{
    std::unique_ptr<CGeo> copy = CGeo::Clone(&c);
    auto* s = dynamic_cast<CSpline*>(copy.get());
    if (!s)
        return nullptr;
    // Ownership passes from copy to part only once the cast has succeeded; on a failed cast, copy
    // still deletes the clone.
    copy.release();
    std::unique_ptr<CSpline> part(s);
    part->GetPart(a, b);
    return part;
}

// The joined pieces become the curve's geometry in the curve's own class; its name, colour
// and ident stay. The join gives Bezier segments for every class but a rational NURBS curve.
bool TakeOver(CSpline& self, const CSpline& joined)
{
    const auto* seg = dynamic_cast<const CCseg*>(&joined);
    const auto* nurbs = dynamic_cast<const CCnurb*>(&joined);
    if (auto* s = dynamic_cast<CCseg*>(&self)) {
        if (!seg)
            return false;
        *s = *seg;
    } else if (auto* p = dynamic_cast<CCpoly*>(&self)) {
        if (!seg)
            return false;
        *p = CCpoly(*seg);
    } else if (auto* n = dynamic_cast<CCnurb*>(&self)) {
        if (nurbs)
            *n = *nurbs;
        else if (seg)
            *n = CCnurb(*seg);
        else
            return false;
    } else {
        return false;
    }
    return true;
}

} // namespace

// On a closed curve the order of the points picks the arc: from p1 forward to p2, through the seam
// when p1 has the larger parameter. On an open curve a > b leaves the curve unchanged.
void CSpline::TrimBetweenPoints(const CVertex& p1, const CVertex& p2)
{
    if (m_segments <= 0)
        return;
    const bool closed = IsClosed(kSamePoint);
    if (closed && p1.DistanceTo(p2) < kSamePoint)
        return;
    const double t0 = GetT0();
    const double tn = GetTn();
    double a = std::clamp(GetParameter(p1), t0, tn);
    double b = std::clamp(GetParameter(p2), t0, tn);
    if (a == b)
        return;
    if (closed && a > b) {
        // The seam point has two parameters, t0 and tn. Over [0, 4], a = 3 with b = 0 becomes the
        // part [3, 4], and a = 4 with b = 1 becomes [0, 1]; a = 3 with b = 1 needs [3, 4] and [0,
        // 1] joined.
        if (std::fabs(b - t0) <= tol::KnotTolerance(b, t0)) {
            b = tn;
        } else if (std::fabs(a - tn) <= tol::KnotTolerance(a, tn)) {
            a = t0;
        } else {
            JoinAcrossSeam(a, b);
            return;
        }
    }
    if (a < b)
        GetPart(a, b);
}

void CSpline::StartAt(const CVertex& p)
{
    if (m_segments <= 0 || !IsClosed(kSamePoint))
        return;
    const double t0 = GetT0();
    const double tn = GetTn();
    const double a = std::clamp(GetParameter(p), t0, tn);
    // At the seam the curve already starts at p, and one of the two pieces would have next to no
    // length.
    if (std::fabs(a - t0) <= tol::KnotTolerance(a, t0) || std::fabs(a - tn) <= tol::KnotTolerance(a, tn))
        return;
    JoinAcrossSeam(a, a);
}

// Both pieces are cut and joined before the curve is touched, so a failed cut or join leaves it as
// it was. With a = b the pieces cover the whole curve.
void CSpline::JoinAcrossSeam(double a, double b)
{
    const std::unique_ptr<CSpline> head = PartCopy(*this, a, GetTn());
    const std::unique_ptr<CSpline> tail = PartCopy(*this, GetT0(), b);
    if (!head || !tail)
        return;
    const std::unique_ptr<CSpline> joined = JoinCurves(head.get(), tail.get(), 0, kSamePoint);
    if (!joined)
        return;
    const CString name = GetName();
    const std::uint32_t colour = GetColor();
    const std::int32_t ident = GetIdent();
    if (TakeOver(*this, *joined)) {
        SetName(name);
        SetColor(colour);
        SetIdent(ident);
        RemoveWireframe();
    }
}
