// The chord tolerance of a design is the largest distance a triangle may keep from its surface:
// measured at the edge midpoints and centroids of every triangle of a strongly wavy bicubic.

#include "foundation/settings/Tridesign.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/MeshDeviation.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "testsupport/geometry/WavyNurbs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <vector>

namespace {

using testsupport::RandomWavyBicubic;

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
