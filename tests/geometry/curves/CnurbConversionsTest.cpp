#include "geometry/core/VertexArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"

#include "geometry/GeoExpect.h"
#include "geometry/core/Pi.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// x^2 / 4 + y^2 = 1.
double EllipseResidual(const CVertex& p)
{
    return p.x * p.x / 4.0 + p.y * p.y - 1.0;
}

TEST(CnurbConversions, EveryCurveKindConvertsToTheSameCurve)
{
    const CEdge edge(CVertex(1, 2, 3), CVertex(4, 6, 3));
    const CCircle arc(CVertex(1, 1, 0), 2.0, 0.25, 2.0);
    const CCseg cubic = CCseg(CVertexArray(std::vector<CVertex>{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {5, -1, 0}}), COrder({3, 1}));
    CPointGrid coeffs(4, 1);
    coeffs.Cells() = {CVertex(0, 0, 0), CVertex(3, 0, 0), CVertex(0, 3, 0), CVertex(0, 0, 0)};
    const CCpoly poly(1, coeffs, 3, CKnotenvektor(0, 1));
    struct Row {
        const char* why;
        const CGeo* curve;
        bool rational;
    } rows[] = {
        {"edge: a straight order-2 curve", &edge, false},
        {"arc: the exact rational arc", &arc, true},
        {"Bezier segments at their largest degree", &cubic, false},
        {"polynomial curve through its Bezier form", &poly, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const std::unique_ptr<CGeo> n = r.curve->ToNurbs();
        ASSERT_NE(n, nullptr);
        ASSERT_TRUE(n->IsCnurb());
        EXPECT_EQ(n->IsRational(), r.rational);
        ExpectNear(n->GetStartPoint(), r.curve->GetStartPoint(), 1e-9);
        ExpectNear(n->GetEndPoint(), r.curve->GetEndPoint(), 1e-9);
        // Every converted point lies on the source curve.
        const auto& nurbs = static_cast<const CCnurb&>(*n);
        for (int i = 1; i < 10; ++i) {
            const CVertex p = nurbs.GetPoint(nurbs.GetT0() + i * (nurbs.GetTn() - nurbs.GetT0()) / 10);
            if (r.curve == &arc) {
                EXPECT_NEAR(std::hypot(p.x - 1, p.y - 1), 2.0, 1e-9);
            } else {
                const CVertex q = r.curve->GetPoint(r.curve->GetParameter(p));
                ExpectNear(p, q, 1e-6);
            }
        }
    }
    // A circle has no Bezier form of its own; CCnurb::ToNurbs is a copy.
    EXPECT_EQ(arc.ToBezier(0.01), nullptr);
    const CCnurb line(CVertex(0, 0, 0), CVertex(1, 0, 0));
    const std::unique_ptr<CGeo> copy = line.ToNurbs();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsCnurb());
    EXPECT_NE(copy.get(), static_cast<const CGeo*>(&line));
}

