// What the CAD writers make of a surface's trim loops (ExportTrim.h).

#include "exchange/ExportTrim.h"

#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/Surface.h"

#include <cmath>

namespace {

constexpr double kCornerTolerance = 100 * tol::kRoundOff; // as the trim classification takes the domain border

} // namespace

bool ExportNeedsLoops(const CSurface& surface)
{
    const TrimType trim = surface.GetTrimType();
    if (trim == TRIM_NONE)
        return false;
    if (trim != TRIM_DOMAIN)
        return true;
    const CVertexArray* loop = surface.GetTrimLoop(0);
    if (!loop)
        return false;
    const SParamRange r = surface.GetParameterRange();
    const double us[] = {r.umin, r.umax};
    const double vs[] = {r.vmin, r.vmax};
    for (double u : us)
        for (double v : vs) {
            bool found = false;
            for (std::int64_t i = 0; i < loop->GetSize() && !found; ++i) {
                const CVertex& p = loop->GetAt(i);
                found = std::fabs(p.x - u) <= kCornerTolerance && std::fabs(p.y - v) <= kCornerTolerance;
            }
            if (!found)
                return true;
        }
    return false;
}
