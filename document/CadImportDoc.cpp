// The CAD import of CCADDocEx: reading through the driver, the report on the project channel,
// the parallel meshing and wireframes of the imported surfaces, and taking the result.

#include "document/CADDocEx.h"
#include "document/DocShell.h"
#include "document/DocStrings.h"
#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Exceptions.h"
#include "foundation/Output.h"
#include "foundation/Progress.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<bool> g_importRunning {false};

// Clears the running flag on every way out.
struct SImportGuard {
    bool owner = false;
    SImportGuard() { owner = !g_importRunning.exchange(true); }
    ~SImportGuard()
    {
        if (owner)
            g_importRunning.store(false);
    }
};

bool Pump()
{
    IDocumentShell* shell = GetDocumentShell();
    return shell && shell->PumpWaitingMessages();
}

void WriteMeshStatistics(const CTrirep& mesh, const CString& name)
{
    WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kTriangleCount, {Num(mesh.GetTriangleCount()), name}));
    // Euler number V + F - O - I / 2 over the active triangles: open sides O have no neighbour,
    // sides I have one (each inner edge is met from both of its triangles).
    std::int64_t open = 0, inner = 0, faces = 0;
    for (const CTripel& t : mesh.GetTriangles()) {
        if (!t.IsActive())
            continue;
        ++faces;
        for (std::int32_t n : t.neighbour)
            (n >= 0 ? inner : open) += 1;
    }
    const std::int64_t euler = mesh.CountUsedPoints() + faces - open - inner / 2;
    const std::int64_t solids = euler < 2 ? 1 : euler / 2;
    WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kSolidCount, {Num(solids), Num(open)}));
}

} // namespace

bool CCADDocEx::ImportRunning()
{
    return g_importRunning.load();
}

SProcessImportedCounts ProcessImportedParallel(CGroupArray& group, std::int32_t kind,
                                               const std::function<bool()>& pump, int threads)
{
    SProcessImportedCounts counts;
    std::unique_ptr<CGroupArray> surfaces = group.Select([](const CGeo& g) { return g.IsSurface(); });
    const std::int32_t n = surfaces ? surfaces->GetSize() : 0;
    counts.surfaces = n;
    if (n == 0)
        return counts;
    const bool mesh = kind == kProcessTessellate;
    ReportProgress(mesh ? PROGRESS_SURFACES : PROGRESS_WIREFRAME, n);
    // At most 100 reports: the step is rounded up.
    const std::int32_t step = std::max<std::int32_t>(1, (n + 99) / 100);
    const CTridesign design = GetGlobalTridesign();
    std::atomic<bool> stop {false};
    std::atomic<std::int32_t> failed {0};
    std::int32_t lastReported = 0; // thread 0 only
    platform::ParallelFor(
        n, platform::ParallelSchedule::kDynamic,
        [&](std::int64_t index, int thread) {
            if (stop.load(std::memory_order_relaxed))
                return;
            CGeo* surface = surfaces->GetAt(static_cast<std::int32_t>(index));
            try {
                if (mesh) {
                    surface->GenTrirep(design);
                    if (CTrirep* trirep = surface->GetTrirep<CTrirep>()) {
                        trirep->EvaluatePoints();
                        trirep->CalcNormals();
                    }
                } else {
                    surface->GenWireframe();
                }
            } catch (const CExceptionBase&) {
                // A surface the mesher refuses stays without its mesh; the others go on.
                failed.fetch_add(1, std::memory_order_relaxed);
            }
            if (thread != 0)
                return;
            const std::int32_t done = static_cast<std::int32_t>(index) + 1;
            if (done >= lastReported + step) {
                lastReported = done;
                ReportProgressText(PROGRESS_LABEL2,
                                   FillArgs(mesh ? docstr::kSurfaceProgress : docstr::kWireframeProgress,
                                            {Num(done), Num(n)}));
                ReportProgress(PROGRESS_SET_POS, done);
                ++counts.reports;
            }
            if (pump && pump())
                stop.store(true);
        },
        threads);
    ReportProgress(PROGRESS_END, 0);
    counts.failed = failed.load();
    counts.stopped = stop.load();
    return counts;
}

bool CCADDocEx::OnImportCADGeometry()
{
    IDocumentShell* shell = GetDocumentShell();
    if (!shell)
        return false;
    SImportFileChoice choice;
    const std::int32_t code = shell->ImportFileDialog(choice, true);
    if (code != 0) {
        ReportCADError(code, LoadResString(docstr::kNoName));
        return false;
    }
    return ImportCADFile(choice.path, choice.type, choice.replace);
}

bool CCADDocEx::ImportCADFile(const CString& path, std::int32_t type, bool replace)
{
    SImportGuard guard;
    if (!guard.owner) {
        // Started from a pump of a running import: refused, as the driver refuses a second read.
        ReportCADError(CADMSG_BUSY, path);
        return false;
    }
    const CString name = GetFileName(path);
    WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kOpenFile, {name}));
    CCadMessageLog log;
    std::unique_ptr<CGeo> geometry;
    const bool read = ImportCadFile(path, type, geometry, log);
    ReportCADErrorList(log);
    if (!read || !geometry)
        return false;
    WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kReadingDone, {name}));
    if (auto* group = dynamic_cast<CGroupArray*>(geometry.get())) {
        WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kSurfaceCount,
                                             {Num(group->Count(GEO_SPLINE_SURFACE)), Num(group->GetPatchCount())}));
        WriteOutput(OUTPUT_PROJECT, FillArgs(docstr::kCompositeCount, {Num(group->Count(GEO_COMPOSITE))}));
        // A stop (Cancel, or a quit) met while pumping drops the import: nothing is taken.
        if (ProcessImportedParallel(*group, kProcessTessellate, Pump).stopped ||
            ProcessImportedParallel(*group, kProcessWireframe, Pump).stopped) {
            ReportCADError(CADMSG_ABORTED, path);
            return false;
        }
    } else {
        if (auto* mesh = dynamic_cast<CTrirep*>(geometry.get()))
            WriteMeshStatistics(*mesh, name);
        geometry->GenWireframe();
    }
    if (replace)
        SetGeometryFromObject(std::move(geometry));
    else
        AddImportedGeometry(std::move(geometry));
    SetModifiedFlag(true);
    SendDocChanged(CDocChangedEvent::KIND_GEOMETRY);
    return true;
}
