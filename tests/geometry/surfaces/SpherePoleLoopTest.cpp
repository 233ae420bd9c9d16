// A half sphere bounded by a great circle through both poles, handed on as one closed curve in
// space, as a STEP file gives a sphere cut along a meridian. The sphere keeps small holes at its
// poles (a ring of a thousandth of its radius), and the circle runs across them: the boundary's
// point on a pole sees that whole ring at one distance, so its angle there is any at all. The
// face must still end on the circle across the polar caps, on a small sphere and a large one.
// Across each pole the loop may go half a turn either way: the circle's direction picks the
// half, the one on its left in the parameter plane, as the face's own trim loop runs, so that a
// face written with its loop comes back as the same half.

#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/TrimmedArea.h"
#include "testsupport/geometry/MeshBorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

struct SHalf {
    const char* what;
    double radius;
    double turn; // the cut's plane turned about the poles' axis from the yz plane (the seam at +x)
};

// The meshed half and the largest distance of its mesh border from the circle; `side` the sign
// of its points' mean along the circle plane's normal.
struct SMeshedHalf {
    double area = 0.0;
    double worst = 0.0;
    CVertex worstAt;
    double side = 0.0;
};

SMeshedHalf MeshedHalf(const SHalf& h, bool reversed)
{
    constexpr double pi = std::numbers::pi;
    // The circle starts on the north pole and lies in the plane turned by `turn` from yz.
    auto circle = std::make_unique<CCnurb>(CVertex(0, 0, 0), 0.0, 2 * pi, h.radius);
    circle->Rotate(CVertex(0, 0, 0), CVektor(0, 1, 0), -pi / 2);
    circle->Rotate(CVertex(0, 0, 0), CVektor(0, 0, 1), h.turn);
    EXPECT_NEAR(circle->GetStartPoint().DistanceTo(CVertex(0, 0, h.radius)), 0.0, 1e-9);
    auto group = std::make_unique<CGroupArray>();
    group->Add(std::move(circle));
    if (reversed)
        group->Reverse();
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    loops.SetOuterLoop(std::move(group));
    CNurbsSurf sphere(CVertex(0, 0, 0), h.radius, CString("ball"));
    sphere.AttachFaceLoops(loops);
    loops.Destroy();
    EXPECT_EQ(sphere.GetTrimLoopCount(), 1);

    const double chord = 0.001 * h.radius;
    sphere.GenTrirep(CTridesign(chord, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    SMeshedHalf out;
    out.area = MeshedArea(sphere);
    const CVektor normal(std::cos(h.turn), std::sin(h.turn), 0);
    for (const CVertex& p : testsupport::MeshBorder(sphere, chord / 100.0)) {
        const CVektor d = p - CVertex(0, 0, 0);
        const double off = std::hypot(d.Dot(normal), d.Length() - h.radius);
        if (off > out.worst) {
            out.worst = off;
            out.worstAt = p;
        }
    }
    if (const CTrirep* mesh = sphere.GetTrirep())
        for (const CVertex& q : mesh->GetParamPoints())
            out.side += (sphere.Evaluate(q.x, q.y) - CVertex(0, 0, 0)).Dot(normal);
    return out;
}

} // namespace

TEST(SpherePoleLoop, AHalfSphereEndsOnItsMeridianAcrossThePoles)
{
    constexpr double pi = std::numbers::pi;
    const SHalf cases[] = {
        {"cut across the seam", 10.0, 0.0},
        {"cut along the seam", 10.0, pi / 2},
        {"cut at an odd angle", 10.0, 0.3},
        {"a large sphere", 400.0, 0.3},
    };
    for (const SHalf& h : cases) {
        SCOPED_TRACE(h.what);
        const double chord = 0.001 * h.radius;
        const double half = 2 * pi * h.radius * h.radius;
        const SMeshedHalf one = MeshedHalf(h, false), other = MeshedHalf(h, true);
        for (const SMeshedHalf* m : {&one, &other}) {
            EXPECT_NEAR(m->area, half, 0.01 * half);
            EXPECT_LE(m->worst, chord) << "at (" << m->worstAt.x << ", " << m->worstAt.y << ", " << m->worstAt.z << ")";
        }
        EXPECT_LT(one.side * other.side, 0.0) << "the circle run the other way bounds the other half";
    }
}
