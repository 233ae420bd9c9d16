/*
 * Checks how a surface stores, orients, validates and closes its trim loops in parameter space,
 * and how the boundary curves of a face are turned into such loops. Loop 0 is the outer boundary
 * and runs counterclockwise; the loops after it are holes and run clockwise. SetOuterTrimLoop and
 * AddInnerTrimLoop bring loops into that form and drop the mesh, while SetTrimLoopMatrix takes
 * loops raw, which lets the tests feed bad ones to CheckTrimLoops and NormalizeTrimLoops. The
 * later tests fill a CFaceLoops with curves, set its loop space and trim kind, and only then hand
 * it to AttachTrimLoops. Flat cases use a strip over [0, 2] x [0, 1] made of two patches along u.
 */
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoops.h"

#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"

#include "testsupport/geometry/FlatPatch.h"
#include "testsupport/geometry/MeshFigures.h"
#include "NurbsSurfFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using testsupport::FlatStrip;

// Nothing is closed or reversed here, so a caller that wants a closed loop repeats the first point
// itself, and open or degenerate lists can be built as well.
CVertexArray TrimLoop(std::vector<CVertex> points)
{
    return CVertexArray(std::move(points));
}

// Counterclockwise square [a, b] x [c, d], closed.
CVertexArray TrimBox(double a, double b, double c, double d)
{
    // Five points, the last repeating the first. Callers rely on the order: index 2 is the corner
    // (b, d) and index 4 the closing point. Counterclockwise holds as long as a < b and c < d.
    return TrimLoop({{a, c, 0}, {b, c, 0}, {b, d, 0}, {a, d, 0}, {a, c, 0}});
}

// One vertex is enough as the mesh attachment: the tests ask GetTrirepGeo() whether it is still
// there, never what it contains.
void AttachTrimMesh(CSurface& s)
{
    s.AddAttachment(MakeTrirepAttachment(std::make_unique<CGeoVertex>(CVertex(1, 2, 3))));
}

// A polyline through the points as a one-segment-per-leg curve.
std::unique_ptr<CCseg> TrimPolyline(const std::vector<CVertex>& points)
{
    // n points in one row give n - 1 legs, so at least two points are needed; an empty list would
    // wrap size() - 1 around.
    CPointGrid grid(static_cast<std::uint32_t>(points.size()), 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        grid(static_cast<std::uint32_t>(i), 0) = points[i];
    return std::make_unique<CCseg>(grid, static_cast<int>(points.size() - 1), 1);
}

// Compares x and y but not z, so a test that cares about flattening has to check z itself.
void ExpectTrimPoints(const CVertexArray& a, const std::vector<CVertex>& expected)
{
    // A failed ASSERT leaves this helper but not the calling test. It has to come first, since the
    // loop below indexes the array by the expected size.
    ASSERT_EQ(a.GetSize(), static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[static_cast<std::int64_t>(i)].x, expected[i].x, 1e-12);
        EXPECT_NEAR(a[static_cast<std::int64_t>(i)].y, expected[i].y, 1e-12);
    }
}

TEST(TrimLoops, KindTransitions)
{
    CBezSurf s = FlatStrip();
    EXPECT_EQ(s.GetTrimType(), TRIM_NONE);
    EXPECT_EQ(s.GetTrimLoopCount(), 0);
    EXPECT_EQ(s.GetTrimLoop(0), nullptr);
    // Resetting does not leave the surface without loops: it gives it one loop, the rectangle of
    // its domain, starting at (umin, vmin).
    s.ResetTrim();
    EXPECT_EQ(s.GetTrimType(), TRIM_DOMAIN);
    ExpectTrimPoints(*s.GetTrimLoop(0), {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}});
    const CVertexArray hole = TrimBox(0.5, 1.5, 0.25, 0.75);
    // The box is counterclockwise as passed in; the negative area below shows that it was reversed
    // when stored as a hole.
    EXPECT_EQ(s.AddInnerTrimLoop(&hole), 1);
    EXPECT_EQ(s.GetTrimType(), TRIM_DOMAIN_HOLES);
    EXPECT_LT(SignedAreaXY(*s.GetTrimLoop(1)), 0.0);
    EXPECT_TRUE(s.CheckTrimLoops());
    (*s.GetTrimLoop(0))[2] = CVertex(2 - 1e-9, 1 - 1e-9, 0);
    // The corner was moved by 1e-9 through the loop pointer, with no call that sets a kind. The
    // kind therefore follows from the points as they are now, and even so small a shift stops the
    // loop from counting as the domain.
    EXPECT_EQ(s.GetTrimType(), TRIM_GENERAL);
    EXPECT_EQ(s.GetTrimLoop(-1), nullptr);
    EXPECT_EQ(s.GetTrimLoop(2), nullptr);
}

