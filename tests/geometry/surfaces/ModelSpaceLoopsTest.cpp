#include "tests/geometry/surfaces/CurveFixtures.h"
#include "tests/geometry/surfaces/NurbsSurfFixtures.h"

#include "geometry/curves/Cnurb.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/ProjectionSamples.h"

#include "tests/geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace surfcurve_test;

TEST(ModelSpaceLoops, SampleGridHasAboutFiveThousandPointsWithinFiveToTen)
{
    struct Case {
        std::int32_t nu, nv, samples;
    } const cases[] = {
        {3, 4, 10},    // (41 x 31) would allow more: capped at 10
        {100, 100, 5}, // far fewer than 5 fit: at least 5
        {10, 10, 6},   // (61 x 61) = 3721, (71 x 71) would exceed 5000
        {1, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nu);
        EXPECT_EQ(CSurface::ProjectionSamplesPerPatch(c.nu, c.nv), c.samples);
    }
}

TEST(ModelSpaceLoops, SampleGridIsTheParameterGridEvaluatedPointByPoint)
{
    // The grid's parameters are GetParamGrid's, row after row, and its points Evaluate's to the
    // bit: Bezier patches, and a rational NURBS surface with spans of three widths.
    const CBezSurf dome = Dome(), cylinder = Cylinder();
    const CNurbsSurf nurbs = nurbs_test::Bicubic(true);
    for (const CSurface* s : {static_cast<const CSurface*>(&dome), static_cast<const CSurface*>(&cylinder),
                              static_cast<const CSurface*>(&nurbs)}) {
        SProjectionSamples grid;
        s->MakeProjectionSamples(grid);
        ASSERT_TRUE(grid.usable);
        const std::int32_t e = CSurface::ProjectionSamplesPerPatch(s->GetNu(), s->GetNv());
        const std::unique_ptr<CVertexMatrix> rows = s->GetParamGrid(e, e);
        ASSERT_TRUE(rows);
        EXPECT_EQ(grid.params.Points(), CVertexArray(*rows).Points());
        ASSERT_EQ(grid.samples.GetSize(), grid.params.GetSize());
        for (std::int64_t i = 0; i < grid.params.GetSize(); ++i)
            ASSERT_EQ(grid.samples[i], s->Evaluate(grid.params[i].x, grid.params[i].y)) << "point " << i;
    }
}

TEST(ModelSpaceLoops, ProjectedPolylineRecoversTheParametersOfSurfacePoints)
{
    const CBezSurf s = Dome();
    // A jump across the domain in the middle: the walk restarts from the nearest sample.
    const CVertex params[] = {{0.2, 0.3, 0}, {0.5, 0.35, 0}, {1.0, 1.0, 0}, {2.9, 1.9, 0}, {2.5, 0.1, 0}, {3, 2, 0}};
    CVertexArray polyline;
    for (const CVertex& p : params)
        polyline.Add(s.Evaluate(p.x, p.y));
    const std::unique_ptr<CVertexArray> out = s.ProjectPolylineToParams(polyline);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->GetSize(), polyline.GetSize());
    for (std::int64_t i = 0; i < out->GetSize(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((*out)[i].x, params[i].x, 1e-6);
        EXPECT_NEAR((*out)[i].y, params[i].y, 1e-6);
        EXPECT_EQ((*out)[i].z, 0);
    }
    // (1, 1) lies on two knot lines: snapped exactly.
    EXPECT_EQ((*out)[2], CVertex(1, 1, 0));

    // Nothing to project onto: no result, and no loops from a curve.
    const CBezSurf none;
    EXPECT_FALSE(none.ProjectPolylineToParams(polyline));
    EXPECT_FALSE(none.MapCurveToParamLoops(Polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}})));
}

