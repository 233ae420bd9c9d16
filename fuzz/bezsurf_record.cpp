// Loads a Bezier surface record from arbitrary bytes. The first byte picks the document
// version the record is read at (low two bits: 279 .. 282) and whether it comes as an object
// with its class tag (bit 7) or in place. Damaged data must end in an archive exception, never
// in a crash, a hang or an allocation the data cannot back; what loads must evaluate, and its
// loops must survive the trim-loop and cutting operations.

#include "FuzzTarget.h"

#include "FuzzLoad.h"
#include "geometry/surfaces/BezSurf.h"
#include "platform/ArchiveException.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void Use(const CBezSurf& s)
{
    s.GetTrimType();
    s.GetControlGrid();
    s.GetMaxDegreeU();
    if (!s.IsValid())
        return;
    const SParamRange r = s.GetParameterRange();
    for (double f : {-0.5, 0.0, 0.3, 1.0, 1.5}) {
        const double u = r.umin + f * (r.umax - r.umin), v = r.vmin + f * (r.vmax - r.vmin);
        s.Evaluate(u, v);
        SSurfaceDerivs d;
        s.GetDerivs(u, v, d);
        s.GetNormal(u, v);
        s.GetBorderFlags(CVertex(u, v, 0));
    }
    // The loops read from the file drive the trim-loop and cutting operations.
    s.CheckTrimLoops();
    s.GetTrimmedSpanRange();
    CBezSurf cut(s);
    cut.NormalizeTrimLoops();
    cut.ShrinkToTrim();
    CBezSurf seam(s);
    seam.SplitAtU(r.umin + 0.37 * (r.umax - r.umin));
    seam.SplitAtV(r.vmin + 0.37 * (r.vmax - r.vmin));
    seam.GetPart(r.umin + 0.1 * (r.umax - r.umin), r.vmin, r.umax, r.vmin + 0.8 * (r.vmax - r.vmin));
    seam.Evaluate(r.umin, r.vmin);
}

} // namespace

TOLMIR_FUZZ_TARGET(bezsurf_record)
{
    if (size < 1)
        return 0;
    static constexpr std::uint16_t kVersions[] = {279, 280, 281, 282};
    CArchive ar(std::span<const std::uint8_t>(data + 1, size - 1));
    ar.SetDocumentVersion(kVersions[data[0] & 3]);
    try {
        FuzzLoadAndUse<CBezSurf>(ar, (data[0] & 0x80) != 0, [](const CBezSurf& s) { Use(s); });
    } catch (const CArchiveException&) {
    }
    return 0;
}