TEST(TrimLoops, InnerLoopsOnUntrimmedSurfacesAndEnclosingLoops)
{
    CBezSurf s = FlatStrip();
    const CVertexArray hole = TrimBox(0.5, 1.5, 0.25, 0.75);
    AttachTrimMesh(s);
    // With no loops yet, a hole needs an outer boundary first: the domain rectangle is put in as
    // loop 0 and the hole becomes loop 1, hence the count of 2.
    ASSERT_EQ(s.AddInnerTrimLoop(&hole), 1);
    EXPECT_EQ(s.GetTrirepGeo(), nullptr);
    ASSERT_EQ(s.GetTrimLoopCount(), 2);
    EXPECT_EQ(s.GetTrimType(), TRIM_DOMAIN_HOLES);

    // A loop reaching around loop 0 (clockwise as given) becomes loop 0, the old one a hole.
    CVertexArray around = TrimBox(-1, 3, -1, 2);
    around.Reverse();
    ASSERT_EQ(s.AddInnerTrimLoop(&around), 1);
    ASSERT_EQ(s.GetTrimLoopCount(), 3);
    EXPECT_GT(SignedAreaXY(*s.GetTrimLoop(0)), 0.0);
    // The bounding box tells which loop sits at an index whatever its direction, so it still
    // matches after the loop was reversed for storage.
    EXPECT_EQ(s.GetTrimLoop(0)->GetBoundingBox2D(), around.GetBoundingBox2D());
    EXPECT_LT(SignedAreaXY(*s.GetTrimLoop(1)), 0.0);
    EXPECT_EQ(s.GetTrimLoop(1)->GetBoundingBox2D(), TrimBox(0, 2, 0, 1).GetBoundingBox2D());

    // Three points including the closing one are just two distinct corners, a line out and back
    // that encloses nothing.
    const CVertexArray three = TrimLoop({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    // Null and too short loops are answered with 0 and leave the three stored loops in place.
    EXPECT_EQ(s.AddInnerTrimLoop(nullptr), 0);
    EXPECT_EQ(s.AddInnerTrimLoop(&three), 0);
    EXPECT_EQ(s.GetTrimLoopCount(), 3);
}

TEST(TrimLoops, OuterLoopIsStoredCounterclockwiseOrRefused)
{
    CBezSurf s = FlatStrip();
    CVertexArray clockwise = TrimBox(0.25, 1.5, 0.25, 0.75);
    clockwise.Reverse();
    ASSERT_EQ(s.SetOuterTrimLoop(&clockwise), 1);
    EXPECT_GT(SignedAreaXY(*s.GetTrimLoop(0)), 0.0);
    EXPECT_EQ(s.GetTrimType(), TRIM_GENERAL);
    EXPECT_TRUE(s.CheckTrimLoops());

    struct Case {
        CVertexArray loop;
        const char* why;
    };
    // Each case fails for a reason of its own: too few points, four points on one line, and a
    // triangle with legs of 1e-4, whose area 0.5 * 1e-4 * 1e-4 = 5e-9 is too small to accept.
    const Case refused[] = {{TrimLoop({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}), "three points"},
                            {TrimLoop({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}}), "no area"},
                            {TrimLoop({{0, 0, 0}, {1e-4, 0, 0}, {1e-4, 1e-4, 0}, {0, 0, 0}}), "area 5e-9"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        CBezSurf t = FlatStrip();
        // Starting from the domain loop matters: clearing keeps trivial loops, so the kind is
        // still TRIM_DOMAIN after the refusal. General loops would be gone, as the end of this
        // test shows.
        t.ResetTrim();
        EXPECT_EQ(t.SetOuterTrimLoop(&c.loop), 0);
        EXPECT_EQ(t.GetTrimType(), TRIM_DOMAIN);
    }
    EXPECT_EQ(s.SetOuterTrimLoop(nullptr), 0);
    // A refused loop after general loops leaves the surface untrimmed: the old loops were
    // cleared first.
    EXPECT_EQ(s.GetTrimType(), TRIM_NONE);
}

TEST(TrimLoops, NewLoopsDropTheMeshWhateverTheOldKind)
{
    // An untrimmed surface holding a mesh: the mesh knows no loops and must not survive them.
    CBezSurf s = FlatStrip();
    AttachTrimMesh(s);
    const CVertexArray outer = TrimBox(0.25, 1.5, 0.25, 0.75);
    ASSERT_EQ(s.SetOuterTrimLoop(&outer), 1);
    EXPECT_EQ(s.GetTrirepGeo(), nullptr);

    CBezSurf d = FlatStrip();
    d.ResetTrim();
    AttachTrimMesh(d);
    // SetTrimLoops is a second way in besides SetOuterTrimLoop, here from the domain kind instead
    // of the untrimmed one; the mesh has to go on both.
    const CVertexMatrix loops(std::vector<CVertexArray>{outer});
    d.SetTrimLoops(&loops);
    EXPECT_EQ(d.GetTrimType(), TRIM_GENERAL);
    EXPECT_EQ(d.GetTrirepGeo(), nullptr);

    // Clearing keeps its rule: trivial loops and their mesh stay.
    CBezSurf k = FlatStrip();
    k.ResetTrim();
    AttachTrimMesh(k);
    // Called directly, with no new loop to follow, so what survives is decided by the clearing
    // rule alone.
    k.ClearDerivedData();
    EXPECT_NE(k.GetTrirepGeo(), nullptr);
    EXPECT_EQ(k.GetTrimType(), TRIM_DOMAIN);
    // A refused loop replaces nothing and keeps the mesh.
    EXPECT_EQ(k.SetOuterTrimLoop(nullptr), 0);
    EXPECT_NE(k.GetTrirepGeo(), nullptr);
}

TEST(TrimLoops, CheckLimits)
{
    struct Case {
        CVertexArray loop;
        bool ok;
        const char* why;
    };
    CVertexArray many;
    // The angle grows by 2e-4 pi a step, so 20000 points run twice round an ellipse that stays
    // inside the strip, x in [0.5, 1.5] and y in [0.1, 0.9]. The closing point added after the
    // loop makes 20001.
    for (int i = 0; i < 20000; ++i)
        many.Add(CVertex(1.0 + 0.5 * std::cos(i * 2e-4 * M_PI), 0.5 + 0.4 * std::sin(i * 2e-4 * M_PI), 0));
    many.Add(many[0]);
    CVertexArray lifted = TrimBox(0.25, 1.5, 0.25, 0.75);
    lifted[2].z = 2e-6;
    CVertexArray open = TrimBox(0.25, 1.5, 0.25, 0.75);
    open[4].x += 2e-6;
    // The range is compared without any slack: 1e-12 past umax = 2 fails, while the domain box,
    // lying exactly on the limits, passes.
    CVertexArray outside = TrimBox(0.25, 2.0 + 1e-12, 0.25, 0.75);
    CVertexArray nan = TrimBox(0.25, 1.5, 0.25, 0.75);
    nan[2].y = std::nan("");
    CVertexArray clockwise = TrimBox(0.25, 1.5, 0.25, 0.75);
    clockwise.Reverse();
    CVertexArray atMost = many;
    // Dropping the first point leaves 20000, but the last one still copies the point just removed.
    // It is overwritten with the new first point, otherwise the loop would fail for its gap and
    // not test the count.
    atMost.RemoveAt(0);
    atMost[atMost.GetSize() - 1] = atMost[0];
    const Case cases[] = {{many, false, "20001 points"},
                          {atMost, true, "20000 points"},
                          {lifted, false, "z = 2e-6"},
                          {open, false, "gap 2e-6"},
                          {outside, false, "outside the range by 1e-12"},
                          {nan, false, "not a number"},
                          {clockwise, false, "loop 0 clockwise"},
                          {TrimBox(0, 2, 0, 1), true, "the domain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CBezSurf s = FlatStrip();
        // The matrix is stored as given, without orienting or closing, so that each defect reaches
        // CheckTrimLoops. The setters would turn the clockwise loop round and hide that case.
        s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{c.loop}));
        EXPECT_EQ(s.CheckTrimLoops(), c.ok);
    }
    CBezSurf holes = FlatStrip();
    // Loop 0 is the valid domain rectangle and the hole lies well inside it, so the hole's
    // direction is the one thing left to reject.
    holes.SetTrimLoopMatrix(
        std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{TrimBox(0, 2, 0, 1), TrimBox(0.5, 1, 0.2, 0.4)}));
    EXPECT_FALSE(holes.CheckTrimLoops()) << "a counterclockwise hole";
}