TEST(ModelSpaceLoops, MoveToOppositeSeamSideOnlyAcrossAClosedDirection)
{
    const CBezSurf cylinder = Cylinder();
    ASSERT_TRUE(cylinder.IsClosedU());
    ASSERT_FALSE(cylinder.IsClosedV());
    struct Case {
        CVertex p;
        std::int32_t which;
        bool moved;
        CVertex result;
    } const cases[] = {
        {{0, 0.5, 0}, 1, true, {4, 0.5, 0}},
        {{4, 0.5, 0}, 3, true, {0, 0.5, 0}},
        {{4, 0, 0}, 2, false, {4, 0, 0}}, // v is not closed
        {{2, 0.5, 0}, 1, false, {2, 0.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.x);
        CVertex p = c.p;
        EXPECT_EQ(cylinder.MoveToOppositeSeamSide(p, c.which), c.moved);
        EXPECT_EQ(p, c.result);
    }
    CVertex p(0, 0, 0);
    EXPECT_FALSE(Dome().MoveToOppositeSeamSide(p, 3));
}

TEST(ModelSpaceLoops, SplitAtSeamsNeedsAClosedSurfaceAndKeepsALoopAwayFromTheSeam)
{
    CVertexArray loop;
    for (const CVertex& p : {CVertex(1.5, 0.2, 0), CVertex(2.5, 0.2, 0), CVertex(2.5, 0.8, 0), CVertex(1.5, 0.8, 0),
                             CVertex(1.5, 0.2, 0)})
        loop.Add(p);
    EXPECT_FALSE(Dome().SplitLoopAtSeams(loop));
    const std::unique_ptr<CVertexMatrix> rows = Cylinder().SplitLoopAtSeams(loop);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Rows().size(), 1u);
    EXPECT_EQ(rows->Rows()[0].Points(), loop.Points());

    // An open polyline running across the seam: cut at the crossing, which both pieces get
    // on their own side.
    CVertexArray open;
    for (double u : {3.6, 3.8, 0.2, 0.4})
        open.Add(CVertex(u, 0.5, 0));
    const std::unique_ptr<CVertexMatrix> pieces = Cylinder().SplitLoopAtSeams(open);
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->Rows().size(), 2u);
    const std::vector<CVertex> high = {{3.6, 0.5, 0}, {3.8, 0.5, 0}, {4, 0.5, 0}};
    const std::vector<CVertex> low = {{0, 0.5, 0}, {0.2, 0.5, 0}, {0.4, 0.5, 0}};
    for (std::size_t r = 0; r < 2; ++r) {
        const std::vector<CVertex>& want = r == 0 ? high : low;
        const std::vector<CVertex>& got = pieces->Rows()[r].Points();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ExpectNear(got[i], want[i], 1e-9);
    }
}

TEST(ModelSpaceLoops, ABoundaryAcrossTheCylinderSeamLandsInPiecesAtBothEnds)
{
    // The rectangle from -45 to +45 degrees and z 0.2 .. 0.8 on the cylinder, drawn from the
    // middle of its right side: in parameters u 3.5 .. 4 and 0 .. 0.5.
    const CBezSurf s = Cylinder();
    const std::vector<CVertex> points = SeamRectangle();
    const std::unique_ptr<CVertexMatrix> rows = s.MapCurveToParamLoops(Polygon(points));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Rows().size(), 2u);
    int low = 0, high = 0;
    for (const CVertexArray& row : rows->Rows()) {
        const SBox2D box = row.GetBoundingBox2D();
        const bool isLow = box.xmin == 0;
        (isLow ? low : high)++;
        SCOPED_TRACE(isLow);
        // Each piece on its own side of the seam, its ends on the seam at both heights.
        EXPECT_EQ(isLow ? box.xmin : box.xmax, isLow ? 0.0 : 4.0);
        EXPECT_NEAR(isLow ? box.xmax : box.xmin, isLow ? 0.5 : 3.5, 1e-6);
        const CVertex a = row.Points().front(), b = row.Points().back();
        EXPECT_EQ(a.x, isLow ? 0.0 : 4.0);
        EXPECT_EQ(b.x, isLow ? 0.0 : 4.0);
        EXPECT_NEAR(std::min(a.y, b.y), 0.2, 1e-5);
        EXPECT_NEAR(std::max(a.y, b.y), 0.8, 1e-5);
    }
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 1);
}

