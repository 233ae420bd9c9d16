/*
 * Checks the ways a CNurbsSurf is built from other geometry: Bezier patches, two curves, an
 * extrusion, a revolution, a sphere, a cone, and a net with knots and trim loops. The tests
 * compare control nets, weights and span counts with values worked out by hand, and evaluated
 * points with the source curve or surface. One further test edits a net in place and lets
 * FindDegenerateBoundaries repair its collapsed edge. Nets and knots come mostly from the fixtures
 * in nurbs_test.
 */
#include "NurbsSurfFixtures.h"

#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace nurbs_test;

namespace {

// The entries of du and dv are the patch degrees. Neighbouring patches share their border points,
// so a direction has 1 + the sum of its degrees: {3, 3, 3} gives 10 columns and {3, 3} gives 7
// rows.
CBezSurf Bezier(std::vector<std::uint8_t> du, std::vector<std::uint8_t> dv)
{
    std::uint32_t columns = 1, rows = 1;
    for (auto d : du)
        columns += d;
    for (auto d : dv)
        rows += d;
    return CBezSurf(NurbsNet(columns, rows), du, dv, nullptr, CString("bez"));
}

// The length of the cross product is the distance only when axis has length 1, so callers must
// pass a unit vector.
double AxisDistance(const CVertex& p, const CVertex& o, const CVektor& axis)
{
    return axis.Cross(p - o).Length();
}

} // namespace

TEST(NurbsSurfBuilders, BezierSurfaceBecomesTheSameNurbsSurface)
{
    const CBezSurf bez = Bezier({3, 3, 3}, {3, 3});
    const auto geo = bez.ToNurbs();
    const auto* s = dynamic_cast<const CNurbsSurf*>(geo.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetOrderU(), 4);
    EXPECT_EQ(s->GetOrderV(), 4);
    // Nu counts empty spans between repeated knots too: 10 columns of order 4 give 10 - 4 + 1 = 7,
    // though only three intervals have any length.
    EXPECT_EQ(s->GetNu(), 7);
    EXPECT_EQ(s->GetNv(), 4);
    EXPECT_EQ(s->GetNet().GetColumns(), 10u);
    EXPECT_EQ(s->GetNet().GetRows(), 7u);
    EXPECT_EQ(s->GetNet().Cells(), bez.GetControlGrid().Cells());
    // An interior knot is repeated as often as the degree, 3, which keeps the patch corners as
    // control points; the end knots are repeated as often as the order, 4.
    EXPECT_EQ(s->GetKnotsU().GetMultiplicity(1.0), 3);
    EXPECT_EQ(s->GetKnotsU().GetMultiplicity(0.0), 4);
    EXPECT_EQ(s->GetName(), CString("bez"));
    EXPECT_FALSE(s->IsRational());
    for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{1.5, 1.7}, std::pair{2.9, 2.0}})
        ExpectNurbsNear(s->Evaluate(u, v), bez.Evaluate(u, v));
}

TEST(NurbsSurfBuilders, MixedBezierDegreesAreRaisedFirst)
{
    // Columns of degree 2 and 3 can share one knot vector only at the higher degree, hence order 4
    // in u; the single degree 1 in v stays at order 2.
    const CBezSurf bez = Bezier({2, 3}, {1});
    const CNurbsSurf s(bez);
    EXPECT_EQ(s.GetOrderU(), 4);
    EXPECT_EQ(s.GetOrderV(), 2);
    for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{1.5, 0.7}})
        ExpectNurbsNear(s.Evaluate(u, v), bez.Evaluate(u, v));
}

TEST(NurbsSurfBuilders, RuledSurfaceGivesTheWeightlessCurveWeightsOne)
{
    const CCnurb arc(CVertex(), 0.0, kPi / 2, 2.0);
    CPointGrid line(3, 1);
    for (std::uint32_t j = 0; j < 3; ++j)
        line(j, 0) = CVertex(j, 0, 5);
    // Built on the arc's own knots with 3 points of order 3, so both curves have the same layout
    // and their points pair up column by column. The empty grid means no weights.
    const CCnurb straight(3, line, CGrid2D(), arc.GetKnots());
    const CNurbsSurf s(arc, straight, CString("ruled"));
    EXPECT_TRUE(s.IsRational());
    EXPECT_EQ(s.GetWeight(1, 1), 1.0) << "not the 0 an empty weight row would leave";
    for (double t : {0.0, 0.4, 1.0, 1.5}) {
        ExpectNurbsNear(s.Evaluate(t, 0.0), arc.GetPoint(t));
        ExpectNurbsNear(s.Evaluate(t, 1.0), straight.GetPoint(t));
    }
}

