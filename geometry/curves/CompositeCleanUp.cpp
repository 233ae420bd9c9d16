// The clean-up of a chain: degenerate members and vertex markers go, collinear edges merge,
// and members not longer than 0.002 are absorbed by their neighbours or refitted to arcs just
// above that length.
//
// A short edge between two edges at a real corner (or at the open end of the chain) and a
// short member that is neither edge nor arc cannot be resolved; the passes stop when a pass
// finds nothing else to do, after at most kMaxCleanUpPasses counted passes, and the members
// left are reported once through the diagnostics hook.

#include "geometry/curves/Composite.h"

#include "foundation/Diagnostics.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Sign.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Edge.h"

#include <algorithm>
#include <cmath>

namespace {

// Members not longer than this are short.
constexpr double kShortMember = tol::kShortMember;
// The arc length given to the arcs the clean-up makes.
constexpr double kRefitLength = 0.002002;
// Smallest turning angle of a short arc that is refitted rather than straightened.
constexpr double kSmallestTurn = tol::kTurnRounding;

double Cross2D(const CVektor& a, const CVektor& b)
{
    return a.x * b.y - a.y * b.x;
}

} // namespace

void CComposite::CleanUp()
{
    std::int32_t counted = 0;
    std::int32_t unresolved = 0;
    for (;;) {
        for (std::int32_t i = GetSize() - 1; i >= 0; --i) {
            CollapseIfDegenerate(i);
            if (GetAt(i) && GetAt(i)->IsVertex())
                RemoveAt(i);
        }
        bool merged = false;
        std::int32_t c = NextCurve(-1);
        std::int32_t b = NextCurve(c);
        while (!IsEnd(c) && !IsEnd(b)) {
            if (MergeJoint(c, b)) {
                merged = true;
                b = NextCurve(c);
            } else {
                c = b;
                b = NextCurve(c);
            }
        }
        // Every merge turns an edge into a marker or an arc, so these restarts end.
        if (merged)
            continue;
        unresolved = 0;
        const bool changed = CleanUpShortMembers(unresolved);
        if (!changed || ++counted >= kMaxCleanUpPasses)
            break;
    }
    if (unresolved > 0)
        ReportDiagnostic(CString::Format("Clean-up of a composite curve left %d short member(s) unresolved.",
                                         unresolved));
}

void CComposite::RoundCornerIfPossible(std::int32_t p, double r)
{
    // The clean-up never fails: a corner whose offset leaves no neighbour stays sharp.
    try {
        RoundCorner(p, r);
    } catch (const CCornerNotRounded&) {
    }
}

bool CComposite::CleanUpShortMembers(std::int32_t& unresolved)
{
    bool changed = false;
    const auto isShort = [this](std::int32_t i) { return GetAt(i)->GetLength() <= kShortMember; };
    for (std::int32_t c = NextCurve(-1); !IsEnd(c); c = NextCurve(c)) {
        if (!isShort(c))
            continue;
        // The run of consecutive short curve members from c, and its first edge.
        std::int32_t last = c;
        std::int32_t count = 1;
        std::int32_t edge = GetAt(c)->IsEdge() ? c : End();
        for (std::int32_t i = NextCurve(c); !IsEnd(i) && isShort(i); i = NextCurve(i)) {
            last = i;
            ++count;
            if (IsEnd(edge) && GetAt(i)->IsEdge())
                edge = i;
        }
        if (!IsEnd(edge)) {
            if (CleanUpShortEdge(edge))
                changed = true;
            else
                ++unresolved;
            continue;
        }
        if (count == 1) {
            if (CleanUpShortArc(c))
                changed = true;
            else
                ++unresolved;
            continue;
        }
        CleanUpShortRun(c, last);
        changed = true;
    }
    return changed;
}

