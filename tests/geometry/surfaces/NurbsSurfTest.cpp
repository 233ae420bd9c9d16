/*
 * Checks how CNurbsSurf answers questions about a surface: points, derivatives, normals, validity,
 * closedness, planarity and bounding box, and what reversing, swapping and transforming do to it.
 * Small surfaces come from the shared fixtures or from the two local helpers, and each result is
 * held against a value worked out by hand, a difference quotient or a second method that computes
 * the same thing in another way. The batch evaluations are compared with single calls to Evaluate
 * bit by bit, so a change to the order of their sums can fail here even when the geometry is
 * right. Surfaces that are empty or given impossible orders must answer zeros.
 */
#include "NurbsSurfFixtures.h"

#include "geometry/core/Matrix.h"
#include "platform/InvalidArgException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace nurbs_test;

namespace {

// The bilinear single patch (orders 2 x 2) over the unit square, corner (1, 1) at height z11.
CNurbsSurf NurbsBilinear(double z11 = 0.0)
{
    // The first index of the net is the column and runs along u, the second is the row and runs
    // along v. With x = u and y = v the height is z11 * u * v, so expected points can be worked
    // out in the head.
    CPointGrid net(2, 2);
    net(0, 0) = CVertex(0, 0, 0);
    net(1, 0) = CVertex(1, 0, 0);
    net(0, 1) = CVertex(0, 1, 0);
    net(1, 1) = CVertex(1, 1, z11);
    return CNurbsSurf(2, 2, CKnotenvektor(2, 1), CKnotenvektor(2, 1), net, CFaceLoops(), CString("b"));
}

// Values are listed with the column running fastest: for 2 x 2 they belong to (0,0), (1,0), (0,1),
// (1,1). The assignment replaces the whole cell vector, so the caller must pass exactly columns
// times rows values.
CGrid2D ValueGrid(std::uint32_t columns, std::uint32_t rows, std::vector<double> values)
{
    CGrid2D g(columns, rows);
    g.Cells() = std::move(values);
    return g;
}

} // namespace

TEST(NurbsSurf, TypeIdentityAndOrdersReportedAsDegrees)
{
    const CNurbsSurf s = Bicubic(false);
    EXPECT_EQ(s.GetType(), GEO_NURBSSURF);
    // Two type numbers are accepted, and 14 lies between them, so a range comparison in IsType
    // would be caught by the check that follows.
    EXPECT_TRUE(s.IsType(13));
    EXPECT_TRUE(s.IsType(15));
    EXPECT_FALSE(s.IsType(14));
    EXPECT_TRUE(s.IsSurface());
    EXPECT_TRUE(s.IsNurbsSurf());
    // The IGES writer reads the order where other surfaces answer their degree.
    EXPECT_EQ(s.GetMaxDegreeU(), 4);
    EXPECT_EQ(s.GetPatchDegreeV(0, 0), 4);
    // A clamped vector of order 4 holds four copies of each end knot plus Nu - 1 simple interior
    // knots, which makes Nu + 7. With the three u spans here that is 10.
    EXPECT_EQ(s.GetKnotCountU(), s.GetNu() + 7);
    EXPECT_EQ(s.GetPatchCount(), 3 * 2);
    // ToNurbs and Clone give full copies.
    const std::unique_ptr<CGeo> copies[] = {s.ToNurbs(), CGeo::Clone(&s)};
    // Both ways of copying return the base class, so the cast also proves that the dynamic type
    // survived. The net is compared exactly, and one evaluated point covers the knots and orders
    // as well.
    for (const auto& copy : copies) {
        const auto* c = dynamic_cast<const CNurbsSurf*>(copy.get());
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetNet().Cells(), s.GetNet().Cells());
        EXPECT_EQ(c->Evaluate(1.3, 0.4), s.Evaluate(1.3, 0.4));
    }
}

TEST(NurbsSurf, PlanarityOfTheBilinearPatch)
{
    // The two small heights enclose the tolerance: 0.9e-6 still counts as flat and 2e-6 no longer
    // does. A change of the planarity tolerance past either value fails here.
    EXPECT_TRUE(NurbsBilinear().IsPlanar());
    EXPECT_TRUE(NurbsBilinear(0.9e-6).IsPlanar());
    EXPECT_FALSE(NurbsBilinear(2e-6).IsPlanar()) << "2e-6 off the plane of the other three corners";
    CNurbsSurf weighted = NurbsBilinear();
    // The net is still flat and the weights are positive, so every point stays in z = 0. The
    // answer false therefore comes from the surface being rational, not from its shape.
    weighted.SetWeights(ValueGrid(2, 2, {1, 2, 1, 1}));
    EXPECT_TRUE(weighted.IsRational());
    EXPECT_FALSE(weighted.IsPlanar()) << "a rational surface is never planar";
    EXPECT_FALSE(Bicubic(false).IsPlanar());
}

