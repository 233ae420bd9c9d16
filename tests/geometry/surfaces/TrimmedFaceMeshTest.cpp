#include "tests/geometry/surfaces/CurveFixtures.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace surfcurve_test;

namespace {

// The closed polygon of a circle in the plane z = 0.
std::unique_ptr<CCseg> CircleCurve(double cx, double cy, double radius, int steps = 36)
{
    std::vector<CVertex> points;
    for (int i = 0; i <= steps; ++i) {
        const double a = 2 * std::numbers::pi * i / steps;
        points.push_back(CVertex(cx + radius * std::cos(a), cy + radius * std::sin(a), 0));
    }
    points.back() = points.front();
    return std::make_unique<CCseg>(Polygon(points));
}

std::unique_ptr<CCseg> RectangleCurve(double x0, double y0, double x1, double y1)
{
    return std::make_unique<CCseg>(Polygon({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}}));
}

CFaceLoops ModelLoops()
{
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = TRIM_GENERAL;
    return loops;
}

// The plane 0 .. 10 in x and y: parameters are a tenth of the coordinates.
CBezSurf Plane10() { return Bilinear({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}); }

void ExpectBox(const CVertexArray& loop, double umin, double vmin, double umax, double vmax, double tol)
{
    const SBox2D box = loop.GetBoundingBox2D();
    EXPECT_NEAR(box.xmin, umin, tol);
    EXPECT_NEAR(box.ymin, vmin, tol);
    EXPECT_NEAR(box.xmax, umax, tol);
    EXPECT_NEAR(box.ymax, vmax, tol);
}

} // namespace

TEST(TrimmedFaceMesh, PlanarFaceWithAHoleGetsBothLoopsAndNoMesh)
{
    CBezSurf s = Plane10();
    CFaceLoops loops = ModelLoops();
    loops.SetOuterLoop(RectangleCurve(2, 3, 8, 9));
    loops.AddInnerLoop(CircleCurve(5, 6, 1));
    s.TriangulateTrimmedFace(loops);
    EXPECT_EQ(s.GetTrimType(), TRIM_GENERAL);
    ASSERT_EQ(s.GetTrimLoopCount(), 2);
    EXPECT_TRUE(s.CheckTrimLoops());
    ExpectBox(*s.GetTrimLoop(0), 0.2, 0.3, 0.8, 0.9, 1e-9);
    ExpectBox(*s.GetTrimLoop(1), 0.4, 0.5, 0.6, 0.7, 1e-6);
    for (const CVertex& p : *s.GetTrimLoop(1))
        EXPECT_NEAR(std::hypot(p.x - 0.5, p.y - 0.6), 0.1, 1e-6);
    EXPECT_EQ(s.GetTrirep(), nullptr);
    loops.Destroy();
}

TEST(TrimmedFaceMesh, AnOuterLoopOfSeparateEdgesTrimsAsTheChainedLoop)
{
    // The edges of a loop that a reader could not chain arrive as a group of open curves: each
    // is one side of the face, none a loop of its own.
    CBezSurf s = Plane10();
    CFaceLoops loops = ModelLoops();
    auto edges = std::make_unique<CGroupArray>();
    const CVertex corners[] = {{2, 3, 0}, {8, 3, 0}, {8, 9, 0}, {2, 9, 0}};
    for (int i = 0; i < 4; ++i)
        edges->Add(std::make_unique<CCseg>(Polygon({corners[i], corners[(i + 1) % 4]})));
    loops.SetOuterLoop(std::move(edges));
    loops.AddInnerLoop(CircleCurve(5, 6, 1));
    s.TriangulateTrimmedFace(loops);
    EXPECT_EQ(s.GetTrimType(), TRIM_GENERAL);
    ASSERT_EQ(s.GetTrimLoopCount(), 2);
    EXPECT_TRUE(s.CheckTrimLoops());
    ExpectBox(*s.GetTrimLoop(0), 0.2, 0.3, 0.8, 0.9, 1e-9);
    ExpectBox(*s.GetTrimLoop(1), 0.4, 0.5, 0.6, 0.7, 1e-6);
    loops.Destroy();
}

TEST(TrimmedFaceMesh, WithoutAnOuterLoopTheDomainIsTheOuterBoundary)
{
    CBezSurf s = Plane10();
    CFaceLoops loops = ModelLoops();
    loops.AddInnerLoop(CircleCurve(3, 3, 1));
    s.TriangulateTrimmedFace(loops);
    ASSERT_EQ(s.GetTrimLoopCount(), 2);
    ExpectBox(*s.GetTrimLoop(0), 0, 0, 1, 1, 0);
    ExpectBox(*s.GetTrimLoop(1), 0.2, 0.2, 0.4, 0.4, 1e-6);
    EXPECT_EQ(s.GetTrirep(), nullptr);
    loops.Destroy();
}

