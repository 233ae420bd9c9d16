// Loads a Bezier-segment curve, the legacy per-segment record or a NURBS curve from arbitrary
// bytes. The first byte picks the class (bit 1: NURBS, else bit 0: legacy record) and whether it comes as an object record with its class tag
// (bit 7) or in place, as its owners read it. Damaged data must end in an archive exception,
// never in a crash, a hang or an allocation the data cannot back; a curve that loads must
// evaluate without touching memory outside its points, and a valid one convert, join with
// itself and trim.

#include "FuzzTarget.h"

#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/CurveJoin.h"
#include "FuzzLoad.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

void Use(const CCseg& c)
{
    c.IsValid();
    if (c.GetSegmentCount() == 0)
        return;
    const double t0 = c.GetT0();
    const double tn = c.GetTn();
    for (double f : {-0.5, 0.0, 0.3, 1.0, 1.5}) {
        const double t = t0 + f * (tn - t0);
        c.GetPoint(t);
        CVektor d[2];
        c.GetDerivs(t, d);
    }
    c.GetTotalArea();
    c.GetArea(t0, tn);
    // A sample that stays small whatever the curve: one interval per span.
    c.GetPolyline(1, 0.0, kPolylineNoLengthLimit);
    c.GetParameter(c.GetPoint(0.5 * (t0 + tn)));
    if (!c.IsValid())
        return;
    // What loads valid converts, joins and trims.
    c.ToNurbs();
    JoinCurves(&c, &c, 2, 0.001);
    CCseg copy(c);
    copy.TrimBetweenPoints(c.GetPoint(t0 + 0.7 * (tn - t0)), c.GetPoint(t0 + 0.2 * (tn - t0)));
}

void Use(const CCseg1&) {}

void Use(const CCnurb& c)
{
    c.IsValid();
    if (c.GetSegmentCount() == 0)
        return;
    const double t0 = c.GetT0();
    const double tn = c.GetTn();
    for (double f : {-0.5, 0.0, 0.3, 1.0, 1.5}) {
        const double t = t0 + f * (tn - t0);
        c.GetPoint(t);
        CVektor d[2];
        c.GetDerivs(t, d);
        c.GetSecondDeriv(t);
    }
    c.GetPolyline(1, 0.0, kPolylineNoLengthLimit);
    if (!c.IsValid())
        return;
    // What loads valid converts, joins and trims.
    c.ToBezier(0.01);
    JoinCurves(&c, &c, 2, 0.001);
    CCnurb copy(c);
    copy.TrimBetweenPoints(c.GetPoint(t0 + 0.7 * (tn - t0)), c.GetPoint(t0 + 0.2 * (tn - t0)));
}

template <class T>
void LoadAndUse(CArchive& ar, bool asObject)
{
    FuzzLoadAndUse<T>(ar, asObject, [](const T& obj) { Use(obj); });
}

} // namespace

TOLMIR_FUZZ_TARGET(archive_curves)
{
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const bool asObject = (selector & 0x80) != 0;
    CArchive ar(std::span<const std::uint8_t>(data + 1, size - 1));
    try {
        if (selector & 2)
            LoadAndUse<CCnurb>(ar, asObject);
        else if (selector & 1)
            LoadAndUse<CCseg1>(ar, asObject);
        else
            LoadAndUse<CCseg>(ar, asObject);
    } catch (const CArchiveException&) {
    }
    return 0;
}
