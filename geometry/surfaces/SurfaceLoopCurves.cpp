// Trim loops as 3D curves, as the exchange writers store a face's boundary.
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"

#include "geometry/core/GroupArray.h"
#include "geometry/curves/SortChain.h"

#include <algorithm>
#include <cmath>

// Turns trim loops from the parameter plane into chains of 3D curves. GetTrimBoundaryCurve chooses
// the loop, LoopToChains maps it run by run and joins the pieces, and LoopToCurve hands back the
// first resulting chain, or null when no run gave a curve.
std::unique_ptr<CGeo> CSurface::LoopToCurve(const CVertexArray& loop, double tolerance) const
{
    CGroupArray pieces;
    LoopToChains(loop, tolerance, pieces);
    return pieces.IsEmpty() ? nullptr : pieces.TakeAt(0);
}

namespace {

// Moves the chains of `from` to the end of `to`, in their order, leaving `from` empty.
void MoveChains(CGroupArray& from, CGroupArray& to)
{
    for (std::int32_t i = 0; i < from.GetSize(); ++i)
        if (std::unique_ptr<CGeo> chain = from.TakeAt(i))
            to.Add(std::move(chain));
    from.RemoveAll();
}

} // namespace

bool CSurface::IsSeamRun(const CVertex& p, const CVertex& q) const
{
    const SParamRange r = GetParameterRange();
    // Both ends must lie on the same side: a run from lo to hi crosses the domain and is no seam
    // run.
    const auto onSide = [](double a, double b, double lo, double hi) {
        return (std::fabs(a - lo) <= tol::kParamConfusion && std::fabs(b - lo) <= tol::kParamConfusion) ||
               (std::fabs(a - hi) <= tol::kParamConfusion && std::fabs(b - hi) <= tol::kParamConfusion);
    };
    return (IsClosedU() && onSide(p.x, q.x, r.umin, r.umax)) || (IsClosedV() && onSide(p.y, q.y, r.vmin, r.vmax));
}

void CSurface::LoopToChains(const CVertexArray& loop, double tolerance, CGroupArray& pieces,
                            bool seamRunsApart) const
{
    const int count = static_cast<int>(loop.GetSize());
    if (count < 2)
        return;
    // Chains are joined in `open`; a run along a seam is handed out on its own, between the
    // chains before and after it.
    CGroupArray open;
    for (int b = 0; b < count - 1;) {
        int r = loop.RunLengthConstX(b);
        if (r == 0)
            r = loop.RunLengthConstY(b);
        // A straight run of constant x or y becomes one piece: from b = 0 with r = 3 the next
        // corner is 3. Otherwise the step is a single segment, so b always advances and the loop
        // ends.
        const int next = r >= 2 ? std::min(b + r, count - 1) : b + 1;
        if (std::unique_ptr<CGeo> piece = GetCurveBetween(loop[b], loop[next], tolerance)) {
            if (seamRunsApart && IsSeamRun(loop[b], loop[next])) {
                // The chains collected so far go out first, which keeps the pieces in loop order
                // and stops later runs from joining across the seam.
                MoveChains(open, pieces);
                pieces.Add(std::move(piece));
            } else {
                open.Add(std::move(piece));
                // Joining after each addition lets the new piece attach to the chains already
                // open.
                SortChain(open, 5, tol::kConfusion);
            }
        }
        b = next;
    }
    // Chains still open after the last run would otherwise be lost.
    MoveChains(open, pieces);
}

std::unique_ptr<CGeo> CSurface::GetTrimBoundaryCurve(std::int32_t index, double tolerance) const
{
    const TrimType kind = GetTrimType();
    // Index 0 of an untrimmed surface stands for the domain rectangle, whose first corner is
    // repeated at the end to close it.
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
