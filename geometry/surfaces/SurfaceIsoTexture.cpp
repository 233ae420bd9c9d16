// The iso texture of one patch into the renderer's tile store.
#include "foundation/IsoTextureMap.h"
#include "geometry/surfaces/IsoColour.h"
#include "geometry/surfaces/Surface.h"

#include <array>

void CSurface::CalcIsoColorTexture(std::int32_t spanU, std::int32_t spanV, std::int32_t tile,
                                   const SIsoColorSettings& request) const
{
    // Nothing could show the values: spare the work.
    CIsoTextureMap* store = GetIsoTextureMap();
    if (!store)
        return;
    std::array<float, kIsoTextureSide * kIsoTextureSide> texels; // on the stack: no allocation per patch
    ComputeIsoColorTexture(*this, spanU, spanV, request, GetIsoValueFunction(request), texels);
    store->StorePatch(tile, texels);
}
