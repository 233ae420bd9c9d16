// Fillets in a chain: bridging a stretch with an arc of given radius, rounding one corner so
// that the fillet touches the members that survive at that radius, rounding all corners of one
// turning sense.

#include "geometry/curves/Composite.h"

#include "geometry/core/GeoVertex.h"
#include "geometry/core/Sign.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"

#include <cmath>
#include <numbers>

namespace {

// 0.1 degree: the smallest joint angle RoundAllCorners fillets.
constexpr double kRoundedJoint = tol::kFilletedJoint;
// A corner whose arc already has the radius within this is left as it is.
constexpr double kSameRadius = 0.001;
// Fillet radius between two touching arcs of opposite sense, as a share of what fits.
constexpr double kTouchingArcsFactor = 0.9;

bool BecameFullCircle(const CGeo& g)
{
    if (!g.IsCircle())
        return false;
    const double sweep = static_cast<const CCircle&>(g).GetSweepAngle();
    return std::fabs(std::fabs(sweep) - 2.0 * std::numbers::pi) <= tol::kConfusion;
}

} // namespace

std::int32_t CComposite::BridgeSegments(std::int32_t p, std::int32_t q, double r)
{
    if (IsEnd(p) || IsEnd(q) || !GetAt(p) || !GetAt(q))
        return End();
    std::int32_t a = p;
    std::int32_t b = q;
    if (p == q) {
        a = PrevCurve(p);
        b = NextCurve(p);
        if ((IsEnd(a) || IsEnd(b)) && GetAt(p)->IsVertex())
            return End();
    } else if (GetAt(p)->IsVertex() || GetAt(q)->IsVertex()) {
        return End();
    }
    if (TurnAngle(p, q) < tol::kConfusion)
        return End();
    // An arc inside the stretch that is tighter in the fillet's sense than the fillet itself
    // would stick out of it.
    const std::int32_t from = IsEnd(a) ? p : a + 1;
    const std::int32_t to = IsEnd(b) ? q + 1 : b;
    for (std::int32_t i = from; i < to; ++i) {
        const CGeo* g = GetAt(i);
        if (g && g->IsCircle() && (r > 0.0 ? g->GetRadius() > r : g->GetRadius() < r))
            return End();
    }
    // Missing neighbours are stood in for by the ends of the stretch.
    const CGeoVertex standInA(GetAt(p)->GetStartPoint());
    const CGeoVertex standInB(GetAt(p)->GetEndPoint());
    CGeo* geoA = IsEnd(a) ? nullptr : GetAt(a);
    CGeo* geoB = IsEnd(b) ? nullptr : GetAt(b);
    const CGeo& curveA = geoA ? *geoA : static_cast<const CGeo&>(standInA);
    const CGeo& curveB = geoB ? *geoB : static_cast<const CGeo&>(standInB);
    if (curveA.IsCircle() && curveB.IsCircle() && curveA.GetRadius() * curveB.GetRadius() < 0.0) {
        const double ra = curveA.GetRadius();
        const double rb = curveB.GetRadius();
        const double v = (curveA.GetCenter() - curveB.GetCenter()).Length() - std::fabs(ra) - std::fabs(rb);
        if (v <= 0.0) {
            const double base = r * ra > 0.0 ? std::fabs(ra) : std::fabs(rb);
            const double limit = (base - v / 2.0) * kTouchingArcsFactor;
            if (std::fabs(r) > limit)
                r = SignOf(r) * limit;
        }
    }
    auto fillet = std::make_unique<CCircle>(curveA, curveB, r);
    if (!curveA.IsVertex() && curveA.GetParameter(fillet->GetStartPoint()) < 0.0)
        fillet = std::make_unique<CCircle>(curveA.GetStartPoint(), curveA.GetStartTangent(), curveB);
    if (!curveB.IsVertex() && curveB.GetParameter(fillet->GetEndPoint()) > 1.0)
        fillet = std::make_unique<CCircle>(curveA, curveB.GetEndPoint(), curveB.GetEndTangent());
    if (!(fillet->GetLength() > tol::kConfusion))
        return End();
    const CVertex filletStart = fillet->GetStartPoint();
    const CVertex filletEnd = fillet->GetEndPoint();
    if (geoA) {
        geoA->SetEndPoint(filletStart);
        if (BecameFullCircle(*geoA))
            CollapseToVertex(a, filletStart);
        CollapseIfDegenerate(a);
    }
    if (geoB) {
        geoB->SetStartPoint(filletEnd);
        if (BecameFullCircle(*geoB))
            CollapseToVertex(b, filletEnd);
        CollapseIfDegenerate(b);
    }
    std::int32_t at = p;
    if (p == q) {
        ReplaceMember(p, std::move(fillet));
    } else if (p + 1 < GetSize() && GetAt(p + 1) && GetAt(p + 1)->IsVertex()) {
        at = p + 1;
        ReplaceMember(at, std::move(fillet));
    } else {
        at = p + 1;
        InsertAt(at, std::move(fillet));
        if (!IsEnd(b))
            ++b;
    }
    const std::int32_t until = IsEnd(b) ? at + 1 : b;
    for (std::int32_t i = at + 1; i < until; ++i)
        CollapseToVertex(i, filletEnd);
    return at;
}