TEST(TrimmedFaceMesh, NothingForTrimNoneOrAnEmptyRecord)
{
    CBezSurf s = Plane10();
    s.GenTrirep(CTridesign(0.1, 1000, 1.5, 1, 0));
    ASSERT_NE(s.GetTrirep(), nullptr);
    CFaceLoops none = ModelLoops();
    none.SetOuterLoop(RectangleCurve(2, 3, 8, 9));
    none.trimKind = TRIM_NONE;
    s.TriangulateTrimmedFace(none); // not even the mesh is dropped
    EXPECT_NE(s.GetTrirep(), nullptr);
    EXPECT_EQ(s.GetTrimType(), TRIM_NONE);
    const CFaceLoops empty = ModelLoops();
    s.TriangulateTrimmedFace(empty);
    EXPECT_NE(s.GetTrirep(), nullptr);
    none.Destroy();
}

TEST(TrimmedFaceMesh, AnOuterLoopThatCutsNothingLeavesNoCoarseMeshBehind)
{
    // The loop's only curve is no spline: the mesh is not cut and yields no boundary, so the
    // derivation stops early. The coarse mesh made for it must not stay as the display mesh.
    CBezSurf s = Plane10();
    CFaceLoops loops = ModelLoops();
    loops.SetOuterLoop(std::make_unique<CCircle>(CVertex(5, 5, 0), 2.0));
    loops.AddInnerLoop(CircleCurve(5, 6, 1));
    s.TriangulateTrimmedFace(loops);
    EXPECT_EQ(s.GetTrirep(), nullptr);
    EXPECT_EQ(s.GetTrimType(), TRIM_NONE);
    // A display mesh asked for now is the surface's own.
    s.GenTrirepAuto();
    ASSERT_NE(s.GetTrirep(), nullptr);
    EXPECT_LT(s.GetTrirep()->GetDesign().sektol, 0.1);
    loops.Destroy();
}

TEST(TrimmedFaceMesh, TrimMeshByCurvesCountsRowsAndMarksTheOuterLoop)
{
    CBezSurf s = Plane10();
    CGroupArray group;
    group.Add(CircleCurve(3, 3, 1));
    group.Add(std::make_unique<CCircle>(CVertex(5, 5, 0), 2.0)); // no spline
    group.Add(CircleCurve(7, 7, 1));
    EXPECT_EQ(s.TrimMeshByCurves(&group, true), 0); // no mesh to cut: nothing used
    EXPECT_EQ(s.TrimMeshByCurves(nullptr, true), 0);

    for (const bool mark : {false, true}) {
        SCOPED_TRACE(mark);
        s.DeleteTrirep();
        s.GenTrirep(CTridesign(0.1, 1000, 1.5, 1, TRIDESIGN_EDGE_FLAGS & ~(TRIDESIGN_EDGE_PARFACE | TRIDESIGN_EDGE_OUTERLOOP)));
        EXPECT_EQ(s.TrimMeshByCurves(&group, mark), 2);
        int cut = 0, outer = 0;
        for (const CTripel& t : s.GetTrirep()->Triangles())
            for (const std::uint16_t f : t.edgeFlags) {
                cut += (f & EDGE_PARFACE) != 0;
                outer += (f & EDGE_OUTERLOOP) != 0;
            }
        EXPECT_GT(cut, 0);
        EXPECT_EQ(outer, mark ? cut : 0);
    }
}

