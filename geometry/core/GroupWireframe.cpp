// Missing wireframes of a group tree, built in parallel: each iteration changes only the
// attachment list of its own leaf; new wireframe ids register under the entity registry's lock.

#include "geometry/core/GroupArray.h"
#include "geometry/core/Wireframe.h"
#include "platform/ParallelFor.h"

void CGroupArray::GenWireframeMT()
{
    const std::unique_ptr<CGroupArray> missing =
        Select([](const CGeo& g) { return g.GetWireframeEntity() == nullptr; });
    if (!missing || missing->IsEmpty())
        return;
    platform::ParallelFor(missing->GetSize(), platform::ParallelSchedule::kStatic, [&missing](std::int64_t i, int) {
        if (CGeo* g = missing->GetAt(static_cast<std::int32_t>(i)))
            g->GenWireframe();
    });
    // The selection only borrows its members: dropping it leaves them to their owners.
}