TEST(NurbsSurf, EqualWeightsAreDroppedOtherShapesIgnored)
{
    CNurbsSurf s = NurbsBilinear();
    // Equal weights cancel in the quotient, so a grid of four 2s describes the polynomial surface
    // and is stored as no weights. Code that reads GetWeights must expect an empty grid whenever
    // IsRational is false.
    s.SetWeights(ValueGrid(2, 2, {2, 2, 2, 2}));
    EXPECT_FALSE(s.IsRational());
    EXPECT_TRUE(s.GetWeights().IsEmpty());
    s.SetWeights(ValueGrid(3, 1, {1, 2, 3}));
    EXPECT_FALSE(s.IsRational()) << "a grid of another shape changes nothing";
    // One weight that differs by 2e-6 is enough to keep the grid, so the comparison for equal
    // weights has to be finer than that.
    s.SetWeights(ValueGrid(2, 2, {1, 1, 1, 1 + 2e-6}));
    EXPECT_TRUE(s.IsRational());
}

TEST(NurbsSurf, ValidityOfWeightsAndCoordinates)
{
    struct Case {
        const char* why;
        double weight;
        double coordinate;
        bool valid;
    };
    const Case cases[] = {
        {"positive weights, finite points", 0.5, 1.0, true},
        {"the largest weight allowed", 1e6, 1.0, true},
        {"a zero weight", 0.0, 1.0, false},
        {"a negative weight", -1.0, 1.0, false},
        {"a weight beyond 1e6", 1.5e6, 1.0, false},
        {"a coordinate at 1e20", 1.0, 1e20, false},
        {"a coordinate at -1e20", 1.0, -1e20, false},
        {"a coordinate that is no number", 1.0, std::nan(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CNurbsSurf s = NurbsBilinear();
        // SetWeights takes the bad weights without complaint; IsValid is what rejects them. In the
        // cases with weight 1 the four weights are equal and get dropped, so there the coordinate
        // is judged on a polynomial surface.
        s.SetWeights(ValueGrid(2, 2, {1, c.weight, 1, 1}));
        // Net() hands out the grid itself, so this write passes no check on the way in. Both
        // coordinate limits are exclusive, since 1e20 itself is refused, while the weight limit
        // 1e6 is inclusive.
        s.Net()(1, 1).y = c.coordinate;
        EXPECT_EQ(s.IsValid(), c.valid);
    }
}

TEST(NurbsSurf, EvaluationAtTheEndAndBeyond)
{
    const CNurbsSurf s = Bicubic(true);
    // The last span is closed on the right: at u = 4 the curve of the last column.
    for (double v : {0.0, 0.3, 1.7, 2.0}) {
        // At the end of a clamped vector only the last column has a basis value other than zero,
        // so the surface point must equal the point on that column's own curve.
        double w = 0;
        ExpectNurbsNear(s.Evaluate(4.0, v), s.EvaluateColumnCurve(static_cast<std::int32_t>(s.GetNet().GetColumns()) - 1, v, w));
    }
    // Beyond the range the last span's polynomial goes on: a bilinear patch extrapolates linearly.
    const CNurbsSurf b = NurbsBilinear(1.0);
    // The height is u * v here, so (2, 1) gives (2, 1, 2). The inequality after it rules out that
    // the parameter was clamped to the end of the range, which would give (1, 1, 1).
    ExpectNurbsNear(b.Evaluate(2.0, 1.0), CVertex(2, 1, 2));
    EXPECT_NE(b.Evaluate(2.0, 1.0), b.Evaluate(1.0, 1.0));
}

TEST(NurbsSurf, ZeroWeightSumReturnsTheUnscaledSum)
{
    CNurbsSurf s = NurbsBilinear();
    // At the middle each of the four basis products is 0.25, so the weights sum to 0.25 * (1 - 1 +
    // 1 - 1) = 0. The x coordinate of the undivided sum is 0.25 * (0 - 1 + 0 - 1) = -0.5.
    s.SetWeights(ValueGrid(2, 2, {1, -1, 1, -1}));
    const CVertex p = s.Evaluate(0.5, 0.5);
    // 0.25 (P00 - P10 + P01 - P11) without a division by the zero sum.
    ExpectNurbsNear(p, CVertex(-0.5, 0, 0));
}

TEST(NurbsSurf, RationalDerivativesMatchDifferenceQuotients)
{
    const CNurbsSurf s = Bicubic(true);
    const double h = 1e-5;
    for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{1.7, 1.1}, std::pair{3.2, 1.9}}) {
        SCOPED_TRACE(u);
        SSurfaceDerivs d;
        s.GetDerivs(u, v, d);
        // Subtracting the origin turns points into vectors, which can then be added, scaled and
        // divided in the quotients below.
        const auto S = [&](double a, double b) { return s.Evaluate(a, b) - CVertex(); };
        ExpectNurbsNear(d.su, (S(u + h, v) - S(u - h, v)) / (2 * h), 1e-6);
        ExpectNurbsNear(d.sv, (S(u, v + h) - S(u, v - h)) / (2 * h), 1e-6);
        // Second differences are divided by the square of the step, which magnifies rounding
        // errors. A step ten times larger than h keeps them small, at the price of the looser
        // tolerance of 1e-4.
        const double g = 1e-4;
        ExpectNurbsNear(d.suu, (S(u + g, v) - S(u, v) * 2 + S(u - g, v)) / (g * g), 1e-4);
        ExpectNurbsNear(d.svv, (S(u, v + g) - S(u, v) * 2 + S(u, v - g)) / (g * g), 1e-4);
        ExpectNurbsNear(d.suv, (S(u + g, v + g) - S(u + g, v - g) - S(u - g, v + g) + S(u - g, v - g)) / (4 * g * g), 1e-4);
        SDirectionDerivs du, dv;
        s.GetDerivsU(u, v, du);
        s.GetDerivsV(u, v, dv);
        ExpectNurbsNear(du.d1, d.su, 1e-12);
        ExpectNurbsNear(du.d2, d.suu, 1e-12);
        ExpectNurbsNear(dv.d2, d.svv, 1e-12);
        SDirectionDerivs inSpan;
        // This form takes the span indices from the caller instead of searching for them. Given
        // the spans that FindSpan returns, it must agree with the form that searches.
        s.GetDerivsUInSpan(u, v, s.GetKnotsU().FindSpan(u), s.GetKnotsV().FindSpan(v), inSpan);
        ExpectNurbsNear(inSpan.d1, du.d1, 1e-12);
    }
}

