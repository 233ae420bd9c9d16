// Joints of a chain: merging collinear edges, smoothing tiny kinks between edges with tangent
// arcs, and putting a new curve between two members.

#include "geometry/curves/Composite.h"

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"

namespace {

// 0.01 degree: the largest kink that is smoothed instead of kept as a corner.
constexpr double kSmoothedKink = tol::kStraight;

} // namespace

std::int32_t CComposite::MergeJoint(std::int32_t p, std::int32_t q)
{
    for (;;) {
        if (IsEnd(p) || IsEnd(q))
            return 0;
        if (p != q)
            break;
        const CGeo* g = GetAt(p);
        if (g && g->IsVertex()) {
            q = NextCurve(p);
            p = PrevCurve(p);
            continue;
        }
        if (g && g->IsEdge()) {
            if (MergeJoint(PrevCurve(p), p))
                return 1;
            return MergeJoint(p, NextCurve(p));
        }
        return 0;
    }
    CGeo* first = GetAt(p);
    CGeo* second = GetAt(q);
    if (!first || !second || !first->IsEdge() || !second->IsEdge())
        return 0;
    const double a = first->GetLength();
    const double b = second->GetLength();
    const double c = a >= tol::kConfusion && b >= tol::kConfusion ? TurnAngle(p, q) : 0.0;
    if (c >= tol::kConfusion) {
        if (c >= kSmoothedKink)
            return 0;
        if (a < b) {
            auto arc = std::make_unique<CCircle>(first->GetStartPoint(), first->GetStartTangent(), *second);
            const CVertex end = arc->GetEndPoint();
            ReplaceMember(p, std::move(arc));
            second->SetStartPoint(end);
            for (std::int32_t i = p + 1; i < q; ++i)
                CollapseToVertex(i, end);
        } else {
            auto arc = std::make_unique<CCircle>(*first, second->GetEndPoint(), second->GetEndTangent());
            const CVertex start = arc->GetStartPoint();
            ReplaceMember(q, std::move(arc));
            first->SetEndPoint(start);
            for (std::int32_t i = p + 1; i < q; ++i)
                CollapseToVertex(i, start);
        }
        return 1;
    }
    // Collinear, or one edge without length: one edge. It keeps the ids of the ends that have
    // them, preferring the first edge.
    std::int32_t s = first->GetStartId();
    std::int32_t e = second->GetEndId();
    bool keepFirst = true;
    if (s < 0) {
        s = second->GetStartId();
        keepFirst = false;
    }
    if (e < 0) {
        e = first->GetEndId();
        keepFirst = true;
    }
    if (keepFirst) {
        const CVertex end = second->GetEndPoint();
        first->SetEndPoint(end);
        first->SetStartId(s);
        first->SetEndId(e);
        for (std::int32_t i = p + 1; i <= q; ++i)
            MarkerWithoutIds(i, end);
    } else {
        const CVertex start = first->GetStartPoint();
        second->SetStartPoint(start);
        second->SetStartId(s);
        second->SetEndId(e);
        for (std::int32_t i = p; i < q; ++i)
            MarkerWithoutIds(i, start);
    }
    return 1;
}

std::int32_t CComposite::ReplaceRange(std::int32_t p, std::int32_t q, const CGeo& g)
{
    std::int32_t copyAt = 0;
    return ReplaceRangeAt(p, q, g, copyAt);
}

std::int32_t CComposite::ReplaceRangeAt(std::int32_t p, std::int32_t q, const CGeo& g, std::int32_t& copyAt)
{
    // Cloned first: a curve that cannot be copied leaves the chain as it is.
    std::unique_ptr<CGeo> copy = CGeo::Clone(&g);
    copyAt = End();
    if (!copy)
        return 0;
    std::int32_t a = PrevCurve(p + 1);
    std::int32_t b = NextCurve(q - 1);
    if (!IsEnd(a) && a == b) {
        // One member on both sides: a front and a back copy of it.
        InsertAt(a, CGeo::Clone(GetAt(a)));
        b = a + 1;
    }
    std::int32_t endIdOfA = -1;
    std::int32_t startIdOfB = -1;
    if (!IsEnd(a)) {
        endIdOfA = GetAt(a)->GetEndId();
        GetAt(a)->SetEndPoint(g.GetStartPoint());
        CollapseIfDegenerate(a);
    }
    if (!IsEnd(b)) {
        startIdOfB = GetAt(b)->GetStartId();
        GetAt(b)->SetStartPoint(g.GetEndPoint());
        CollapseIfDegenerate(b);
    }
    // Without a curve on one side the stretch itself is replaced up to p or from q.
    const std::int32_t from = IsEnd(a) ? std::max(p, 0) : a + 1;
    const std::int32_t to = IsEnd(b) ? std::min(q + 1, GetSize()) : b;
    if (to > from)
        RemoveAt(from, to - from);
    if (copy->GetStartId() < 0)
        copy->SetStartId(endIdOfA);
    if (copy->GetEndId() < 0)
        copy->SetEndId(startIdOfB);
    copyAt = from;
    InsertAt(copyAt, std::move(copy));
    std::int32_t result = 0;
    if (!IsEnd(a) && MergeJoint(a, a))
        result |= 1;
    if (copyAt + 1 < GetSize() && MergeJoint(copyAt + 1, copyAt + 1))
        result |= 2;
    SnapVertices();
    return result;
}
