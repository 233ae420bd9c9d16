#pragma once
// A flat bilinear patch for the view and drawing tests: x0..x1 by y0..y1 at z = 0, unmeshed.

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

} // namespace testsupport