TEST(NurbsSurf, RationalSecondDerivativesOfEveryOrderPairAgreeWithTheDirectionForms)
{
    // Orders 2 to 4 have sums of their own, others the general loops: each pair against the
    // point of Evaluate and the derivatives along one direction, which sum in their own way.
    // The point and the derivatives along u are the same sums in the same order (equal to the
    // bit), along v in another order; the mixed derivative is the difference quotient of the
    // one along u.
    const double h = 1e-6;
    for (int ou = 2; ou <= 5; ++ou)
        for (int ov = 2; ov <= 5; ++ov) {
            SCOPED_TRACE(testing::Message() << "orders " << ou << " x " << ov);
            const CNurbsSurf s = Surface(ou, ov, {0, 1, 2.5, 4}, {0, 0.5, 2}, true);
            // The samples fall one into each u span, [0, 1], [1, 2.5] and [2.5, 4], and v stays
            // away from 0.5 and 2. The steps of h in v therefore never cross a knot, where the
            // difference quotient would mix two polynomial pieces.
            for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{1.7, 1.1}, std::pair{3.2, 1.9}}) {
                SSurfaceDerivs d;
                CVertex point;
                s.GetPointAndSecondDerivs(u, v, point, d);
                SDirectionDerivs du, dv, above, below;
                s.GetDerivsU(u, v, du);
                s.GetDerivsV(u, v, dv);
                EXPECT_EQ(point, s.Evaluate(u, v));
                EXPECT_EQ(d.su, du.d1);
                // Unlike the check along v below, this one makes no exception for order 2:
                // GetDerivsU reports a zero second derivative there, so suu has to be zero too.
                EXPECT_EQ(d.suu, du.d2);
                ExpectNurbsNear(d.sv, dv.d1, 1e-12);
                if (ov > 2) // the direction form reports none above the degree
                    ExpectNurbsNear(d.svv, dv.d2, 1e-11);
                s.GetDerivsU(u, v + h, above);
                s.GetDerivsU(u, v - h, below);
                ExpectNurbsNear(d.suv, (above.d1 - below.d1) / (2 * h), 1e-5);
            }
        }
}