TEST(TrimmedFaceMesh, ACylinderFaceAcrossTheSeamGetsOneLoopAfterTheSeamMoved)
{
    // The rectangle from -45 to +45 degrees and z 0.2 .. 0.8 on the cylinder, whose seam lies
    // at 0 degrees: its parameter image falls into pieces at both ends of the domain.
    CBezSurf s = Cylinder();
    const std::vector<CVertex> points = SeamRectangle();
    CFaceLoops loops = ModelLoops();
    loops.SetOuterLoop(std::make_unique<CCseg>(Polygon(points)));
    const CVertex before = s.Evaluate(0, 0.5);
    s.TriangulateTrimmedFace(loops);
    EXPECT_EQ(s.GetTrirep(), nullptr);
    ASSERT_EQ(s.GetTrimLoopCount(), 1);
    EXPECT_TRUE(s.CheckTrimLoops());
    // The seam left the face: u = 0 no longer lies at 0 degrees.
    EXPECT_GT((s.Evaluate(0, 0.5) - before).Length(), 0.1);
    const CVertexArray& loop = *s.GetTrimLoop(0);
    double lo = 1e9, hi = -1e9;
    for (const CVertex& p : loop) {
        const CVertex q = s.Evaluate(p.x, p.y);
        const double degrees = std::atan2(q.y, q.x) * 180 / std::numbers::pi;
        lo = std::min(lo, degrees);
        hi = std::max(hi, degrees);
        const bool onSide = std::fabs(std::fabs(degrees) - 45) < 1e-3;
        const bool onEdge = std::fabs(q.z - 0.2) < 1e-6 || std::fabs(q.z - 0.8) < 1e-6;
        EXPECT_TRUE(onSide || onEdge) << degrees << " " << q.z;
    }
    EXPECT_NEAR(lo, -45, 1e-3);
    EXPECT_NEAR(hi, 45, 1e-3);
    // The face is the quarter of the cylinder between the sides, not the rest.
    const CVertex mid = s.Evaluate(0.5 * (loop.GetBoundingBox2D().xmin + loop.GetBoundingBox2D().xmax), 0.5);
    EXPECT_GT(mid.x, 0.9);
    EXPECT_LT((loop.GetBoundingBox2D().xmax - loop.GetBoundingBox2D().xmin), 1.01);
    loops.Destroy();
}

TEST(TrimmedFaceMesh, PlanarFaceBuildersTrimByModelSpaceLoops)
{
    CFaceLoops loops = ModelLoops();
    loops.SetOuterLoop(RectangleCurve(2, 3, 52, 7));
    loops.AddInnerLoop(CircleCurve(10, 5, 1));
    const CPlane plane(CVertex(20, 5, 0), CVektor(0, 0, 1));
    const CBezSurf bez(plane, loops, CVektor(1, 0, 0), "Base");
    const CNurbsSurf nurbs(plane, loops);
    for (const CSurface* s : {static_cast<const CSurface*>(&bez), static_cast<const CSurface*>(&nurbs)}) {
        ASSERT_EQ(s->GetTrimLoopCount(), 2);
        EXPECT_EQ(s->GetTrirep(), nullptr);
        // Every loop point lies on the drawn boundary.
        for (const CVertex& p : *s->GetTrimLoop(0)) {
            const CVertex q = s->Evaluate(p.x, p.y);
            const bool onX = std::fabs(q.x - 2) < 1e-6 || std::fabs(q.x - 52) < 1e-6;
            const bool onY = std::fabs(q.y - 3) < 1e-6 || std::fabs(q.y - 7) < 1e-6;
            EXPECT_TRUE(onX || onY) << q.x << " " << q.y;
        }
        for (const CVertex& p : *s->GetTrimLoop(1)) {
            const CVertex q = s->Evaluate(p.x, p.y);
            EXPECT_NEAR(std::hypot(q.x - 10, q.y - 5), 1, 1e-6);
        }
    }
    loops.Destroy();
}

