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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

// A square with a thin spike out to the right bounds the face. Trimmed by the square alone, the
// face's border runs along its bounds everywhere (the spike is thinner than the tolerance), yet
// leaves the spike's tip a unit away: the face was cut short, and only the bounds' distance from
// the border shows it.
TEST(FaceLoopFit, FaceCutShortOfAThinSpikeOfItsBoundsLeavesThemUncovered)
{
    const std::vector<CVertex> bounds = {{0, 0, 0}, {2, 0, 0}, {2, 0.04, 0}, {1, 0.04, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    const struct {
        const char* what;
        std::vector<CVertex> trim;
        bool shortOf;
    } cases[] = {
        {"trimmed by its bounds", bounds, false},
        {"trimmed by the square alone", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CBezSurf face = FlatStrip();
        face.ResetTrim();
        const CVertexArray trim(c.trim);
        ASSERT_EQ(face.SetOuterTrimLoop(&trim), 1);
        CFaceLoops loops;
        loops.loopSpace = LOOPS_IN_MODEL_SPACE;
        loops.SetOuterLoop(FitPolyline(bounds));
        const double tolerance = FaceBorderTolerance(loops);
        EXPECT_LE(FaceBorderDeviation(face, loops, tolerance), tolerance);
        const double uncovered = FaceLoopsUncovered(face, loops, tolerance);
        EXPECT_EQ(uncovered > tolerance, c.shortOf) << uncovered << " against " << tolerance;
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

TEST(FaceLoopFit, SegmentGridFiledNearSomePointsAnswersThereAsTheWholeGrid)
{
    // A spiral of short segments round the origin, crossing many cells, and a long diagonal
    // segment crossing the cells of the spiral.
    CSegmentGrid whole, near;
    CVertex last(1.0, 0.0, 0.0);
    for (int k = 1; k <= 400; ++k) {
        const double t = 0.05 * k, r = 1.0 + 0.01 * k;
        const CVertex p(r * std::cos(t), r * std::sin(t), 0.02 * k);
        whole.AddSegment(last, p);
        near.AddSegment(last, p);
        last = p;
    }
    whole.AddSegment(CVertex(-5, -5, 0), CVertex(5, 5, 8));
    near.AddSegment(CVertex(-5, -5, 0), CVertex(5, 5, 8));
    const std::vector<CVertex> points = {{1.02, 0.05, 0.01}, {-1.5, 0.3, 3.0}, {0.1, 0.1, 4.05}, {40, 40, 40}};
    whole.Index(0.2);
    near.Index(0.2, points);
    for (const CVertex& p : points) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(near.Distance(p), whole.Distance(p));
        EXPECT_EQ(near.Distance(p, 0.1), whole.Distance(p, 0.1));
        for (const CVektor along : {CVektor(1, 0, 0), CVektor(0, -1, 0.5)})
            EXPECT_EQ(near.DistanceAgainst(p, along), whole.DistanceAgainst(p, along));
    }
    EXPECT_LT(whole.Distance(CVertex(1.02, 0.05, 0.01)), 0.2);
    EXPECT_EQ(whole.Distance(CVertex(40, 40, 40)), std::numeric_limits<double>::infinity());
    // Away from the points the cells were left out.
    const CVertex elsewhere = last;
    EXPECT_LT(whole.Distance(elsewhere), 1e-9);
    EXPECT_EQ(near.Distance(elsewhere), std::numeric_limits<double>::infinity());
}

// A lookup that tries the segment the last one found first answers for the largest distance
// as the plain lookup does: points walked along a spiral of segments, through the cells of
// its other turns and off it, with the largest distance so far and fixed bounds as `enough`.
TEST(FaceLoopFit, SegmentGridHintedLookupKeepsTheLargestDistance)
{
    CSegmentGrid grid;
    CVertex last(1.0, 0.0, 0.0);
    for (int k = 1; k <= 400; ++k) {
        const double t = 0.05 * k, r = 1.0 + 0.01 * k;
        const CVertex p(r * std::cos(t), r * std::sin(t), 0.02 * k);
        grid.AddSegment(last, p);
        last = p;
    }
    grid.Index(0.2);
    struct SCase {
        const char* what;
        double offset; // from the spiral, outwards
        double enough; // below 0: the largest distance so far
    };
    const SCase cases[] = {
        {"on the spiral, growing largest", 0.0, -1.0},
        {"off the spiral, growing largest", 0.13, -1.0},
        {"beyond reach in places", 0.45, -1.0},
        {"fixed bound", 0.07, 0.05},
        {"nothing near enough", 0.07, 0.0},
        {"a bound beyond reach", 0.7, 1.5},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSegmentGrid::SHint hint;
        double worstHinted = 0.0, worstPlain = 0.0;
        for (int k = 0; k <= 1200; ++k) {
            const double t = 0.05 * k / 3.0, r = 1.0 + 0.01 * k / 3.0 + c.offset * std::sin(0.37 * k);
            const CVertex p(r * std::cos(t), r * std::sin(t), 0.02 * k / 3.0);
            const double plainEnough = c.enough < 0.0 ? worstPlain : c.enough;
            const double hintedEnough = c.enough < 0.0 ? worstHinted : c.enough;
            const double plain = grid.Distance(p, plainEnough);
            const double hinted = grid.Distance(p, hintedEnough, hint);
            ASSERT_EQ(std::max(hintedEnough, hinted), std::max(plainEnough, plain)) << "point " << k;
            worstPlain = std::max(worstPlain, plain);
            worstHinted = std::max(worstHinted, hinted);
        }
        EXPECT_EQ(worstHinted, worstPlain);
    }
}
