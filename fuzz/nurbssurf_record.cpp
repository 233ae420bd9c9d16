// Loads a NURBS surface record from arbitrary bytes. The first byte picks the document
// version the record is read at (low two bits: 279 .. 282) and whether it comes as an object
// with its class tag (bit 7) or in place. Damaged data must end in an archive exception, never
// in a crash, a hang or an allocation the data cannot back; what loads must evaluate, convert
// and cut without harm.

#include "FuzzTarget.h"

#include "FuzzLoad.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "platform/ArchiveException.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void Use(const CNurbsSurf& s)
{
    s.GetTrimType();
    s.GetControlGrid();
    s.GetBoundingBox();
    if (!s.IsValid())
        return;
    const SParamRange r = s.GetParameterRange();
    for (double f : {-0.5, 0.0, 0.3, 1.0, 1.5}) {
        const double u = r.umin + f * (r.umax - r.umin), v = r.vmin + f * (r.vmax - r.vmin);
        s.Evaluate(u, v);
        SSurfaceDerivs d;
        s.GetDerivs(u, v, d);
        SDerivsAndNormal n;
        s.GetDerivsAndNormal(u, v, n);
    }
    // Small surfaces only: the knot operations grow the net by design.
    if (s.GetNet().GetCellCount() > 400)
        return;
    s.ToBezier(0.01);
    CNurbsSurf part(s);
    part.GetPart(r.umin + 0.25 * (r.umax - r.umin), r.vmin, r.umax, r.vmin + 0.5 * (r.vmax - r.vmin));
    part.Evaluate(r.umax, r.vmax);
    s.GetIsoCurveU(CVertex(r.umin, r.vmin, 0), CVertex(r.umax, r.vmin, 0));
}

} // namespace

TOLMIR_FUZZ_TARGET(nurbssurf_record)
{
    if (size < 1)
        return 0;
    static constexpr std::uint16_t kVersions[] = {279, 280, 281, 282};
    CArchive ar(std::span<const std::uint8_t>(data + 1, size - 1));
    ar.SetDocumentVersion(kVersions[data[0] & 3]);
    try {
        FuzzLoadAndUse<CNurbsSurf>(ar, (data[0] & 0x80) != 0, [](const CNurbsSurf& s) { Use(s); });
    } catch (const CArchiveException&) {
    }
    return 0;
}
