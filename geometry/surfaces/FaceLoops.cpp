#include "geometry/surfaces/FaceLoops.h"

#include "geometry/curves/Edge.h"
#include "geometry/curves/SortChain.h"

#include <algorithm>

namespace {

// Tolerance of the chaining after a bridging edge was added.
constexpr double kChainTol = 1e-6;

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
    const CVertex start = outerLoop->GetStartPoint();
    const CVertex end = outerLoop->GetEndPoint();
    const double gap = start.DistanceTo(end);
    const bool alwaysClosed = std::ranges::find(kAlwaysClosedTypes, entityType) != std::end(kAlwaysClosedTypes);
    if (!alwaysClosed && !(gap < kClosedGap))
        return;
    if (gap < kClosedGap) {
        outerLoop->SetEndPoint(start);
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
