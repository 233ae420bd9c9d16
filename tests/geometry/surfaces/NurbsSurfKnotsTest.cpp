#include "NurbsSurfFixtures.h"

#include "geometry/core/Plane.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace nurbs_test;

namespace {

const std::pair<double, double> kSamples[] = {{0.0, 0.0}, {0.3, 0.2}, {1.0, 0.5}, {1.7, 1.1}, {3.2, 1.9}, {4.0, 2.0}};

void ExpectSameNurbsShape(const CNurbsSurf& a, const CNurbsSurf& b, double tol = 1e-9)
{
    for (const auto& [u, v] : kSamples) {
        SCOPED_TRACE(u);
        ExpectNurbsNear(a.Evaluate(u, v), b.Evaluate(u, v), tol);
    }
}

// The cylinder of radius 2 and height 3 about the z axis: closed in u over [0, 2 pi].
std::unique_ptr<CNurbsSurf> NurbsCylinder()
{
    const CCnurb line(CVertex(2, 0, 0), CVertex(2, 0, 3));
    SRevolution rev;
    rev.axisDirection = CVektor(0, 0, 1);
    rev.endAngle = 2 * kPi;
    return CNurbsSurf::Revolve(line, rev, CString("cyl"));
}

} // namespace

TEST(NurbsSurfKnots, InsertionKeepsTheShape)
{
    for (bool rational : {false, true}) {
        SCOPED_TRACE(rational);
        const CNurbsSurf before = Bicubic(rational);
        CNurbsSurf s(before);
        s.RaiseKnotMultiplicityU(1.7, 3);
        EXPECT_EQ(s.GetNet().GetColumns(), before.GetNet().GetColumns() + 3);
        EXPECT_EQ(s.GetKnotsU().GetMultiplicity(1.7), 3);
        ExpectSameNurbsShape(s, before);
        // 1 is a knot already: only the two missing copies are added.
        s.RaiseKnotMultiplicityU(1.0, 3);
        EXPECT_EQ(s.GetNet().GetColumns(), before.GetNet().GetColumns() + 5);
        s.RaiseKnotMultiplicityV(0.5, 2);
        s.RaiseKnotMultiplicityV(1.3, 1);
        EXPECT_EQ(s.GetNv(), before.GetNv() + 2);
        EXPECT_EQ(s.GetNet().GetRows(), before.GetNet().GetRows() + 2);
        ExpectSameNurbsShape(s, before);
        s.RaiseKnotMultiplicityU(1.7, 2); // at or below the multiplicity: nothing
        EXPECT_EQ(s.GetNu(), before.GetNu() + 5);
    }
}

TEST(NurbsSurfKnots, ManyValuesWidenTheNetOnce)
{
    // U: 0 0 0 0 1 3 3 3 3 (order 4): 1 has multiplicity 1, 2 is no knot.
    CNurbsSurf s = Surface(4, 2, {0, 1, 3}, {0, 1}, true);
    const CNurbsSurf before(s);
    EXPECT_EQ(s.RaiseKnotMultiplicitiesU({1.0, 2.0}, 3), 5);
    EXPECT_EQ(s.GetNet().GetColumns(), before.GetNet().GetColumns() + 5);
    EXPECT_EQ(s.GetWeights().GetColumns(), s.GetNet().GetColumns());
    EXPECT_EQ(s.GetNu(), before.GetNu() + 5);
    for (double u : {0.0, 0.5, 1.0, 1.5, 2.0, 2.7, 3.0})
        ExpectNurbsNear(s.Evaluate(u, 0.4), before.Evaluate(u, 0.4));
    EXPECT_EQ(s.RaiseKnotMultiplicitiesU({1.0, 2.0}, 3), 0);
}

