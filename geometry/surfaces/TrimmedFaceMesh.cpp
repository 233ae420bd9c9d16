// Trim loops of a face whose boundary is known only as 3D curves on the surface: a coarse mesh
// of the untrimmed surface is cut along the curves' parameter images, the side that is the
// face is kept, and the boundary of the kept triangles is read back as the loops. The mesh is
// only a tool: it never outlives the call, whichever way the call ends.
#include "geometry/surfaces/Surface.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Spline.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/SurfaceTessellation.h"

namespace {

// Coarse on purpose: the mesh only has to carry the cuts, the loops come from the curves.
CTridesign TemporaryDesign(bool hasOuterGroup)
{
    std::int32_t criteria = TRIDESIGN_EDGE_FLAGS & ~TRIDESIGN_EDGE_PATCHRAND;
    // With an outer loop the domain border is no face boundary: its edges must not look like one.
    if (hasOuterGroup)
        criteria &= ~(TRIDESIGN_EDGE_PARFACE | TRIDESIGN_EDGE_OUTERLOOP);
    return CTridesign(0.1, 1000.0, 1.5882496193148399, 1, criteria); // 91 degrees
}

// Deletes the surface's mesh when the derivation ends, also on an early stop or an exception:
// a half-cut coarse mesh left attached would be taken for the display mesh.
class CTemporaryMesh {
public:
    explicit CTemporaryMesh(CSurface& surface) : m_surface(surface) {}
    CTemporaryMesh(const CTemporaryMesh&) = delete;
    CTemporaryMesh& operator=(const CTemporaryMesh&) = delete;
    ~CTemporaryMesh() { m_surface.DeleteTrirep(); }

private:
    CSurface& m_surface;
};

} // namespace

std::int32_t CSurface::TrimMeshByCurves(const CGeo* curves, bool markEdges)
{
    if (!curves)
        return 0;
    std::int32_t used = 0;
    if (const auto* group = dynamic_cast<const CGroupArray*>(curves)) {
        for (std::int32_t i = 0; i < group->GetSize(); ++i)
            used += TrimMeshByCurves(group->GetAt(i), false);
    } else if (curves->IsSpline()) {
        CTrirep* mesh = GetTrirep();
        const std::unique_ptr<CVertexMatrix> rows = MapCurveToParamLoops(static_cast<const CSpline&>(*curves));
        if (mesh && rows) {
            for (const CVertexArray& row : rows->Rows())
                mesh->TrimByLoop(row);
            used += static_cast<std::int32_t>(rows->Rows().size());
        }
    }
    if (markEdges)
        if (CTrirep* mesh = GetTrirep())
            MarkFaceEdgesAsOuterLoop(*mesh);
    return used;
}

void CSurface::TriangulateTrimmedFace(const CFaceLoops& faceLoops)
{
    const CGroupArray* outer = faceLoops.outerLoop.get();
    const CGroupArray* inner = faceLoops.innerLoops.get();
    if (faceLoops.trimKind == TRIM_NONE || (!outer && !inner))
        return;
    ClearDerivedData();
    DropDerivedAttachments();
    const CTemporaryMesh temporary(*this);
    const CTridesign design = TemporaryDesign(outer != nullptr);
    GenTrirep(design);

    if (!outer) {
        ResetTrim();
    } else {
        const std::int32_t splines = outer->Count(RUNTIME_CLASS(CSpline));
        std::int32_t used = TrimMeshByCurves(outer, true);
        if (used > splines) {
            // A loop was cut at the seam: move the seam off the face and start again.
            const CTrirep* mesh = GetTrirep();
            const int direction = !mesh ? 0 : mesh->CheckSeamBoundary(1) ? 1 : mesh->CheckSeamBoundary(2) ? 2 : 0;
            double seam = 0.0;
            if (direction != 0 && mesh->FindSeamParameter(direction, seam)) {
                DeleteTrirep();
                if (direction == 1)
                    SplitAtU(seam);
                else
                    SplitAtV(seam);
                DeleteTrirep();
                GenTrirep(design);
                used = TrimMeshByCurves(outer, true);
            }
        }
        CTrirep* mesh = GetTrirep();
        if (!mesh)
            return;
        if (mesh->ClassifyRegions().first > 1)
            mesh->KeepLargestComponent();
        const std::unique_ptr<CVertexMatrix> found = mesh->ExtractBoundaryLoops();
        if (!found)
            return; // nothing to derive the loops from: the surface stays untrimmed
        bool invert = static_cast<std::int64_t>(found->Rows().size()) > used;
        for (const CVertexArray& loop : found->Rows())
            invert = invert || TurningAngle(loop) > 0.0;
        if (invert)
            mesh->InvertActiveTriangles();
    }

    TrimMeshByCurves(inner, false);
    CTrirep* mesh = GetTrirep();
    if (!mesh)
        return;
    const std::unique_ptr<CVertexMatrix> loops = mesh->ExtractBoundaryLoops();
    SetTrimLoops(loops.get());
}