TEST(ModelSpaceLoops, CurvesMappedFromOneSharedSampleGridGiveTheRowsOfGridsOfTheirOwn)
{
    // The edges of one face share the grid, made on the first curve: every row, point for
    // point, as each curve mapped alone, the one across the seam included.
    const CBezSurf s = Cylinder();
    std::vector<CVertex> shifted = SeamRectangle();
    for (CVertex& p : shifted)
        p.z *= 0.5;
    SProjectionSamples grid;
    for (const std::vector<CVertex>& points : {SeamRectangle(), shifted}) {
        const std::unique_ptr<CVertexMatrix> alone = s.MapCurveToParamLoops(Polygon(points));
        const std::unique_ptr<CVertexMatrix> shared = s.MapCurveToParamLoops(Polygon(points), grid);
        ASSERT_TRUE(alone && shared);
        EXPECT_TRUE(grid.made && grid.usable);
        ASSERT_EQ(shared->Rows().size(), alone->Rows().size());
        for (std::size_t r = 0; r < alone->Rows().size(); ++r)
            EXPECT_EQ(shared->Rows()[r].Points(), alone->Rows()[r].Points()) << "row " << r;
    }
    // A surface without patches gives no grid to share.
    SProjectionSamples none;
    EXPECT_FALSE(CBezSurf().ProjectPolylineToParams(CVertexArray(std::vector<CVertex>{{0, 0, 0}}), none));
    EXPECT_TRUE(none.made);
    EXPECT_FALSE(none.usable);
}

TEST(ModelSpaceLoops, ACircleOnAPlaneBecomesOneClosedParameterLoop)
{
    const CBezSurf plane = Bilinear({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0});
    EXPECT_FALSE(plane.SplitLoopAtSeams(CVertexArray()));
    std::vector<CVertex> points;
    for (int i = 0; i <= 36; ++i) {
        const double a = i * std::numbers::pi / 18;
        points.push_back(CVertex(5 + 2 * std::cos(a), 5 + 2 * std::sin(a), 0));
    }
    points.back() = points.front();
    const std::unique_ptr<CVertexMatrix> rows = plane.MapCurveToParamLoops(Polygon(points));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Rows().size(), 1u);
    const CVertexArray& row = rows->Rows()[0];
    ASSERT_GE(row.GetSize(), 37);
    EXPECT_EQ(row.ClosureGap(), 0);
    for (const CVertex& p : row)
        EXPECT_NEAR(std::hypot(p.x - 0.5, p.y - 0.5), 0.2, 1e-6);
}

TEST(ModelSpaceLoops, ALoopAcrossTheSeamOfARationalCylinderIsCutThere)
{
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    const std::unique_ptr<CNurbsSurf> s = CNurbsSurf::Revolve(CCnurb(CVertex(2, 0, 0), CVertex(2, 0, 3)), turn, "c");
    ASSERT_TRUE(s->IsClosedU());
    const SParamRange r = s->GetParameterRange();
    // Angles -40 .. 40 degrees (the seam lies at 0), heights 1 .. 2.
    std::vector<CVertex> points;
    const auto at = [](double degrees, double z) {
        const double a = degrees * std::numbers::pi / 180;
        return CVertex(2 * std::cos(a), 2 * std::sin(a), z);
    };
    for (int i = 0; i <= 16; ++i)
        points.push_back(at(-40 + 5 * i, 1));
    for (int i = 1; i <= 10; ++i)
        points.push_back(at(40, 1 + 0.1 * i));
    for (int i = 1; i <= 16; ++i)
        points.push_back(at(40 - 5 * i, 2));
    for (int i = 1; i <= 10; ++i)
        points.push_back(at(-40, 2 - 0.1 * i));
    const std::unique_ptr<CVertexMatrix> rows = s->MapCurveToParamLoops(Polygon(points));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Rows().size(), 2u);
    for (const CVertexArray& row : rows->Rows()) {
        const CVertex a = row.Points().front(), b = row.Points().back();
        SCOPED_TRACE(a.x);
        // Both ends on the same seam side, every point's image on the drawn boundary.
        EXPECT_TRUE((a.x == r.umin && b.x == r.umin) || (a.x == r.umax && b.x == r.umax));
        for (const CVertex& p : row) {
            const CVertex q = s->Evaluate(p.x, p.y);
            EXPECT_NEAR(std::hypot(q.x, q.y), 2, 1e-6);
            const double degrees = std::atan2(q.y, q.x) * 180 / std::numbers::pi;
            const bool onSide = std::fabs(std::fabs(degrees) - 40) < 1e-4;
            const bool onEdge = std::fabs(q.z - 1) < 1e-6 || std::fabs(q.z - 2) < 1e-6;
            EXPECT_TRUE(onSide || onEdge) << degrees << " " << q.z;
            EXPECT_LE(std::fabs(degrees), 40 + 1e-4);
        }
    }
}