TEST(NurbsSurfKnots, ClampingAnUnclampedUniformVector)
{
    // Order 4 with knots 0 .. 9: three spans over [3, 6], six control columns.
    CKnotenvektor U;
    U.SetKnots(4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    CNurbsSurf s(4, 2, U, CKnotenvektor(2, 1), NurbsNet(6, 2), CFaceLoops(), CString());
    const CNurbsSurf before(s);
    s.RemoveRedundantKnots();
    EXPECT_EQ(s.GetNet().GetColumns(), 6u);
    EXPECT_EQ(s.GetNu(), 3);
    EXPECT_EQ(s.GetKnotsU().GetExpandedKnots(), (std::vector<double>{3, 3, 3, 3, 4, 5, 6, 6, 6, 6}));
    for (double u : {3.0, 3.5, 4.2, 5.9, 6.0})
        ExpectNurbsNear(s.Evaluate(u, 0.3), before.Evaluate(u, 0.3));
    ExpectNurbsNear(s.Evaluate(3.0, 0.0), s.GetNet()(0, 0)); // the clamped end interpolates its corner

    // Already clamped: nothing changes.
    CNurbsSurf c = Bicubic(true);
    c.RemoveRedundantKnots();
    EXPECT_EQ(c.GetNet().Cells(), Bicubic(true).GetNet().Cells());
    EXPECT_EQ(c.GetKnotsU().GetExpandedKnots(), Bicubic(true).GetKnotsU().GetExpandedKnots());
}

TEST(NurbsSurfKnots, GridRotations)
{
    CPointGrid row(5, 1);
    for (std::uint32_t i = 0; i < 4; ++i)
        row(i, 0) = CVertex(i, 0, 0);
    row(4, 0) = row(0, 0);
    RotateClosedGridLines(row, EGridDirection::Columns, 2);
    const std::vector<double> xs = {2, 3, 0, 1, 2};
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(row(i, 0).x, xs[i]);

    CGrid2D abc(1, 3);
    abc.Cells() = {1, 2, 3};
    RotateGridLines(abc, EGridDirection::Rows, -1);
    EXPECT_EQ(abc.Cells(), (std::vector<double>{2, 3, 1}));
    RotateGridLines(abc, EGridDirection::Rows, 4); // 4 = 1 modulo 3
    EXPECT_EQ(abc.Cells(), (std::vector<double>{1, 2, 3}));
}

TEST(NurbsSurfKnots, SeamMoveKeepsPointsAndLoopPoints)
{
    const auto before = NurbsCylinder();
    // Not closed in v, and at the start of the u range: nothing happens.
    CNurbsSurf unchanged(*before);
    unchanged.SplitAtV(0.5);
    unchanged.SplitAtU(0.0);
    EXPECT_EQ(unchanged.GetNet().Cells(), before->GetNet().Cells());

    CNurbsSurf s(*before);
    CVertexMatrix loops(std::vector<CVertexArray>(1));
    for (const CVertex& p : {CVertex(0.5, 0.2, 0), CVertex(2.5, 0.2, 0), CVertex(5.0, 0.8, 0), CVertex(0.5, 0.2, 0)})
        loops.Rows()[0].Add(p);
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(loops));
    const double x = 2.0;
    s.SplitAtU(x);
    EXPECT_TRUE(s.IsClosedU());
    const SParamRange r = s.GetParameterRange();
    EXPECT_NEAR(r.umin, x, 1e-12);
    EXPECT_NEAR(r.umax, x + 2 * kPi, 1e-12);
    const CPointGrid& net = s.GetNet();
    for (std::uint32_t row = 0; row < net.GetRows(); ++row) {
        ExpectNurbsNear(net(0, row), net(net.GetColumns() - 1, row), 1e-12);
        ExpectNurbsNear(net(0, row), before->Evaluate(x, row == 0 ? 0.0 : 1.0), 1e-12);
    }
    // Same surface, reparametrised by the rotation.
    for (double u : {0.3, 1.9, 2.0, 3.0, 6.2})
        for (double v : {0.0, 0.4, 1.0}) {
            const double w = u < x ? u + 2 * kPi : u;
            ExpectNurbsNear(s.Evaluate(w, v), before->Evaluate(u, v), 1e-12);
        }
    // Every loop point still names the same surface point (by span index it would not).
    const CVertexArray& moved = s.GetTrimLoops()->Rows()[0];
    for (std::int64_t k = 0; k < moved.GetSize(); ++k) {
        SCOPED_TRACE(k);
        ExpectNurbsNear(s.Evaluate(moved[k].x, moved[k].y), before->Evaluate(loops.Rows()[0][k].x, loops.Rows()[0][k].y),
                   1e-12);
    }
}

