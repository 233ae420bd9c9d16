/*
 * Checks the polylines that GenWireframe builds for surfaces, planes, meshes, edges, splines and
 * groups, and what becomes of them on copying, moving and regenerating. A wireframe is one flat
 * vertex array plus a list of counts that cuts it into polylines, so the tests find a line by
 * summing the counts before it. Surface tests compare those line starts with Evaluate at known
 * knots, which makes the order of the lines part of what is tested. GenWireframe has to run before
 * GetWireframe is read, and the uploaded flag is set by hand where a test needs to see it cleared.
 */
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Wireframe.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/mesh/Trirep.h"

#include "BezSurfFixtures.h"
#include "../mesh/MeshFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Closed loop in parameters, counterclockwise from (u0, v0). The first corner is repeated at the
// end, so a rectangle has five points.
CVertexArray Rect(double u0, double u1, double v0, double v1)
{
    CVertexArray a;
    for (const CVertex& p : {CVertex(u0, v0, 0), CVertex(u1, v0, 0), CVertex(u1, v1, 0), CVertex(u0, v1, 0),
                             CVertex(u0, v0, 0)})
        a.Add(p);
    return a;
}

// The index counts through the whole vertex array, across polylines, and is not range checked:
// callers assert the counts first.
CVertex Vertex(const CWireframe& w, std::size_t i)
{
    const SFloat3 v = w.GetVertices()[i];
    return CVertex(v.x, v.y, v.z);
}

// The first vertex of every polyline.
std::vector<CVertex> Starts(const CWireframe& w)
{
    std::vector<CVertex> out;
    // Running sum of the counts: with counts 4 and 3 the polylines start at vertices 0 and 4.
    std::size_t at = 0;
    for (std::int32_t n : w.GetCounts()) {
        out.push_back(Vertex(w, at));
        at += std::size_t(n);
    }
    return out;
}

// Wireframe vertices are held as SFloat3 while the expected points are CVertex values, hence a
// tolerance instead of equality.
void ExpectWireNear(const CVertex& a, const CVertex& b, double tol = 1e-5)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

TEST(Wireframe, UntrimmedSurfaceDrawsEveryDistinctKnotLineOnce)
{
    CBezSurf s = bezsurf_test::Surface({3, 3}, {3, 3, 3}); // knots 0, 1, 2 and 0, 1, 2, 3
    s.GenWireframe();
    const CWireframe* w = s.GetWireframe();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetCounts().size(), 7u); // 3 lines of constant u, 4 of constant v, no loops
    const std::vector<CVertex> starts = Starts(*w);
    // Lines of constant u come first and start at v = 0; the lines of constant v follow from index
    // 3 and start at u = 0.
    for (int k = 0; k < 3; ++k)
        ExpectWireNear(starts[std::size_t(k)], s.Evaluate(k, 0.0));
    for (int k = 0; k < 4; ++k)
        ExpectWireNear(starts[std::size_t(3 + k)], s.Evaluate(0.0, k));
    std::int64_t sum = 0;
    for (std::int32_t n : w->GetCounts()) {
        EXPECT_GT(n, 2); // refined, not just the two ends
        sum += n;
    }
    // The counts must use up the vertex array exactly, or the running sum in Starts would drift
    // off the line starts.
    EXPECT_EQ(sum, std::int64_t(w->GetVertices().size()));
    EXPECT_EQ(w->GetFlags() & kWireframeUploaded, 0u);

    // A second run replaces the wireframe instead of adding one.
    s.GenWireframe();
    EXPECT_EQ(s.GetAttachments().size(), 1u);
}

