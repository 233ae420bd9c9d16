// What a CAD writer met and could not write (ExportLeftOut.h).

#include "exchange/ExportLeftOut.h"

#include "exchange/CadJob.h"
#include "geometry/core/Geo.h"

namespace {

// The job stores a kind as a bare pointer; string literals last for the whole program, so it stays
// valid.
constexpr const char* kCurveKind = "curves";
constexpr const char* kSurfaceKind = "surfaces";

} // namespace

const char* ExportCountKind(const CGeo& geo)
{
    if (geo.IsComposite() || geo.IsGroupArray())
        return nullptr;
    if (geo.IsSpline() || geo.IsCircle() || geo.IsConic())
        return kCurveKind;
    if (geo.IsSurface())
        return kSurfaceKind;
    return nullptr;
}

void CountExported(CCadJob& job, const CGeo& geo, bool written)
{
    const char* kind = ExportCountKind(geo);
    if (!kind)
        return;
    // Written geometry counts too, so 10 surfaces with 2 unwritten are reported as 2 of 10.
    job.CountRead(kind);
    if (!written)
        job.CountDropped(kind);
}