bool CComposite::CleanUpShortEdge(std::int32_t t)
{
    std::int32_t n = NextCurve(t);
    std::int32_t p = PrevCurve(t);
    if (MergeJoint(t, n) || MergeJoint(p, t))
        return true;
    const bool arcBefore = !IsEnd(p) && GetAt(p)->IsCircle();
    const bool arcAfter = !IsEnd(n) && GetAt(n)->IsCircle();
    if (!arcBefore && !arcAfter)
        return false;
    const CGeo* e = GetAt(t);
    const std::int32_t ident = e->GetIdent();
    CVektor direction = e->GetStartTangent();
    CVertex meeting = arcBefore && arcAfter ? Lerp(e->GetStartPoint(), e->GetEndPoint(), 0.5)
                      : arcBefore           ? e->GetEndPoint()
                                            : e->GetStartPoint();
    if (arcBefore) {
        const CGeo* before = GetAt(p);
        const std::int32_t pp = PrevCurve(p);
        auto arc = IsEnd(pp) ? std::make_unique<CCircle>(before->GetStartPoint(), meeting, direction)
                             : std::make_unique<CCircle>(*GetAt(pp), meeting, direction);
        arc->SetIdent(ident);
        arc->SetStartId(before->GetStartId());
        arc->SetEndId(before->GetEndId());
        meeting = arc->GetEndPoint();
        direction = arc->GetEndTangent();
        std::int32_t copyAt = 0;
        ReplaceRangeAt(IsEnd(pp) ? p : pp, t, *arc, copyAt);
        t = IsEnd(copyAt) ? End() : copyAt + 1;
    }
    if (arcAfter && !IsEnd(t)) {
        n = NextCurve(t);
        if (!IsEnd(n) && GetAt(n)->IsCircle()) {
            const CGeo* after = GetAt(n);
            const std::int32_t nn = NextCurve(n);
            auto arc = IsEnd(nn) ? std::make_unique<CCircle>(meeting, direction, after->GetEndPoint())
                                 : std::make_unique<CCircle>(meeting, direction, *GetAt(nn));
            arc->SetIdent(ident);
            arc->SetStartId(after->GetStartId());
            arc->SetEndId(after->GetEndId());
            ReplaceRange(t, IsEnd(nn) ? n : nn, *arc);
        }
    }
    if (!IsEnd(t))
        CollapseIfDegenerate(t);
    return true;
}

bool CComposite::CleanUpShortArc(std::int32_t t)
{
    const CGeo* g = GetAt(t);
    if (!g->IsCircle())
        return false;
    const double length = g->GetLength();
    const double radius = g->GetRadius();
    const double turn = TurnAngle(t, t);
    if (turn > kSmallestTurn &&
        !IsEnd(BridgeSegments(t, t, radius + SignOf(radius) * (kRefitLength - length) / turn)))
        return true;
    ReplaceMember(t, std::make_unique<CEdge>(GetAt(t)->GetStartPoint(), GetAt(t)->GetEndPoint()));
    return true;
}

void CComposite::CleanUpShortRun(std::int32_t first, std::int32_t last)
{
    const CVertex p0 = GetAt(first)->GetStartPoint();
    const CVektor t0 = GetAt(first)->GetStartTangent();
    const CVertex p1 = GetAt(last)->GetEndPoint();
    const CVektor t1 = GetAt(last)->GetEndTangent();
    const std::int32_t ident = GetAt(first)->GetIdent();
    const double turn = t0.Angle(t1);
    double rmax = 0.0;
    double rmin = 0.0;
    for (std::int32_t i = first; i <= last; ++i)
        if (GetAt(i) && GetAt(i)->IsCircle()) {
            rmax = std::max(rmax, GetAt(i)->GetRadius());
            rmin = std::min(rmin, GetAt(i)->GetRadius());
        }
    // Puts the three members of the replacement in the first three places of the run (the
    // third inserted when the run has only two members) and deletes the rest of the run.
    const auto replaceRun = [&](std::unique_ptr<CGeo> a, std::unique_ptr<CGeo> b, std::unique_ptr<CGeo> c) {
        ReplaceMember(first, std::move(a));
        ReplaceMember(first + 1, std::move(b));
        if (last - first + 1 >= 3) {
            ReplaceMember(first + 2, std::move(c));
            RemoveAt(first + 3, last - first - 2);
        } else {
            InsertAt(first + 2, std::move(c));
        }
        GetAt(first)->SetIdent(ident);
        GetAt(first + 1)->SetIdent(ident);
    };
    if (turn > tol::kConfusion) {
        const CVertex x = ClosestPointOfLines({p0, t0.Normalized()}, {p1, t1.Normalized()}, 0);
        if ((p1 - x).Dot(t1) * (x - p0).Dot(t0) > 0.0) {
            replaceRun(std::make_unique<CEdge>(p0, x), std::make_unique<CGeoVertex>(x), std::make_unique<CEdge>(x, p1));
            RoundCornerIfPossible(first + 1, SignOf(Cross2D(t0, t1)) * kRefitLength / turn);
            return;
        }
    } else if (DistancePointLine({p0, t0.Normalized()}, p1) <= tol::kConfusion) {
        ReplaceMember(first, std::make_unique<CEdge>(p0, p1));
        RemoveAt(first + 1, last - first);
        return;
    }
    replaceRun(std::make_unique<CGeoVertex>(p0), std::make_unique<CEdge>(p0, p1), std::make_unique<CGeoVertex>(p1));
    const CVektor chord = p1 - p0;
    const auto roundAt = [&](std::int32_t at, const CVektor& from, const CVektor& to) {
        const double angle = TurnAngle(at, at);
        if (!(angle > kSmallestTurn))
            return;
        double r = SignOf(Cross2D(from, to)) * kRefitLength / angle;
        r = r > 0.0 ? std::max(r, rmax) : std::min(r, rmin);
        RoundCornerIfPossible(at, r);
    };
    roundAt(first, t0, chord);
    roundAt(first + 2, chord, t1);
}
