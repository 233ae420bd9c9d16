/*
 * Edits chains of edges, arcs and vertex markers in place: a crest arc at the start, fillets at
 * markers, a draft line and the closing or rounding at the axis y = 0. The steps that cut a chain
 * first ask the chain for a ray crossing, whose parameter is negative when there is none, and then
 * trim to that parameter. Steps that can fail report it by their result, except the rounding at
 * the axis, which silently leaves the corner. That rounding expects a chain that already ends on
 * the axis, so closing comes before it.
 */
#include "rolling/ContourSteps.h"

#include "geometry/core/GeoVertex.h"
#include "geometry/core/Line.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace contour {

namespace {

bool Finite(const CVertex& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Starts from 0, so a chain wholly below the axis yields 0. End points suffice for straight
// members, while an arc can rise above both of its ends and is asked for its own maximum.
double MaxY(const CComposite& c)
{
    double top = 0.0;
    for (std::int32_t i = 0; i < c.GetSize(); ++i)
        if (const CGeo* g = c.GetAt(i))
            top = std::max({top, g->GetStartPoint().y, g->GetEndPoint().y, g->IsCircle() ? g->GetMaxY() : 0.0});
    return top;
}

// The last curve member, or null.
CGeo* LastCurve(const CComposite& c)
{
    const std::int32_t p = c.PrevCurve(c.End());
    return c.IsEnd(p) ? nullptr : c.GetAt(p);
}

} // namespace

// Number of halvings that bring range down to bracket: 1 over 0.001 gives log2 of about 9.97,
// hence 10. A range already within the bracket needs 0.
int HalvingCount(double range, double bracket)
{
    const double n = std::ceil(std::log2(range / bracket));
    // A zero range gives minus infinity and a negative one NaN; both end here as -1, like a count
    // above the limit.
    if (!std::isfinite(n) || n > kMaxHalvings)
        return -1;
    return n < 0.0 ? 0 : static_cast<int>(n);
}

bool IsFinite(const CComposite& c)
{
    for (std::int32_t i = 0; i < c.GetSize(); ++i) {
        const CGeo* g = c.GetAt(i);
        if (!g || !Finite(g->GetStartPoint()) || !Finite(g->GetEndPoint()))
            return false;
        // Finite end points do not prove a usable arc, so its centre and radius are tested too.
        if (g->IsCircle() && (!Finite(g->GetCenter()) || !std::isfinite(g->GetRadius())))
            return false;
    }
    return true;
}

double CrossingAtHeight(const CComposite& c, double h)
{
    return c.IntersectRay(SLine{{0.0, h, 0.0}, {1.0, 0.0, 0.0}});
}

// The ray starts 1 above the highest point and runs straight down, so its origin lies outside the
// outline whatever the height.
double CrossingAtX(const CComposite& c, double v)
{
    return c.IntersectRay(SLine{{v, MaxY(c) + 1.0, 0.0}, {0.0, -1.0, 0.0}});
}

// Strips vertex markers from both ends only; those between curves stay, since they mark corners
// for later fillets.
void TrimMarkers(CComposite& c)
{
    while (c.GetSize() > 0 && c.GetAt(c.GetSize() - 1)->IsVertex())
        c.RemoveAt(c.GetSize() - 1);
    while (c.GetSize() > 0 && c.GetAt(0)->IsVertex())
        c.RemoveAt(0);
}

void CutAt(CComposite& c, double t)
{
    // A negative parameter means no crossing was found, and the chain stays whole.
    if (t < 0.0)
        return;
    c.SetEndParameter(t);
    TrimMarkers(c);
}

// Brings the end onto y = 0 in one of three ways: snap an end that is nearly there, extend one
// that lies above, cut a chain that has run below. False means no way to the axis was found.
bool CloseAtPartingLine(CComposite& c)
{
    TrimMarkers(c);
    CGeo* last = LastCurve(c);
    if (!last)
        return false;
    const CVertex e = last->GetEndPoint();
    if (!Finite(e))
        return false;
    // The tolerance scales with the outline's height, so large and small sections are judged
    // alike.
    if (std::fabs(e.y) < tol::kConfusion * MaxY(c)) {
        if (last->IsCircle()) {
            // The circle's own point on the axis, on the side of the end.
            const CVertex m = last->GetCenter();
            const double r = std::fabs(last->GetRadius());
            const double q = r * r - m.y * m.y;
            // With the centre at (10, 3) and radius 5, q is 16 and the end moves to x = 14, or to
            // x = 6 when it lay left of the centre. Moving y alone would take the end off the
            // circle.
            if (q >= 0.0)
                last->SetEndPoint({m.x + (e.x >= m.x ? 1.0 : -1.0) * std::sqrt(q), 0.0, 0.0});
        } else {
            last->SetEndPoint({e.x, 0.0, 0.0});
        }
        return true;
    }
    if (e.y > 0.0) {
        const CVektor t = last->GetEndTangent().Normalized();
        if (!(t.y < -tol::kRoundOff))
            return false; // an outline that does not run down has no way to the axis
        // Follows the end tangent down to the axis: from (50, 2) along (0.6, -0.8) it arrives at x
        // = 51.5.
        const CVertex p = {e.x - t.x * e.y / t.y, 0.0, 0.0};
        if (!Finite(p))
            return false;
        // A straight member is simply lengthened; an arc keeps its shape and gets a tangent edge
        // behind it.
        if (last->IsEdge())
            last->SetEndPoint(p);
        else
            c.Add(std::make_unique<CEdge>(e, p));
        return true;
    }
    const double t = CrossingAtHeight(c, 0.0);
    if (t < 0.0)
        return false;
    CutAt(c, t);
    // The cut leaves y at zero only up to rounding, so a straight end is set to exactly zero.
    if (CGeo* end = LastCurve(c); end && end->IsEdge()) {
        const CVertex p = end->GetEndPoint();
        end->SetEndPoint({p.x, 0.0, 0.0});
    }
    return true;
}

// Makes the outline reach the axis along a straight line at alpha from the vertical. The search
// runs backwards from the end, so the last member that can carry the line wins and everything
// behind it is dropped. False leaves the chain as it was.
bool ApplyDraft(CComposite& c, double alpha)
{
    if (alpha < kMinAngle)
        return true;
    const CVektor down = {std::sin(alpha), -std::cos(alpha), 0.0};
    for (std::int32_t p = c.PrevCurve(c.End()); !c.IsEnd(p); p = c.PrevCurve(p)) {
        CGeo* g = c.GetAt(p);
        if (g->IsCircle()) {
            const CVertex m = g->GetCenter();
            const double r = g->GetRadius();
            // The point where the arc itself runs in the draft direction; the sign of r covers
            // both turning senses. With centre (20, 0), r = -10 and 30 degrees it is (28.66, 5),
            // and the edge from there ends at x = 31.55.
            const CVertex q = {m.x - r * std::cos(alpha), m.y - r * std::sin(alpha), 0.0};
            const double u = g->GetParameter(q);
            // Past the first thousandth of the arc, or a micrometre from its start.
            constexpr double kArcStartFraction = 0.001;
            const bool inside = u > 0.0 && u <= 1.0 &&
                                (u >= kArcStartFraction || (q - g->GetStartPoint()).Length() >= tol::kContour);
            if (!inside || q.y <= 0.0)
                continue;
            if (p + 1 < c.GetSize())
                c.RemoveAt(p + 1, c.GetSize() - p - 1);
            g->SetEndPoint(q);
            c.Add(std::make_unique<CEdge>(q, CVertex{q.x + q.y * std::tan(alpha), 0.0, 0.0}));
            return true;
        }
        const CVektor d = g->GetEndTangent().Normalized();
        // An edge or arc end already running at the draft angle needs no new member; its end is
        // moved to where the line from its start meets the axis.
        if (d.Length() > 0.5 && AngleBetween(d, down) < kLineAngleTolerance) {
            if (p + 1 < c.GetSize())
                c.RemoveAt(p + 1, c.GetSize() - p - 1);
            const CVertex s = g->GetStartPoint();
            g->SetEndPoint({s.x + s.y * std::tan(alpha), 0.0, 0.0});
            return true;
        }
    }
    return false;
}

namespace {

// The fillet of the corner that the last member makes with its mirror image at the axis: its
// centre lies on the axis, it ends there running vertically. Built directly when it touches
// the last member itself (the usual case); false, chain unchanged, otherwise.
bool SymmetricFillet(CComposite& c, double radius)
{
    const std::int32_t p = c.PrevCurve(c.End());
    if (c.IsEnd(p) || !(radius > 0.0))
        return false;
    CGeo* last = c.GetAt(p);
    const CVertex e = last->GetEndPoint();
    CVertex centre;
    CVertex touch;
    if (last->IsEdge()) {
        const CVektor d = last->GetEndTangent().Normalized();
        if (!(d.y < -tol::kRoundOff) || !(d.x > 0.0))
            return false;
        // Normal (cos a, sin a) of a line running down at a from the vertical; -d.y = cos a.
        const CVektor n = {-d.y, d.x, 0.0};
        // The line moved inwards by the radius crosses the axis here, provided the member ends on
        // it. For direction (0.6, -0.8), radius 4 and an end at x = 50, the centre is x = 45 and
        // the touch (48.2, 2.4).
        centre = {e.x - radius / n.x, 0.0, 0.0};
        touch = centre + n * radius;
    } else if (last->IsCircle() && last->GetRadius() < 0.0) {
        const CVertex m = last->GetCenter();
        const double R = std::fabs(last->GetRadius());
        // A fillet touching the arc from inside has its centre R - radius away from m. With R =
        // 10, radius 5 and m.y = -3, q is 16 and the centre lies 4 to the right of m.
        const double q = (R - radius) * (R - radius) - m.y * m.y;
        if (q < 0.0 || R <= radius)
            return false;
        centre = {m.x + std::sqrt(q), 0.0, 0.0};
        touch = m + (centre - m).Normalized() * R;
    } else {
        return false;
    }
    const double u = last->GetParameter(touch);
    constexpr double kPastStart = tol::kWideRounding; // a touch at the start itself is no touch
    // All tests come before the first change, which lets the caller go on with an untouched chain
    // after false.
    if (!Finite(centre) || !Finite(touch) || !(u > kPastStart && u < 1.0) || touch.y <= 0.0)
        return false;
    last->SetEndPoint(touch);
    if (p + 1 < c.GetSize())
        c.RemoveAt(p + 1, c.GetSize() - p - 1);
    c.Add(std::make_unique<CCircle>(centre, touch, CVertex{centre.x + radius, 0.0, 0.0}, -radius));
    return true;
}

} // namespace

void RoundPartingLine(CComposite& c, double radius)
{
    const CGeo* last = LastCurve(c);
    if (!last)
        return;
    const CVektor t = last->GetEndTangent().Normalized();
    // An end already running vertically meets its mirror image without a corner, so there is
    // nothing to round.
    if (AngleBetween(t, {0.0, -1.0, 0.0}) < kMinAngle)
        return;
    if (last->IsCircle())
        radius = std::min(radius, std::fabs(last->GetRadius()));
    if (SymmetricFillet(c, radius))
        return;
    // The fillet is small beside the outline: the mirror images of the last two members
    // give it all the room it takes.
    const CComposite before(c);
    const std::int32_t junction = c.Add(std::make_unique<CGeoVertex>(last->GetEndPoint()));
    // Looked up before the mirrored members are appended; the originals keep their indices because
    // additions go behind them.
    const std::int32_t previous = c.PrevCurve(c.PrevCurve(junction));
    for (std::int32_t p = c.PrevCurve(junction), n = 0; !c.IsEnd(p) && n < 2; p = previous, ++n) {
        std::unique_ptr<CGeo> m = CGeo::Clone(c.GetAt(p));
        m->ScaleAbout({1.0, -1.0, 1.0}, {0.0, 0.0, 0.0});
        // Mirroring alone would leave the copy running towards the junction; reversed, it
        // continues the chain away from it.
        m->Reverse();
        c.Add(std::move(m));
    }
    try {
        c.RoundCorner(junction, -radius);
    } catch (const CCornerNotRounded&) {
        c = before;
        return;
    }
    // The fillet now spans both sides of the axis; cutting at height 0 drops the mirrored half
    // again.
    const double cut = CrossingAtHeight(c, 0.0);
    if (cut < 0.0) {
        c = before;
        return;
    }
    CutAt(c, cut);
}

// Replaces the marker at p by an arc tangent to both neighbours and returns the arc's index, or
// End() when no fillet fits. A direct construction is tried first and the general corner rounding
// takes over if any check fails.
std::int32_t FilletAtMarker(CComposite& c, std::int32_t p, double r)
{
    if (p > 0 && p + 1 < c.GetSize() && c.GetAt(p)->IsVertex() && CComposite::IsCurveMember(c.GetAt(p - 1)) &&
        CComposite::IsCurveMember(c.GetAt(p + 1))) {
        CGeo* a = c.GetAt(p - 1);
        CGeo* b = c.GetAt(p + 1);
        auto arc = std::make_unique<CCircle>(*a, *b, r);
        // The sign of the radius carries the turning sense; an arc bending the other way is
        // refused.
        if (arc->IsValid() && std::signbit(arc->GetRadius()) == std::signbit(r)) {
            const CVertex s = arc->GetStartPoint();
            const CVertex e = arc->GetEndPoint();
            const double ua = a->GetParameter(s);
            const double ub = b->GetParameter(e);
            // Inside the members by more than rounding, on them within a tenth of the point
            // confusion, and meeting them without a kink.
            constexpr double kInside = tol::kWideRounding;
            constexpr double kOnMember = tol::kOnMember;
            constexpr double kTangent = tol::kWideRounding;
            // The arc may start at the very end of the first member but not at its beginning, and
            // the reverse holds for the second, so neither member shrinks to nothing.
            const bool onA = ua > kInside && ua <= 1.0 && std::fabs(a->GetDistance(s)) < kOnMember;
            const bool onB = ub >= 0.0 && ub < 1.0 - kInside && std::fabs(b->GetDistance(e)) < kOnMember;
            const bool tangent = arc->GetStartTangent().Normalized().Dot(a->GetTangent(ua).Normalized()) > 1.0 - kTangent &&
                                 arc->GetEndTangent().Normalized().Dot(b->GetTangent(ub).Normalized()) > 1.0 - kTangent;
            if (onA && onB && tangent && Finite(s) && Finite(e)) {
                a->SetEndPoint(s);
                b->SetStartPoint(e);
                c.ReplaceMember(p, std::move(arc));
                return p;
            }
        }
    }
    try {
        return c.RoundCorner(p, r);
    } catch (const CCornerNotRounded&) {
        return c.End();
    }
}

void Shift(CComposite& c, double dx, double dy)
{
    c.Translate({dx, dy, 0.0});
}

// Puts a circle of radius rho, with its top at (0, crest), over the start of the outline and drops
// what lies before their meeting point. That point is found by halving on x.
bool ApplyCrest(CComposite& c, double crest, double rho, bool straightCorner)
{
    const double yc = crest - rho;
    const double xEnd = c.GetEndPoint().x;
    double lo = 0.0;
    double hi = std::min(rho, xEnd);
    auto gap = [&](double x, double& t) {
        // Height of the circle above the outline at x: crest 30 and rho 50 put the centre at y =
        // -20 and the circle at y = 20 for x = 30. A missing crossing counts as negative.
        t = CrossingAtX(c, x);
        if (t < 0.0)
            return -1.0;
        const double q = rho * rho - x * x;
        return yc + std::sqrt(std::max(q, 0.0)) - c.GetPoint(t).y;
    };
    double t = -1.0;
    if (!(hi > 0.0) || gap(lo, t) <= 0.0)
        return false;
    double tHi = -1.0;
    if (gap(hi, tHi) > 0.0)
        return false; // the circle stays above the outline: no meeting point
    const int steps = HalvingCount(hi - lo);
    if (steps < 0)
        return false;
    // Throughout, the circle is above the outline at lo and not above it at hi. The step count
    // only bounds the loop.
    for (int i = 0; i < steps + 8 && hi - lo > kHalvingBracket; ++i) {
        const double mid = (lo + hi) / 2.0;
        double tm = -1.0;
        if (gap(mid, tm) > 0.0)
            lo = mid;
        else
            hi = mid;
    }
    // Taken again at hi, as the last trial may have been at lo; hi may also stand for a missing
    // crossing.
    t = CrossingAtX(c, hi);
    if (t < 0.0)
        return false;
    const CVertex meet = c.GetPoint(t);
    const CVertex centre = {0.0, yc, 0.0};
    if (!Finite(meet))
        return false;
    const CComposite before(c);
    c.SetStartParameter(t);
    TrimMarkers(c);
    CGeo* first = c.GetSize() > 0 ? c.GetAt(0) : nullptr;
    if (!first) {
        c = before;
        return false;
    }
    // Both the outline and the crest arc get the same meeting point, so no gap is left by the
    // trimming.
    first->SetStartPoint(meet);
    auto arc = std::make_unique<CCircle>(centre, CVertex{0.0, crest, 0.0}, meet, -rho);
    if (straightCorner && first->IsCircle() && first->GetRadius() < 0.0) {
        // Both arcs clockwise: their outer common tangent.
        const CEdge tangent(*arc, *first);
        const CVertex a = tangent.GetStartPoint();
        const CVertex b = tangent.GetEndPoint();
        const double ub = first->GetParameter(b);
        // The tangent must leave the crest arc between its top and the meeting point and land on
        // what remains of the first arc; otherwise the plain corner stays.
        const bool onCrest = a.x >= 0.0 && a.x <= meet.x && a.y >= yc;
        if (Finite(a) && Finite(b) && onCrest && ub >= 0.0 && ub <= 1.0) {
            arc->SetEndPoint(a);
            first->SetStartPoint(b);
            c.InsertAt(0, std::make_unique<CEdge>(a, b));
        }
    }
    // Inserted last at index 0, so the order becomes crest arc, tangent edge if there is one, then
    // the outline.
    c.InsertAt(0, std::move(arc));
    return true;
}

} // namespace contour
