#pragma once
// Nets, surfaces and knot lists shared by the Bezier surface tests.

#include "geometry/surfaces/BezSurf.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace bezsurf_test {

// A net whose points are all different: (c, r, z0 + sin(c) + cos(2 r) + 0.1 c r).
inline CPointGrid BezNet(std::uint32_t columns, std::uint32_t rows, double z0 = 0.0)
{
    CPointGrid g(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            g(c, r) = CVertex(c, r, z0 + std::sin(c) + std::cos(2.0 * r) + 0.1 * c * r);
    return g;
}

// Patches of those degrees over such a net, uniform knots.
inline CBezSurf Surface(std::vector<std::uint8_t> du, std::vector<std::uint8_t> dv, double z0 = 0.0)
{
    std::uint32_t columns = 1, rows = 1;
    for (auto d : du)
        columns += d;
    for (auto d : dv)
        rows += d;
    return CBezSurf(BezNet(columns, rows, z0), du, dv, nullptr);
}

// The domain knots 0 .. n.
inline std::vector<double> DomainKnots(const CKnotenvektor& k, std::int32_t n)
{
    std::vector<double> out;
    for (std::int32_t i = 0; i <= n; ++i)
        out.push_back(CSurface::DomainKnot(k, i));
    return out;
}

} // namespace bezsurf_test