TEST(TrimLoops, NormalizeFlattensClampsClosesAndOrients)
{
    CBezSurf s = FlatStrip();
    // Clockwise, partly outside the range, lifted, with a duplicate and a collinear point,
    // and not closed.
    const CVertexArray raw = TrimLoop({{0.5, -0.5, 0.3}, {0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.8, 0}, {1.5, 0.8, 0},
                                   {1.5, 0.2, 0}, {0.6, 0.2, 0}});
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{raw}));
    // After this single call the loop must pass the same check that refuses lifted, open,
    // clockwise and out-of-range loops.
    s.NormalizeTrimLoops();
    EXPECT_TRUE(s.CheckTrimLoops());
    const CVertexArray& loop = *s.GetTrimLoop(0);
    EXPECT_GT(SignedAreaXY(loop), 0.0);
    // Exact equality, not a tolerance: the closing point has to be the same as the first one, bit
    // for bit in value.
    EXPECT_EQ(loop[0], loop[loop.GetSize() - 1]);
    for (const CVertex& p : loop) {
        EXPECT_EQ(p.z, 0.0);
        // The first raw point lies at v = -0.5, so this fails if it is not brought back to the
        // lower border.
        EXPECT_GE(p.y, 0.0);
    }
}

TEST(TrimLoops, TrimmedRanges)
{
    CBezSurf s = FlatStrip();
    EXPECT_EQ(s.GetTrimmedParamRange().umax, 2.0);
    const CVertexArray outer = TrimBox(0.25, 1.5, 0.25, 0.75);
    ASSERT_EQ(s.SetOuterTrimLoop(&outer), 1);
    // The parameter range is the bounding box of the outer loop, 0.25 to 1.5 in u and 0.25 to 0.75
    // in v.
    const SParamRange r = s.GetTrimmedParamRange();
    EXPECT_EQ(r.umin, 0.25);
    EXPECT_EQ(r.umax, 1.5);
    EXPECT_EQ(r.vmin, 0.25);
    EXPECT_EQ(r.vmax, 0.75);
    // The span range is widened to whole patches. In u the loop from 0.25 to 1.5 touches both [0,
    // 1] and [1, 2], giving 0 to 2; in v the single span [0, 1] remains.
    const SParamRange k = s.GetTrimmedSpanRange();
    EXPECT_EQ(k.umin, 0.0);
    EXPECT_EQ(k.umax, 2.0);
    EXPECT_EQ(k.vmin, 0.0);
    EXPECT_EQ(k.vmax, 1.0);
}

