#pragma once
// The doubly curved test surface of the surface and mesh benchmarks: n x n bicubic patches on
// uniform knots, control point (c, r) at (x0 + step c, step r, amplitude sin(fu c) cos(fv r)).

#include "geometry/surfaces/BezSurf.h"

#include <cmath>
#include <cstdint>
#include <vector>

struct SWavy {
    double step = 1.0;
    double amplitude = 1.0;
    double fu = 0.1;
    double fv = 0.07;
    double x0 = 0.0;
};

inline CPointGrid WavyNet(int patches, const SWavy& w)
{
    const std::uint32_t side = std::uint32_t(patches) * 3 + 1;
    CPointGrid net(side, side);
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c)
            net(c, r) = CVertex(w.x0 + w.step * c, w.step * r, w.amplitude * std::sin(w.fu * c) * std::cos(w.fv * r));
    return net;
}

inline CBezSurf WavyBicubic(int patches, const SWavy& w)
{
    const std::vector<std::uint8_t> degrees(std::size_t(patches), 3);
    return CBezSurf(WavyNet(patches, w), degrees, degrees, nullptr);
}
