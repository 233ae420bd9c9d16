// The mesh of a narrow trimmed face: a chamfer on a cone, a strip far longer than wide. Chords
// within the tolerance of the surface still let a triangle stand up from the face when a long
// edge bows away from it by as much as the face is wide; its area and normal then are no
// longer the face's.
#include "tests/geometry/surfaces/CurveFixtures.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/TrimmedArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace surfcurve_test;

// A 45 degree chamfer from radius 20.3 to 20.7 over 70 degrees of a cone about z (radius 20 at
// z = 0): 0.57 wide, 25 long. Meshed with a chord of 0.09 and a normal angle of 15 degrees, the
// mesh's area is the face's within what the chords and that angle allow: triangles spanning
// the strip with their apex half way along a chord of the other side stood up from it before,
// and the mesh came out 9 % larger than the face.
TEST(NarrowFaceMesh, ChamferMeshKeepsTheAreaOfTheFace)
{
    constexpr double pi = std::numbers::pi;
    const double sweep = 70.0 * pi / 180.0, r1 = 20.3, r2 = 20.7;
    const CConical cone(CVertex(0, 0, 0), CVektor(0, 0, 1), 20.0, pi / 4, CVektor(1, 0, 0));
    const auto at = [](double r, double a) { return CVertex(r * std::cos(a), r * std::sin(a), r - 20.0); };
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    auto outer = std::make_unique<CGroupArray>();
    outer->Add(std::make_unique<CCnurb>(CVertex(0, 0, r1 - 20.0), 0.0, sweep, r1));
    outer->Add(std::make_unique<CCseg>(Polygon({at(r1, sweep), at(r2, sweep)})));
    outer->Add(std::make_unique<CCnurb>(CVertex(0, 0, r2 - 20.0), sweep, 0.0, r2));
    outer->Add(std::make_unique<CCseg>(Polygon({at(r2, 0.0), at(r1, 0.0)})));
    loops.SetOuterLoop(std::move(outer));
    const std::unique_ptr<CNurbsSurf> face = cone.CreateTrimmedFace(loops);
    ASSERT_TRUE(face);
    ASSERT_GT(face->GetTrimLoopCount(), 0);
    face->GenTrirep(CTridesign(0.09, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));

    // Developed, the face is a ring sector: radii r / sin 45, angle sweep * sin 45. The chords
    // along the inner arc cut a little beyond it (under 2 %); standing triangles added 9 %.
    const double exact = sweep * (r2 * r2 - r1 * r1) / (2.0 * std::sin(pi / 4));
    EXPECT_NEAR(MeshedArea(*face), exact, 0.03 * exact);
}
