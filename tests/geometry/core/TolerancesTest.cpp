/*
 * Pins the tolerance constants and the knot comparison built on them, so that a changed value or
 * scaling rule shows up as a failing test. One test runs pairs of knots through the comparison in
 * both argument orders and then reads the tolerance itself. The other two compare multiples of the
 * basic tolerances with plain literals, and named tolerances with the expressions they must equal.
 * The tests share no state and can run in any order. Floating-point values are compared with exact
 * equality, so even a difference in the last bit fails.
 */
#include "geometry/core/Tolerances.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One pair of knots and the verdict expected for it, which must hold whichever knot is passed
// first.
struct SKnotCase {
    double a;
    double b;
    bool same;
};

} // namespace

// Knots within [-1, 1] keep the absolute tolerance; larger knots scale it with their magnitude,
// so that knots one rounding step apart are one knot at any size.
TEST(Tolerances, KnotsAreComparedRelativeToTheirMagnitude)
{
    // The gaps sit at half and at twice the tolerance, so rounding in the sums cannot tip a
    // verdict. At 1e5 the tolerance is about 1e5 * kKnot: a gap of 0.5e5 * kKnot is one knot, a
    // gap of 2e5 * kKnot is two. The pair -0.25 and 0.25 has equal magnitudes but must stay apart.
    // The last row keeps kKnot small: at 3e6 a gap of 1e-3 has to exceed the tolerance.
    const SKnotCase cases[] = {
        {0.5, 0.5 + 0.5 * tol::kKnot, true},
        {0.5, 0.5 + 2 * tol::kKnot, false},
        {0.0, -0.5 * tol::kKnot, true},
        {-0.25, 0.25, false},
        {1e5, std::nextafter(1e5, 0.0), true},              // a rounding step below
        {1e5, 1e5 + 0.5e5 * tol::kKnot, true},
        {1e5, 1e5 + 2e5 * tol::kKnot, false},
        {-3e6, std::nextafter(-3e6, 0.0), true},
        {3e6, 3e6 + 1e-3, false},
    };
    for (const SKnotCase& c : cases) {
        // All rows share the same two expectations, so the trace is what tells which pair failed.
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(tol::SameKnot(c.a, c.b), c.same);
        // The swapped call catches a tolerance scaled by only one of the two arguments.
        EXPECT_EQ(tol::SameKnot(c.b, c.a), c.same);
    }
    // Magnitudes below 1 do not shrink the tolerance: 0.3 still gives the full kKnot.
    EXPECT_EQ(tol::KnotTolerance(0.3), tol::kKnot);
    // With two knots the larger absolute value sets the scale: -2e3 outweighs 5e2 and its sign is
    // dropped.
    EXPECT_EQ(tol::KnotTolerance(-2e3, 5e2), 2e3 * tol::kKnot);
}

// The named multiples the code uses stand for exactly the numbers it used before.
TEST(Tolerances, MultiplesKeepTheirValues)
{
    // Scaling a constant can round differently from writing the decimal literal, so each multiple
    // is checked in the form it is written, multiplication or division.
    EXPECT_EQ(100 * tol::kNoLength, 1e-10);
    EXPECT_EQ(1000 * tol::kNoLength, 1e-9);
    EXPECT_EQ(1000 * tol::kRoundOff, 1e-9);
    EXPECT_EQ(tol::kRoundOff / 1000, 1e-15);
    EXPECT_EQ(tol::kConfusion / 10, 1e-7);
    EXPECT_EQ(tol::kConfusion / 100, 1e-8);
    // Evaluated from left to right: the doubling comes first, then the division by 100.
    EXPECT_EQ(2 * tol::kParamConfusion / 100, 2e-8);
    EXPECT_EQ(2 * tol::kConfusion, 2e-6);
    EXPECT_EQ(101 * tol::kConfusion, 1.01e-4);
    EXPECT_EQ(tol::kCoarse / 10, 1e-5);
    EXPECT_EQ(tol::kCoarse * tol::kCoarse, 1e-8);
    EXPECT_EQ(tol::kConfusion * tol::kConfusion, 1e-12);
    EXPECT_EQ(tol::kNoLength * tol::kNoLength, 1e-24);
    // Adding to 1 rounds the small term to the spacing of doubles near 1, about 2.2e-16, so the
    // finished sum is compared rather than the term alone.
    EXPECT_EQ(1 + 1000 * tol::kRoundOff, 1.000000001);
    EXPECT_EQ(1 + tol::kRoundOff / 10, 1.0000000000001);
    EXPECT_EQ(1 + tol::kParamConfusion, 1.000001);
    EXPECT_EQ(1 - tol::kParamConfusion, 0.999999);
}

