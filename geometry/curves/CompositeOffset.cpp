// The offset of a chain. Members are moved in steps so that a member which vanishes part-way
// (an arc shrinking to its centre, an edge squeezed out between its neighbours) is taken out
// at the distance where it vanishes and its neighbours go on from there. A step that leaves a
// joint it cannot close is taken back and retried at half the size.

#include "geometry/curves/Composite.h"

#include "geometry/core/Sign.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/CircleConstructions.h"
#include "geometry/curves/Edge.h"

#include <algorithm>
#include <cmath>

namespace {

// Radius of the corner fillets put in first, so that opening joints carry arcs that grow.
constexpr double kPreliminaryFillet = 0.001;
// Steps of one offset, retries included.
constexpr std::int32_t kMaxSteps = 140;
// Joint passes per step.
constexpr std::int32_t kMaxJointPasses = 10;
// Below this the ends of a doubly collapsed joint are joined by a marker instead of an edge.
constexpr double kJoinGap = tol::kCollapsedJoint;
// How far an intersection may lie beyond the end of the first member and before the start of
// the second and still count as lying on it.
constexpr double kOnFirstEnd = 1 + tol::kParamConfusion;
constexpr double kOnSecondStart = -tol::kParamConfusion;

enum class EPass { Quiet, Again, Failed };

} // namespace

bool CComposite::Offset(double d)
{
    return OffsetCounted(d, nullptr);
}

bool CComposite::OffsetCounted(double d, std::int32_t* stepsUsed)
{
    if (stepsUsed)
        *stepsUsed = 0;
    if (std::fabs(d) < tol::kConfusion)
        return true;
    const double sense = SignOf(d);
    RoundAllCorners(kPreliminaryFillet * sense);

    const double total = std::fabs(d);
    double done = 0.0;
    double step = 0.0;
    std::int32_t halvings = 0;
    bool retry = false;
    CComposite backup;
    bool success = false;

    // Moves every member by the signed step m.
    const auto moveMembers = [this](double m) {
        for (std::int32_t i = 0; i < GetSize(); ++i) {
            CGeo* g = GetAt(i);
            if (!g)
                continue;
            if (g->IsEdge()) {
                const CVektor t = g->GetStartTangent().Normalized();
                const CVektor shift = CVektor(t.y, -t.x, 0.0) * m;
                g->SetStartPoint(g->GetStartPoint() + shift);
                g->SetEndPoint(g->GetEndPoint() + shift);
            } else if (g->IsCircle()) {
                const double radius = g->GetRadius();
                const double moved = radius + m;
                if (std::fabs(moved) < tol::kConfusion || SignOf(moved) != SignOf(radius))
                    CollapseToVertex(i, g->GetCenter());
                else
                    ReplaceMember(i, std::make_unique<CCircle>(static_cast<const CCircle&>(*g), moved));
            }
        }
    };

    // One walk over the joints. Again: a joint overlapped or a member collapsed.
    const auto jointPass = [&](double m, bool lastStep) {
        bool again = false;
        std::int32_t p = NextCurve(-1);
        while (!IsEnd(p)) {
            const std::int32_t n = NextCurve(p);
            if (IsEnd(n))
                break;
            CGeo* first = GetAt(p);
            CGeo* second = GetAt(n);
            const CVertex end = first->GetEndPoint();
            const CVertex start = second->GetStartPoint();
            if (end.DistanceTo(start) <= tol::kConfusion) {
                p = n;
                continue;
            }
            const CVektor t1 = first->GetEndTangent();
            const CVektor t2 = second->GetStartTangent();
            if (d * (t1.x * t2.y - t1.y * t2.x) > 0.0) {
                // The joint opens: the member between (the preliminary fillet or what
                // became of it) closes it with an arc of the step's radius.
                if (p + 1 < n)
                    ReplaceMember(p + 1, std::make_unique<CCircle>(end, start, m));
                p = n;
                continue;
            }
            // Members other than edges and arcs are not offset; their joints stay as they are.
            CVertex x = end;
            if (!IntersectionPointOfGeos(*first, *second, -d, x)) {
                p = n;
                continue;
            }
            again = true;
            const double onFirst = first->GetParameter(x);
            const double onSecond = second->GetParameter(x);
            const bool offFirst = onFirst < 0.0 || onFirst > kOnFirstEnd;
            const bool offSecond = onSecond < kOnSecondStart || onSecond > 1.0;
            if (offFirst && offSecond)
                return EPass::Failed;
            // A member that the neighbour's offset passes entirely is squeezed out; the walk
            // goes on with the joint that takes its place, so that one pass handles a whole
            // run of vanishing members.
            if (offFirst) {
                CollapseToVertex(p, first->GetStartPoint());
                const std::int32_t before = PrevCurve(p);
                p = IsEnd(before) ? n : before;
                continue;
            }
            if (offSecond) {
                CollapseToVertex(n, second->GetEndPoint());
                continue;
            }
            // Edges that meet across members squeezed out between them are joined by the
            // fillet that the rest of the offset turns into their sharp corner; where no such
            // fillet can be built they are trimmed like neighbours.
            if (p + 1 < n && !lastStep && first->IsEdge() && second->IsEdge() &&
                !IsEnd(BridgeSegments(p, n, -sense * (total - done - step)))) {
                p = NextCurve(p);
                continue;
            }
            first->SetEndPoint(x);
            second->SetStartPoint(x);
            const bool firstGone = CollapseIfDegenerate(p);
            const bool secondGone = CollapseIfDegenerate(n);
            if (firstGone || secondGone)
                halvings = 0;
            if (firstGone && secondGone) {
                const std::int32_t before = PrevCurve(p);
                const std::int32_t after = NextCurve(n);
                if (!IsEnd(before) && !IsEnd(after)) {
                    const CVertex from = GetAt(before)->GetEndPoint();
                    const CVertex to = GetAt(after)->GetStartPoint();
                    if (from.DistanceTo(to) < kJoinGap)
                        CollapseToVertex(p, x);
                    else
                        ReplaceMember(p, std::make_unique<CEdge>(from, to));
                }
                for (std::int32_t i = p + 1; i < n; ++i)
                    CollapseToVertex(i, x);
            }
            p = NextCurve(p);
        }
        return again ? EPass::Again : EPass::Quiet;
    };

    for (std::int32_t budget = kMaxSteps; budget > 0; --budget) {
        if (retry) {
            retry = false;
            step /= 2.0;
            *this = backup;
            ++halvings;
        } else {
            done += step;
            if (halvings > 0) {
                step = std::min(2.0 * step, total - done);
                --halvings;
            } else {
                step = total - done;
            }
            backup = *this;
        }
        if (stepsUsed)
            ++*stepsUsed;
        const double m = step * sense;
        const bool lastStep = total - done - step <= tol::kConfusion;
        moveMembers(m);
        // A step whose joints are not closed after the last pass is taken back like one that
        // met a joint it cannot close: accepting it would leave gaps in the chain.
        retry = true;
        for (std::int32_t pass = 0; pass < kMaxJointPasses; ++pass) {
            const EPass result = jointPass(m, lastStep);
            if (result == EPass::Failed)
                break;
            if (result == EPass::Quiet) {
                retry = false;
                break;
            }
        }
        if (!retry && lastStep) {
            success = true;
            break;
        }
    }
    SnapVertices();
    return success;
}