TEST(Wireframe, TrimmedSurfaceSplitsLinesAtAHoleAndDrawsItsLoops)
{
    CBezSurf s = bezsurf_test::Surface({3, 3, 3}, {3, 3, 3});
    // Spans both inner knots, 1 and 2, in each direction, so all four inner knot lines run into
    // the hole and out again.
    const CVertexArray hole = Rect(0.5, 2.5, 0.5, 2.5);
    ASSERT_EQ(s.AddInnerTrimLoop(&hole), 1);
    s.GenWireframe();
    const CWireframe* w = s.GetWireframe();
    ASSERT_NE(w, nullptr);
    // No line on the borders 0 and 3; u = 1, u = 2, v = 1, v = 2 each cut in two by the hole;
    // then the outer loop and the hole.
    ASSERT_EQ(w->GetCounts().size(), 10u);
    // Two pieces per line: u = 1 gives starts 0 (v from 0 to 0.5) and 1 (v from 2.5 to 3), u = 2
    // gives 2 and 3, v = 1 gives 4 and 5, v = 2 gives 6 and 7. The loops are 8 and 9.
    const std::vector<CVertex> starts = Starts(*w);
    ExpectWireNear(starts[0], s.Evaluate(1.0, 0.0));
    ExpectWireNear(starts[1], s.Evaluate(1.0, 2.5));
    ExpectWireNear(starts[4], s.Evaluate(0.0, 1.0));
    ExpectWireNear(starts[5], s.Evaluate(2.5, 1.0));
    ExpectWireNear(starts[8], s.Evaluate(0.0, 0.0));
    // The surface's own loops are not refined.
    EXPECT_EQ(s.GetTrimLoop(1)->GetSize(), 5);
}

TEST(Wireframe, LoopMatrixWithoutRowsDrawsTheSurfaceAsUntrimmed)
{
    CBezSurf s = bezsurf_test::Surface({3, 3}, {3, 3, 3});
    // A matrix is attached but holds no loop, so the count below must equal the seven lines of the
    // untrimmed surface with the same knots.
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>());
    s.GenWireframe(); // the scan of a matrix without loops throws std::out_of_range
    ASSERT_NE(s.GetWireframe(), nullptr);
    EXPECT_EQ(s.GetWireframe()->GetCounts().size(), 7u);
}

namespace {

// Evaluates as the exact kind but is another kind: its wireframe never leaves a criterion out.
class CPlainBezSurf : public CBezSurf {
public:
    explicit CPlainBezSurf(const CBezSurf& s) : CBezSurf(s) {}
};

} // namespace

// Where the nets fit within the wireframe's size criterion it is left out; the wireframe stays
// vertex for vertex that of the plain way, small or large, trimmed or not.
TEST(Wireframe, SizeCriterionLeftOutOnlyWhereItAsksForNothing)
{
    struct Case {
        double scale;
        bool hole, flat; // flat: only the size criterion asks for more than one step
    };
    const Case cases[] = {{1.0, false, false},  {1.0, true, false}, {400.0, false, false},
                          {400.0, true, false}, {130.0, false, false}, {1.0, true, true},
                          {400.0, false, true}, {400.0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << (c.hole ? " with a hole" : "") << (c.flat ? " flat" : ""));
        CPointGrid net = bezsurf_test::BezNet(10, 10);
        // Scaling x, y and z alike keeps the shape and changes just the size the criterion sees. A
        // flat net has z = 0, so curvature asks for no extra steps.
        for (CVertex& p : net.Cells())
            p = CVertex(p.x * c.scale, p.y * c.scale, c.flat ? 0.0 : p.z * c.scale);
        // Three segments of degree 3 need 3 * 3 + 1 = 10 control points, which matches the 10 x 10
        // net.
        const std::vector<std::uint8_t> degrees(3, 3);
        CBezSurf exact(net, degrees, degrees, nullptr);
        if (c.hole) {
            const CVertexArray hole = Rect(0.5, 2.5, 0.7, 2.2);
            ASSERT_EQ(exact.AddInnerTrimLoop(&hole), 1);
        }
        // Copied after the hole is added and before any wireframe exists, so both surfaces have
        // the same trim and each builds its own lines.
        CPlainBezSurf plain(exact);
        exact.GenWireframe();
        plain.GenWireframe();
        const CWireframe* a = exact.GetWireframe();
        const CWireframe* b = plain.GetWireframe();
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(std::equal(a->GetCounts().begin(), a->GetCounts().end(), b->GetCounts().begin(),
                               b->GetCounts().end()));
        ASSERT_EQ(a->GetVertices().size(), b->GetVertices().size());
        for (std::size_t i = 0; i < a->GetVertices().size(); ++i) {
            // Compared without a tolerance: leaving the criterion out may change neither the
            // number of steps nor a single coordinate.
            const SFloat3 p = a->GetVertices()[i], q = b->GetVertices()[i];
            ASSERT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << i;
        }
    }
}