namespace {

// The tube circle of radius 1 about (3, 0, 0) in the xz plane, turned about z: a torus closed in
// both directions, v = vmin on the outer equator.
std::unique_ptr<CNurbsSurf> Torus()
{
    CCnurb circle(CVertex(3, 0, 0), 0, 2 * std::numbers::pi, 1);
    circle.Rotate(CVertex(3, 0, 0), CVektor(1, 0, 0), std::numbers::pi / 2);
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    return CNurbsSurf::Revolve(circle, turn, "t");
}

// The closed rectangle on Torus() from theta0 to theta0 + 20 degrees about z and -20 .. 20
// degrees about the tube.
std::vector<CVertex> TorusRectangle(double theta0)
{
    const auto at = [](double theta, double phi) {
        const double t = theta * std::numbers::pi / 180, f = phi * std::numbers::pi / 180;
        return CVertex((3 + std::cos(f)) * std::cos(t), (3 + std::cos(f)) * std::sin(t), std::sin(f));
    };
    std::vector<CVertex> points;
    for (int i = 0; i <= 8; ++i)
        points.push_back(at(theta0, -20 + 5 * i));
    for (int i = 1; i <= 10; ++i)
        points.push_back(at(theta0 + 2 * i, 20));
    for (int i = 1; i <= 8; ++i)
        points.push_back(at(theta0 + 20, 20 - 5 * i));
    for (int i = 1; i <= 10; ++i)
        points.push_back(at(theta0 + 20 - 2 * i, -20));
    return points;
}

} // namespace

TEST(ModelSpaceLoops, OnATorusALoopAcrossTheSeamOfVIsCutThereOnly)
{
    const std::unique_ptr<CNurbsSurf> s = Torus();
    ASSERT_TRUE(s->IsClosedU());
    ASSERT_TRUE(s->IsClosedV());
    const SParamRange r = s->GetParameterRange();
    // Around the tube angle 0 at 80 .. 100 degrees about z.
    const std::vector<CVertex> points = TorusRectangle(80);
    const std::unique_ptr<CVertexMatrix> rows = s->MapCurveToParamLoops(Polygon(points));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Rows().size(), 2u);
    for (const CVertexArray& row : rows->Rows()) {
        const CVertex a = row.Points().front(), b = row.Points().back();
        SCOPED_TRACE(a.y);
        EXPECT_TRUE((a.y == r.vmin && b.y == r.vmin) || (a.y == r.vmax && b.y == r.vmax));
        const SBox2D box = row.GetBoundingBox2D();
        // No piece runs across the domain in either direction.
        EXPECT_LT(box.xmax - box.xmin, (r.umax - r.umin) / 2);
        EXPECT_LT(box.ymax - box.ymin, (r.vmax - r.vmin) / 2);
    }
}

