// A face's border against the curves it was trimmed by: a trim loop whose points lie on the
// boundary while its segments run off it between them must be found off, however few points
// the loop has.

#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include "testsupport/geometry/FlatPatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using testsupport::FlatStrip;

std::unique_ptr<CCseg> FitPolyline(const std::vector<CVertex>& points)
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
        loops.SetOuterLoop(FitPolyline(boundary));
        const double tolerance = FaceBorderTolerance(loops);
        const double deviation = FaceBorderDeviation(face, loops, tolerance);
        EXPECT_EQ(deviation > tolerance, c.off) << deviation << " against " << tolerance;
    }
}

// A face round a rational cylinder (closed in u) between the rings at heights 1 and 2: its
// loop's sides along the rings run the whole way round, from one seam side to the other. A loop
// whose upper side is the surface's untrimmed end at height 3 instead lies off by 1 along that
// side, which no point of the loop but its middle shows.
TEST(FaceLoopFit, ASideRoundTheWholeClosedDirectionIsMeasured)
{
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    const std::unique_ptr<CNurbsSurf> cylinder =
        CNurbsSurf::Revolve(CCnurb(CVertex(2, 0, 0), CVertex(2, 0, 3)), turn, "c");
    ASSERT_TRUE(cylinder->IsClosedU());
    const SParamRange r = cylinder->GetParameterRange();
    const auto vAt = [&](double z) { return r.vmin + (r.vmax - r.vmin) * z / 3.0; };
    ASSERT_NEAR(cylinder->Evaluate(r.umin, vAt(2)).z, 2.0, 1e-9);
    const auto ring = [](double z) {
        std::vector<CVertex> points;
        for (int i = 0; i <= 72; ++i) {
            const double a = 5 * i * std::numbers::pi / 180;
            points.push_back(CVertex(2 * std::cos(a), 2 * std::sin(a), z));
        }
        points.back() = points.front();
        return FitPolyline(points);
    };
    struct SCase {
        const char* what;
        double top; // the height of the loop's upper side
        bool off;
    };
    const SCase cases[] = {{"from ring to ring", 2.0, false}, {"the upper end left untrimmed", 3.0, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CNurbsSurf face(*cylinder);
        const CVertexArray band({{r.umin, vAt(1), 0}, {r.umax, vAt(1), 0}, {r.umax, vAt(c.top), 0},
                                 {r.umin, vAt(c.top), 0}, {r.umin, vAt(1), 0}});
        ASSERT_EQ(face.SetOuterTrimLoop(&band), 1);
        CFaceLoops loops;
        loops.loopSpace = LOOPS_IN_MODEL_SPACE;
        loops.SetOuterLoop(ring(1));
        loops.AddInnerLoop(ring(2));
        const double tolerance = FaceBorderTolerance(loops);
        const double deviation = FaceBorderDeviation(face, loops, tolerance);
        EXPECT_EQ(deviation > tolerance, c.off) << deviation << " against " << tolerance;
    }
}