TEST(NurbsSurfKnots, PartOfTheDomain)
{
    CNurbsSurf whole = Bicubic(true);
    whole.GetPart(0, 0, 4, 2);
    EXPECT_EQ(whole.GetNet().Cells(), Bicubic(true).GetNet().Cells());

    const CNurbsSurf before = Bicubic(true);
    CNurbsSurf s(before);
    s.GetPart(3.1, 1.8, 0.7, 0.3); // corners in any order
    const std::vector<double> U = s.GetKnotsU().GetExpandedKnots();
    const std::vector<double> V = s.GetKnotsV().GetExpandedKnots();
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(U[static_cast<std::size_t>(i)], 0.7);
        EXPECT_DOUBLE_EQ(U[U.size() - 1 - static_cast<std::size_t>(i)], 3.1);
        EXPECT_DOUBLE_EQ(V[static_cast<std::size_t>(i)], 0.3);
        EXPECT_DOUBLE_EQ(V[V.size() - 1 - static_cast<std::size_t>(i)], 1.8);
    }
    EXPECT_EQ(s.GetNet().GetColumns(), static_cast<std::uint32_t>(s.GetNu() + 3));
    EXPECT_EQ(s.GetWeights().GetCellCount(), s.GetNet().GetCellCount());
    for (double u : {0.7, 1.0, 2.6, 3.1})
        for (double v : {0.3, 0.5, 1.8})
            ExpectNurbsNear(s.Evaluate(u, v), before.Evaluate(u, v));
    // The shared parts: all below or all above a point.
    CNurbsSurf below(before), above(before);
    below.GetPartU(2.0, 1.0);
    above.GetPartV(2.0, 1.0);
    EXPECT_NEAR(below.GetParameterRange().umax, 2.0, 1e-12);
    EXPECT_NEAR(above.GetParameterRange().vmin, 1.0, 1e-12);
    ExpectNurbsNear(below.Evaluate(1.0, 0.5), before.Evaluate(1.0, 0.5));
    ExpectNurbsNear(above.Evaluate(3.0, 1.5), before.Evaluate(3.0, 1.5));
}

TEST(NurbsSurfKnots, SideOntoAPlane)
{
    // A planar bilinear patch whose u edges run along x; the plane x = -1 is perpendicular to them.
    CPointGrid net(2, 2);
    net(0, 0) = CVertex(0, 0, 0);
    net(1, 0) = CVertex(2, 0, 0);
    net(0, 1) = CVertex(0.5, 1, 0);
    net(1, 1) = CVertex(2, 1, 0);
    CNurbsSurf s(2, 2, CKnotenvektor(2, 1), CKnotenvektor(2, 1), net, CFaceLoops(), CString());
    s.MakeSideOrthogonal(CPlane(CVertex(-1, 0, 0), CVektor(1, 0, 0)), 4);
    EXPECT_EQ(s.GetNet()(0, 0), CVertex(-1, 0, 0));
    EXPECT_EQ(s.GetNet()(0, 1), CVertex(-1, 1, 0));
    EXPECT_EQ(s.GetNet()(1, 1), CVertex(2, 1, 0));
    EXPECT_TRUE(s.IsPlanar());

    // The last row's v edges run along y; a plane containing y cannot be met: the points stay.
    CNurbsSurf t(2, 2, CKnotenvektor(2, 1), CKnotenvektor(2, 1), net, CFaceLoops(), CString());
    t.MakeSideOrthogonal(CPlane(CVertex(5, 0, 0), CVektor(1, 0, 0)), 2);
    EXPECT_EQ(t.GetNet()(1, 1), CVertex(2, 1, 0));
    ExpectNurbsNear(t.GetNet()(0, 1), CVertex(5, 10, 0), 1e-12); // its oblique edge meets the plane
}

