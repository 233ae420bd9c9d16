// Loads a power-basis polynomial curve record from arbitrary bytes. The first byte picks
// whether it comes as an object with its class tag (bit 7) or in place. Damaged data must end
// in an archive exception, never in a crash, a hang or an allocation the data cannot back;
// what loads valid must evaluate, convert and cut.

#include "FuzzTarget.h"

#include "FuzzLoad.h"

#include "geometry/core/Box.h"
#include "geometry/curves/Cpoly.h"
#include "platform/ArchiveException.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void Use(const CCpoly& c)
{
    c.GetBoundingBox();
    if (!c.IsValid())
        return;
    const double t0 = c.GetT0();
    const double tn = c.GetTn();
    for (double f : {-0.5, 0.0, 0.3, 1.0, 1.5}) {
        const double t = t0 + f * (tn - t0);
        c.GetPoint(t);
        c.GetSecondDeriv(t);
    }
    c.GetTotalArea();
    c.GetArea(t0 + 0.25 * (tn - t0), t0 + 0.75 * (tn - t0));
    c.ToCseg();
    c.ToNurbs();
    CCpoly copy = c;
    copy.Reverse();
    copy.GetPart(t0 + 0.3 * (tn - t0), t0 + 0.6 * (tn - t0));
    copy.GetPoint(t0);
}

} // namespace

TOLMIR_FUZZ_TARGET(cpoly_record)
{
    if (size < 1)
        return 0;
    CArchive ar(std::span<const std::uint8_t>(data + 1, size - 1));
    try {
        FuzzLoadAndUse<CCpoly>(ar, (data[0] & 0x80) != 0, [](const CCpoly& c) { Use(c); });
    } catch (const CArchiveException&) {
    }
    return 0;
}