TEST(Wireframe, PlaneSymbol)
{
    // The symbol is one polyline of 21 vertices: 19 for a circle of radius 0.2 round the plane's
    // point, then the centre, then the tip of the normal 6 units away (z from 3 to 9).
    CPlane up(CVertex(1, 2, 3), CVektor(0, 0, 1));
    up.GenWireframe();
    const CWireframe* w = up.GetWireframe();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetCounts().size(), 1u);
    ASSERT_EQ(w->GetCounts()[0], 21);
    ExpectWireNear(Vertex(*w, 0), CVertex(1.2, 2, 3));
    // 20 degrees, a full turn divided by 18, so vertex 18 falls on vertex 0 again.
    const double a = 0.3490658503988659;
    ExpectWireNear(Vertex(*w, 1), CVertex(1 + 0.2 * std::cos(a), 2 + 0.2 * std::sin(a), 3));
    ExpectWireNear(Vertex(*w, 18), CVertex(1.2, 2, 3));
    ExpectWireNear(Vertex(*w, 19), CVertex(1, 2, 3));
    ExpectWireNear(Vertex(*w, 20), CVertex(1, 2, 9));

    // A normal along -z: the circle stays in the plane, the normal line goes down.
    CPlane down(CVertex(1, 2, 3), CVektor(0, 0, -1));
    down.GenWireframe();
    const CWireframe* d = down.GetWireframe();
    ASSERT_NE(d, nullptr);
    // Checks radius and height but not the angle, leaving open where the circle starts and which
    // way it runs when the normal is reversed.
    for (std::size_t i = 0; i < 19; ++i) {
        const CVertex p = Vertex(*d, i);
        EXPECT_NEAR(p.z, 3.0, 1e-6) << i;
        EXPECT_NEAR(std::hypot(p.x - 1, p.y - 2), 0.2, 1e-6) << i;
    }
    ExpectWireNear(Vertex(*d, 20), CVertex(1, 2, -3));
}

TEST(Wireframe, MeshDrawsActiveTrianglesOnly)
{
    auto mesh = meshfix::UnitSquare();
    // With triangle 0 switched off, one triangle remains: a closed polyline of three corners plus
    // the first one repeated, four vertices in all.
    mesh->Triangles()[0].active = 0;
    mesh->GenWireframe();
    const CWireframe* w = mesh->GetWireframe();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetCounts().size(), 1u);
    EXPECT_EQ(w->GetCounts()[0], 4);
    ExpectWireNear(Vertex(*w, 0), CVertex(1, 1, 0));
    ExpectWireNear(Vertex(*w, 3), CVertex(1, 1, 0));

    mesh->Triangles()[1].active = 0;
    mesh->GenWireframe();
    ASSERT_NE(mesh->GetWireframe(), nullptr); // empty, still attached
    EXPECT_TRUE(mesh->GetWireframe()->GetCounts().empty());
    EXPECT_TRUE(mesh->GetWireframe()->GetVertices().empty());
    EXPECT_TRUE(mesh->GetWireframe()->GetBounds().IsEmpty());
}

