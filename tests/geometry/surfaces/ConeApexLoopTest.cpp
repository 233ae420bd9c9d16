// A conical face whose boundary runs through the apex: two generators and an arc, chained into
// one closed curve as the readers chain a face's edges. The apex has no angle of its own; the
// face must still end on its boundary, whichever side of the seam and which way round.

#include "geometry/curves/Cnurb.h"
#include "geometry/curves/SortChain.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kHeight = 2.0;

struct SWedge {
    const char* what;
    double from, to; // the generators' angles about the axis
    bool apexDown;   // the apex below the arc (else above it)
    bool reversed;   // the loop runs the other way round
};

// Apex at the origin, 45 degrees, the arc at height kHeight (or -kHeight).
CFaceLoops WedgeLoops(const SWedge& w)
{
    const double z = w.apexDown ? kHeight : -kHeight;
    const CVertex apex(0, 0, 0);
    const CVertex a(kHeight * std::cos(w.from), kHeight * std::sin(w.from), z);
    const CVertex b(kHeight * std::cos(w.to), kHeight * std::sin(w.to), z);
    auto group = std::make_unique<CGroupArray>();
    group->Add(std::make_unique<CCnurb>(apex, a));
    group->Add(std::make_unique<CCnurb>(CVertex(0, 0, z), w.from, w.to, kHeight));
    group->Add(std::make_unique<CCnurb>(b, apex));
    if (w.reversed)
        group->Reverse();
    SortChain(*group, 5, 0.001);
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    loops.SetOuterLoop(std::move(group));
    return loops;
}

} // namespace

TEST(ConeApexLoop, AFaceThroughTheApexEndsOnItsBoundary)
{
    constexpr double pi = std::numbers::pi;
    // The cone's seam lies at 90 degrees (its frame's y axis).
    const SWedge cases[] = {
        {"a quarter beside the seam", 0.3, 0.3 + pi / 2, true, false},
        {"a quarter, reversed", 0.3, 0.3 + pi / 2, true, true},
        {"a half across the seam", 0.3, 0.3 + pi, true, false},
        {"a half, apex above", 0.3, 0.3 + pi, false, false},
        {"a sixth, its arc across the zero angle", -0.5, 1.0, true, false},
        {"a sixth, apex above, reversed", -0.5, 1.0, false, true},
        // Wider than a half: the short way along the apex is the wrong one.
        {"three fifths across the seam", 0.3, 0.3 + 1.2 * pi, true, false},
        {"three fifths beside the seam", 1.8, 1.8 + 1.2 * pi, true, false},
        {"three fifths beside the seam, apex above, reversed", 1.8, 1.8 + 1.2 * pi, false, true},
    };
    for (const SWedge& w : cases) {
        SCOPED_TRACE(w.what);
        CFaceLoops loops = WedgeLoops(w);
        const CConical cone(CVertex(0, 0, 0), CVektor(0, 0, w.apexDown ? 1 : -1), 0.0, pi / 4, CVektor(1, 0, 0));
        const std::unique_ptr<CNurbsSurf> face = cone.CreateTrimmedFace(loops);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->GetTrimLoopCount(), 1);
        // The face left whole or trimmed to the rest of the cone has a border off the curves
        // (the domain's far row lies a tenth of the height beyond the arc).
        EXPECT_LT(FaceBorderDeviation(*face, loops, 1.0), 0.01);
        loops.Destroy();
    }
}