TEST(ModelSpaceLoops, OnATorusALoopAroundTheCornerOfBothSeamsFallsIntoFourPieces)
{
    const std::unique_ptr<CNurbsSurf> s = Torus();
    const SParamRange r = s->GetParameterRange();
    // -10 .. 10 degrees about z and about the tube: both seams run through the middle.
    const std::vector<CVertex> points = TorusRectangle(-10);
    const std::unique_ptr<CVertexMatrix> rows = s->MapCurveToParamLoops(Polygon(points));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Rows().size(), 4u);
    int corners = 0;
    for (const CVertexArray& row : rows->Rows()) {
        const SBox2D box = row.GetBoundingBox2D();
        const bool lowU = box.xmax < 0.5, highU = box.xmin > r.umax - 0.5;
        const bool lowV = box.ymax < 0.5, highV = box.ymin > r.vmax - 0.5;
        ASSERT_TRUE((lowU || highU) && (lowV || highV)) << box.xmin << " " << box.ymin;
        corners |= 1 << (2 * highU + highV);
        // One end on the u seam, the other on the v seam.
        const CVertex a = row.Points().front(), b = row.Points().back();
        const auto onU = [&](const CVertex& p) { return p.x == r.umin || p.x == r.umax; };
        const auto onV = [&](const CVertex& p) { return p.y == r.vmin || p.y == r.vmax; };
        EXPECT_TRUE((onU(a) && onV(b)) || (onV(a) && onU(b)));
    }
    EXPECT_EQ(corners, 15); // one piece in every corner of the domain
}

TEST(ModelSpaceLoops, AnOpenCurveKeepsAnOpenRowFromItsStartToItsEnd)
{
    // Parameters are a tenth of the coordinates.
    const CBezSurf plane = Bilinear({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0});
    struct SCase {
        const char* what;
        std::vector<CVertex> curve;
        bool closed;
    } const cases[] = {
        {"a straight edge", {{2, 3, 0}, {8, 3, 0}}, false},
        {"a straight edge ending on the domain border", {{0, 3, 0}, {10, 3, 0}}, false},
        {"a bent edge", {{2, 3, 0}, {8, 3, 0}, {8, 9, 0}}, false},
        {"three sides of a square", {{2, 3, 0}, {8, 3, 0}, {8, 9, 0}, {2, 9, 0}}, false},
        {"a loop with a gap far below its size", {{2, 3, 0}, {8, 3, 0}, {8, 9, 0}, {2, 9, 0}, {2, 3.01, 0}}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<CVertexMatrix> rows = plane.MapCurveToParamLoops(Polygon(c.curve));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->Rows().size(), 1u);
        const CVertexArray& row = rows->Rows()[0];
        ASSERT_GE(row.GetSize(), 2);
        EXPECT_NEAR(row[0].x, c.curve.front().x / 10, 1e-9);
        EXPECT_NEAR(row[0].y, c.curve.front().y / 10, 1e-9);
        if (c.closed) {
            EXPECT_EQ(row.ClosureGap(), 0);
        } else {
            const CVertex& last = row[row.GetSize() - 1];
            EXPECT_NEAR(last.x, c.curve.back().x / 10, 1e-9);
            EXPECT_NEAR(last.y, c.curve.back().y / 10, 1e-9);
            EXPECT_EQ(row.GetSize(), static_cast<std::int64_t>(c.curve.size()));
        }
    }
    // A curve that maps onto one parameter point cuts nothing: no rows.
    EXPECT_FALSE(plane.MapCurveToParamLoops(Polygon({{5, 5, 0}, {5, 5, 0}})));
}

namespace {

// The rational cylinder of radius 2 about z, heights 0 .. 3, closed in u with its seam at +x.
std::unique_ptr<CNurbsSurf> RationalCylinder()
{
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    return CNurbsSurf::Revolve(CCnurb(CVertex(2, 0, 0), CVertex(2, 0, 3)), turn, "c");
}

// The closed polygon of the ring at height z on RationalCylinder(), begun at `start` degrees
// and run the way `sign` says.
std::vector<CVertex> Ring(double z, double start, double sign)
{
    std::vector<CVertex> points;
    for (int i = 0; i <= 72; ++i) {
        const double a = (start + sign * 5 * i) * std::numbers::pi / 180;
        points.push_back(CVertex(2 * std::cos(a), 2 * std::sin(a), z));
    }
    points.back() = points.front();
    return points;
}

} // namespace