TEST(TrimLoops, CloseLoopAlongBoundary)
{
    struct Case {
        std::vector<CVertex> open;
        bool closedU;
        bool result;
        std::vector<CVertex> appended;
        const char* why;
    };
    const CVertex mid{1, 0.5, 0};
    // The appended points lead from the last point along the border back to the first. From (1.5,
    // 0) to (0.5, 1) that is the corners (2, 0) and (2, 1), then (0.5, 1). On a surface closed in
    // u, the path ends at (2, 0.25), which is the same place in space as the first point (0,
    // 0.25).
    const Case cases[] = {
        {{{0.5, 1, 0}, mid, {1.5, 0, 0}}, false, true, {{2, 0, 0}, {2, 1, 0}, {0.5, 1, 0}},
         "last on the bottom, first on the top: round by the right"},
        {{{0, 0.5, 0}, mid, {1, 0, 0}}, false, true, {{0, 0, 0}, {0, 0.5, 0}}, "left and bottom: their corner"},
        {{{0, 0, 0}, mid, {2, 1, 0}}, false, true, {}, "diagonally opposite corners"},
        {{{0.5, 0, 0}, mid, {1.5, 0, 0}}, false, true, {{0.5, 0, 0}}, "both on the bottom"},
        {{{1.5, 1, 0}, mid, {0.5, 0, 0}}, false, true, {{2, 0, 0}, {2, 1, 0}, {1.5, 1, 0}},
         "bottom to top goes round by the right wherever the ends lie along the sides"},
        {{{0, 0.25, 0}, mid, {2, 0.75, 0}}, true, true, {{2, 0.25, 0}}, "closed in u: left to right"},
        {{{0, 0.25, 0 + 1e-7}, mid, {2 - 5e-7, 0.25, 0}}, true, true, {}, "closed in u: same v"},
        {{{0.5, 0.5, 0}, mid, {1.5, 0, 0}}, false, false, {}, "first not on the boundary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CBezSurf s = FlatStrip();
        if (c.closedU) {
            // Make the flat surface closed in u by bending its last column onto its first.
            CPatchGrid& g = s.Patches();
            // Both rows of the last column are copied from the first, so the edges at u = 0 and u
            // = 2 coincide in space.
            g(1, 0).GetNet()(1, 0) = g(0, 0).GetNet()(0, 0);
            g(1, 0).GetNet()(1, 1) = g(0, 0).GetNet()(0, 1);
            // The net was edited directly, so closedness is determined again here; the assertion
            // keeps the case from running as an open surface.
            s.CheckClosedU();
            ASSERT_TRUE(s.IsClosedU());
        }
        CVertexArray loop = TrimLoop(c.open);
        EXPECT_EQ(s.CloseLoopAlongBoundary(loop), c.result);
        // For a refused loop only the return value is checked, not what the array holds
        // afterwards.
        if (!c.result)
            continue;
        std::vector<CVertex> expected = c.open;
        expected.front().z = 0;
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        // The ends were snapped onto their sides.
        expected.front().x = loop[0].x;
        // Subtracting the appended points and one more gives the last open point: with 3 open and
        // 3 appended, index 6 - 3 - 1 = 2. Its x is taken from the result, so the snapped x of
        // both ends is not compared, but y still is.
        expected[expected.size() - c.appended.size() - 1].x = loop[static_cast<std::int64_t>(c.open.size()) - 1].x;
        ExpectTrimPoints(loop, expected);
    }
}

TEST(TrimLoops, CloseParamLoop)
{
    const CBezSurf s = FlatStrip();
    {
        SCOPED_TRACE("a gap below 1e-6 is closed exactly");
        CVertexArray loop = TrimLoop({{0.5, 0.5, 0}, {1, 0.5, 0}, {1, 0.8, 0}, {0.5, 0.5 + 5e-7, 0}});
        s.CloseParamLoop(&loop);
        // The size stays at 4: the gap of 5e-7 is closed by moving an end, not by adding a point.
        EXPECT_EQ(loop.GetSize(), 4);
        EXPECT_EQ(loop[3], loop[0]);
    }
    {
        SCOPED_TRACE("end segments that cross are cut back to their crossing");
        // The first segment runs along y = 0.5 and the last one down x = 0.5, so they cross at
        // (0.5, 0.5). Both overshooting ends, (0.4, 0.5) and (0.5, 0.4), move there and the count
        // stays at five.
        CVertexArray loop = TrimLoop({{0.4, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 0.9, 0}, {0.5, 0.9, 0}, {0.5, 0.4, 0}});
        s.CloseParamLoop(&loop);
        ExpectTrimPoints(loop, {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 0.9, 0}, {0.5, 0.9, 0}, {0.5, 0.5, 0}});
    }
    {
        SCOPED_TRACE("ends on the boundary are closed along it");
        // The ends lie on the left and bottom sides, so the way back goes through their common
        // corner (0, 0).
        CVertexArray loop = TrimLoop({{0, 0.5, 0}, {1, 0.5, 0}, {1, 0, 0}});
        s.CloseParamLoop(&loop);
        ExpectTrimPoints(loop, {{0, 0.5, 0}, {1, 0.5, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0.5, 0}});
    }
    s.CloseParamLoop(nullptr);
}