TEST(NurbsSurf, PointWithFirstDerivativesInOnePassMatchesTheSeparateCalls)
{
    struct Case {
        const char* why;
        CNurbsSurf surface;
    };
    const Case cases[] = {
        {"bicubic", Bicubic(false)},
        {"bicubic, rational", Bicubic(true)},
        {"linear by quadratic, rational", Surface(2, 3, {0, 1, 2}, {0, 1, 3}, true)},
        {"order 1 in v", Surface(3, 1, {0, 1, 2}, {0, 1}, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CNurbsSurf& s = c.surface;
        const SParamRange r = s.GetParameterRange();
        for (const auto& [a, b] : {std::pair{0.0, 0.0}, std::pair{0.37, 0.61}, std::pair{0.9, 0.25}, std::pair{1.0, 1.0}}) {
            // The pairs are fractions of the domain, so (0, 0) and (1, 1) hit the exact corners of
            // each surface whatever its knots are. The upper corner tests that the last span is
            // closed on the right.
            const double u = r.umin + a * (r.umax - r.umin), v = r.vmin + b * (r.vmax - r.vmin);
            SPointDerivs d;
            s.GetPointAndDerivs(u, v, d);
            ExpectNurbsNear(d.point, s.Evaluate(u, v), 1e-12);
            SDirectionDerivs du, dv;
            s.GetDerivsU(u, v, du);
            s.GetDerivsV(u, v, dv);
            ExpectNurbsNear(d.su, du.d1, 1e-10);
            ExpectNurbsNear(d.sv, dv.d1, 1e-10);
        }
    }
    // At the knot u = 1 the span below gives the one-sided derivative of that span, as the
    // direction forms do.
    const CNurbsSurf s = Bicubic(true);
    SPointDerivs below;
    s.GetPointAndDerivsInSpan(1.0, 0.3, 0, 0, below);
    SDirectionDerivs du;
    s.GetDerivsUInSpan(1.0, 0.3, 0, 0, du);
    ExpectNurbsNear(below.su, du.d1, 1e-10);
    // The point may be compared with Evaluate, which chooses its own span, because the surface is
    // continuous at this knot and both neighbouring spans give the same point.
    ExpectNurbsNear(below.point, s.Evaluate(1.0, 0.3), 1e-12);
    // A surface without data answers zeros.
    SPointDerivs none;
    CNurbsSurf().GetPointAndDerivs(0.3, 0.3, none);
    EXPECT_EQ(none.su, CVektor());
    EXPECT_EQ(none.point, CVertex());
}

namespace {

// The surfaces the one-pass evaluations are held against their single calls on.
struct SEvalCase {
    const char* why;
    CNurbsSurf surface;
};

std::vector<SEvalCase> EvalCases()
{
    // Along u the weights go from 1 to -1, so their sum is 1 - 2u for any v and vanishes at u =
    // 0.5. The tests that use these cases include the fraction 0.5 along u, so they reach the
    // branch that skips the division.
    CNurbsSurf zeroSum = NurbsBilinear(0.5);
    zeroSum.SetWeights(ValueGrid(2, 2, {1, -1, 1, -1}));
    return {
        {"bicubic", Bicubic(false)},
        {"bicubic, rational", Bicubic(true)},
        {"linear by quadratic, rational", Surface(2, 3, {0, 1, 2}, {0, 1, 3}, true)},
        {"order 1 in v", Surface(3, 1, {0, 1, 2}, {0, 1}, false)},
        {"weights summing to zero", zeroSum},
    };
}

} // namespace

TEST(NurbsSurf, GridEvaluationGivesThePointsOfSingleCallsToTheBit)
{
    const std::vector<SEvalCase> cases = EvalCases();
    for (const SEvalCase& c : cases) {
        SCOPED_TRACE(c.why);
        const CNurbsSurf& s = c.surface;
        const SParamRange r = s.GetParameterRange();
        // Both ends, the knots, points between, beyond the range and a value given twice.
        std::vector<double> us, vs;
        for (double a : {-0.2, 0.0, 0.13, 0.5, 0.77, 1.0, 1.0, 1.25}) {
            us.push_back(r.umin + a * (r.umax - r.umin));
            // The v values run downwards while the u values run upwards, and the knots appended
            // below leave the u list unsorted. The grid evaluation may therefore not assume
            // ascending parameters.
            vs.push_back(r.vmax - a * (r.vmax - r.vmin));
        }
        for (std::int32_t i = 0; i <= s.GetNu(); ++i)
            us.push_back(CSurface::DomainKnot(s.GetKnotsU(), i));
        vs.pop_back(); // a grid of another shape than square
        // The whole grid, and a window of three v values (the grid search's, kept on the stack).
        for (const std::vector<double>& line : {vs, std::vector<double>{vs[4], vs[2], vs[3]}}) {
            // The output must have its full size before the call. The v index runs fastest, so the
            // point for us[i] and line[j] stands at i * line.size() + j.
            std::vector<CVertex> grid(us.size() * line.size());
            s.EvaluateParamGrid(us, line, grid);
            for (std::size_t i = 0; i < us.size(); ++i)
                for (std::size_t j = 0; j < line.size(); ++j) {
                    const CVertex single = s.Evaluate(us[i], line[j]);
                    const CVertex& p = grid[i * line.size() + j];
                    ASSERT_TRUE(p.x == single.x && p.y == single.y && p.z == single.z)
                        << "at (" << us[i] << ", " << line[j] << ")";
                }
        }
    }
    // A surface without data answers the origin, as Evaluate does; an output of another size
    // than the grid is refused.
    CNurbsSurf misused = Bicubic(false);
    misused.SetOrders(17, 4);
    // Filled with (1, 1, 1) beforehand, so the origins expected below must have been written by
    // the call and cannot be left over. The last check passes these four cells for a grid of 2 x
    // 1, which throws.
    std::vector<CVertex> out(4, CVertex(1, 1, 1));
    misused.EvaluateParamGrid(std::vector<double>{0.5, 1.0}, std::vector<double>{0.5, 1.0}, out);
    EXPECT_EQ(out, std::vector<CVertex>(4, CVertex()));
    EXPECT_THROW(Bicubic(true).EvaluateParamGrid(std::vector<double>{0.5, 1.0}, std::vector<double>{0.5}, out),
                 CInvalidArgException);
}

TEST(NurbsSurf, PointsInOneCallAreThoseOfSingleCallsToTheBit)
{
    const std::vector<SEvalCase> cases = EvalCases();
    // NaN compares unequal to itself, so two NaN results are accepted as the same; otherwise the
    // parameters that are no number could not be checked.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (const SEvalCase& c : cases) {
        SCOPED_TRACE(c.why);
        const CNurbsSurf& s = c.surface;
        const SParamRange r = s.GetParameterRange();
        const auto at = [&r](double a, double b) {
            return CVertex(r.umin + a * (r.umax - r.umin), r.vmin + b * (r.vmax - r.vmin), 0.0);
        };
        // A run along v at one u across the v knots (the sums along u kept), one along u at one
        // v, a diagonal, a point twice, a u that comes back after another, ends, points beyond
        // the range and no number at all.
        std::vector<CVertex> params;
        for (const double b : {0.0, 0.2, 0.45, 0.5, 0.55, 0.9, 1.0})
            params.push_back(at(0.37, b));
        for (const double a : {0.0, 0.3, 0.5, 0.8, 1.0})
            params.push_back(at(a, 0.61));
        for (const double t : {0.1, 0.4, 0.7})
            params.push_back(at(t, t));
        params.push_back(at(0.7, 0.7));
        // First u changes while v stays at 0.7, then v changes while u stays at 0.37. Sums kept
        // from an earlier point must be renewed in exactly the direction that moved.
        params.push_back(at(0.37, 0.7));
        params.push_back(at(0.37, 0.2));
        params.push_back(at(-0.3, 1.4));
        params.push_back(at(1.5, -0.2));
        params.push_back(CVertex(std::nan(""), r.vmin, 0.0));
        params.push_back(CVertex(r.umin, std::nan(""), 0.0));
        // A good point after the two with NaN shows that nothing kept from them spoils the next
        // result.
        params.push_back(at(0.37, 0.2));
        // One cell more than there are parameters, all set to a marker value. EvaluatePoints
        // accepts a longer output and fills only the leading part, whereas EvaluateParamGrid
        // refuses an output whose size does not match.
        std::vector<CVertex> points(params.size() + 1, CVertex(7, 7, 7));
        s.EvaluatePoints(params, points);
        for (std::size_t k = 0; k < params.size(); ++k) {
            const CVertex single = s.Evaluate(params[k].x, params[k].y);
            const CVertex& p = points[k];
            EXPECT_TRUE(same(p.x, single.x) && same(p.y, single.y) && same(p.z, single.z))
                << "at (" << params[k].x << ", " << params[k].y << ")";
        }
        EXPECT_EQ(points.back(), CVertex(7, 7, 7)); // beyond the parameters: left alone
    }
    CNurbsSurf misused = Bicubic(false);
    misused.SetOrders(17, 4);
    std::vector<CVertex> out(2, CVertex(1, 1, 1));
    misused.EvaluatePoints(std::vector<CVertex>{CVertex(0.5, 0.5, 0), CVertex(1, 1, 0)}, out);
    EXPECT_EQ(out, std::vector<CVertex>(2, CVertex()));
}

TEST(NurbsSurf, PointWithSecondDerivativesIsEvaluateAndGetDerivsToTheBit)
{
    const std::vector<SEvalCase> cases = EvalCases();
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    const auto sameVektor = [&](const CVektor& a, const CVektor& b) {
        return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
    };
    for (const SEvalCase& c : cases) {
        SCOPED_TRACE(c.why);
        const CNurbsSurf& s = c.surface;
        const SParamRange r = s.GetParameterRange();
        // Inside, on knots and ends, and beyond the range, where the basis values of the
        // derivative table may differ from Evaluate's; no number at all.
        for (const double a : {0.0, 0.31, 0.5, 1.0, -0.4, 1.7, std::nan("")})
            for (const double b : {0.0, 0.77, 1.0, -1.5, 2.5}) {
                // With a = -0.4 or 1.7 and b = -1.5 or 2.5 the parameters leave the domain on
                // either side. A NaN for a makes u NaN, and both calls must still agree component
                // by component.
                const double u = r.umin + a * (r.umax - r.umin), v = r.vmin + b * (r.vmax - r.vmin);
                SCOPED_TRACE(testing::Message() << "at (" << u << ", " << v << ")");
                CVertex point;
                SSurfaceDerivs both, alone;
                s.GetPointAndSecondDerivs(u, v, point, both);
                s.GetDerivs(u, v, alone);
                // The origin is subtracted from both points only so that the comparison for
                // vectors can serve here too.
                EXPECT_TRUE(sameVektor(point - CVertex(), s.Evaluate(u, v) - CVertex()));
                EXPECT_TRUE(sameVektor(both.su, alone.su) && sameVektor(both.sv, alone.sv) &&
                            sameVektor(both.suu, alone.suu) && sameVektor(both.svv, alone.svv) &&
                            sameVektor(both.suv, alone.suv));
            }
    }
    CNurbsSurf misused = Bicubic(false);
    misused.SetOrders(17, 4);
    CVertex point(1, 1, 1);
    SSurfaceDerivs d;
    misused.GetPointAndSecondDerivs(1, 1, point, d);
    EXPECT_EQ(point, CVertex());
    EXPECT_EQ(d.su, CVektor());
}

TEST(NurbsSurf, SecondDerivativesAboveTheDegreeAreZero)
{
    // The quotient of two linear functions generally does have a second derivative. The zero is
    // thus a convention of GetDerivsU for degree 1, and callers that need the curvature of such a
    // rational surface cannot take it from d2.
    CNurbsSurf linear = Surface(2, 3, {0, 1, 2}, {0, 1}, true);
    SDirectionDerivs d;
    linear.GetDerivsU(0.5, 0.5, d);
    EXPECT_NE(d.d1, CVektor());
    EXPECT_EQ(d.d2, CVektor()) << "degree 1 in u reports no second derivative, rational or not";

    // Order 1 means constant within each span, so along u even the first derivative vanishes.
    CNurbsSurf constant = Surface(1, 2, {0, 1, 2}, {0, 1}, false);
    constant.GetDerivsU(0.5, 0.5, d);
    EXPECT_EQ(d.d1, CVektor());
    EXPECT_EQ(d.d2, CVektor());
}

TEST(NurbsSurf, NormalAtAPoleIsTakenALittleInside)
{
    // Row 0 collapsed into one point: Su = 0 along v = 0.
    CPointGrid net(3, 2);
    for (std::uint32_t c = 0; c < 3; ++c) {
        net(c, 0) = CVertex(0, 0, 1);
        net(c, 1) = CVertex(std::cos(c), std::sin(c), 0);
    }
    const CNurbsSurf s(3, 2, CKnotenvektor(3, 1), CKnotenvektor(2, 1), net, CFaceLoops(), CString());
    EXPECT_LT(s.GetDerivU(0.2, 0.0).Length(), 1e-12);
    SDerivsAndNormal out;
    // With Su zero the cross product of the two derivatives is zero and gives no direction, yet a
    // unit normal must come back. It is taken at u = 0.5 + 0.9 * (-0.3) = 0.23 and v = 0.5 + 0.9 *
    // (-0.5) = 0.05.
    s.GetDerivsAndNormal(0.2, 0.0, out);
    EXPECT_NEAR(out.normal.Length(), 1.0, 1e-12);
    // The span midpoints are (0.5, 0.5): the point moved 10 % towards them.
    const double u = 0.5 + 0.9 * (0.2 - 0.5), v = 0.5 + 0.9 * (0.0 - 0.5);
    ExpectNurbsNear(out.normal, s.GetNormal(u, v), 1e-12);
    // The derivatives come from the shifted point as well, so su here differs from the zero vector
    // that GetDerivU gives at the pole itself.
    ExpectNurbsNear(out.su, s.GetDerivU(u, v), 1e-12);
}

TEST(NurbsSurf, ReverseTwiceRestoresAndOnceReflectsTheParameter)
{
    CNurbsSurf s = Bicubic(true);
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>(1)));
    // The surface owns the matrix and only hands it out as const; the cast lets the test add
    // points to the stored loop in place.
    CVertexArray& loop = const_cast<CVertexMatrix*>(s.GetTrimLoops())->Rows()[0];
    loop.Add(CVertex(0.5, 0.5, 0));
    loop.Add(CVertex(3.0, 0.5, 0));
    loop.Add(CVertex(3.0, 1.5, 0));
    const CNurbsSurf before(s);
    s.ReverseU();
    for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{1.7, 1.1}, std::pair{4.0, 2.0}})
        ExpectNurbsNear(s.Evaluate(0 + 4 - u, v), before.Evaluate(u, v));
    // Reversing u maps it to 0 + 4 - u, and the order of the points is turned round too. The old
    // last point (3, 1.5) therefore becomes the first one, at (1, 1.5).
    EXPECT_EQ(s.GetTrimLoops()->Rows()[0][0], CVertex(1.0, 1.5, 0)) << "loop reversed and reflected";
    // Undoing the first reversal before reversing v leaves only v reflected, so the next check
    // sees one direction alone.
    s.ReverseU();
    s.ReverseV();
    for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{1.7, 1.1}})
        ExpectNurbsNear(s.Evaluate(u, 2 - v), before.Evaluate(u, v));
    s.ReverseV();
    // The comparisons from here on are exact: two reversals must give back net, weights, knots and
    // loops without any rounding left over.
    EXPECT_EQ(s.GetNet().Cells(), before.GetNet().Cells());
    EXPECT_EQ(s.GetWeights().Cells(), before.GetWeights().Cells());
    EXPECT_EQ(s.GetKnotsU().GetExpandedKnots(), before.GetKnotsU().GetExpandedKnots());
    EXPECT_EQ(s.GetKnotsV().GetExpandedKnots(), before.GetKnotsV().GetExpandedKnots());
    EXPECT_EQ(s.GetTrimLoops()->Rows()[0].ToPointGrid().Cells(), before.GetTrimLoops()->Rows()[0].ToPointGrid().Cells());
}

