// Parameter lines, the knot grid, knot-line tests, refinement, crossings, snapping, and the
// loop reparametrizations; and a mesh reaching its surface through CMeshSurface.
#include "geometry/surfaces/BezSurf.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/mesh/Trirep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A flat surface of nu x nv bilinear patches over the net (c, r, 0).
CBezSurf FlatParamSurf(std::uint32_t nu, std::uint32_t nv, const CKnotenvektor* ku = nullptr, const CKnotenvektor* kv = nullptr)
{
    // Bilinear neighbours share their border points, so nu patches need nu + 1 columns. The height
    // 0.1 * c * r lifts the net off the plane z = 0: with 2 x 2 patches the far corner sits at z =
    // 0.4.
    CPointGrid net(nu + 1, nv + 1);
    for (std::uint32_t r = 0; r <= nv; ++r)
        for (std::uint32_t c = 0; c <= nu; ++c)
            net(c, r) = CVertex(c, r, 0.1 * c * r);
    const std::vector<std::uint8_t> du(nu, 1), dv(nv, 1);
    // The knot vectors count only as a pair. If one is null the other is ignored, and the surface
    // gets the default knots, which the tests below expect at 0, 1, 2 and so on.
    if (ku && kv)
        return CBezSurf(net, du, dv, *ku, *kv, nullptr);
    return CBezSurf(net, du, dv, nullptr);
}

CKnotenvektor Breakpoints(std::vector<double> values)
{
    // The values go in as given, repeats included, and nu patches take nu + 1 of them: {0, 1, 1,
    // 3} serves three patches, the middle one of no width.
    CKnotenvektor k;
    k.SetKnots(0, std::move(values));
    return k;
}

// Parameter polylines carry u in x and v in y, so this picks out the u values alone.
std::vector<double> Us(const CVertexArray& a)
{
    std::vector<double> out;
    for (const CVertex& p : a)
        out.push_back(p.x);
    return out;
}

// A wrong point count leaves this helper before the loop can index past the shorter list, but the
// calling test runs on. z must match exactly, and a tol of 0 asks the same of u and v.
void ExpectParamPoints(const CVertexArray& got, const std::vector<CVertex>& want, double tol = 1e-12)
{
    ASSERT_EQ(got.GetSize(), std::int64_t(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[std::int64_t(i)].x, want[i].x, tol);
        EXPECT_NEAR(got[std::int64_t(i)].y, want[i].y, tol);
        EXPECT_EQ(got[std::int64_t(i)].z, want[i].z);
    }
}

TEST(ParamPolylines, ParamLinesAndGrid)
{
    const CBezSurf s = FlatParamSurf(2, 1);
    // The count is per knot span, not for the whole line: 2 spans of 3 steps give 2 * 3 + 1 = 7
    // points, with the shared knot u = 1 occurring once, at index 3.
    const auto line = s.GetParamLineU(0.5, 3);
    ASSERT_NE(line, nullptr);
    const std::vector<double> want = {0, 1.0 / 3, 2.0 / 3, 1, 4.0 / 3, 5.0 / 3, 2};
    ASSERT_EQ(Us(*line).size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(Us(*line)[i], want[i], 1e-15);
    EXPECT_EQ((*line)[3], CVertex(1, 0.5, 0));

    // Each row holds one u and runs along v: 2 steps in each of 2 u spans give 5 rows, and 3 steps
    // in the single v span give 4 points per row.
    const auto grid = s.GetParamGrid(2, 3);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Rows().size(), 5u); // u = 0, 0.5, ..., 2
    EXPECT_EQ(grid->Rows()[1].GetSize(), 4);
    EXPECT_EQ(grid->Rows()[1][2], CVertex(0.5, 2.0 / 3, 0));

    // A count beyond what a polyline may hold gives nothing instead of a huge allocation.
    EXPECT_EQ(s.GetParamLineU(0.5, 2000000000), nullptr);
    // A negative count still yields a polyline, reduced to a single point, unlike the oversized
    // count, which yields null.
    EXPECT_EQ(s.GetParamLineU(0.5, -3)->GetSize(), 1);
}

