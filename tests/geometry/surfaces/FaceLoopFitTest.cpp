// A face's border against the curves it was trimmed by: a trim loop whose points lie on the
// boundary while its segments run off it between them must be found off, however few points
// the loop has.

#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"

#include "testsupport/geometry/FlatPatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using testsupport::FlatStrip;

std::unique_ptr<CCseg> Polyline(const std::vector<CVertex>& points)
{
    CPointGrid grid(static_cast<std::uint32_t>(points.size()), 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        grid(static_cast<std::uint32_t>(i), 0) = points[i];
    return std::make_unique<CCseg>(grid, static_cast<int>(points.size() - 1), 1);
}

} // namespace

// The trim loop is the parameter range's rectangle, four segments from corner to corner. The
// boundary runs through the same corners; along the lower side it either runs straight (the
// face is right) or zigzags through the side's middle (the face is off between its corners,
// by about a quarter of a unit, over twice the tolerance).
TEST(FaceLoopFit, LoopRightAtItsCornersButOffBetweenThemIsOff)
{
    struct SCase {
        const char* what;
        std::vector<CVertex> lower; // the boundary's lower side, (0, 0) to (2, 0)
        bool off;
    };
    const SCase cases[] = {
        {"straight lower side", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false},
        {"zigzag through the corners and the middle", {{0, 0, 0}, {0.5, -0.3, 0}, {1, 0, 0}, {1.5, 0.3, 0}, {2, 0, 0}}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CBezSurf face = FlatStrip();
        ASSERT_NEAR(face.Evaluate(2, 1).DistanceTo(CVertex(2, 1, 0)), 0.0, 1e-12);
        face.ResetTrim();
        const CVertexArray rectangle({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}});
        ASSERT_EQ(face.SetOuterTrimLoop(&rectangle), 1);
        std::vector<CVertex> boundary = c.lower;
        boundary.insert(boundary.end(), {{2, 1, 0}, {0, 1, 0}, {0, 0, 0}});
        CFaceLoops loops;
        loops.loopSpace = LOOPS_IN_MODEL_SPACE;
        loops.SetOuterLoop(Polyline(boundary));
        const double tolerance = FaceBorderTolerance(loops);
        const double deviation = FaceBorderDeviation(face, loops, tolerance);
        EXPECT_EQ(deviation > tolerance, c.off) << deviation << " against " << tolerance;
    }
}
