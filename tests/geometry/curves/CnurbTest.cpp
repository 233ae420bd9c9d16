/*
 * Checks a spline curve class against results found by other means: differences of its own points,
 * a twin curve without weights, and plain circle geometry. Small builders turn literal lists into
 * one-column grids and a knot vector, which go into the constructor that takes order, points,
 * weights and knots. Arcs come from a second constructor taking centre, two angles and radius.
 * Each test builds its own curves and shares no state with the others, so they can run in any
 * order.
 */
#include "geometry/core/Matrix.h"
#include "geometry/curves/Cnurb.h"

#include "geometry/core/RefusedGeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

CPointGrid Row(std::initializer_list<CVertex> pts)
{
    CPointGrid g(static_cast<std::uint32_t>(pts.size()), 1);
    std::copy(pts.begin(), pts.end(), g.Cells().begin());
    return g;
}

// Has the same n by 1 shape as Row, so weight i belongs to point i; the constructor must refuse a
// differing count.
CGrid2D Weights(std::initializer_list<double> w)
{
    CGrid2D g(static_cast<std::uint32_t>(w.size()), 1);
    std::copy(w.begin(), w.end(), g.Cells().begin());
    return g;
}

CKnotenvektor Knots(int order, std::vector<double> k)
{
    CKnotenvektor v;
    v.SetKnots(order, std::move(k));
    return v;
}

// A rational cubic with two spans of unequal length.
CCnurb RationalCubic()
{
    // Five points of order 4 need 5 + 4 = 9 knots. The ends repeat four times, which leaves the
    // spans 0 to 0.3 and 0.3 to 2.
    return CCnurb(4, Row({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 2}, {6, -1, 0}}), Weights({1, 2, 0.5, 3, 1}),
                  Knots(4, {0, 0, 0, 0, 0.3, 2, 2, 2, 2}));
}

