#pragma once
// Flat bilinear surfaces for the tests: one patch x0..x1 by y0..y1 at z = 0, and a strip of two
// patches whose parameters are its x and y. Both unmeshed.

#include "geometry/surfaces/BezSurf.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace testsupport {

inline std::unique_ptr<CBezSurf> FlatPatch(double x0, double y0, double x1, double y1)
{
    CPointGrid net(2, 2);
    net(0, 0) = CVertex(x0, y0, 0);
    net(1, 0) = CVertex(x1, y0, 0);
    net(0, 1) = CVertex(x0, y1, 0);
    net(1, 1) = CVertex(x1, y1, 0);
    const std::vector<std::uint8_t> one{1};
    return std::make_unique<CBezSurf>(net, one, one, nullptr);
}

// The plane z = 0 over [0, 2] x [0, 1] as two patches with uniform knots: the parameters are x
// and y.
inline CBezSurf FlatStrip()
{
    CPointGrid net(3, 2);
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            net(c, r) = CVertex(c, r, 0);
    const std::vector<std::uint8_t> du{1, 1}, dv{1};
    return CBezSurf(net, du, dv, nullptr);
}

} // namespace testsupport