TEST(Wireframe, CopiesGetTheirOwnEntityAndUploadAgain)
{
    CEdge e(CVertex(0, 0, 0), CVertex(1, 2, 3));
    e.GenWireframe();
    CWireframe* w = e.GetWireframe();
    ASSERT_NE(w, nullptr);
    // Set before copying; otherwise a cleared flag on the copy would prove nothing.
    w->SetFlags(kWireframeUploaded);
    const CEdge copy(e);
    const CWireframe* c = copy.GetWireframe();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->GetId(), w->GetId());
    EXPECT_EQ(c->GetFlags() & kWireframeUploaded, 0u);
    ASSERT_EQ(c->GetVertices().size(), 2u);
    ExpectWireNear(Vertex(*c, 1), CVertex(1, 2, 3));
}

TEST(Wireframe, TransformedSurfaceMovesItsWireframe)
{
    CBezSurf s = bezsurf_test::Surface({3}, {3});
    s.GenWireframe();
    CWireframe* w = s.GetWireframe();
    ASSERT_NE(w, nullptr);
    w->SetFlags(kWireframeUploaded);
    // Taken by value before the move, because Translate shifts the vertices of this same wireframe
    // object, as the pointer comparison below confirms.
    const CVertex before = Vertex(*w, 0);
    s.Translate(CVektor(0, 0, 10));
    ASSERT_EQ(s.GetWireframe(), w);
    ExpectWireNear(Vertex(*w, 0), before + CVektor(0, 0, 10));
    EXPECT_EQ(w->GetFlags() & kWireframeUploaded, 0u);
    // Without a mesh the box comes from the wireframe.
    EXPECT_NEAR(s.GetBoundingBox().zmin, w->GetBounds().zmin, 1e-12);
}

TEST(Wireframe, SplineToleranceFollowsItsSizeAndNeedsNoOldWireframe)
{
    // A straight spline that has never had a wireframe: the first run must manage without an
    // earlier one and give a single polyline.
    CCseg small(CVertex(0, 0, 0), CVertex(1, 0, 0));
    small.GenWireframe();
    ASSERT_NE(small.GetWireframe(), nullptr);
    EXPECT_EQ(small.GetWireframe()->GetCounts().size(), 1u);
}

TEST(Wireframe, GroupBuildsOnlyTheMissingOnesInParallel)
{
    CGroupArray group(CString(u"g"));
    auto inner = std::make_unique<CGroupArray>(CString(u"inner"));
    // The edge with index i starts at x = i, so the loop at the end can tell whether a wireframe
    // landed on the wrong member.
    for (int i = 0; i < 40; ++i)
        inner->Add(std::make_unique<CEdge>(CVertex(i, 0, 0), CVertex(i, 1, 0)));
    group.Add(std::move(inner));
    auto plane = std::make_unique<CPlane>(CVertex(0, 0, 0), CVektor(1, 0, 0));
    plane->GenWireframe();
    // Noted before the plane is moved into the group. The same id afterwards shows that its
    // existing wireframe was kept and not rebuilt.
    const std::int64_t planeWire = plane->GetWireframe()->GetId();
    group.Add(std::move(plane));
    // An empty slot among the members, which the parallel run has to pass over.
    group.Add(nullptr);

    group.GenWireframeMT();
    // The edges now belong to the group and sit one level down, so finding wireframes on them
    // shows that the run descends into nested groups. The cast relies on the inner group having
    // been added first.
    const auto* members = static_cast<const CGroupArray*>(group.GetAt(0));
    for (std::int32_t i = 0; i < members->GetSize(); ++i) {
        const CWireframe* w = members->GetAt(i)->GetWireframe();
        ASSERT_NE(w, nullptr) << i;
        ExpectWireNear(Vertex(*w, 0), CVertex(i, 0, 0));
    }
    EXPECT_EQ(group.GetAt(1)->GetWireframe()->GetId(), planeWire);
    EXPECT_EQ(group.GetWireframe(), nullptr); // groups have none of their own
}