std::int32_t CComposite::RoundCorner(std::int32_t p, double r)
{
    if (IsEnd(p) || !GetAt(p))
        return End();
    const CGeo* corner = GetAt(p);
    if (!corner->IsCircle() && !corner->IsVertex())
        return End();
    const std::int32_t s = TurnSense(p, p);
    if (s == 0)
        return BridgeSegments(p, p, r);
    if (r * s <= 0.0)
        return End();
    const double radius = corner->IsCircle() ? corner->GetRadius() : 0.0;
    if (std::fabs(radius - r) <= kSameRadius)
        return p;
    // Which neighbours a fillet of radius r touches: those that survive an offset by -r.
    // The copy's members carry their own indexes as idents, so the indexes map back although
    // the offset inserts fillets of its own.
    CComposite copy(*this);
    for (std::int32_t i = 0; i < copy.GetSize(); ++i)
        if (CGeo* g = copy.GetAt(i))
            g->SetIdent(i);
    if (!copy.Offset(-r))
        return BridgeSegments(p, p, r);
    // The last member with an ident holds it; an inserted fillet takes the ident of the
    // member after it.
    std::vector<std::int32_t> holder(static_cast<std::size_t>(GetSize()), -1);
    for (std::int32_t j = 0; j < copy.GetSize(); ++j) {
        const CGeo* g = copy.GetAt(j);
        if (g && g->GetIdent() >= 0 && g->GetIdent() < GetSize())
            holder[static_cast<std::size_t>(g->GetIdent())] = j;
    }
    const auto original = [&copy, &holder](std::int32_t j, std::int32_t step) {
        for (; j >= 0 && j < copy.GetSize(); j += step) {
            const CGeo* g = copy.GetAt(j);
            const std::int32_t k = g ? g->GetIdent() : -1;
            if (k >= 0 && k < static_cast<std::int32_t>(holder.size()) && holder[static_cast<std::size_t>(k)] == j)
                return k;
        }
        return -1;
    };
    const std::int32_t at = holder[static_cast<std::size_t>(p)];
    if (at < 0)
        return BridgeSegments(p, p, r);
    const std::int32_t beforeInCopy = copy.PrevCurve(at);
    const std::int32_t afterInCopy = copy.NextCurve(at);
    if (copy.IsEnd(beforeInCopy) || copy.IsEnd(afterInCopy))
        throw CCornerNotRounded(); // the offset chain has no curve on one side
    const std::int32_t ka = original(beforeInCopy, -1);
    const std::int32_t kb = original(afterInCopy, 1);
    const std::int32_t a = ka < 0 ? End() : PrevCurve(ka + 1);
    const std::int32_t b = kb < 0 ? End() : NextCurve(kb - 1);
    if (IsEnd(a) || IsEnd(b) || a >= p || b <= p)
        throw CCornerNotRounded();
    auto fillet = std::make_unique<CCircle>(*GetAt(a), *GetAt(b), r);
    const CVertex filletStart = fillet->GetStartPoint();
    const CVertex filletEnd = fillet->GetEndPoint();
    ReplaceMember(p, std::move(fillet));
    GetAt(a)->SetEndPoint(filletStart);
    GetAt(b)->SetStartPoint(filletEnd);
    CollapseIfDegenerate(a);
    CollapseIfDegenerate(b);
    for (std::int32_t i = a + 1; i < p; ++i)
        CollapseToVertex(i, filletStart);
    for (std::int32_t i = p + 1; i < b; ++i)
        CollapseToVertex(i, filletEnd);
    return p;
}

void CComposite::RoundAllCorners(double r)
{
    std::int32_t p = NextCurve(-1);
    while (!IsEnd(p)) {
        const std::int32_t n = NextCurve(p);
        if (IsEnd(n))
            break;
        CGeo* first = GetAt(p);
        CGeo* second = GetAt(n);
        const CVektor t1 = first->GetEndTangent();
        const CVektor t2 = second->GetStartTangent();
        if (!(t1.Angle(t2) > kRoundedJoint && r * (t1.x * t2.y - t1.y * t2.x) > 0.0)) {
            p = n;
            continue;
        }
        auto fillet = std::make_unique<CCircle>(*first, *second, r);
        first->SetEndPoint(fillet->GetStartPoint());
        second->SetStartPoint(fillet->GetEndPoint());
        fillet->SetIdent(GetAt(p + 1) ? GetAt(p + 1)->GetIdent() : -1);
        if (p + 1 < n && GetAt(p + 1) && GetAt(p + 1)->IsVertex()) {
            ReplaceMember(p + 1, std::move(fillet));
        } else {
            InsertAt(p + 1, std::move(fillet));
            const CGeo* after = GetAt(n + 1);
            std::int32_t a = first->GetEndId();
            std::int32_t b = after->GetStartId();
            if (a >= b) {
                a = first->GetStartId();
                b = after->GetEndId();
            }
            InterpolateIds(a, b);
        }
        p = NextCurve(p + 1);
    }
    SnapVertices();
}