TEST(ParamPolylines, KnotGridCountsRepeatedKnotsOnceAndStartsInsideTheBox)
{
    const CKnotenvektor ku = Breakpoints({0, 1, 1, 3});
    const CKnotenvektor kv = Breakpoints({0, 2});
    const CBezSurf s = FlatParamSurf(3, 1, &ku, &kv);
    // The box is given as u from 0.5 to 3, then v from 0 to 2. Its limits are inclusive, since the
    // knots u = 3, v = 0 and v = 2 on its border are kept.
    const CPointGrid g = s.GetKnotGrid(SParamRange{0.5, 3, 0, 2});
    ASSERT_EQ(g.GetColumns(), 2u); // 1 (double knot, once), 3; 0 lies before the box
    ASSERT_EQ(g.GetCellCount(), 4u);
    EXPECT_EQ(g(0, 0), CVertex(1, 0, 0));
    EXPECT_EQ(g(1, 1), CVertex(3, 2, 0));
    // A box wholly beyond the last u knot, 3, gives an empty grid.
    EXPECT_EQ(s.GetKnotGrid(SParamRange{4, 5, 0, 2}).GetCellCount(), 0u);
}

TEST(ParamPolylines, KnotLineEdges)
{
    const CBezSurf s = FlatParamSurf(2, 2);
    struct Case {
        const char* why;
        CVertex p, q;
        std::int32_t result;
    };
    // The result is 1 for an edge on a v knot line, 2 for one on a u knot line and 0 otherwise.
    // Being 5e-7 off the line still counts as on it, and an edge whose two ends coincide is judged
    // by where the point lies.
    const Case cases[] = {
        {"along v = 1.0000005", {0.2, 1.0000005, 0}, {0.9, 1.0000005, 0}, 1},
        {"along u = 1", {1, 0.2, 0}, {1, 0.7, 0}, 2},
        {"diagonal", {0.2, 0.2, 0}, {0.7, 0.9, 0}, 0},
        {"along v = 0.5, no knot", {0.2, 0.5, 0}, {0.9, 0.5, 0}, 0},
        {"a point on a v knot line", {0.5, 1, 0}, {0.5, 1, 0}, 1},
        {"a point only on a u knot line", {1, 0.5, 0}, {1, 0.5, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(s.IsKnotLineEdge(c.p, c.q), c.result);
    }
}

TEST(ParamPolylines, SubdivideByTheSegmentCounts)
{
    const CBezSurf s = FlatParamSurf(2, 2);
    // The 3 asks for three parts per edge, so an edge that is split gains two inner points.
    const CTridesign submin3(0.1, 1000, 1.5, 3, TRIDESIGN_SUBMIN);
    CVertexArray one;
    one.Add(CVertex(0.5, 0.5, 0));
    s.SubdividePolyline(one, submin3);
    EXPECT_EQ(one.GetSize(), 1);

    CVertexArray onKnot;
    onKnot.Add(CVertex(0.2, 1, 0));
    onKnot.Add(CVertex(0.8, 1, 0));
    // This edge lies on the knot line v = 1 and stays whole, though the same settings split the
    // edges of the diagonal polyline below.
    s.SubdividePolyline(onKnot, submin3);
    EXPECT_EQ(onKnot.GetSize(), 2);

    CVertexArray diagonal;
    diagonal.Add(CVertex(0, 0, 0));
    diagonal.Add(CVertex(0.6, 0.3, 0));
    diagonal.Add(CVertex(0.6, 0.9, 0));
    // The second edge runs at constant u = 0.6, which is no knot, so it is split like the first: v
    // goes 0.3, 0.5, 0.7, 0.9. The original points stay in place between the new ones.
    s.SubdividePolyline(diagonal, submin3);
    ExpectParamPoints(diagonal, {{0, 0, 0}, {0.2, 0.1, 0}, {0.4, 0.2, 0}, {0.6, 0.3, 0}, {0.6, 0.5, 0}, {0.6, 0.7, 0},
                            {0.6, 0.9, 0}});
}

TEST(ParamPolylines, KnotCrossingsNearestFirst)
{
    const CBezSurf s = FlatParamSurf(2, 2);
    const CTridesign plain;
    CVertexArray seg;
    seg.Add(CVertex(0.2, 0.5, 0));
    seg.Add(CVertex(1.8, 1.3, 0));
    seg.Add(CVertex(1.9, 1.9, 0));
    // The first segment meets u = 1 halfway, at v = 0.9, and v = 1 at 0.625 of its length, at u =
    // 1.2, so the crossings must come out in that order. The second segment stays inside one patch
    // and gains nothing.
    s.InsertKnotCrossings(seg, plain);
    ExpectParamPoints(seg, {{0.2, 0.5, 0}, {1, 0.9, 0}, {1.2, 1, 0}, {1.8, 1.3, 0}, {1.9, 1.9, 0}});

    // Starting 5e-7 before the knot line: the start is moved onto it, nothing is inserted.
    CVertexArray near;
    near.Add(CVertex(0.9999995, 0.5, 0));
    near.Add(CVertex(1.5, 0.5, 0));
    s.InsertKnotCrossings(near, plain);
    ExpectParamPoints(near, {{1, 0.5, 0}, {1.5, 0.5, 0}}, 0.0);

    // Backwards across both knot lines.
    CVertexArray back;
    back.Add(CVertex(1.8, 1.3, 0));
    back.Add(CVertex(0.2, 0.5, 0));
    // Seen from this end v = 1 comes first, at 0.375 of the way, and u = 1 second, at 0.5. Sorting
    // by u or v value instead of by distance from the start would fail in one of the two
    // directions.
    s.InsertKnotCrossings(back, plain);
    ExpectParamPoints(back, {{1.8, 1.3, 0}, {1.2, 1, 0}, {1, 0.9, 0}, {0.2, 0.5, 0}});

    // Along a knot line only with straight edges.
    for (const bool straight : {false, true}) {
        CVertexArray along;
        along.Add(CVertex(0.5, 1, 0));
        along.Add(CVertex(1.5, 1, 0));
        s.InsertKnotCrossings(along, CTridesign(0.1, 1000, 1.5, 1, straight ? TRIDESIGN_STRAIGHT_EDGES : 0));
        EXPECT_EQ(along.GetSize(), straight ? 3 : 2);
    }
}

TEST(ParamPolylines, SnapClosedLoopTakesTheSecondLastPointAsPredecessor)
{
    const CBezSurf s = FlatParamSurf(2, 2);
    CVertexArray loop;
    for (const CVertex& p : {CVertex(1.00005, 0.5, 0), CVertex(1.5, 0.5, 0), CVertex(1.5, 0.9, 0),
                             CVertex(0.5, 0.9, 0), CVertex(1.00005, 0.5, 0)})
        loop.Add(p);
    // The first point is 5e-5 off u = 1 and slides along the segment that leads to it, so v
    // changes too, from 0.5 to about 0.50004. Its neighbour at index 4 is a copy of itself and
    // gives no direction, hence the point at index 3.
    s.SnapToKnotLines(loop);
    // v where the segment from (0.5, 0.9) to the first point crosses u = 1.
    const double v = 0.9 + 0.5 * (0.5 - 0.9) / (1.00005 - 0.5);
    EXPECT_EQ(loop[0].x, 1.0);
    EXPECT_NEAR(loop[0].y, v, 1e-15);
    // Both copies of the closing point must move together, or the loop would come apart.
    EXPECT_EQ(loop[4], loop[0]);
    EXPECT_EQ(loop[1], CVertex(1.5, 0.5, 0));

    CVertexArray corner;
    corner.Add(CVertex(0.99995, 1.00002, 0));
    corner.Add(CVertex(1.5, 1.7, 0));
    // The point lies 5e-5 from u = 1 and 2e-5 from v = 1, so both coordinates snap and it lands on
    // the knot corner.
    s.SnapToKnotLines(corner);
    EXPECT_EQ(corner[0], CVertex(1, 1, 0));
}

TEST(ParamPolylines, SnapWindowShrinksWithAParameterRangeBelowOne)
{
    // One patch 0 .. width in u and 0 .. 1 in v; a point off the line u = 0 by `gap` in u,
    // in the middle of v (far from the knot lines v = 0 and v = 1).
    struct SCase {
        double width, gap;
        bool snapped;
        const char* why;
    };
    // The window is 1e-4 times the width, with the width capped at 1. For 0.003 that is 3e-7,
    // which leaves out a gap of 6e-5 but takes in 1e-7.
    const SCase cases[] = {
        {0.003, 6e-5, false, "2 % of a face 0.003 wide lies inside it"},
        {0.003, 1e-7, true, "within the window of 1e-4 times the width"},
        {1.0, 6e-5, true, "a range of 1 keeps the full window"},
        {4.0, 9e-5, true, "so does a wider range"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const CKnotenvektor ku = Breakpoints({0, c.width});
        const CKnotenvektor kv = Breakpoints({0, 1});
        const CBezSurf s = FlatParamSurf(1, 1, &ku, &kv);
        CVertexArray line;
        line.Add(CVertex(c.gap, 0.5, 0));
        line.Add(CVertex(0.5 * c.width, 0.7, 0));
        s.SnapToKnotLines(line);
        EXPECT_EQ(line[0].x, c.snapped ? 0.0 : c.gap);
        // On an open line nothing leads to the first point, so v keeps its value while u snaps.
        EXPECT_EQ(line[0].y, 0.5);
    }
}

TEST(ParamPolylines, RefineTrimLoopsToIntegerSpans)
{
    const CKnotenvektor ku = Breakpoints({0, 2, 5});
    const CKnotenvektor kv = Breakpoints({0, 1});
    CBezSurf s = FlatParamSurf(2, 1, &ku, &kv);
    std::vector<CVertexArray> rows(1);
    for (const CVertex& p : {CVertex(0.5, 0.2, 0), CVertex(3.5, 0.2, 0), CVertex(3.5, 0.8, 0), CVertex(0.5, 0.2, 0)})
        rows[0].Add(p);
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::move(rows)));
    // Crossings have to go in before the points are mapped, because the map is linear only within
    // a span. Mapping just the ends of the last segment, to (1.5, 0.8) and (0.25, 0.2), would put
    // it at v = 0.56 on u = 1 instead of the right 0.5.
    s.RefineTrimLoops();
    EXPECT_TRUE(s.GetKnotsU().IsUniform());
    EXPECT_TRUE(s.GetKnotsV().IsUniform());
    // The crossing of u = 2 is inserted on both segments that cross it, then all is in spans.
    ExpectParamPoints(s.GetTrimLoops()->Rows()[0],
                 {{0.25, 0.2, 0}, {1, 0.2, 0}, {1.5, 0.2, 0}, {1.5, 0.8, 0}, {1, 0.2 + 0.6 * 1.5 / 3, 0},
                  {0.25, 0.2, 0}});
}

TEST(ParamPolylines, ReparametrizeLeavesKnotsAndSpanMiddlesAlone)
{
    CBezSurf s = FlatParamSurf(1, 2);
    std::vector<CVertexArray> rows(1);
    // The first five values are the knots and span middles of the two v spans; only the last,
    // 0.25, lies between such places.
    for (const double v : {0.0, 0.5, 1.0, 1.5, 2.0, 0.25})
        rows[0].Add(CVertex(0.3, v, 0));
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::move(rows)));
    s.ReparametrizeTrimLoops();
    const CVertexArray& loop = s.GetTrimLoops()->Rows()[0];
    for (std::int64_t i = 0; i < 5; ++i)
        EXPECT_NEAR(loop[i].y, 0.5 * double(i), 1e-15);
    EXPECT_LT(loop[5].y, 0.25); // a Bezier surface's correction pulls the quarter down
    EXPECT_GT(loop[5].y, 0.24);
    EXPECT_EQ(loop[5].x, 0.3);
}