TEST(NurbsSurf, SwapUVExchangesTheParameters)
{
    CNurbsSurf s = Surface(3, 4, {0, 1, 3}, {0, 2, 3, 5}, true);
    // Only one direction is marked periodic, so a swap that forgot to exchange the flags would
    // show. The orders and span counts differ between u and v for the same reason.
    s.SetPeriodic(true, false);
    const CNurbsSurf before(s);
    s.SwapUV();
    EXPECT_EQ(s.GetOrderU(), 4);
    EXPECT_EQ(s.GetNu(), before.GetNv());
    EXPECT_FALSE(s.IsPeriodicU());
    EXPECT_TRUE(s.IsPeriodicV());
    for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{2.5, 4.1}})
        ExpectNurbsNear(s.Evaluate(v, u), before.Evaluate(u, v));
}

TEST(NurbsSurf, ClosednessComparesWeightsToo)
{
    CNurbsSurf s = Surface(3, 2, {0, 1, 2, 3}, {0, 1}, false);
    CPointGrid& net = s.Net();
    const std::uint32_t last = net.GetColumns() - 1;
    for (std::uint32_t r = 0; r < net.GetRows(); ++r)
        net(last, r) = net(0, r);
    // Net() lets the columns be changed behind the surface's back, so closedness has to be
    // determined again before IsClosedU is asked.
    s.CheckClosedU();
    EXPECT_TRUE(s.IsClosedU());
    CGrid2D w(net.GetColumns(), net.GetRows(), 1.0);
    // This weight lies away from the seam and makes the grid unequal beyond doubt, so that
    // SetWeights keeps it. The seam itself differs only in row 1, by 1e-5, while its points still
    // coincide.
    w(1, 0) = 1.5;
    w(last, 1) = 1.0 + 1e-5;
    s.SetWeights(w);
    s.CheckClosedU();
    EXPECT_FALSE(s.IsClosedU()) << "weights 1e-5 apart at the seam";
    s.CheckClosedV();
    EXPECT_FALSE(s.IsClosedV());
}