TEST(NurbsSurfKnots, IsoCurvesAndCurvesBetweenPoints)
{
    const CNurbsSurf s = Bicubic(true);
    const auto iso = s.GetIsoCurveU(CVertex(0.5, 1.2, 0), CVertex(3.5, 1.2, 0));
    const auto* c = dynamic_cast<const CCnurb*>(iso.get());
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->IsRational());
    for (double u : {0.5, 1.0, 2.2, 3.5})
        ExpectNurbsNear(c->GetPoint(u), s.Evaluate(u, 1.2));
    const auto isoV = s.GetIsoCurveV(CVertex(2.2, 0.0, 0), CVertex(2.2, 2.0, 0));
    ASSERT_TRUE(isoV);
    ExpectNurbsNear(dynamic_cast<const CCnurb&>(*isoV).GetPoint(0.9), s.Evaluate(2.2, 0.9));

    const auto alongU = s.GetCurveBetween(CVertex(0.5, 1.2, 0), CVertex(3.5, 1.2, 0), 0.01);
    ASSERT_TRUE(alongU);
    ExpectNurbsNear(dynamic_cast<const CCnurb&>(*alongU).GetPoint(2.0), s.Evaluate(2.0, 1.2));
    const auto alongV = s.GetCurveBetween(CVertex(2.2, 0.0, 0), CVertex(2.2, 2.0, 0), 0.01);
    ASSERT_TRUE(alongV);
    ExpectNurbsNear(dynamic_cast<const CCnurb&>(*alongV).GetPoint(0.9), s.Evaluate(2.2, 0.9));
    // Both parameters differ: the curve along the parameter segment, from surface point to
    // surface point.
    const auto general = s.GetCurveBetween(CVertex(0.5, 0.2, 0), CVertex(3.5, 1.2, 0), 0.01);
    ASSERT_TRUE(general && general->IsCseg());
    EXPECT_EQ(general->GetStartPoint(), s.Evaluate(0.5, 0.2));
    EXPECT_EQ(general->GetEndPoint(), s.Evaluate(3.5, 1.2));
}

TEST(NurbsSurfKnots, PolynomialSurfaceToBezierIsExact)
{
    const CNurbsSurf s = Bicubic(false);
    const auto geo = s.ToBezier(0.01);
    const auto* b = dynamic_cast<const CBezSurf*>(geo.get());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetNu(), 3);
    EXPECT_EQ(b->GetNv(), 2);
    EXPECT_EQ(b->GetName(), s.GetName());
    for (const auto& [u, v] : kSamples)
        ExpectNurbsNear(b->Evaluate(u, v), s.Evaluate(u, v));
    // And back again.
    const CNurbsSurf back(*b);
    for (const auto& [u, v] : kSamples)
        ExpectNurbsNear(back.Evaluate(u, v), s.Evaluate(u, v));
}