TEST(NurbsSurfBuilders, ExtrusionOfAClosedCurveAndOfEqualWeights)
{
    const CCnurb circle(CVertex(), 0.0, 2 * kPi, 1.0);
    const CNurbsSurf tube(circle, CVektor(0, 0, 3), CString("tube"));
    EXPECT_TRUE(tube.IsClosedU());
    EXPECT_FALSE(tube.IsClosedV());
    EXPECT_TRUE(tube.IsRational());
    // v runs from 0 to 1 over the extrusion vector, so v = 0.5 lifts the circle's point by half of
    // 3.
    ExpectNurbsNear(tube.Evaluate(1.0, 0.5), circle.GetPoint(1.0) + CVektor(0, 0, 1.5));

    // pts(0, 0) is left as the grid creates it; the midpoint (0.5, 0.5, 0) expected below relies
    // on that being the origin.
    CPointGrid pts(2, 1);
    pts(1, 0) = CVertex(1, 0, 0);
    const CCnurb weighted(2, pts, CGrid2D(2, 1, 2.0), CKnotenvektor(2, 1));
    const CNurbsSurf flat(weighted, CVektor(0, 1, 0), CString());
    EXPECT_FALSE(flat.IsRational()) << "equal weights give a polynomial net";
    ExpectNurbsNear(flat.Evaluate(0.5, 0.5), CVertex(0.5, 0.5, 0));
}

TEST(NurbsSurfBuilders, RevolvedLineIsACylinder)
{
    const CCnurb line(CVertex(2, 0, 0), CVertex(2, 0, 5));
    SRevolution rev;
    rev.axisDirection = CVektor(0, 0, 1);
    rev.endAngle = 2 * kPi;
    const auto s = CNurbsSurf::Revolve(line, rev, CString("cyl"));
    // Each quarter turn adds two columns to the first one: 2 * 4 + 1 = 9.
    EXPECT_EQ(s->GetNet().GetColumns(), 9u);
    EXPECT_EQ(s->GetNu(), 7) << "4 arc segments: 9 points of order 3";
    EXPECT_TRUE(s->IsClosedU());
    EXPECT_TRUE(s->IsRational());
    // Points on the circle have weight 1, the corner points between them cos 45 degrees, half of a
    // quarter turn.
    const double expected[] = {1, std::sqrt(0.5), 1, std::sqrt(0.5), 1};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(s->GetWeight(static_cast<std::uint32_t>(j), 0), expected[j], 1e-12);
    // Angles between the knots are sampled as well, because there the radius is right only if the
    // weights are.
    for (double u : {0.0, 0.7, 2.0, 4.5, 6.0})
        for (double v : {0.0, 0.5, 1.0})
            EXPECT_NEAR(AxisDistance(s->Evaluate(u, v), CVertex(), CVektor(0, 0, 1)), 2.0, 1e-12);

    // A profile point on the axis gets the radius 1e-6.
    const CCnurb toAxis(CVertex(0, 0, 0), CVertex(1, 0, 1));
    const auto cone = CNurbsSurf::Revolve(toAxis, rev, CString());
    EXPECT_NEAR(AxisDistance(cone->GetNet()(0, 0), CVertex(), CVektor(0, 0, 1)), 1e-6, 1e-15);
}

TEST(NurbsSurfBuilders, QuarterTurnIsOneArcSegment)
{
    const CCnurb line(CVertex(1, 2, 0), CVertex(1, 3, 1));
    SRevolution rev;
    rev.axisPoint = CVertex(1, 1, 0);
    rev.axisDirection = CVektor(0, 0, 1);
    rev.endAngle = kPi / 2;
    const auto s = CNurbsSurf::Revolve(line, rev, CString());
    EXPECT_EQ(s->GetNet().GetColumns(), 3u);
    EXPECT_NEAR(s->GetWeight(1, 0), std::cos(kPi / 4), 1e-12);
    // Starts on the profile, turns by 90 degrees about the axis.
    ExpectNurbsNear(s->Evaluate(0.0, 0.0), CVertex(1, 2, 0), 1e-12);
    // The profile's end (1, 3, 1) lies 2 from the axis in +y; the quarter turn moves that offset
    // to -x, giving (-1, 1, 1).
    ExpectNurbsNear(s->Evaluate(kPi / 2, 1.0), CVertex(1 - 2, 1, 1), 1e-12);
}

