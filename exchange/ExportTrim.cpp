// What the CAD writers make of a surface's trim loops (ExportTrim.h).

#include "exchange/ExportTrim.h"

#include "geometry/surfaces/Surface.h"

bool ExportNeedsLoops(const CSurface& surface)
{
    const TrimType trim = surface.GetTrimType();
    return trim != TRIM_NONE && trim != TRIM_DOMAIN;
}
