// A spherical face bounded by a great circle through both poles: half the sphere, cut along a
// meridian. The sphere stops a thousandth (in angle) short of each pole, so the boundary's
// points at the poles land on rows that are no points but rings, a thousandth of the equator
// long: their angle about the axis is still any at all, and the loop must take it from its
// neighbours there, or it cuts across the polar caps.

#include "geometry/curves/Cnurb.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// The meridian circle in the plane y = 0 from +x, over the north pole first or (reversed) the
// south pole first: the exact arc of the readers, turned up from the plane z = 0.
std::unique_ptr<CCnurb> Meridian(double radius, bool reversed)
{
    const double round = 2.0 * std::numbers::pi;
    auto circle = std::make_unique<CCnurb>(CVertex(0, 0, 0), reversed ? round : 0.0, reversed ? 0.0 : round, radius);
    circle->Rotate(CVertex(0, 0, 0), CVektor(1, 0, 0), std::numbers::pi / 2.0);
    return circle;
}

} // namespace

TEST(SpherePoleLoop, AHalfCutAlongAMeridianEndsOnItsBoundary)
{
    struct Case {
        const char* what;
        double radius;
        bool reversed;
    } const cases[] = {
        // The rings at the poles 0.063 long, far more than the width at which a cone counts as
        // ended in its apex.
        {"radius 10", 10.0, false},
        {"radius 10, reversed", 10.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFaceLoops loops;
        loops.loopSpace = LOOPS_IN_MODEL_SPACE;
        loops.trimKind = TRIM_GENERAL;
        loops.SetOuterLoop(Meridian(c.radius, c.reversed));
        CNurbsSurf face(CVertex(0, 0, 0), c.radius, "Sphere");
        face.AttachFaceLoops(loops);
        ASSERT_GT(face.GetTrimLoopCount(), 0);
        // Cut across a cap, the border strayed 0.4 from the meridian on radius 10.
        EXPECT_LT(FaceBorderDeviation(face, loops, c.radius), 0.005 * c.radius);
        loops.Destroy();
    }
}
