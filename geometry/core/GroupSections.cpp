// Plane sections of a group: its surfaces in parallel (one surface per chunk), or, when it has
// none, its first mesh, with progress texts sent from the calling thread only.

#include "foundation/Progress.h"
#include "geometry/core/GroupArray.h"
#include "platform/CString.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>

std::int32_t CGroupArray::SectionByPlanesReport(const CSectionParams& params)
{
    const std::int32_t surfaces = Count(GEO_SPLINE_SURFACE);
    const std::int32_t meshes = Count(GEO_TRIREP);
    if (surfaces == 0 && meshes == 0)
        return 2;
    // Results of an earlier run would otherwise survive in members this run skips (invisible
    // ones, meshes beside surfaces) and be added to this run's sections.
    ClearSections();
    // Group names come from imported files: formatted to their full length.
    ReportProgressText(PROGRESS_DESCRIPTION, CString::Format("Preparing geometry: %s", GetName()));
    if (surfaces > 0) {
        const std::unique_ptr<CGroupArray> selection = Select(geo_predicate::IsOfType(GEO_SPLINE_SURFACE));
        const std::int32_t k = selection ? selection->GetSize() : 0;
        ReportProgress(PROGRESS_SET_UPPER, k);
        const std::int32_t step = std::max(1, k / 100);
        std::atomic<std::int32_t> reported {0};
        platform::ParallelFor(k, platform::ParallelSchedule::kDynamic, [&](std::int64_t i, int thread) {
            if (CGeo* surface = selection->GetAt(static_cast<std::int32_t>(i)))
                surface->SectionByPlanes(params);
            if (thread == 0 && i + 1 >= std::min(reported.load(std::memory_order_relaxed) + step, k)) {
                const std::int32_t now = static_cast<std::int32_t>(i + 1);
                reported.exchange(now);
                ReportProgressText(PROGRESS_LABEL2, CString::Format("Processing surface: %d / %d", now, k));
                ReportProgress(PROGRESS_SET_POS, now);
            }
        });
        return 0;
    }
    if (CGeo* mesh = FindByType(GEO_TRIREP))
        mesh->SectionByPlanesReport(params);
    return 0;
}