TEST(ParamPolylines, MeshReachesItsSurfaceThroughTheNarrowInterface)
{
    const CKnotenvektor ku = Breakpoints({0, 2, 5});
    const CKnotenvektor kv = Breakpoints({0, 1});
    const CBezSurf s = FlatParamSurf(2, 1, &ku, &kv);
    CTrirep mesh;
    // The surface is declared before the mesh and so outlives it. The cast only satisfies the
    // parameter type: the calls below go through a const reference.
    mesh.SetOwner(const_cast<CBezSurf*>(&s));
    const CMeshSurface& owner = *mesh.GetOwner();
    EXPECT_EQ(owner.EvaluateUV(3.5, 0.5), s.Evaluate(3.5, 0.5));
    EXPECT_EQ(owner.SpanOfU(3.5), 1);
    // The knots 0, 2, 5 put u = 3.5 in span 1, from 2 to 5, so its local value is (3.5 - 2) / 3 =
    // 0.5.
    EXPECT_DOUBLE_EQ(owner.LocalU(3.5, 1), 0.5);
    EXPECT_EQ(owner.ParamRangeUV().umax, 5.0);
    EXPECT_FALSE(owner.ClosedInU());
    EXPECT_EQ(owner.NormalInSpans(3.5, 0.5, 1, 0), s.GetNormalInSpan(3.5, 0.5, 1, 0));
}

} // namespace