TEST(NurbsSurf, TransformMovesPointsAndKeepsWeights)
{
    CNurbsSurf s = Bicubic(true);
    const CVertex p = s.Evaluate(1.2, 0.7);
    // An affine map of a rational surface acts on the control points alone, so the weights must
    // come through unchanged and the surface point moves by the same vector as the net.
    CMatrix m = CMatrix::Identity4();
    m.Translate(CVektor(1, -2, 3));
    s.Transform(m);
    ExpectNurbsNear(s.Evaluate(1.2, 0.7), p + CVektor(1, -2, 3));
    EXPECT_EQ(s.GetWeights().Cells(), Bicubic(true).GetWeights().Cells());
}

TEST(NurbsSurf, FlatSurfaceBoxIsSampledOnTheKnotGrid)
{
    const SBox3D box = NurbsBilinear().GetBoundingBox();
    EXPECT_DOUBLE_EQ(box.xmin, 0.0);
    EXPECT_DOUBLE_EQ(box.xmax, 1.0);
    EXPECT_DOUBLE_EQ(box.ymax, 1.0);
    EXPECT_DOUBLE_EQ(box.zmax, 0.0);
    EXPECT_EQ(NurbsBilinear().GetCentroid(), CVertex(0.5, 0.5, 0));

    // Trimmed: only the knot grid of the spans the loops reach.
    CNurbsSurf s = Surface(2, 2, {0, 1, 2, 3}, {0, 1}, false);
    // Setting every height to zero makes the surface flat, which is the condition for the box to
    // be sampled on the knot grid.
    for (CVertex& p : s.Net().Cells())
        p.z = 0;
    CVertexMatrix loops(std::vector<CVertexArray>(1));
    for (const CVertex& p : {CVertex(0.2, 0.2, 0), CVertex(0.8, 0.2, 0), CVertex(0.8, 0.8, 0), CVertex(0.2, 0.8, 0),
                             CVertex(0.2, 0.2, 0)})
        loops.Rows()[0].Add(p);
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(loops));
    // The loop itself ends at u = 0.8, but the box is taken from whole spans: the loop lies in [0,
    // 1], so the samples reach up to the knot 1 and the box is wider than the trimmed region.
    EXPECT_DOUBLE_EQ(s.GetBoundingBox().xmax, 1.0) << "the knot u = 1 closes the loops' span";
}

TEST(NurbsSurf, InconsistentSurfaceEvaluatesToTheOrigin)
{
    CNurbsSurf s = Bicubic(false);
    s.SetOrders(17, 4); // only a misuse can make this; the 16-entry buffers stay safe
    EXPECT_EQ(s.Evaluate(1, 1), CVertex());
    SSurfaceDerivs d;
    s.GetDerivs(1, 1, d);
    EXPECT_EQ(d.su, CVektor());
    EXPECT_EQ(CNurbsSurf().Evaluate(0, 0), CVertex());
    // An empty surface (as an empty record loads) answers zero vectors, not an index error.
    SDerivsAndNormal n;
    CNurbsSurf().GetDerivsAndNormal(0.3, 0.3, n);
    // The normal is normally of length 1 but is the zero vector here, so a caller that divides by
    // its length has to test for this case first.
    EXPECT_EQ(n.normal, CVektor());
    SDirectionDerivs dv;
    CNurbsSurf().GetDerivsV(0.3, 0.3, dv);
    EXPECT_EQ(dv.d1, CVektor());
}