TEST(TrimmedFaceMesh, ALoopPointNearTheBorderOfANarrowFaceStaysOffIt)
{
    // A bicubic patch 0.003 wide in u (10 mm in x and y): the loop's corner at x = 0.2 mm lies
    // 6e-5 from the border u = 0, 2 % of the face's width. Fixed windows in parameter units
    // (the snap to knot lines, the point location of the mesh cut) moved it onto the border.
    constexpr double kWidth = 0.003;
    const CKnotenvektor U({0, kWidth}, {4, 4}, 4);
    const CKnotenvektor V({0, 1}, {4, 4}, 4);
    CPointGrid net(4, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            net(c, r) = CVertex(10.0 * c / 3, 10.0 * r / 3, 0);
    CNurbsSurf s(4, 4, U, V, net, CFaceLoops(), CString("narrow"));
    CFaceLoops loops = ModelLoops();
    loops.SetOuterLoop(std::make_unique<CCseg>(Polygon({{1, 1, 0}, {9, 1, 0}, {9, 9, 0}, {0.2, 5, 0}, {1, 1, 0}})));
    s.TriangulateTrimmedFace(loops);
    ASSERT_EQ(s.GetTrimLoopCount(), 1);
    const CVertexArray& loop = *s.GetTrimLoop(0);
    const double corner = 0.2 / 10 * kWidth;
    bool found = false;
    for (const CVertex& p : loop) {
        EXPECT_GT(p.x, 0.5 * corner) << p.y;
        found = found || (std::fabs(p.x - corner) < 1e-3 * corner && std::fabs(p.y - 0.5) < 1e-6);
    }
    EXPECT_TRUE(found);
    ExpectBox(loop, corner, 0.1, 0.9 * kWidth, 0.9, 1e-3 * corner);
    loops.Destroy();
}

// A band round a rational cylinder (closed in u) between two rings, each loop one closed curve
// begun away from the seam: the face reaches from ring to ring the whole way round and no
// further, its loops on the rings.
TEST(TrimmedFaceMesh, ABandRoundARationalCylinderEndsAtBothRings)
{
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    std::unique_ptr<CNurbsSurf> s = CNurbsSurf::Revolve(CCnurb(CVertex(2, 0, 0), CVertex(2, 0, 3)), turn, "c");
    ASSERT_TRUE(s->IsClosedU() && s->IsRational());
    const auto ring = [](double z, double start) {
        std::vector<CVertex> points;
        for (int i = 0; i <= 72; ++i) {
            const double a = (start + 5 * i) * std::numbers::pi / 180;
            points.push_back(CVertex(2 * std::cos(a), 2 * std::sin(a), z));
        }
        points.back() = points.front();
        return std::make_unique<CCseg>(Polygon(points));
    };
    CFaceLoops loops = ModelLoops();
    loops.SetOuterLoop(ring(1, 90));
    loops.AddInnerLoop(ring(2, 270));
    s->TriangulateTrimmedFace(loops);
    ASSERT_GE(s->GetTrimLoopCount(), 1);
    EXPECT_TRUE(s->CheckTrimLoops());
    double low = 3, high = 0;
    for (std::int32_t i = 0; i < s->GetTrimLoopCount(); ++i)
        for (const CVertex& p : *s->GetTrimLoop(i)) {
            const CVertex q = s->Evaluate(p.x, p.y);
            low = std::min(low, q.z);
            high = std::max(high, q.z);
        }
    EXPECT_NEAR(low, 1, 1e-6);
    EXPECT_NEAR(high, 2, 1e-6);
    // Between the loop points too: nothing of the face runs off the rings.
    EXPECT_LT(FaceBorderDeviation(*s, loops, 1.0), 0.01);
    loops.Destroy();
}

// An outer loop that passes one point twice bounds two parts meeting there (two squares
// corner to corner, as a plate whose outline touches itself): both parts are the face, and its
// one outer loop runs through the point twice as the given loop did. A loop that crosses itself
// encloses its small lobe the other way round instead: that twist is no part of the face, and
// only the large lobe stays.
TEST(TrimmedFaceMesh, AnOuterLoopThroughOnePointTwiceKeepsThePartsOnBothSides)
{
    struct SCase {
        const char* name;
        std::vector<CVertex> outline;
        SBox2D box;       // of the trim loop, in parameters
        double area;      // of the face, in parameters
        int throughTwice; // loop points at (0.5, 0.5), the closing point left out
    };
    const SCase cases[] = {
        {"touching",
         {{1, 1, 0}, {5, 1, 0}, {5, 5, 0}, {9, 5, 0}, {9, 9, 0}, {5, 9, 0}, {5, 5, 0}, {1, 5, 0}, {1, 1, 0}},
         {0.1, 0.9, 0.1, 0.9}, 0.32, 2},
        {"crossing", {{1, 1, 0}, {9, 1, 0}, {3, 5, 0}, {6, 5, 0}, {1, 1, 0}}, {0.1, 0.9, 0.1, 4.3 / 11.0},
         0.5 * 0.8 * (4.3 / 11.0 - 0.1), 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBezSurf s = Plane10();
        CFaceLoops loops = ModelLoops();
        loops.SetOuterLoop(std::make_unique<CCseg>(Polygon(c.outline)));
        s.TriangulateTrimmedFace(loops);
        loops.Destroy();
        ASSERT_EQ(s.GetTrimLoopCount(), 1);
        EXPECT_TRUE(s.CheckTrimLoops());
        const CVertexArray& loop = *s.GetTrimLoop(0);
        ExpectBox(loop, c.box.xmin, c.box.ymin, c.box.xmax, c.box.ymax, 1e-6);
        int through = 0;
        for (std::int64_t k = 0; k + 1 < loop.GetSize(); ++k)
            through += loop.GetAt(k).DistanceTo(CVertex(0.5, 0.5, 0)) < 1e-9 ? 1 : 0;
        EXPECT_EQ(through, c.throughTwice);
        // The mesh of the face covers every part.
        s.GenTrirep(CTridesign(0.01, 1000, 0.26, 1, TRIDESIGN_DEFAULT));
        ASSERT_NE(s.GetTrirep(), nullptr);
        double area = 0;
        for (const CTripel& t : s.GetTrirep()->GetTriangles())
            if (t.active)
                area += t.ParamArea();
        EXPECT_NEAR(area, c.area, 1e-6);
    }
}