// A ring round a closed direction crosses its seam once: one row from one seam side to the
// other, whichever point the ring begins at and whichever way it runs. Both walks over the
// ring end at the crossing, each from its own side.
TEST(ModelSpaceLoops, ARingRoundTheSeamOfARationalCylinderIsOneRowFromSideToSide)
{
    const std::unique_ptr<CNurbsSurf> s = RationalCylinder();
    ASSERT_TRUE(s->IsClosedU());
    ASSERT_TRUE(s->IsRational());
    const SParamRange r = s->GetParameterRange();
    struct SCase {
        double start, sign;
    } const cases[] = {{90, 1}, {90, -1}, {200, 1}, {300, -1}, {5, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.start * c.sign);
        const std::unique_ptr<CVertexMatrix> rows = s->MapCurveToParamLoops(Polygon(Ring(1.5, c.start, c.sign)));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->Rows().size(), 1u);
        const CVertexArray& row = rows->Rows()[0];
        ASSERT_GE(row.GetSize(), 2);
        const CVertex a = row.Points().front(), b = row.Points().back();
        EXPECT_TRUE((a.x == r.umin && b.x == r.umax) || (a.x == r.umax && b.x == r.umin)) << a.x << " " << b.x;
        // Straight on across the range: every step the same way, every point on the ring.
        const double way = b.x - a.x;
        for (std::int64_t i = 0; i < row.GetSize(); ++i) {
            const CVertex q = s->Evaluate(row[i].x, row[i].y);
            EXPECT_NEAR(q.z, 1.5, 1e-6) << i;
            if (i > 0)
                EXPECT_GT((row[i].x - row[i - 1].x) * way, 0.0) << i;
        }
    }
}

// A plane folded back onto itself: along v it runs out from x = 0 to x = 3, then back to
// x = 1.5, so its far end lies on the way out as well. On the way out y runs slower in u than
// on the end row, so samples of the other sheet lie nearer to points of the end row than its
// own samples do. A curve along the end row maps to one row on one sheet, never hopping between
// the two, which would tear its image in the parameter plane apart.
TEST(ModelSpaceLoops, ACurveOnAFoldedSurfaceStaysOnTheSheetItWalksOn)
{
    CPointGrid g(4, 7);
    const double out[7] = {0, 1, 2, 3, 2.5, 2, 1.5};
    const double slow[4] = {0, 0.05, 0.2, 1};
    for (std::uint32_t r = 0; r < 7; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            g(c, r) = CVertex(out[r], r < 5 ? slow[c] : c / 3.0, 0);
    const CBezSurf folded(g, COrder({3}), COrder({3, 3}), nullptr);
    CVertexArray edge;
    for (int k = 0; k <= 40; ++k)
        edge.Add(CVertex(1.5, k / 40.0, 0));
    const std::unique_ptr<CVertexArray> params = folded.ProjectPolylineToParams(edge);
    ASSERT_TRUE(params);
    ASSERT_EQ(params->GetSize(), edge.GetSize());
    for (std::int64_t i = 0; i < params->GetSize(); ++i) {
        SCOPED_TRACE(i);
        const CVertex& p = (*params)[i];
        EXPECT_NEAR(folded.Evaluate(p.x, p.y).DistanceTo(edge[i]), 0, 1e-9);
        EXPECT_NEAR(p.y, (*params)[0].y, 1e-9); // one sheet all along
    }
}

// Half a cone, bounded by the two lines from its apex half a turn apart and the arc between
// them at the rim: the loop runs over the pole, and across it the stretch from one line to
// the other is half a turn either way; only the loop's own winding tells which. The loop's
// ends lie a little apart, as a boundary chained from edges often does: it is still a loop,
// and maps to one closed row round its half, never across the seam (at angle 0).
TEST(ModelSpaceLoops, ALoopOverTheApexOfAConeMapsRoundItsOwnHalf)
{
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    const std::unique_ptr<CNurbsSurf> cone = CNurbsSurf::Revolve(CCnurb(CVertex(0, 0, 0), CVertex(2, 0, 3)), turn, "c");
    ASSERT_TRUE(cone->IsClosedU());
    const SParamRange r = cone->GetParameterRange();
    const auto rim = [](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return CVertex(2 * std::cos(a), 2 * std::sin(a), 3);
    };
    struct SCase {
        double from;
        bool reversed;
    } const cases[] = {{90, false}, {90, true}, {150, false}, {150, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.from + (c.reversed ? 1000 : 0));
        // Down the line at `from`, up the one half a turn on, back along the rim.
        std::vector<CVertex> loop = {rim(c.from), CVertex(0, 0, 0)};
        for (int k = 0; k <= 36; ++k)
            loop.push_back(rim(c.from + 180 - 5 * k));
        loop.back() = rim(c.from + 0.005); // the gap
        if (c.reversed)
            std::reverse(loop.begin(), loop.end());
        const std::unique_ptr<CVertexMatrix> rows = cone->MapCurveToParamLoops(Polygon(loop));
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->Rows().size(), 1u);
        const CVertexArray& row = rows->Rows()[0];
        EXPECT_EQ(row.ClosureGap(), 0);
        for (std::int64_t i = 0; i < row.GetSize(); ++i)
            EXPECT_TRUE(row[i].x > r.umin && row[i].x < r.umax) << i << ": " << row[i].x << " " << row[i].y;
    }
}

