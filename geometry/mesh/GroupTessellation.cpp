#include "geometry/mesh/GroupTessellation.h"

#include "foundation/Output.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "platform/CString.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// Bumped from the UI thread and from the documents' background threads.
std::atomic<std::int32_t> g_runs {0};

// The tessellation-settings copy: each value raised to its floor, a minimum subdivision
// below 2 becoming 1.
CTridesign Clamped(const CTridesign& design)
{
    CTridesign c = design;
    c.sektol = std::max(c.sektol, CTridesign::kMinSektol);
    c.trisize = std::max(c.trisize, CTridesign::kMinTrisize);
    c.tanangle = std::max(c.tanangle, CTridesign::kMinTanangle);
    if (c.submin < 2)
        c.submin = 1;
    return c;
}

} // namespace

std::int32_t GenTrirepMTRuns()
{
    return g_runs.load();
}

void GenTrirepMT(CGroupArray& group, const CTridesign& design)
{
    const CTridesign clamped = Clamped(design);
    // The views call this every frame: when every surface is meshed, find that out without
    // building a selection (no allocation).
    const auto stale = [&clamped](const CGeo& g) { return g.IsSurface() && !g.IsDesignSufficient(clamped); };
    if (!group.FindIf(std::cref(stale)))
        return;
    const std::unique_ptr<CGroupArray> selection =
        group.Select([&clamped](const CGeo& g) { return g.IsSurface() && !g.IsDesignSufficient(clamped); });
    if (!selection || selection->IsEmpty())
        return;
    // One surface at a time to the next free thread: surfaces differ in cost, and on a busy
    // machine a thread held back must not keep a fixed share of them waiting.
    platform::ParallelFor(selection->GetSize(), platform::ParallelSchedule::kDynamic, [&](std::int64_t i, int) {
        CGeo* surface = selection->GetAt(static_cast<std::int32_t>(i));
        surface->GenTrirep(design);
        if (CTrirep* mesh = surface->GetTrirep())
            mesh->CalcNormals();
    });
    const std::int32_t run = ++g_runs;
    WriteOutput(OUTPUT_DEBUG, CString::Format("GenTrirepMT done: %d", run));
}

std::unique_ptr<CTrirep> MergeTrireps(CGroupArray& group, const CTridesign& design)
{
    if (group.Count(GEO_SPLINE_SURFACE) == 0 && group.Count(GEO_TRIREP) == 0)
        return nullptr;
    std::unique_ptr<CGroupArray> selection = group.Select([](const CGeo& g) { return g.IsSurface(); });
    if (selection && !selection->IsEmpty())
        GenTrirepMT(*selection, design);
    else
        selection = group.Select([](const CGeo& g) { return g.IsTrirep(); });
    auto merged = std::make_unique<CTrirep>();
    // One part welded and linked at the merge's tolerance or coarser (an imported mesh as it
    // was read) is copied as it stands: welding and linking it again would change nothing.
    bool welded = false;
    bool marked = false;
    if (selection) {
        // The parts are prepared first and the merged mesh takes its room once, at its size:
        // grown part by part it would hold up to twice that (a large export's peak).
        std::vector<CTrirep*> parts;
        std::size_t triangles = 0, points = 0, normals = 0;
        selection->ForEachMember([&](CGeo& g) {
            CTrirep* mesh = g.IsTrirep() ? static_cast<CTrirep*>(&g) : g.GetTrirep();
            if (!mesh)
                return;
            mesh->InitVisitedFlags();
            mesh->RemoveDegenerateTriangles();
            mesh->EvaluatePoints();
            parts.push_back(mesh);
            triangles += mesh->GetTriangles().size();
            points += mesh->GetPoints().size();
            normals += mesh->GetNormals().size();
        });
        // Beyond int32 indices the append refuses the parts itself.
        constexpr std::size_t kMost = std::size_t(INT32_MAX);
        if (triangles <= kMost && points <= kMost && normals <= kMost)
            merged->Reserve(std::int32_t(triangles), 0, std::int32_t(points), std::int32_t(normals));
        for (CTrirep* mesh : parts)
            merged->Append(mesh);
        welded = parts.size() == 1 && parts.front()->IsWeldedAndLinked(kMergeWeld);
        marked = welded && parts.front()->Has(TRIREP_EDGES_MARKED);
    }
    if (!welded) {
        for (CTripel& t : merged->Triangles())
            t.neighbour[0] = t.neighbour[1] = t.neighbour[2] = -1;
        merged->WeldVertices(kMergeWeld);
        merged->MarkDegenerate();
        merged->LinkTriangleNeighbours();
    }
    bool zipped = false;
    merged->ZipOpenEdges(&zipped);
    // Its edges, marked on the same points, links and normals, came with the copy.
    if (marked && !zipped)
        merged->Note(ETrirepEvent::EdgesMarked);
    merged->MarkEdges();
    return merged;
}
