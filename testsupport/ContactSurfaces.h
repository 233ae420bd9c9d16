#pragma once
// Stand-in surfaces of the initial contact, shared by its tests and benchmarks: a revolved bar
// as the incoming product and a flat-faceted band of the roll as the tool segment, placed so
// that the contact angle has a closed form.

#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceBuilders.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace testsupport {

struct SContactStandIns {
    double R = 185.0;         // half the outer roll diameter of 370
    double bar = 10.0;        // radius of the incoming bar
    double barLength = 40.0;  // along x from 0
    double lead = 0.2663;     // the band's leading edge, radians behind the y axis
    double span = 0.3;        // the band's angular length
    int columns = 6;          // flat facets of the band
    double Rt() const { return R - bar / 2; } // the band's radius: halfway into the bar

    // The bar, radius `bar` about the x axis.
    std::unique_ptr<CGeo> Bar() const
    {
        const CCseg line(CVertex(0, bar, 0), CVertex(barLength, bar, 0));
        const SRevolutionAxis axis{CVertex(0, 0, 0), CVektor(1, 0, 0), 0.0, 2 * std::numbers::pi, 1};
        std::unique_ptr<CSurface> s = Revolve(line, axis, CString("bar"));
        return std::unique_ptr<CGeo>(s.release());
    }

    // The band at radius Rt about the z axis, |z - zOffset| <= bar, from lead + span to lead
    // behind the y axis.
    std::unique_ptr<CGeo> Band(double zOffset = 0.0) const
    {
        CPointGrid net(static_cast<std::uint32_t>(columns + 1), 2);
        for (int c = 0; c <= columns; ++c) {
            const double phi = -(lead + span) + span * c / columns;
            for (std::uint32_t r = 0; r < 2; ++r)
                net(static_cast<std::uint32_t>(c), r) =
                    CVertex(Rt() * std::sin(phi), Rt() * std::cos(phi), (r == 0 ? -bar : bar) + zOffset);
        }
        const std::vector<std::uint8_t> du(static_cast<std::size_t>(columns), 1), dv(1, 1);
        return std::make_unique<CBezSurf>(net, du, dv, nullptr, CString("band"));
    }

    // The angle at which the band's leading edge meets the bar's back face as both move, the
    // bar by a R - l1: Rt sin(a - lead) = a R - l1.
    double ClosedFormContact(double l1) const
    {
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 100; ++i) {
            const double a = 0.5 * (lo + hi);
            (Rt() * std::sin(a - lead) > a * R - l1 ? lo : hi) = a;
        }
        return 0.5 * (lo + hi);
    }
};

// Leaves the plan as its 3D rebuild would: every product's derived values current and all
// four of its surfaces cached, here the bar on the product sides and the band on the tool sides.
// The contact's surface step then finds nothing to build or update and keeps the stand-ins.
inline void CacheStandIns(CKaliberplan& plan, const SContactStandIns& s, double bandOffset = 0.0)
{
    // All derived values first: an update sends hints that drop the caches of its neighbours.
    plan.ForEachPass([](CWalzprodukt* p) { p->UpdateGeometry(); });
    plan.ForEachPass([&](CWalzprodukt* p) {
        for (unsigned side : {4u, 8u}) {
            p->SetCachedGeometry(CACHE_PRODUCT | side, s.Bar());
            p->SetCachedGeometry(CACHE_GROOVE | side, s.Band(bandOffset));
        }
    });
}

} // namespace testsupport