TEST(NurbsSurfBuilders, SphereAboutAPoint)
{
    const CVertex c(1, 2, 3);
    const CNurbsSurf s(c, 10.0, CString("ball"));
    EXPECT_EQ(s.GetName(), CString("ball"));
    const SParamRange r = s.GetParameterRange();
    EXPECT_NEAR(r.umax, 2 * kPi, 1e-12);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double u = r.umin + i * (r.umax - r.umin) / 8, v = r.vmin + j * (r.vmax - r.vmin) / 8;
            EXPECT_NEAR(s.Evaluate(u, v).DistanceTo(c), 10.0, 1e-9);
        }
    // The rows next to the poles stay about 0.01 from the axis.
    const CPointGrid& net = s.GetNet();
    for (std::uint32_t row : {0u, net.GetRows() - 1})
        EXPECT_NEAR(AxisDistance(net(0, row), c, CVektor(0, 0, 1)), 0.01, 1e-4);
}

TEST(NurbsSurfBuilders, PointedAndBluntCones)
{
    // At 45 degrees the radius grows by as much as the height, so the opened tip of radius 0.001
    // sits at z = 0.001.
    const CConical pointed(CVertex(0, 0, 0), CVektor(0, 0, 1), 0.0, kPi / 4, CVektor(1, 0, 0));
    const auto a = CNurbsSurf::MakeCone(pointed, 2.0);
    EXPECT_EQ(a->GetName(), CString("Rotsurf"));
    EXPECT_NEAR(AxisDistance(a->GetNet()(0, 0), CVertex(), CVektor(0, 0, 1)), 0.001, 1e-9);
    EXPECT_NEAR(a->GetNet()(0, 0).z, 0.001, 1e-9) << "at the height where the cone has that radius";

    const CConical blunt(CVertex(0, 0, 1), CVektor(0, 0, 1), 5.0, kPi / 4, CVektor(1, 0, 0));
    const auto b = CNurbsSurf::MakeCone(blunt, 2.0);
    EXPECT_NEAR(AxisDistance(b->GetNet()(0, 0), CVertex(0, 0, 1), CVektor(0, 0, 1)), 5.0, 1e-12);
    EXPECT_NEAR(b->GetNet()(0, 0).z, 1.0, 1e-12);
    const CPointGrid& net = b->GetNet();
    // Height 2 at 45 degrees adds 2 to the radius 5, and the base at z = 1 puts the top at z = 3.
    EXPECT_NEAR(AxisDistance(net(0, net.GetRows() - 1), CVertex(0, 0, 1), CVektor(0, 0, 1)), 7.0, 1e-12);
    EXPECT_NEAR(net(0, net.GetRows() - 1).z, 3.0, 1e-12);
}

TEST(NurbsSurfBuilders, CollapsedRowIsOpenedAlongTheNearestOpenEdge)
{
    CNurbsSurf s = Surface(3, 3, {0, 1, 2}, {0, 1, 2}, true);
    CPointGrid& net = s.Net();
    for (std::uint32_t c = 0; c < net.GetColumns(); ++c)
        net(c, 0) = CVertex(0, 0, 7); // a pole
    // A copy, taken before the repair, to show that only points move and the weights stay.
    const CGrid2D weights = s.GetWeights();
    // Returns true and also changes the net; the reference taken above sees the moved points.
    EXPECT_TRUE(s.FindDegenerateBoundaries());
    for (std::uint32_t c = 1; c < net.GetColumns(); ++c) {
        const CVektor e = net(c, 0) - net(c - 1, 0);
        EXPECT_NEAR(e.Length(), 1.01e-4, 1e-6);
        // The first is opened along the nearest open edge, row 1's first; each later one along
        // the edge just opened before it, which is nearer and found first.
        const CVektor d = net(1, 1) - net(0, 1);
        // The absolute value accepts either direction along the edge.
        EXPECT_NEAR(std::fabs(e.Dot(d)) / (e.Length() * d.Length()), 1.0, 1e-9);
    }
    EXPECT_EQ(s.GetWeights().Cells(), weights.Cells());
    EXPECT_TRUE(s.FindDegenerateBoundaries()) << "nothing left to repair";

    // A v edge of 0.005 is no collapsed edge.
    CNurbsSurf t = Surface(3, 3, {0, 1, 2}, {0, 1, 2}, false);
    t.Net()(2, 1) = t.Net()(2, 0) + CVektor(0, 0.005, 0);
    const CPointGrid before = t.GetNet();
    EXPECT_TRUE(t.FindDegenerateBoundaries());
    EXPECT_EQ(t.GetNet().Cells(), before.Cells());

    // Every point equal: both directions collapsed, nothing changes.
    CNurbsSurf u = Surface(3, 3, {0, 1, 2}, {0, 1, 2}, false);
    for (CVertex& p : u.Net().Cells())
        p = CVertex(1, 1, 1);
    // With no open edge anywhere there is no direction to open along, so the result is false.
    EXPECT_FALSE(u.FindDegenerateBoundaries());
    for (const CVertex& p : u.GetNet().Cells())
        EXPECT_EQ(p, CVertex(1, 1, 1));
}