double PointDist(const CVertex& a, const CVertex& b)
{
    const CVektor d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

double Norm(const CVektor& d)
{
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST(CnurbEvaluation, DerivativesMatchDifferencesOfThePoints)
{
    const CCnurb rational = RationalCubic();
    ASSERT_TRUE(rational.IsRational());
    ASSERT_TRUE(rational.IsValid());
    // An empty weight grid means no weights, so this twin differs from the rational curve in
    // nothing else.
    const CCnurb plain(4, rational.GetControlPoints(), CGrid2D(), rational.GetKnots());
    const double h = 1e-5;
    for (const CCnurb* c : {&rational, &plain}) {
        // The samples stay at least 0.01 from the knots, far more than h, so t - h and t + h lie
        // in the same span and inside the range.
        for (double t : {0.01, 0.15, 0.29, 0.31, 1.0, 1.99}) {
            SCOPED_TRACE(t);
            const CVektor d1 = (c->GetPoint(t + h) - c->GetPoint(t - h)) / (2 * h);
            // Dividing by h * h = 1e-10 magnifies rounding in the points, hence the looser bound
            // of 1e-3 for the second derivative.
            const CVektor d2 = ((c->GetPoint(t + h) - c->GetPoint(t)) - (c->GetPoint(t) - c->GetPoint(t - h))) / (h * h);
            CVektor d[2];
            c->GetDerivs(t, d);
            EXPECT_LT(Norm(d[0] - d1), 1e-5 * (1 + Norm(d1)));
            EXPECT_LT(Norm(d[1] - d2), 1e-3 * (1 + Norm(d2)));
            EXPECT_LT(Norm(c->GetTangent(t) - d[0]), 1e-12);
            EXPECT_LT(Norm(c->GetSecondDeriv(t) - d[1]), 1e-12);
        }
    }
    // The ends interpolate the end points; the weights pull the curve.
    EXPECT_EQ(rational.GetStartPoint(), CVertex(0, 0, 0));
    EXPECT_LT(PointDist(rational.GetEndPoint(), CVertex(6, -1, 0)), 1e-12);
    EXPECT_GT(PointDist(rational.GetPoint(1.0), plain.GetPoint(1.0)), 0.1);
}

TEST(CnurbEvaluation, EqualWeightsMakeACurveThatIsNotRational)
{
    const CPointGrid pts = Row({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 2}});
    const CKnotenvektor knots(3, 2);
    // The spread of 5e-7 must count as equal, while 2e-6 further down must not; this brackets the
    // tolerance from both sides.
    const CCnurb twos(3, pts, Weights({2, 2, 2 + 5e-7, 2}), knots);
    const CCnurb plain(3, pts, CGrid2D(), knots);
    EXPECT_FALSE(twos.IsRational());
    EXPECT_EQ(twos.GetWeightColumns(), 0);
    for (double t : {0.0, 0.7, 1.5, 2.0})
        EXPECT_LT(PointDist(twos.GetPoint(t), plain.GetPoint(t)), 1e-12);
    // Beyond the tolerance the weights stay.
    EXPECT_TRUE(CCnurb(3, pts, Weights({2, 2, 2 + 2e-6, 2}), knots).IsRational());
}

TEST(CnurbEvaluation, ReadersConstructorRefusesInconsistentInput)
{
    const CPointGrid four = Row({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}});
    struct Case {
        const char* why;
        int order;
        CPointGrid points;
        CGrid2D weights;
        CKnotenvektor knots;
    };
    // Four points of order 3 need 7 knots, so the short list has 6, while the descending one has
    // the right count and fails on its order. The last two rows also have the right count, 6 for
    // order 2, and break only the multiplicity limits.
    const Case cases[] = {
        {"order 0", 0, four, {}, CKnotenvektor(0, 3)},
        {"order 17", 17, four, {}, CKnotenvektor(16, 1)},
        {"fewer points than the order", 4, Row({{0, 0, 0}, {1, 0, 0}}), {}, CKnotenvektor(4, 1)},
        {"three weights for four points", 3, four, Weights({1, 1, 2}), CKnotenvektor(3, 2)},
        {"a zero weight", 3, four, Weights({1, 0, 2, 1}), CKnotenvektor(3, 2)},
        {"knot vector of another order", 3, four, {}, CKnotenvektor(2, 3)},
        {"a short knot list", 3, four, {}, Knots(3, {0, 0, 0, 1, 1, 1})},
        {"descending knots", 3, four, {}, Knots(3, {0, 0, 0, 2, 1, 1, 1})},
        {"interior knot as often as the order", 2, four, {}, Knots(2, {0, 0, 1, 1, 2, 2})},
        {"end knot above the order", 2, four, {}, Knots(2, {0, 0, 0, 1, 2, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(CCnurb(c.order, c.points, c.weights, c.knots), CRefusedGeometry);
    }
    // Interior multiplicity order - 1 (a corner) is accepted; the flag starts at 0.
    const CCnurb kink(3, Row({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}, {4, 0, 0}}), {},
                      Knots(3, {0, 0, 0, 1, 1, 2, 2, 2}));
    EXPECT_TRUE(kink.IsValid());
    EXPECT_EQ(kink.GetFlag(), 0);
    // Counts knot intervals, 5 - 3 + 1 = 3, including the empty one between the two knots at 1.
    EXPECT_EQ(kink.GetSegmentCount(), 3);
    EXPECT_LT(PointDist(kink.GetPoint(1.0), CVertex(2, 1, 0)), 1e-15);
}

TEST(CnurbArc, QuarterArcAndFullCircle)
{
    const CVertex centre(1, 2, 0);
    const CCnurb quarter(centre, 0.0, std::numbers::pi / 2, 2.0);
    ASSERT_EQ(quarter.GetPointCount(), 3);
    EXPECT_EQ(quarter.GetOrder(), 3);
    EXPECT_NEAR(quarter.GetWeight(1), std::cos(std::numbers::pi / 4), 1e-15);
    // The knots are the angles in radians, so the parameter range equals the sweep and is not
    // scaled to 0 to 1.
    EXPECT_EQ(quarter.GetKnots().GetExpandedKnots(),
              (std::vector<double>{0, 0, 0, std::numbers::pi / 2, std::numbers::pi / 2, std::numbers::pi / 2}));

    const CCnurb full(centre, 0.0, 2 * std::numbers::pi, 2.0);
    // Four quarter pieces share their joints: 4 * 2 + 1 = 9 points and 9 + 3 = 12 knots. Three of
    // the 7 segments below are empty, one at each double interior knot.
    EXPECT_EQ(full.GetPointCount(), 9);
    EXPECT_EQ(full.GetKnotCount(), 12);
    EXPECT_EQ(full.GetKnots().GetCount(), 12);
    EXPECT_TRUE(full.IsClosed(1e-9));
    EXPECT_EQ(full.GetSegmentCount(), 7);
    for (const CCnurb* c : {&quarter, &full}) {
        ASSERT_TRUE(c->IsValid());
        for (int i = 0; i <= 40; ++i) {
            const double t = c->GetT0() + (c->GetTn() - c->GetT0()) * i / 40.0;
            EXPECT_NEAR(PointDist(c->GetPoint(t), centre), 2.0, 1e-12);
        }
    }
    // The piece joints sit at their angles.
    const CVertex p = full.GetPoint(std::numbers::pi);
    EXPECT_LT(PointDist(p, CVertex(-1, 2, 0)), 1e-12);
}

TEST(CnurbArc, DescendingAnglesRunClockwiseOverTheSameRange)
{
    const CCnurb cw(CVertex(), std::numbers::pi / 2, 0.0, 1.0);
    EXPECT_NEAR(cw.GetT0(), 0.0, 1e-15);
    EXPECT_NEAR(cw.GetTn(), std::numbers::pi / 2, 1e-15);
    EXPECT_LT(PointDist(cw.GetStartPoint(), CVertex(0, 1, 0)), 1e-12);
    EXPECT_LT(PointDist(cw.GetEndPoint(), CVertex(1, 0, 0)), 1e-12);
    // Clockwise from the top of the circle x grows; a counter-clockwise run would give a negative
    // value here.
    EXPECT_GT(cw.GetTangent(0.5).x, 0.0);
}

// A moved arc stays an arc of the same radius about the moved centre, inside its box.
TEST(CnurbArc, TransformMovesTheCurveAndTheBoxEnclosesIt)
{
    CCnurb arc(CVertex(1, 2, 0), 0.0, std::numbers::pi, 2.0);
    CMatrix move = CMatrix::Identity4();
    move.Translate(CVektor(10, 0, 5));
    arc.Transform(move);
    // Read after the move, so a box still describing the old position would fail the checks below.
    const SBox3D box = arc.GetBoundingBox();
    for (int i = 0; i <= 20; ++i) {
        const CVertex p = arc.GetPoint(arc.GetT0() + (arc.GetTn() - arc.GetT0()) * i / 20.0);
        EXPECT_NEAR(PointDist(p, CVertex(11, 2, 5)), 2.0, 1e-12);
        // Points on the box's faces may round a last bit outside.
        EXPECT_TRUE(p.x >= box.xmin - 1e-12 && p.x <= box.xmax + 1e-12 && p.y >= box.ymin - 1e-12 &&
                    p.y <= box.ymax + 1e-12 && p.z >= box.zmin - 1e-12 && p.z <= box.zmax + 1e-12);
    }
}

TEST(CnurbClone, CopiesAsCnurb)
{
    const CCnurb c = RationalCubic();
    const std::unique_ptr<CGeo> copy = CGeo::Clone(&c);
    ASSERT_TRUE(copy && copy->IsCnurb());
    EXPECT_TRUE(copy->IsRational());
    // Compared exactly, because the same points, weights and knots must go through the same
    // arithmetic.
    EXPECT_EQ(copy->GetPoint(0.7), c.GetPoint(0.7));
}

} // namespace
