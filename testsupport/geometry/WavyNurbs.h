#pragma once
// NURBS test surfaces and their knots, shared by the surface tests and the benchmarks.

#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <cstdint>
#include <vector>

namespace testsupport {

// The knot vector of the surface fixtures: spans + 1 knots 0, 1, .., spans, the end knots of
// full multiplicity (clamped), the inner ones simple.
inline CKnotenvektor ClampedUniformKnots(int order, int spans)
{
    std::vector<double> values;
    for (int i = 0; i <= spans; ++i)
        values.push_back(i);
    std::vector<int> mult(values.size(), 1);
    mult.front() = mult.back() = order;
    return CKnotenvektor(values, mult, order);
}

// Bicubic over 30 x 30 uniform spans, control points a unit apart in x and y with heights
// drawn evenly from [-2, 2] (a fixed generator): bends of every size in every cell.
inline CNurbsSurf RandomWavyBicubic()
{
    constexpr int kOrder = 4, kSpans = 30;
    const auto side = std::uint32_t(kSpans + kOrder - 1);
    CPointGrid net(side, side);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const double z = -2.0 + 4.0 * double(state >> 11) / 9007199254740992.0;
            net(c, r) = CVertex(c, r, z);
        }
    const CKnotenvektor knots = ClampedUniformKnots(kOrder, kSpans);
    return CNurbsSurf(kOrder, kOrder, knots, knots, net, CFaceLoops(), CString());
}

} // namespace testsupport