TEST(FaceLoops, CloseOuterLoopByEntityType)
{
    const std::vector<CVertex> open{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0.01, 0}};
    {
        CFaceLoops loops;
        loops.SetOuterLoop(TrimPolyline(open));
        // The type number decides about a gap of 0.01: with 128 it stays as it is, with 108 in the
        // next block it is bridged by an edge.
        loops.CloseOuterLoop(128);
        ASSERT_EQ(loops.outerLoop->GetSize(), 1);
        EXPECT_NEAR(loops.outerLoop->GetStartPoint().DistanceTo(loops.outerLoop->GetEndPoint()), 0.01, 1e-12);
    }
    {
        CFaceLoops loops;
        loops.SetOuterLoop(TrimPolyline(open));
        loops.CloseOuterLoop(108);
        EXPECT_EQ(loops.loopCount, 1);
        ASSERT_EQ(loops.outerLoop->GetSize(), 1) << "the bridging edge is chained into the curve";
        EXPECT_EQ(loops.outerLoop->GetName(), CString("Outer_Loop"));
        EXPECT_LT(loops.outerLoop->GetStartPoint().DistanceTo(loops.outerLoop->GetEndPoint()), 1e-9);
    }
    {
        // Any type closes a gap below 0.001 by moving the end.
        CFaceLoops loops;
        std::vector<CVertex> nearly = open;
        nearly.back() = {0, 0.0005, 0};
        loops.SetOuterLoop(TrimPolyline(nearly));
        // The same type left a gap of 0.01 open above; 0.0005 is below the limit, so the end point
        // moves onto the start and no edge is needed.
        loops.CloseOuterLoop(128);
        EXPECT_EQ(loops.outerLoop->GetEndPoint(), CVertex(0, 0, 0));
    }
    {
        // Loose edges: the loop runs from the first edge's start to the last edge's end.
        CFaceLoops loops;
        auto group = std::make_unique<CGroupArray>(CString("G"));
        group->Add(std::make_unique<CEdge>(CVertex(0, 0, 0), CVertex(1, 0, 0)));
        group->Add(std::make_unique<CEdge>(CVertex(1, 0, 0), CVertex(1, 1, 0)));
        group->Add(std::make_unique<CEdge>(CVertex(1, 1, 0), CVertex(0, 0.5, 0)));
        loops.SetOuterLoop(std::move(group));
        ASSERT_EQ(loops.outerLoop->GetSize(), 3);
        loops.CloseOuterLoop(190);
        ASSERT_EQ(loops.outerLoop->GetSize(), 1) << "the bridge from (0, 0.5) chains with the edges";
        // After chaining, the first and last entry are the same curve; the check reads both ends
        // in a way that would also hold for a list of several edges.
        const CGeo* first = loops.outerLoop->GetAt(0);
        const CGeo* last = loops.outerLoop->GetAt(loops.outerLoop->GetSize() - 1);
        EXPECT_LT(first->GetStartPoint().DistanceTo(last->GetEndPoint()), 1e-9);
        EXPECT_EQ(first->GetStartPoint(), CVertex(0, 0, 0)) << "not bridged across the first edge";
    }
    CFaceLoops none;
    // Without an outer group there is nothing to close, and the call must not create one.
    none.CloseOuterLoop(108);
    EXPECT_EQ(none.outerLoop, nullptr);
}

