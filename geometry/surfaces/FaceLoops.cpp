#include "geometry/surfaces/FaceLoops.h"

#include "geometry/core/Tolerances.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/SortChain.h"

#include <algorithm>

namespace {

// Tolerance of the chaining after a bridging edge was added.
constexpr double kChainTol = tol::kConfusion;

// The first and the last member of a loop group: its curves were flattened in, so each is a
// curve or a composite curve that answers its own ends. The loop runs from the first member's
// start to the last member's end.
CGeo* FirstMember(const CGroupArray& g)
{
    for (std::int32_t i = 0; i < g.GetSize(); ++i)
        if (CGeo* m = g.GetAt(i))
            return m;
    return nullptr;
}

CGeo* LastMember(const CGroupArray& g)
{
    for (std::int32_t i = g.GetSize() - 1; i >= 0; --i)
        if (CGeo* m = g.GetAt(i))
            return m;
    return nullptr;
}

} // namespace

void CFaceLoops::SetOuterLoop(std::unique_ptr<CGeo> curve)
{
    auto group = std::make_unique<CGroupArray>(CString("Outer_Loop"));
    group->AddFlattened(std::move(curve));
    outerLoop = std::move(group);
    ++loopCount;
}

void CFaceLoops::AddInnerLoop(std::unique_ptr<CGeo> curve)
{
    if (!innerLoops)
        innerLoops = std::make_unique<CGroupArray>(CString("Inner_Loop"));
    innerLoops->AddFlattened(std::move(curve));
    ++loopCount;
}

void CFaceLoops::CloseOuterLoop(std::int32_t entityType)
{
    if (!outerLoop)
        return;
    CGeo* first = FirstMember(*outerLoop);
    CGeo* last = LastMember(*outerLoop);
    if (!first)
        return;
    const CVertex start = first->GetStartPoint();
    const CVertex end = last->GetEndPoint();
    const double gap = start.DistanceTo(end);
    const bool alwaysClosed = std::ranges::find(kAlwaysClosedTypes, entityType) != std::end(kAlwaysClosedTypes);
    if (!alwaysClosed && !(gap < kClosedGap))
        return;
    if (gap < kClosedGap) {
        last->SetEndPoint(start);
        return;
    }
    outerLoop->Add(std::make_unique<CEdge>(end, start));
    SortChain(*outerLoop, 5, kChainTol);
}

void CFaceLoops::Destroy()
{
    outerLoop.reset();
    innerLoops.reset();
}