TEST(NurbsSurfBuilders, ReadersConstructorTakesNetKnotsAndParameterLoops)
{
    CFaceLoops loops;
    loops.loopSpace = LOOPS_IN_PARAMETER_SPACE;
    loops.trimKind = TRIM_GENERAL;
    CPointGrid square(5, 1);
    const CVertex corners[] = {{0.5, 0.2, 0}, {1.5, 0.2, 0}, {1.5, 0.8, 0}, {0.5, 0.8, 0}, {0.5, 0.2, 0}};
    for (std::uint32_t i = 0; i < 5; ++i)
        square(i, 0) = corners[i];
    // Five points make four segments, the last point repeating the first to close the loop.
    loops.SetOuterLoop(std::make_unique<CCseg>(square, 4, 1));
    const CNurbsSurf s(4, 3, Clamped(4, {0, 1, 2}), Clamped(3, {0, 2}), NurbsNet(5, 3), loops, CString("step"));
    EXPECT_EQ(s.GetNu(), 2);
    EXPECT_EQ(s.GetNv(), 1);
    EXPECT_FALSE(s.IsRational());
    EXPECT_EQ(s.GetTrimType(), TRIM_GENERAL);
    EXPECT_EQ(s.GetName(), CString("step"));
    // Clamped knots make the surface pass through its corner control points, so these can be
    // compared directly.
    ExpectNurbsNear(s.Evaluate(0, 0), NurbsNet(5, 3)(0, 0));
    ExpectNurbsNear(s.Evaluate(2, 2), NurbsNet(5, 3)(4, 2));

    loops.Destroy();

    // Loops in model space: the same square drawn on the surface comes back as the loop.
    CPointGrid drawn(41, 1);
    for (std::uint32_t i = 0; i <= 40; ++i) {
        // Ten steps per side: i = 13 is side 1, k = 3, the point (1.5, 0.38). i = 40 gives side 4,
        // the closing corner; the std::min calls keep both corner reads inside the array then.
        const std::uint32_t side = i / 10, k = i % 10;
        const CVertex a = corners[std::min<std::uint32_t>(side, 3)], b = corners[std::min<std::uint32_t>(side + 1, 4)];
        const CVertex p = side == 4 ? corners[4] : a + (b - a) * (k / 10.0);
        drawn(i, 0) = s.Evaluate(p.x, p.y);
    }
    CFaceLoops model;
    model.loopSpace = LOOPS_IN_MODEL_SPACE;
    model.trimKind = TRIM_GENERAL;
    model.SetOuterLoop(std::make_unique<CCseg>(drawn, 40, 1));
    const CNurbsSurf m(4, 3, Clamped(4, {0, 1, 2}), Clamped(3, {0, 2}), NurbsNet(5, 3), model, CString("m"));
    EXPECT_EQ(m.GetName(), CString("m"));
    ASSERT_EQ(m.GetTrimLoopCount(), 1);
    // Building the surface from model loops leaves no mesh behind.
    EXPECT_EQ(m.GetTrirep(), nullptr);
    // The drawn chords leave the curved surface a little between their ends.
    const SBox2D box = m.GetTrimLoop(0)->GetBoundingBox2D();
    EXPECT_NEAR(box.xmin, 0.5, 5e-3);
    EXPECT_NEAR(box.xmax, 1.5, 5e-3);
    EXPECT_NEAR(box.ymin, 0.2, 5e-3);
    EXPECT_NEAR(box.ymax, 0.8, 5e-3);
    model.Destroy();
}