TEST(FaceLoops, AttachTrimLoopsFromParameterCurves)
{
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_PARAMETER_SPACE;
    loops.trimKind = TRIM_GENERAL;
    // The outer curve runs 1e-5 off the left border (snapped) and below v = 0 (clipped).
    loops.SetOuterLoop(TrimPolyline({{1e-5, -0.5, 0}, {1.5, -0.5, 0}, {1.5, 0.9, 0}, {1e-5, 0.9, 0}, {1e-5, -0.5, 0}}));
    loops.AddInnerLoop(TrimPolyline({{0.5, 0.25, 0}, {0.5, 0.5, 0}, {1, 0.5, 0}, {1, 0.25, 0}, {0.5, 0.25, 0}}));
    // An edge still counts in loopCount, giving 1 outer + 2 inner = 3, but it is passed over on
    // attaching, which leaves two loops on the surface.
    loops.AddInnerLoop(std::make_unique<CEdge>(CVertex(0.1, 0.1, 0), CVertex(0.2, 0.2, 0)));
    EXPECT_EQ(loops.loopCount, 3);

    CBezSurf s = FlatStrip();
    AttachTrimMesh(s);
    s.AttachTrimLoops(loops);
    EXPECT_EQ(s.GetTrirepGeo(), nullptr);
    ASSERT_EQ(s.GetTrimLoopCount(), 2) << "the edge is no spline";
    EXPECT_EQ(s.GetTrimType(), TRIM_GENERAL);
    EXPECT_TRUE(s.CheckTrimLoops());
    const SBox2D outer = s.GetTrimLoop(0)->GetBoundingBox2D();
    // Compared exactly because the left side is snapped onto the border from 1e-5 away; the
    // clipped bottom at v = 0 is allowed round-off.
    EXPECT_EQ(outer.xmin, 0.0);
    EXPECT_NEAR(outer.xmax, 1.5, 1e-12);
    EXPECT_NEAR(outer.ymin, 0.0, 1e-12);
    EXPECT_NEAR(outer.ymax, 0.9, 1e-12);
    EXPECT_LT(SignedAreaXY(*s.GetTrimLoop(1)), 0.0);
    loops.Destroy();
    EXPECT_EQ(loops.outerLoop, nullptr);
}

