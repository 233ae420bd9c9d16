// The chord tolerance of a design is the largest distance a triangle may keep from its surface:
// measured at the edge midpoints and centroids of every triangle of a strongly wavy bicubic.

#include "foundation/settings/Tridesign.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/MeshDeviation.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <vector>

namespace {

// Bicubic over 30 x 30 uniform spans, control points a unit apart in x and y with heights
// drawn evenly from [-2, 2] (a fixed generator): bends of every size in every cell.
CNurbsSurf RandomWavyBicubic()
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
    std::vector<double> values;
    for (int i = 0; i <= kSpans; ++i)
        values.push_back(i);
    std::vector<int> mult(values.size(), 1);
    mult.front() = mult.back() = kOrder;
    const CKnotenvektor knots(values, mult, kOrder);
    return CNurbsSurf(kOrder, kOrder, knots, knots, net, CFaceLoops(), CString());
}

TEST(TessellationTolerance, WavyBicubicMeshStaysWithinTheChordTolerance)
{
    CNurbsSurf s = RandomWavyBicubic();
    for (const double sektol : {0.1, 0.01}) {
        SCOPED_TRACE(sektol);
        s.DeleteTrirep();
        s.GenTrirep(CTridesign(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT));
        const SMeshDeviation d = MeasureMeshDeviation(s, *s.GetTrirep());
        std::cout << "  sektol " << sektol << ": " << d.triangles << " triangles, largest deviation "
                  << d.largest / sektol << " x sektol\n";
        EXPECT_LE(d.largest, 1.1 * sektol);
    }
}

} // namespace