// Interior knots of full multiplicity (the pieces join nowhere: every piece has a net of its
// own) are held as a knot and one a few ulps above it. The Bezier copy must follow every piece,
// not only the first: a cluster read as one knot shifts the nets of all pieces after it.
TEST(NurbsSurfKnots, PiecesApartAtFullMultiplicityKnotsToBezierKeepTheirShape)
{
    const CKnotenvektor U({0, 1, 2.5, 4}, {4, 4, 4, 4}, 4);
    const CKnotenvektor V = Clamped(2, {0, 2});
    const auto columns = static_cast<std::uint32_t>(U.GetCount() - 4);
    ASSERT_EQ(columns, 12u);
    for (bool rational : {false, true}) {
        SCOPED_TRACE(rational);
        CNurbsSurf s(4, 2, U, V, NurbsNet(columns, 2), CFaceLoops(), CString("pieces"));
        if (rational)
            s.SetWeights(Weights(columns, 2));
        const double tolerance = rational ? 0.01 : 1e-9;
        const auto geo = s.ToBezier(rational ? tolerance : 0.0);
        const auto* b = dynamic_cast<const CBezSurf*>(geo.get());
        ASSERT_TRUE(b);
        for (double u : {0.1, 0.5, 0.99, 1.01, 1.7, 2.49, 2.51, 3.2, 3.9})
            for (double v : {0.0, 0.7, 2.0}) {
                SCOPED_TRACE(u);
                ExpectNurbsNear(b->Evaluate(u, v), s.Evaluate(u, v), tolerance);
            }
    }
}

TEST(NurbsSurfKnots, SphereToBezierWithinTheTolerance)
{
    const CNurbsSurf sphere(CVertex(), 10.0, CString("ball"));
    const auto geo = sphere.ToBezier(0.01);
    const auto* b = dynamic_cast<const CBezSurf*>(geo.get());
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->IsRational());
    double worst = 0;
    const CKnotenvektor& U = b->GetKnotsU();
    const CKnotenvektor& V = b->GetKnotsV();
    for (int i = 0; i < b->GetNu(); ++i)
        for (int j = 0; j < b->GetNv(); ++j) {
            const double u = U.GetSpanMid(i), v = V.GetSpanMid(j);
            worst = std::max(worst, std::fabs(b->Evaluate(u, v).DistanceTo(CVertex()) - 10.0));
        }
    EXPECT_LT(worst, 0.01);
    // Refinement stops after five passes a direction: far fewer patches than a dense grid.
    EXPECT_LE(b->GetNu(), 4 * 32);
}

// A ball turned from a profile of one cubic span with both ends on the axis: the profile's
// only knots lie at the poles, where every parallel circle is one point, so a check along the
// knots alone finds no stray midpoint across the turn and leaves its quarter circles without
// weights, the equator 6 % of the radius outside. Checked across the whole domain.
TEST(NurbsSurfKnots, BallTurnedFromOneSpanToBezierWithinTheToleranceAtItsEquator)
{
    CPointGrid profilePoints(4, 1);
    const CVertex corners[] = {{0, 0, -10}, {13.3, 0, -10}, {13.3, 0, 10}, {0, 0, 10}};
    std::copy(std::begin(corners), std::end(corners), profilePoints.Cells().begin());
    CGrid2D weights(4, 1);
    std::fill(weights.Cells().begin(), weights.Cells().end(), 1.0);
    CKnotenvektor knots;
    knots.SetKnots(4, {0, 0, 0, 0, 1, 1, 1, 1});
    const CCnurb profile(4, profilePoints, weights, knots);
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    const std::unique_ptr<CNurbsSurf> ball = CNurbsSurf::Revolve(profile, turn, CString("ball"));
    ASSERT_TRUE(ball);
    ASSERT_TRUE(ball->IsRational());
    constexpr double kTolerance = 0.01;
    const auto geo = ball->ToBezier(kTolerance);
    const auto* b = dynamic_cast<const CBezSurf*>(geo.get());
    ASSERT_TRUE(b);
    // The copy's domain is the source's: the same parameters give the same point.
    const SParamRange r = ball->GetParameterRange();
    double worst = 0.0;
    for (int i = 0; i <= 64; ++i)
        for (int j = 0; j <= 16; ++j) {
            const double u = r.umin + (r.umax - r.umin) * i / 64.0, v = r.vmin + (r.vmax - r.vmin) * j / 16.0;
            worst = std::max(worst, b->Evaluate(u, v).DistanceTo(ball->Evaluate(u, v)));
        }
    EXPECT_LT(worst, kTolerance);
}