TEST(FaceLoops, ParameterLoopAcrossTheSeamOfAClosedSurfaceKeepsTheWholeFace)
{
    // A patch of a torus drawn from a quarter turn before the seam to a quarter turn after it, in
    // either closed direction: the face is that half turn (the two pieces either side of the
    // seam, each drawn inside the domain), not the quarter the domain holds of it.
    const CCseg profile(CCircle(CVertex(3, 0, 0), 1.0));
    // A circle of radius 1 centred 3 away from the y axis, turned once fully round it, gives a
    // torus closed in both directions.
    const auto torus = [&] {
        return std::make_unique<CBezSurf>(profile, SRevolutionAxis{{0, 0, 0}, {0, 1, 0}, 0.0, 2 * std::numbers::pi, 1},
                                          CString("torus"));
    };
    const SParamRange r = torus()->GetParameterRange();
    for (const bool alongU : {true, false}) {
        SCOPED_TRACE(alongU ? "across the seam in u" : "across the seam in v");
        // lo and w describe the direction that crosses the seam, olo and ow the other one. There
        // the loop stays between 0.1 and 0.4 of the width, clear of that direction's own seam.
        const double lo = alongU ? r.umin : r.vmin, w = (alongU ? r.umax : r.vmax) - lo;
        const double olo = alongU ? r.vmin : r.umin, ow = (alongU ? r.vmax : r.umax) - olo;
        const auto area = [&](double a, double b) {
            const double c = olo + 0.1 * ow, d = olo + 0.4 * ow;
            CFaceLoops loops;
            loops.loopSpace = LOOPS_IN_PARAMETER_SPACE;
            loops.trimKind = TRIM_GENERAL;
            loops.SetOuterLoop(alongU ? TrimPolyline({{a, c, 0}, {b, c, 0}, {b, d, 0}, {a, d, 0}, {a, c, 0}})
                                      : TrimPolyline({{c, a, 0}, {d, a, 0}, {d, b, 0}, {c, b, 0}, {c, a, 0}}));
            const std::unique_ptr<CBezSurf> s = torus();
            s->AttachTrimLoops(loops);
            // The curves are destroyed before the surface is meshed, so the attached loops must
            // not depend on them.
            loops.Destroy();
            EXPECT_EQ(s->GetTrimType(), TRIM_GENERAL);
            s->GenTrirep(CTridesign(0.005, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
            return testsupport::MeshFigures(*s).area;
        };
        const double across = area(lo - 0.25 * w, lo + 0.25 * w);
        // The reference is meshed in two parts that never leave the domain: the last quarter
        // before the seam and the first quarter after it.
        const double pieces = area(lo + 0.75 * w, lo + w) + area(lo, lo + 0.25 * w);
        // Guards the comparisons below, which would hold trivially if every mesh came out empty.
        EXPECT_GT(pieces, 1.0);
        EXPECT_NEAR(across, pieces, 0.002 * pieces);
        // The same half turn shifted by one full period, from 0.75 to 1.25 of the width, has to
        // give the same face. The 0.2 percent allows for the different triangles along the cuts.
        EXPECT_NEAR(area(lo + 0.75 * w, lo + 1.25 * w), pieces, 0.002 * pieces) << "past the end";
    }
}

TEST(FaceLoops, AttachTrimLoopsStopsWithoutAnOuterSpline)
{
    struct Case {
        bool outer;
        std::int32_t kind;
        const char* why;
    };
    const Case cases[] = {{true, TRIM_GENERAL, "an outer group holding only an edge"},
                          {false, TRIM_GENERAL, "no outer group"},
                          {true, TRIM_DOMAIN, "trimmed to the domain"},
                          {true, TRIM_NONE, "no boundary"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CFaceLoops loops;
        loops.trimKind = c.kind;
        if (c.outer)
            loops.SetOuterLoop(std::make_unique<CEdge>(CVertex(0, 0, 0), CVertex(1, 1, 0)));
        // A valid hole is present in each case, so a loop count of 0 shows that holes are not
        // attached on their own either.
        loops.AddInnerLoop(TrimPolyline({{0.5, 0.25, 0}, {0.5, 0.5, 0}, {1, 0.5, 0}, {1, 0.25, 0}, {0.5, 0.25, 0}}));
        CBezSurf s = FlatStrip();
        s.AttachTrimLoops(loops);
        EXPECT_EQ(s.GetTrimLoopCount(), 0);
    }
}

} // namespace

// A domain a hundred times narrower in u than in v: the loop's bends across u are as large as
// the domain is wide there, yet a hundredth of its diagonal. Cleaning keeps every bend, so each
// point of the parameter curve stays on the loop as attached.
TEST(FaceLoops, AttachTrimLoopsKeepsBendsAcrossANarrowDirection)
{
    const double width = 0.01;
    std::vector<CVertex> points;
    const int n = 100;
    for (int i = 0; i <= n; ++i) { // up the left side
        const double v = static_cast<double>(i) / n;
        points.emplace_back(width * (0.3 + 0.25 * std::sin(std::numbers::pi * v)), v, 0.0);
    }
    for (int i = n; i >= 0; --i) { // down the right side, closer to it at the middle
        const double v = static_cast<double>(i) / n;
        // At mid height the left side reaches 0.55 and the right side 0.8 of the width, so the
        // sides stay at least a quarter of the width, 0.0025, apart and never cross.
        points.emplace_back(width * (0.7 + 0.1 * std::sin(std::numbers::pi * v)), v, 0.0);
    }
    points.push_back(points.front());
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_PARAMETER_SPACE;
    loops.trimKind = TRIM_GENERAL;
    loops.SetOuterLoop(TrimPolyline(points));

    CNurbsSurf s = nurbs_test::Surface(2, 2, {0, width}, {0, 1}, false);
    s.AttachTrimLoops(loops);
    ASSERT_EQ(s.GetTrimLoopCount(), 1);
    const CVertexArray& loop = *s.GetTrimLoop(0);
    // Distance from a point to the polyline: the foot on each segment is clamped to its ends, and
    // a segment of zero length counts as its start point. A loop without segments yields infinity
    // and so fails the test.
    const auto distance = [&loop](const CVertex& p) {
        double best = INFINITY;
        for (std::int64_t k = 0; k + 1 < loop.GetSize(); ++k) {
            const CVertex a = loop.GetAt(k), b = loop.GetAt(k + 1);
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            const double t = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
        }
        return best;
    };
    for (const CVertex& p : points) {
        SCOPED_TRACE(p.y);
        // The limit is a share of the width, 1e-5 here. A thousandth of the diagonal would be
        // about 1e-3, as large as the whole bend of the right side, and would let that bend be
        // flattened unnoticed.
        EXPECT_LT(distance(p), 1e-3 * width);
    }
    loops.Destroy();
}