TEST(CnurbConversions, PolynomialCurveGivesBezierSegmentsWithItsKnotsAndColour)
{
    // The cubic a = (0,0,0), (3,0,0), (0,3,0), (1,0,0) over 0 .. 2, then a line over 2 .. 5.
    CPointGrid coeffs(6, 1);
    coeffs.Cells() = {CVertex(0, 0, 0), CVertex(3, 0, 0), CVertex(0, 3, 0), CVertex(1, 0, 0), CVertex(4, 3, 0),
                      CVertex(1, 0, 0)};
    CKnotenvektor knots;
    knots.SetKnots(0, {0.0, 2.0, 5.0});
    CCpoly poly(coeffs, COrder({3, 1}), knots);
    poly.SetColor(0x123456);
    const CCseg seg(poly);
    ASSERT_EQ(seg.GetSegmentCount(), 2);
    EXPECT_EQ(seg.GetPointCount(), 5);
    EXPECT_EQ(seg.GetColor(), 0x123456u);
    EXPECT_EQ(seg.GetKnots().GetKnotArray(), (std::vector<double>{0.0, 2.0, 5.0}));
    const std::vector<CVertex> expected{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {4, 3, 0}, {5, 3, 0}};
    ASSERT_EQ(seg.GetControlPoints().Cells().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ExpectNear(seg.GetControlPoints().Cells()[i], expected[i], 1e-12);
    for (double t : {0.0, 0.7, 2.0, 3.1, 5.0})
        ExpectNear(seg.GetPoint(t), poly.GetPoint(t), 1e-12);
    EXPECT_EQ(CCseg(CCpoly()).GetSegmentCount(), 0);
    EXPECT_EQ(CCpoly().ToNurbs(), nullptr);
}

TEST(CnurbConic, ArcsOfAnEllipseAreExact)
{
    struct Row {
        const char* why;
        CVertex start, end;
        int points;
    } rows[] = {
        {"a quarter turns by 90 degrees: one piece", {2, 0, 0}, {0, 1, 0}, 3},
        {"a half turns by 180 degrees: split once", {2, 0, 0}, {-2, 0, 0}, 5},
        {"three quarters: split once, pieces of 135 split again", {2, 0, 0}, {0, -1, 0}, 9},
        {"the closed ellipse: four pieces, 9 points", {2, 0, 0}, {2, 0, 0}, 9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const CConic conic(0.25, 0, 1, 0, 0, -1, r.start, r.end);
        ASSERT_EQ(conic.GetKind(), CConic::KIND_ELLIPSE);
        const CCnurb c(conic);
        ASSERT_TRUE(c.IsValid());
        EXPECT_EQ(c.GetOrder(), 3);
        EXPECT_TRUE(c.IsRational());
        EXPECT_EQ(c.GetPointCount(), r.points);
        EXPECT_EQ(c.GetSegmentCount(), r.points - 2);
        EXPECT_DOUBLE_EQ(c.GetT0(), 0.0);
        EXPECT_DOUBLE_EQ(c.GetTn(), 1.0);
        ExpectNear(c.GetStartPoint(), r.start, 1e-12);
        ExpectNear(c.GetEndPoint(), r.end, 1e-12);
        for (int i = 0; i <= 40; ++i)
            EXPECT_NEAR(EllipseResidual(c.GetPoint(i / 40.0)), 0.0, 1e-9) << i;
        // Pieces turning by 90 degrees or less: the shoulder weight is cos of half the turn in
        // the circle the ellipse is an affine image of, here at least cos(67.5 degrees).
        for (int i = 1; i < r.points; i += 2)
            EXPECT_GE(c.GetWeight(i), std::cos(67.5 * kPi / 180) - 1e-12) << i;
    }
    // The quarter: the affine image of the exact quarter circle, weight cos(pi/4).
    const CCnurb quarter(CConic(0.25, 0, 1, 0, 0, -1, {2, 0, 0}, {0, 1, 0}));
    EXPECT_NEAR(quarter.GetWeight(1), std::cos(kPi / 4), 1e-12);
    ExpectNear(quarter.GetControlPoints().Cells()[1], CVertex(2, 1, 0), 1e-12);
    // ToNurbs of the conic is the same curve.
    const std::unique_ptr<CGeo> n = CConic(0.25, 0, 1, 0, 0, -1, {2, 0, 0}, {0, 1, 0}).ToNurbs();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(static_cast<const CCnurb&>(*n).GetPointCount(), 3);
}

TEST(CnurbConic, ParabolaAndHyperbolaArcsAreExact)
{
    // y = x^2 from (-1, 1) to (1, 1): x^2 - y = 0, a rational quadratic with middle weights 1.
    const CConic parabola(1, 0, 0, 0, -1, 0, {-1, 1, 0}, {1, 1, 0});
    ASSERT_EQ(parabola.GetKind(), CConic::KIND_PARABOLA);
    const CCnurb c(parabola);
    ASSERT_GE(c.GetPointCount(), 3);
    for (int i = 1; i < c.GetPointCount(); i += 2)
        EXPECT_NEAR(c.GetWeight(i), 1.0, 1e-9) << i;
    // x^2 - y^2 = 1 from (1, 0) to (2, sqrt 3).
    const CConic hyperbola(1, 0, -1, 0, 0, -1, {1, 0, 0}, {2, std::sqrt(3.0), 0});
    ASSERT_EQ(hyperbola.GetKind(), CConic::KIND_HYPERBOLA);
    const CCnurb h(hyperbola);
    ExpectNear(h.GetEndPoint(), CVertex(2, std::sqrt(3.0), 0), 1e-12);
    for (int i = 0; i <= 20; ++i) {
        const CVertex p = c.GetPoint(i / 20.0);
        EXPECT_NEAR(p.y, p.x * p.x, 1e-9) << i;
        const CVertex q = h.GetPoint(i / 20.0);
        EXPECT_NEAR(q.x * q.x - q.y * q.y, 1.0, 1e-9) << i;
    }
}

TEST(CnurbConic, ShoulderOnTheMiddlePointGetsTheLargeWeight)
{
    // x y = 0, the two axes: from (1, 0) to (0, 1) the tangents meet at the origin, which lies
    // on the conic itself, so the shoulder point is the middle control point.
    const CConic axes(0, 1, 0, 0, 0, 0, {1, 0, 0}, {0, 1, 0});
    const CCnurb c(axes);
    ASSERT_EQ(c.GetPointCount(), 3);
    ExpectNear(c.GetControlPoints().Cells()[1], CVertex(0, 0, 0), 1e-12);
    EXPECT_EQ(c.GetWeight(1), 1e6);
    // Nearly the corner: the curve runs along the axes.
    ExpectNear(c.GetPoint(0.5), CVertex(0, 0, 0), 1e-6);
}

TEST(CnurbEnds, SetStartAndEndPointMoveTheCurvesEnds)
{
    // An unclamped uniform cubic: its first control point is not its start point.
    CPointGrid pts(8, 1);
    pts.Cells() = {CVertex(0, 0, 0), CVertex(1, 2, 0), CVertex(3, 3, 0), CVertex(5, 1, 0),
                   CVertex(6, 0, 0), CVertex(7, 2, 0), CVertex(8, 3, 1), CVertex(9, 0, 0)};
    CKnotenvektor knots;
    knots.SetKnots(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    CCnurb c(4, pts, CGrid2D(), knots);
    ASSERT_NE((c.GetStartPoint() - pts.Cells().front()).Length(), 0.0);
    const CVertex mid = c.GetPoint(5.5);
    c.SetStartPoint(CVertex(-1, -1, 0));
    c.SetEndPoint(CVertex(9, 9, 0));
    ExpectNear(c.GetStartPoint(), CVertex(-1, -1, 0), 1e-12);
    ExpectNear(c.GetEndPoint(), CVertex(9, 9, 0), 1e-12);
    // The clamping kept the inner shape where the moved points do not reach.
    ExpectNear(c.GetPoint(5.5), mid, 1e-12);
}

} // namespace
