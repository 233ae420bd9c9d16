// Trim loops as 3D curves, as the exchange writers store a face's boundary.
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"

#include "geometry/core/GroupArray.h"
#include "geometry/curves/SortChain.h"

#include <algorithm>

std::unique_ptr<CGeo> CSurface::LoopToCurve(const CVertexArray& loop, double tolerance) const
{
    CGroupArray pieces;
    LoopToChains(loop, tolerance, pieces);
    return pieces.IsEmpty() ? nullptr : pieces.TakeAt(0);
}

void CSurface::LoopToChains(const CVertexArray& loop, double tolerance, CGroupArray& pieces) const
{
    const int count = static_cast<int>(loop.GetSize());
    if (count < 2)
        return;
    for (int b = 0; b < count - 1;) {
        int r = loop.RunLengthConstX(b);
        if (r == 0)
            r = loop.RunLengthConstY(b);
        const int next = r >= 2 ? std::min(b + r, count - 1) : b + 1;
        if (std::unique_ptr<CGeo> piece = GetCurveBetween(loop[b], loop[next], tolerance)) {
            pieces.Add(std::move(piece));
            SortChain(pieces, 5, tol::kConfusion);
        }
        b = next;
    }
}

std::unique_ptr<CGeo> CSurface::GetTrimBoundaryCurve(std::int32_t index, double tolerance) const
{
    const TrimType kind = GetTrimType();
    if (index == 0 && (kind == TRIM_NONE || kind == TRIM_DOMAIN)) {
        const SParamRange r = GetParameterRange();
        CVertexArray rectangle;
        for (const CVertex& p : {CVertex(r.umin, r.vmin, 0), CVertex(r.umax, r.vmin, 0), CVertex(r.umax, r.vmax, 0),
                                 CVertex(r.umin, r.vmax, 0), CVertex(r.umin, r.vmin, 0)})
            rectangle.Add(p);
        return LoopToCurve(rectangle, 0.1);
    }
    const CVertexArray* loop = GetTrimLoop(index);
    return loop ? LoopToCurve(*loop, tolerance) : nullptr;
}