// A flat patch whose far border bulges out in its plane, bounded along that border by a chain of
// short chords between border points, as an edge shared with a neighbour face may come: the
// chords run a little inside the border, within a ten-thousandth of the loop's size. They map
// onto the border itself, or the rows would cut a sliver off along it that a mesh trim takes for
// a loop of its own.
TEST(ModelSpaceLoops, ChordsAlongABorderOfTheDomainMapOntoTheBorder)
{
    CPointGrid g(4, 2);
    for (std::uint32_t c = 0; c < 4; ++c) {
        g(c, 0) = CVertex(c, 0, 0);
        g(c, 1) = CVertex(c, c == 1 || c == 2 ? 1.3 : 1.0, 0);
    }
    const CBezSurf patch(g, COrder({3}), COrder({1}), nullptr);
    const SParamRange r = patch.GetParameterRange();
    std::vector<CVertex> loop = {patch.Evaluate(r.umin, r.vmin), patch.Evaluate(r.umax, r.vmin)};
    for (int k = 0; k <= 30; ++k)
        loop.push_back(patch.Evaluate(r.umax + (r.umin - r.umax) * k / 30.0, r.vmax));
    loop.push_back(loop.front());
    const std::unique_ptr<CVertexMatrix> rows = patch.MapCurveToParamLoops(Polygon(loop));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Rows().size(), 1u);
    int along = 0;
    for (const CVertex& p : rows->Rows()[0]) {
        if (p.y <= r.vmin + 0.9 * (r.vmax - r.vmin))
            continue;
        ++along;
        EXPECT_EQ(p.y, r.vmax) << p.x;
    }
    EXPECT_GE(along, 2); // on the border the chain is one straight row
    // The snap reaches no further than that: a chord half as deep as the loop is wide stays.
    const std::unique_ptr<CVertexMatrix> deep =
        patch.MapCurveToParamLoops(Polygon({loop[0], loop[1], loop[2], loop[32], loop[0]}));
    ASSERT_TRUE(deep);
    ASSERT_EQ(deep->Rows().size(), 1u);
    EXPECT_TRUE(std::any_of(deep->Rows()[0].begin(), deep->Rows()[0].end(),
                            [&](const CVertex& p) { return p.y > r.vmin && p.y < 0.95 * r.vmax; }));
}