// Every named tolerance is, to the bit, the expression its places wrote before it had a name:
// naming them changed no result.
TEST(Tolerances, NamedTolerancesKeepTheValuesTheirPlacesUsed)
{
    // A row pairs a tolerance with the expression it must equal; the name serves only to label a
    // failure.
    struct SNamed {
        const char* name;
        double value;
        double before;
    };
    // Names with equal values, such as kNoDepth, kSameRadius and kPoleRow at 10 * kContour, have a
    // row each, so changing one alone is noticed. Where the expected side is a literal, as in
    // 0.005 for kStepDistanceAccuracy, the row also fixes the absolute size, which a multiple of
    // another tolerance does not.
    const SNamed named[] = {
        {"kLengthRounding", tol::kLengthRounding, 100 * tol::kNoLength},
        {"kWideLengthRounding", tol::kWideLengthRounding, 1000.0 * tol::kNoLength},
        {"kRounding", tol::kRounding, 100 * tol::kRoundOff},
        {"kWideRounding", tol::kWideRounding, 1000.0 * tol::kRoundOff},
        {"kTurnRounding", tol::kTurnRounding, 100 * tol::kNoAngle},
        {"kDerivRounding", tol::kDerivRounding, 10 * tol::kRoundOff},
        {"kOppositeRounding", tol::kOppositeRounding, tol::kRoundOff / 10},
        {"kParallelCross", tol::kParallelCross, tol::kRoundOff / 1000},
        {"kRootFloor", tol::kRootFloor, tol::kRoundOff / 1000},
        {"kJoinGap", tol::kJoinGap, 1000 * tol::kConfusion},
        {"kShortMember", tol::kShortMember, 2000 * tol::kConfusion},
        {"kCollapsedJoint", tol::kCollapsedJoint, 2 * tol::kConfusion},
        {"kOnMember", tol::kOnMember, tol::kConfusion / 10},
        {"kPatchJoinGap", tol::kPatchJoinGap, 100 * tol::kCoarse},
        {"kMeshWeld", tol::kMeshWeld, 1000 * tol::kCoarse},
        {"kMeshZipGap", tol::kMeshZipGap, 2000 * tol::kCoarse},
        {"kKnotPairMerge", tol::kKnotPairMerge, 1000 * tol::kConfusion},
        {"kKnotKeepAway", tol::kKnotKeepAway, 1000 * tol::kCoarse},
        {"kLoftKnotMerge", tol::kLoftKnotMerge, 250000 * tol::kParamConfusion},
        {"kCurveCleanup", tol::kCurveCleanup, 1e4 * tol::kConfusion},
        {"kMappedCurveChord", tol::kMappedCurveChord, 1000 * tol::kCoarse},
        {"kContactChord", tol::kContactChord, 50 * tol::kCoarse},
        {"kConicChord", tol::kConicChord, 1000 * tol::kConfusion},
        {"kPoleOpening", tol::kPoleOpening, 1000 * tol::kConfusion},
        {"kPoleOpenedTo", tol::kPoleOpenedTo, 101 * tol::kConfusion},
        {"kNoDepth", tol::kNoDepth, 10 * tol::kContour},
        {"kSameRadius", tol::kSameRadius, 10 * tol::kContour},
        {"kPoleRow", tol::kPoleRow, 10 * tol::kContour},
        {"kMinTransitionZone", tol::kMinTransitionZone, 1000 * tol::kCoarse},
        {"kAreaSettled", tol::kAreaSettled, 1000 * tol::kConfusion},
        {"kVolumeFitShare", tol::kVolumeFitShare, 10 * tol::kConfusion},
        {"kEndFaceShrink", tol::kEndFaceShrink, 100 * tol::kConfusion},
        {"kStaircaseStep", tol::kStaircaseStep, 1000.0 * tol::kConfusion},
        {"kFilterEdge", tol::kFilterEdge, 1e3 * tol::kConfusion},
        {"kSectionCrackGap", tol::kSectionCrackGap, 0.5},
        {"kSpineChord", tol::kSpineChord, 0.1},
        {"kParamVertexHit", tol::kParamVertexHit, tol::kParamConfusion / 100},
        {"kParamEdgeHit", tol::kParamEdgeHit, 2 * tol::kParamConfusion / 100},
        {"kRootStep", tol::kRootStep, tol::kParamConfusion / 100},
        {"kShortestParamSplit", tol::kShortestParamSplit, 8.0 * tol::kParamConfusion},
        {"kDegreeTerm", tol::kDegreeTerm, tol::kConfusion / 100},
        {"kNoCoefficient", tol::kNoCoefficient, tol::kConfusion / 100},
        {"kFlatQuadratic", tol::kFlatQuadratic, tol::kConfusion / 100},
        {"kFilletedJoint", tol::kFilletedJoint, 10 * tol::kStraight},
        {"kSectionEndCell", tol::kSectionEndCell, 32.0 * tol::kConfusion},
        {"kStepDistanceAccuracy", tol::kStepDistanceAccuracy, 50 * tol::kCoarse},
        {"kStepDistanceAccuracy as written", tol::kStepDistanceAccuracy, 0.005},
        {"kStepNarrowestReach", tol::kStepNarrowestReach, 25 * tol::kCoarse},
        // The shares now written beside their algorithms.
        {"TrirepSmooth kBracketShare", 1e-2, 10000 * tol::kParamConfusion},
        {"TrimmedFaceMesh kSeamIsoShare", 1e-3, 1000.0 * tol::kParamConfusion},
        {"TrimmedFaceMesh kRoundingShare", 1e-6, 1e6 * tol::kRoundOff},
        {"TrimLoops kAttachShare", 1e-5, tol::kCoarse / 10},
        {"ToolSegmentFront kSectionFoundShare", 1e-3, 10 * tol::kCoarse},
        {"SectionFormulas kBracketShare", 1e-8, tol::kConfusion / 100},
        {"STEPExportTopology kTangentStepShare", 1e-3, 1000 * tol::kParamConfusion},
        {"BrickMatrix kBreakpointMergeShare", 2e-4, 2.0 * tol::kCoarse},
        {"contour precision for a fillet change, a cut margin", tol::kContour, 1000 * tol::kConfusion},
        {"wide rounding for a kink cosine, a trial tie", tol::kWideRounding, 1000 * tol::kNoLength},
    };
    for (const SNamed& n : named) {
        SCOPED_TRACE(n.name);
        // Exact equality is intended here; a near comparison would let a rewritten expression
        // shift a result by a rounding step.
        EXPECT_EQ(n.value, n.before);
    }
}
