/*
 * Checks the core of CBezSurf: evaluation and derivatives, construction, the shared control grid,
 * closedness, reversal, patch borders and joining. Expected values come from a second route, such
 * as the patch evaluated at its local parameter or an untouched copy of the surface. The faster
 * normal routines have to agree with the plain ones exactly, not just closely. The border tests
 * also read the debug log through a sink that is registered once and emptied before use.
 * Neighbouring patches each hold their own copy of the shared border points, so many checks change
 * one copy and watch what the surface does about it.
 */
#include "geometry/surfaces/BezSurf.h"
#include "geometry/core/Wireframe.h"

#include "foundation/Log.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Matrix.h"
#include "geometry/surfaces/GeoException.h"

#include "BezSurfFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace bezsurf_test;

namespace {

// The tolerance is absolute and applies to each coordinate by itself, not to the distance.
void ExpectBezNear(const CVektor& a, const CVektor& b, double tol = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectBezNear(const CVertex& a, const CVertex& b, double tol = 1e-12)
{
    ExpectBezNear(CVektor(a.x, a.y, a.z), CVektor(b.x, b.y, b.z), tol);
}

// Exact comparison of the patch layout and all net points. Knots, trim loops and attachments are
// not looked at. The patch counts are compared first so that the flat index k means the same patch
// in both surfaces and stays in range.
bool SameNets(const CBezSurf& a, const CBezSurf& b)
{
    if (a.GetNu() != b.GetNu() || a.GetNv() != b.GetNv())
        return false;
    for (std::size_t k = 0; k < a.GetPatches().GetCellCount(); ++k) {
        const CPointGrid& x = a.GetPatches().Cells()[k].GetNet();
        const CPointGrid& y = b.GetPatches().Cells()[k].GetNet();
        if (x.GetColumns() != y.GetColumns() || x.Cells() != y.Cells())
            return false;
    }
    return true;
}

TEST(BezSurfEval, SpanMappingExtrapolatesAndNeverClamps)
{
    const CBezSurf s = Surface({2, 2, 2}, {1});
    struct Case {
        double u;
        int patch;
        double local;
    };
    // The patch index is held to 0 .. 2 but the local parameter is not: u = 7 gives patch 2 with
    // local 7 - 2 = 5. The inner knot 1.0 belongs to the patch on its right, the last knot 3.0 to
    // the last patch.
    const Case cases[] = {{-0.5, 0, -0.5}, {2.5, 2, 0.5}, {3.0, 2, 1.0}, {7.0, 2, 5.0}, {1.0, 1, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        ExpectBezNear(s.Evaluate(c.u, 0.25), s.GetPatch(c.patch, 0).Evaluate(c.local, 0.25));
        ExpectBezNear(s.GetDerivU(c.u, 0.25), s.GetPatch(c.patch, 0).GetDerivU(c.local, 0.25));
    }
    // v is extrapolated in the same way, here with a single patch row.
    ExpectBezNear(s.Evaluate(1.5, -2.0), s.GetPatch(1, 0).Evaluate(0.5, -2.0));
}

TEST(BezSurfEval, DerivativesAreScaledOnlyForExplicitKnots)
{
    const CPointGrid net = BezNet(7, 3);
    const std::vector<std::uint8_t> du{3, 3}, dv{2};
    CKnotenvektor u, v(0, 1);
    // The u spans are 2 and 4 wide, so u = 4 lies in patch 1 at local (4 - 2) / 4 = 0.5. By the
    // chain rule each derivative in u is divided by 4.
    u.SetKnots(0, {0, 2, 6});
    const CBezSurf expl(net, du, dv, u, v, nullptr);
    const CBezSurf unif(net, du, dv, nullptr);
    const CPatch& p = expl.GetPatch(1, 0);

    ExpectBezNear(expl.Evaluate(4, 0.3), p.Evaluate(0.5, 0.3));
    ExpectBezNear(expl.GetDerivU(4, 0.3), p.GetDerivU(0.5, 0.3) / 4.0);
    SPointDerivs pd;
    expl.GetPointAndDerivs(4, 0.3, pd);
    ExpectBezNear(pd.point, p.Evaluate(0.5, 0.3));
    ExpectBezNear(pd.su, p.GetDerivU(0.5, 0.3) / 4.0);
    // The v span has width 1, so the derivative in v keeps its local value.
    ExpectBezNear(pd.sv, p.GetDerivV(0.5, 0.3));
    // At the knot u = 2 with patch 0 asked for: its end, scaled by its own width.
    expl.GetPointAndDerivsInSpan(2, 0.3, 0, 0, pd);
    // The caller's span decides at a knot: u = 2 is local 1.0 in patch 0, and the divisor is that
    // patch's width 2, not the 4 of its neighbour.
    ExpectBezNear(pd.su, expl.GetPatch(0, 0).GetDerivU(1.0, 0.3) / 2.0);
    SSurfaceDerivs d, local;
    expl.GetDerivs(4, 0.3, d);
    // CPatch fills this array in the order su, suu, sv, svv, suv. Second derivatives in u take the
    // width twice, hence 16, while the mixed one takes it once.
    CVektor raw[5];
    p.GetDerivs(0.5, 0.3, raw);
    ExpectBezNear(d.su, raw[0] / 4.0);
    ExpectBezNear(d.suu, raw[1] / 16.0);
    ExpectBezNear(d.sv, raw[2]);
    ExpectBezNear(d.svv, raw[3]);
    ExpectBezNear(d.suv, raw[4] / 4.0);
    SDirectionDerivs du2;
    expl.GetDerivsUInSpan(4, 0.3, 1, 0, du2);
    ExpectBezNear(du2.d2, raw[1] / 16.0);
    SDerivsAndNormal dn;
    expl.GetDerivsAndNormal(4, 0.3, dn);
    EXPECT_NEAR(dn.normal.Length(), 1.0, 1e-12);

    // The uniform surface: patch 1 at u = 1.5, local derivatives unchanged.
    unif.GetDerivs(1.5, 0.3, local);
    // Both surfaces were built from one net, so the raw values of the explicit surface's patch 1
    // serve here too. They need no divisor, since uniform spans have width 1.
    ExpectBezNear(local.su, raw[0]);
    ExpectBezNear(local.suu, raw[1]);
    ExpectBezNear(local.suv, raw[4]);
}

TEST(BezSurfEval, MeshCornerNormalsAreTheSurfaceNormalsExactly)
{
    // Explicit knots (scaled derivatives), mixed degrees; inside, on a knot from either side,
    // at the ends, and with the span found from the parameter.
    const std::vector<std::uint8_t> du{3, 3}, dv{2, 1};
    CKnotenvektor u, v;
    u.SetKnots(0, {0, 2, 6});
    v.SetKnots(0, {0, 0.5, 3});
    const CBezSurf s(BezNet(7, 4), du, dv, u, v, nullptr);
    struct Case {
        double u, v;
        std::int32_t spanU, spanV;
    };
    // The corner (2.0, 0.5) is a knot in both directions and is asked for once from the patch
    // below and once from the one above. A span of -1 means that the span is to be found from the
    // parameter, and it can be given for one direction alone.
    const Case cases[] = {{1.0, 0.2, 0, 0}, {2.0, 0.5, 0, 0}, {2.0, 0.5, 1, 1}, {0.0, 0.0, 0, 0},
                          {6.0, 3.0, 1, 1}, {4.3, 1.7, -1, -1}, {5.0, 0.25, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v << " in " << c.spanU << ", " << c.spanV);
        const CVektor mesh = s.NormalInSpans(c.u, c.v, c.spanU, c.spanV);
        const CVektor surface = s.GetNormalInSpan(c.u, c.v, c.spanU, c.spanV);
        // Compared without tolerance, because NormalInSpans has to give the very same numbers as
        // GetNormalInSpan.
        EXPECT_EQ(mesh.x, surface.x);
        EXPECT_EQ(mesh.y, surface.y);
        EXPECT_EQ(mesh.z, surface.z);
        EXPECT_NEAR(mesh.Length(), 1.0, 1e-12);
    }
    const CBezSurf empty;
    // Without patches there is no tangent plane. The answer is the zero vector, so callers cannot
    // rely on length 1 here.
    EXPECT_EQ(empty.NormalInSpans(0.5, 0.5, -1, -1).Length(), 0.0);
}

TEST(BezSurfEval, CornerNormalSourceGivesTheMeshCornerNormalsExactly)
{
    // Mixed degrees and explicit knots; local parameters that recur in other patches, rows and
    // columns at the border switches, knots taken from either side, found spans, and more
    // distinct rows and columns than the source keeps, visited in a scrambled order.
    const std::vector<std::uint8_t> du{3, 1, 5}, dv{2, 3};
    CKnotenvektor u, v;
    u.SetKnots(0, {0, 2, 6, 7});
    v.SetKnots(0, {0, 0.5, 3});
    // The net size follows from the degrees: 1 + 3 + 1 + 5 = 10 columns and 1 + 2 + 3 = 6 rows.
    const CBezSurf s(BezNet(10, 6), du, dv, u, v, nullptr);
    std::vector<double> us{0.0, 1e-9, 0.01, 0.02, 1.0, 2.0, 4.0, 5.99, 6.0, 6.5, 7.0}, vs{0.0, 0.25, 0.5, 1.75, 3.0};
    // Adds 39 values per direction, giving 50 in u and 44 in v. The 1e-13 keeps the added v values
    // slightly off round fractions.
    for (int k = 1; k < 40; ++k) {
        us.push_back(7.0 * k / 40.0);
        vs.push_back(3.0 * k / 40.0 + 1e-13);
    }
    struct Case {
        double u, v;
        std::int32_t spanU, spanV;
    };
    std::vector<Case> cases;
    for (const double x : us)
        for (const double y : vs) {
            // Every parameter pair is tried in its own spans, in the u span before, in the v span
            // after, and with -1 for both. The max and min keep the indices valid at the borders.
            // In a neighbouring span the local parameter falls outside 0 .. 1, or on its border at
            // a knot.
            const std::int32_t su = u.FindSpan(x), sv = v.FindSpan(y);
            cases.push_back({x, y, su, sv});
            cases.push_back({x, y, std::max(su - 1, 0), sv});
            cases.push_back({x, y, su, std::min(sv + 1, 1)});
            cases.push_back({x, y, -1, -1});
        }
    // The fixed start value gives the same order in every run, so a failure can be repeated. The
    // unsigned arithmetic wraps around by definition.
    std::uint32_t state = 12345;
    for (std::size_t i = cases.size(); i > 1; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(cases[i - 1], cases[state % i]);
    }
    const std::unique_ptr<CCornerNormalSource> source = s.CornerNormalSource();
    ASSERT_NE(source, nullptr);
    // Scrambled, then cell by cell as a mesh's corners mostly come.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const CVektor fast = source->NormalInSpans(c.u, c.v, c.spanU, c.spanV);
            const CVektor plain = s.NormalInSpans(c.u, c.v, c.spanU, c.spanV);
            // Any difference counts, even in the last bit, since a value reused for the wrong row
            // or column might be only slightly off. ASSERT stops at the first mismatch instead of
            // reporting thousands.
            ASSERT_TRUE(fast.x == plain.x && fast.y == plain.y && fast.z == plain.z)
                << c.u << ", " << c.v << " in " << c.spanU << ", " << c.spanV;
        }
        // Groups the cases by patch for the second round. The sort is stable, so the parameters
        // within a patch stay scrambled. The same source object is used again, with whatever it
        // kept from the first round.
        std::stable_sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) {
            return std::pair(a.spanU, a.spanV) < std::pair(b.spanU, b.spanV);
        });
    }
    // The temporary surface lives until the end of the full expression, so the source may still
    // refer to it during the call.
    EXPECT_EQ(CBezSurf().CornerNormalSource()->NormalInSpans(0.5, 0.5, -1, -1).Length(), 0.0);
}

TEST(BezSurfEval, CornerNormalSourceMatchesForEveryDerivativeDegree)
{
    // Curve derivatives of each degree from 1 to 9 along u and v (the low ones take their own
    // unrolled sums), at corners inside the cells and on their borders.
    struct Case {
        std::vector<std::uint8_t> du, dv;
    };
    // Taken together, the u and v lists contain each degree from 1 to 9 at least once.
    const Case cases[] = {{{1, 2, 3}, {4, 5}}, {{4, 6}, {1, 7}}, {{9}, {2, 8}}};
    for (const Case& c : cases) {
        const CBezSurf s = Surface(c.du, c.dv);
        const std::unique_ptr<CCornerNormalSource> source = s.CornerNormalSource();
        const double nu = double(c.du.size()), nv = double(c.dv.size());
        for (int i = 0; i <= 12; ++i)
            for (int j = 0; j <= 12; ++j) {
                // With three patches i = 4 gives exactly 1.0 and with two patches i = 6 does, so
                // the samples include the inner knots as well as both ends.
                const double x = nu * i / 12.0, y = nv * j / 12.0;
                const std::int32_t su = s.SpanOfU(x), sv = s.SpanOfV(y);
                // At i = 12 or j = 12 the parameter equals the last knot. The span found there
                // must be the last patch and not one past it.
                ASSERT_TRUE(su >= 0 && sv >= 0 && std::size_t(su) < c.du.size() && std::size_t(sv) < c.dv.size());
                const CVektor fast = source->NormalInSpans(x, y, su, sv);
                const CVektor plain = s.NormalInSpans(x, y, su, sv);
                ASSERT_TRUE(fast.x == plain.x && fast.y == plain.y && fast.z == plain.z)
                    << int(c.du[std::size_t(su)]) << "/" << int(c.dv[std::size_t(sv)]) << " at " << x << ", " << y;
                EXPECT_NEAR(fast.Length(), 1.0, 1e-12);
            }
    }
}

// No patches: the origin and zero vectors, never a read outside the grid.
TEST(BezSurfEval, EmptySurfaceGivesOriginAndZeroVectors)
{
    const CBezSurf s;
    EXPECT_EQ(s.Evaluate(0.5, 0.5), CVertex());
    EXPECT_EQ(s.GetDerivU(0.5, 0.5), CVektor());
    EXPECT_EQ(s.GetNormal(0.5, 0.5), CVektor());
    SPointDerivs pd;
    // Filled with ones first, so that the check below shows the call writes zeros and does not
    // just leave the structure as it was.
    pd.su = CVektor(1, 1, 1);
    s.GetPointAndDerivs(0.5, 0.5, pd);
    EXPECT_EQ(pd.su, CVektor());
    SSurfaceDerivs d;
    d.su = CVektor(1, 1, 1);
    s.GetDerivs(0.5, 0.5, d);
    EXPECT_EQ(d.su, CVektor());
    EXPECT_EQ(s.GetMaxDegreeU(), 0);
    EXPECT_TRUE(s.GetControlGrid().IsEmpty());
    EXPECT_FALSE(s.IsValid());
    // An empty direction has no knots at all: its range is the single parameter 0.
    const SParamRange r = s.GetParameterRange();
    EXPECT_EQ(r.umin, 0.0);
    EXPECT_EQ(r.umax, 0.0);
    EXPECT_NO_THROW(s.GetTrimType());
    CBezSurf t;
    // With no patches there are no border points that could differ, so the surface counts as
    // closed.
    t.CheckClosedU();
    EXPECT_TRUE(t.IsClosedU());
}

TEST(BezSurfEval, KnotSpanWidths)
{
    CBezSurf s = Surface({3, 3}, {2});
    EXPECT_EQ(s.GetKnotSpan(1), 1.0);
    // The knots are replaced in place through the mutable accessor. Span 1 then runs from 2 to 6.
    s.KnotsU().SetKnots(0, {0, 2, 6});
    EXPECT_EQ(s.GetKnotSpan(1), 4.0);
    // Two patches have the spans 0 and 1. An index past them throws, unlike a parameter past the
    // range, which is extrapolated.
    EXPECT_THROW(s.GetKnotSpan(2), std::out_of_range);
    // With 2 as first argument, the list's outermost entries are not breakpoints. Those are 0, 1.5
    // and 4, so span 1 is 4 - 1.5 = 2.5 wide.
    s.KnotsU().SetKnots(2, {0, 0, 1.5, 4, 4});
    EXPECT_EQ(s.GetKnotSpan(1), 2.5);
}

TEST(BezSurfConstruct, NetSizeAndPatchCountAreChecked)
{
    struct Case {
        const char* what;
        std::uint32_t columns, rows;
        std::vector<std::uint8_t> du, dv;
        const char* error; // null: builds
    };
    // Paired below with a net of 33001 columns, which is just the size these degrees need. The net
    // check would pass, so the error has to come from the patch count.
    const std::vector<std::uint8_t> many(33000, 1);
    // A net may be larger than the degrees ask for but not smaller. An empty degree list gives the
    // patch count message. Degree 16 is refused although its 17 columns fit, so that case tests
    // the degree and not the size.
    const Case cases[] = {
        {"7 x 3 fits", 7, 3, {3, 3}, {2}, nullptr},
        {"8 x 4 surplus ignored", 8, 4, {3, 3}, {2}, nullptr},
        {"6 x 3 too few columns", 6, 3, {3, 3}, {2}, "Control points and polynom degree mismatch"},
        {"7 x 2 too few rows", 7, 2, {3, 3}, {2}, "Control points and polynom degree mismatch"},
        {"33000 patches", 33001, 2, many, {1}, "Maximum number of patches exceeded."},
        {"no u degrees", 7, 3, {}, {2}, "Maximum number of patches exceeded."},
        {"degree 16", 17, 2, {16}, {1}, "Control points and polynom degree mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            CBezSurf s(BezNet(c.columns, c.rows), c.du, c.dv, nullptr, CString("n"));
            // Reached only when the constructor did not throw, so a case that expects an error
            // fails here.
            EXPECT_EQ(c.error, nullptr);
            EXPECT_TRUE(s.IsValid());
            EXPECT_EQ(s.GetName(), CString("n"));
        } catch (const CGeoException& e) {
            // Has to stop the case before the text is compared, because a null expected text marks
            // a case that should have been built.
            ASSERT_NE(c.error, nullptr);
            EXPECT_STREQ(e.what(), c.error);
            // Only compared with null, never read: the constructor of s did not finish, so s does
            // not exist here.
            EXPECT_NE(e.Surface(), nullptr);
        }
    }
    // Neighbours share their border points.
    const CBezSurf s(BezNet(7, 3), std::vector<std::uint8_t>{3, 3}, std::vector<std::uint8_t>{2}, nullptr);
    EXPECT_EQ(s.GetPatch(0, 0).GetNet()(3, 1), s.GetPatch(1, 0).GetNet()(0, 1));
    // The first patch takes columns 0 .. 3 and the second 3 .. 6, so local column 3 of patch 1 is
    // net column 6.
    EXPECT_EQ(s.GetPatch(1, 0).GetNet()(3, 2), BezNet(7, 3)(6, 2));
    EXPECT_TRUE(s.GetKnotsU().IsUniform());
    EXPECT_EQ(s.GetKnotsU().GetSpans(), 2);
}

TEST(BezSurfNet, ControlGridOfTwoBicubicsTakesTheRightPatch)
{
    CBezSurf s = Surface({3, 3}, {3});
    // Local column 0 of patch 1 is grid column 3. The left patch still holds the old point, so the
    // two copies disagree and the grid has to choose one.
    s.Patches()(1, 0).GetNet()(0, 2) = CVertex(9, 9, 9); // the right patch's copy of the border
    const CPointGrid g = s.GetControlGrid();
    EXPECT_EQ(g.GetColumns(), 7u);
    EXPECT_EQ(g.GetRows(), 4u);
    EXPECT_EQ(g(3, 2), CVertex(9, 9, 9));
    EXPECT_EQ(g(6, 3), s.GetPatch(1, 0).GetNet()(3, 3));
}

// Degrees that differ within a patch column used to be written past the grid.
TEST(BezSurfNet, ControlGridOfMixedDegreesUsesUnifiedCopy)
{
    CPatchGrid patches;
    patches.SetSize(2, 2);
    patches(0, 0) = CPatch(BezNet(3, 2));       // u degree 2
    patches(1, 0) = CPatch(BezNet(4, 2, 5));    // u degree 3
    patches(0, 1) = CPatch(BezNet(4, 3, 1));    // u degree 3, v degree 2 in a row of v degree 1
    patches(1, 1) = CPatch(BezNet(2, 2, 2));    // u degree 1
    // Patch column 0 mixes the u degrees 2 and 3, column 1 mixes 3 and 1. The grid needs one
    // degree per patch column and per patch row, namely the highest found there.
    CBezSurf s(patches, CKnotenvektor(0, 2), CKnotenvektor(0, 2));
    const CPointGrid g = s.GetControlGrid();
    CBezSurf unified(s);
    unified.UnifyDegreesU();
    unified.UnifyDegreesV();
    // Each patch column counts with its highest degree, 3 and 3. For the rows it is 1 below and 2
    // above.
    EXPECT_EQ(g.GetColumns(), 1u + 3u + 3u);
    EXPECT_EQ(g.GetRows(), 1u + 1u + 2u);
    EXPECT_EQ(g.Cells(), unified.GetControlGrid().Cells());
    EXPECT_EQ(s.GetMaxDegreeU(), 3);
    // The patch of u degree 1 is raised to the 3 of its column neighbour, and its v degree goes
    // from 1 to the 2 of its row neighbour.
    EXPECT_EQ(unified.GetPatchDegreeU(1, 1), 3);
    EXPECT_EQ(unified.GetPatchDegreeV(1, 1), 2);
    // The surface itself is unchanged.
    EXPECT_EQ(s.GetPatchDegreeU(0, 0), 2);
}

// Raising the lower degrees keeps the shape and the shared borders.
TEST(BezSurfNet, UnifyingDegreesKeepsShapeAndBorders)
{
    // Patch column 0: u degree 2 below, 3 above; the shared row is one straight line so that
    // both degrees describe it.
    CPointGrid below(3, 2), above(4, 3);
    // The row shared with the patch above, row 1, has the evenly spaced points x = 0, 1, 2 on a
    // straight line.
    for (std::uint32_t c = 0; c < 3; ++c) {
        below(c, 0) = CVertex(c, 0, 0.3 * c * c);
        below(c, 1) = CVertex(c, 1, 0);
    }
    for (std::uint32_t c = 0; c < 4; ++c) {
        // Raising the lower patch's border 0, 1, 2 from degree 2 to 3 gives x = 0, 2/3, 4/3, 2,
        // which is exactly this row. The borders therefore still match once both patches have four
        // columns.
        above(c, 0) = CVertex(c * 2.0 / 3.0, 1, 0);
        above(c, 1) = CVertex(c * 2.0 / 3.0, 1.5, 0.2 * c);
        above(c, 2) = CVertex(c * 2.0 / 3.0, 2, 0);
    }
    CPatchGrid patches;
    patches.SetSize(1, 2);
    patches(0, 0) = CPatch(below);
    patches(0, 1) = CPatch(above);
    CBezSurf s(patches, CKnotenvektor(0, 1), CKnotenvektor(0, 2));
    const CBezSurf before(s);
    EXPECT_TRUE(s.CheckPatchMatch()); // 3 against 4 columns: corners only, and they match
    s.UnifyDegreesU();
    s.UnifyDegreesV();
    EXPECT_EQ(s.GetPatchDegreeU(0, 0), 3);
    EXPECT_EQ(s.GetPatchDegreeV(0, 1), 2);
    // Degrees are unified per patch row, so the lower row keeps v degree 1 although the upper one
    // has 2.
    EXPECT_EQ(s.GetPatchDegreeV(0, 0), 1);
    // Both borders now have four points, so this time the inner points are compared as well as the
    // corners.
    EXPECT_TRUE(s.CheckPatchMatch());
    for (double u : {0.0, 0.3, 0.8})
        for (double v : {0.2, 0.9, 1.6})
            ExpectBezNear(s.Evaluate(u, v), before.Evaluate(u, v), 1e-12);
}

TEST(BezSurfNet, PointRowsRoundTripAndWrongLengthIsRefused)
{
    CBezSurf s = Surface({3, 2}, {2, 2});
    const CPointGrid row = s.GetPointRow(1);
    EXPECT_EQ(row.GetColumns(), 6u);
    // Column 3 is shared by both patches. As the row's patches have the degrees 3 and 2, it is
    // local column 0 of patch 1.
    EXPECT_EQ(row(3, 0), s.GetPatch(1, 0).GetNet()(0, 1));

    CPointGrid moved = row;
    for (CVertex& p : moved.Cells())
        p.z += 1.0;
    EXPECT_TRUE(s.SetPointRow(-1, moved)); // the last row: also the first row of the patches above
    EXPECT_EQ(s.GetPointRow(-1).Cells(), moved.Cells());
    // Shows which row -1 stands for: it counts within the bottom patch row and means grid row 2 of
    // 0 .. 4. Column 2 still lies in patch 0, while column 3 of the next check is read from the
    // start of patch 1.
    EXPECT_EQ(s.GetPatch(0, 1).GetNet()(2, 0), moved(2, 0));
    EXPECT_EQ(s.GetPatch(1, 1).GetNet()(0, 0), moved(3, 0));
    EXPECT_TRUE(s.CheckPatchMatch());

    const CBezSurf before(s);
    // The row needs exactly 1 + 3 + 2 = 6 points. One too few or one too many is refused before
    // anything is written.
    EXPECT_FALSE(s.SetPointRow(0, CPointGrid(5, 1)));
    EXPECT_FALSE(s.SetPointRow(0, CPointGrid(7, 1)));
    EXPECT_TRUE(SameNets(s, before));
}

TEST(BezSurfNet, Closedness)
{
    // One bicubic patch whose first and last columns agree in rows 0 .. 2 only.
    CPointGrid net = BezNet(4, 4);
    // The 0.5e-6 offset lies within the tolerance, so the columns count as equal. The far point
    // set in row 3 does not change the answer for u.
    for (std::uint32_t r = 0; r < 3; ++r)
        net(3, r) = CVertex(net(0, r).x, net(0, r).y, net(0, r).z + 0.5e-6);
    net(3, 3) = CVertex(7, 7, 7);
    CBezSurf s(net, std::vector<std::uint8_t>{3}, std::vector<std::uint8_t>{3}, nullptr);
    EXPECT_TRUE(s.IsClosedU());
    EXPECT_FALSE(s.IsClosedV());
    // Brings the gap in row 1 to about 2.5e-6, which is more than the tolerance accepts.
    net(3, 1).z += 2e-6;
    EXPECT_FALSE(CBezSurf(net, std::vector<std::uint8_t>{3}, std::vector<std::uint8_t>{3}, nullptr).IsClosedU());

    // First and last patch of a row with 3 and 4 point rows.
    CPatchGrid patches;
    // Three point rows at one end cannot be paired with four at the other, so the surface counts
    // as open whatever the points are.
    patches.SetSize(2, 1);
    patches(0, 0) = CPatch(BezNet(2, 3));
    patches(1, 0) = CPatch(BezNet(2, 4));
    CBezSurf mixed(patches, CKnotenvektor(0, 2), CKnotenvektor(0, 1));
    EXPECT_FALSE(mixed.IsClosedU());
}

TEST(BezSurfOrientation, ReverseTwiceRestoresAndSwapTransposes)
{
    CPointGrid net = BezNet(7, 3);
    CVertexMatrix loops(std::vector{CVertexArray(std::vector<CVertex>{{0, 0, 0}, {1.5, 0.2, 0}, {0.5, 0.9, 0}, {0, 0, 0}})});
    CKnotenvektor u, v(0, 1);
    // Unequal spans make sure that the knots are mirrored too: after the reversal the widths are 4
    // and then 2.
    u.SetKnots(0, {0, 2, 6});
    CBezSurf s(net, std::vector<std::uint8_t>{3, 3}, std::vector<std::uint8_t>{2}, u, v, &loops);
    const CBezSurf before(s);
    s.ReverseU();
    EXPECT_EQ(s.GetPatch(0, 0).GetNet()(0, 0), before.GetPatch(1, 0).GetNet()(3, 0));
    // The mirror maps u to 6 - u, so u = 5 has to give the point that was at u = 1.
    ExpectBezNear(s.Evaluate(6 - 1.0, 0.4), before.Evaluate(1.0, 0.4));
    // The point order is turned around, which puts the old third point (0.5, 0.9) second.
    EXPECT_EQ(s.GetTrimLoops()->Rows()[0][1], CVertex(6 - 0.5, 0.9, 0)); // mirrored and reversed
    s.ReverseU();
    EXPECT_TRUE(SameNets(s, before));
    EXPECT_EQ(s.GetKnotsU().GetKnotArray(), before.GetKnotsU().GetKnotArray());
    EXPECT_EQ(s.GetTrimLoops()->Rows()[0].GetSize(), 4);
    for (std::int64_t k = 0; k < 4; ++k)
        ExpectBezNear(s.GetTrimLoops()->Rows()[0][k], before.GetTrimLoops()->Rows()[0][k], 1e-15);

    // All six patches differ in degree or position, so a swap of only the patch grid or only the
    // nets would be noticed.
    CBezSurf t = Surface({1, 2}, {1, 1, 3});
    const CBezSurf t0(t);
    t.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector{CVertexArray(std::vector<CVertex>{{0.5, 2.5, 0}})}));
    t.SwapUV();
    EXPECT_EQ(t.GetNu(), 3);
    EXPECT_EQ(t.GetNv(), 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            // Two transpositions are checked at once: patch (i, j) moves to (j, i), and its point
            // (c, r) moves to (r, c).
            const CPointGrid& a = t.GetPatch(j, i).GetNet();
            const CPointGrid& b = t0.GetPatch(i, j).GetNet();
            // Has to hold before the loops below, which index a with b's rows as columns.
            ASSERT_EQ(a.GetColumns(), b.GetRows());
            for (std::uint32_t r = 0; r < b.GetRows(); ++r)
                for (std::uint32_t c = 0; c < b.GetColumns(); ++c)
                    EXPECT_EQ(a(r, c), b(c, r));
        }
    EXPECT_EQ(t.GetTrimLoops()->Rows()[0][0], CVertex(2.5, 0.5, 0));
    ExpectBezNear(t.Evaluate(2.5, 0.5), t0.Evaluate(0.5, 2.5));
}

TEST(BezSurfShape, TransformMovesMeshAndWireframeAlong)
{
    CBezSurf s = Surface({2}, {2});
    s.AddAttachment(MakeTrirepAttachment(std::make_unique<CGeoVertex>(CVertex(1, 0, 0))));
    const CVertex wirePoint(0, 1, 0);
    s.AddAttachment(MakeWireframeAttachment(std::make_unique<CWireframe>(std::span<const CVertex>(&wirePoint, 1))));
    // A section belongs to the old position of the surface. It is expected to be dropped, whereas
    // the mesh and the wireframe move along.
    s.SetSectionResult(std::make_unique<CSectionResult>());
    const CVertex p = s.Evaluate(0.3, 0.6);
    s.Translate(CVektor(0, 0, 5));
    ExpectBezNear(s.Evaluate(0.3, 0.6), CVertex(p.x, p.y, p.z + 5));
    EXPECT_EQ(s.GetTrirepGeo()->GetStartPoint(), CVertex(1, 0, 5));
    // The single wire point starts at (0, 1, 0). Its z has to become 5 while y stays 1, which
    // shows a pure shift.
    EXPECT_EQ(s.GetWireframe()->GetBounds().zmin, 5.0);
    EXPECT_EQ(s.GetWireframe()->GetBounds().ymin, 1.0);
    EXPECT_FALSE(s.GetSectionResult());
}

TEST(BezSurfShape, CleanUpLowersOnlyTheUDegree)
{
    // A plane net of degree 3 x 3 whose points lie evenly: degree 1 describes it.
    CPointGrid net(4, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            net(c, r) = CVertex(c, r, 0);
    CBezSurf s(net, std::vector<std::uint8_t>{3}, std::vector<std::uint8_t>{3}, nullptr);
    const CVertex p = s.Evaluate(0.3, 0.7);
    s.CleanUp();
    // Asks only for some reduction, not for degree 1. The v degree has to stay 3 although the
    // points are just as even in that direction.
    EXPECT_LT(s.GetPatchDegreeU(0, 0), 3);
    EXPECT_EQ(s.GetPatchDegreeV(0, 0), 3);
    ExpectBezNear(s.Evaluate(0.3, 0.7), p, 1e-9);
}

// ---------------------------------------------------------------- borders

struct SLogCapture : CLogSink {
    // The sink itself is handed over to the log, so the tests reach its lines through this shared
    // list.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    void Write(std::int32_t level, std::string_view text) override
    {
        // Other debug messages are skipped, otherwise they would spoil the line counts in the
        // tests.
        if (level == LOG_DEBUG && text.starts_with("CheckPatchMatch"))
            Lines().emplace_back(text);
    }
};

// Call this right before the check whose messages are wanted: it empties the list left by earlier
// tests. The returned reference stays good for the whole run.
std::vector<std::string>& CapturedLines()
{
    // The static initializer runs once, however often the function is called. A second sink would
    // record each message twice and break the checks for a single line.
    static const bool added = (LogSinks().Add(LOG_DEBUG, std::make_unique<SLogCapture>()), true);
    (void)added;
    SLogCapture::Lines().clear();
    return SLogCapture::Lines();
}

TEST(BezSurfBorders, MismatchIsReportedThenMatched)
{
    CBezSurf one = Surface({3}, {3});
    const CBezSurf oneBefore(one);
    // A single patch has no inner borders, so it passes the check and matching must leave it
    // untouched.
    EXPECT_TRUE(one.CheckPatchMatch());
    one.MatchPatchBorders();
    EXPECT_TRUE(SameNets(one, oneBefore));

    CBezSurf s = Surface({3, 3}, {3});
    s.SetName(CString("side"));
    // Moves only the left patch's copy of border point (3, 2). The partner is (0, 2) in the right
    // patch, and the log names both along with the gap.
    s.Patches()(0, 0).GetNet()(3, 2).y += 2e-4;
    auto& lines = CapturedLines();
    EXPECT_FALSE(s.CheckPatchMatch());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "CheckPatchMatch abs (U): 0.000200 P1(3,2) P2(0,2): side\n");
    // Validity includes matching borders, so an otherwise sound surface fails it here.
    EXPECT_FALSE(s.IsValid());
    s.MatchPatchBorders();
    EXPECT_TRUE(s.CheckPatchMatch());
    // Requires only that both copies are the same afterwards, not which of the two was kept.
    for (std::uint32_t r = 0; r < 4; ++r)
        EXPECT_EQ(s.GetPatch(0, 0).GetNet()(3, r), s.GetPatch(1, 0).GetNet()(0, r));

    CBezSurf v = Surface({2}, {2, 2});
    v.Patches()(0, 1).GetNet()(1, 0).x += 1.0;
    lines.clear();
    EXPECT_FALSE(v.CheckPatchMatch());
    ASSERT_EQ(lines.size(), 1u);
    // In v the last row of the lower patch, (1, 2), meets the first row of the upper one, (1, 0).
    // The surface has no name, so the text after the colon is blank.
    EXPECT_EQ(lines[0], "CheckPatchMatch abs (V): 1.000000 P1(1,2) P2(1,0) : \n");
}

TEST(BezSurfBorders, DifferentRowCountsCompareCornersOnly)
{
    CPatchGrid patches;
    patches.SetSize(2, 1);
    patches(0, 0) = CPatch(BezNet(3, 3));
    CPointGrid right(2, 4);
    // The left border has 3 points and the right one has 4, so the inner points have no partners.
    // The corners pair up as row 0 with row 0 and row 2 with row 3.
    right(0, 0) = BezNet(3, 3)(2, 0);
    right(0, 3) = BezNet(3, 3)(2, 2);
    right(0, 1) = CVertex(50, 50, 50);
    patches(1, 0) = CPatch(right);
    CBezSurf s(patches, CKnotenvektor(0, 2), CKnotenvektor(0, 1)); // matches on construction
    EXPECT_TRUE(s.CheckPatchMatch());
    EXPECT_EQ(s.GetPatch(0, 0).GetNet()(2, 1), BezNet(3, 3)(2, 1)); // interior border point kept
    // Row 3 is a corner of the right patch, so this shift is noticed, unlike the inner point at
    // (50, 50, 50).
    s.Patches()(1, 0).GetNet()(0, 3).z += 1.0;
    EXPECT_FALSE(s.CheckPatchMatch());
    s.MatchPatchBorders();
    EXPECT_EQ(s.GetPatch(0, 0).GetNet()(2, 2), s.GetPatch(1, 0).GetNet()(0, 3));
}

// Row 0 mismatches at both joins, row 1 only at its second: lines for the first join of row 0
// alone, row 1 examined only at its first join.
TEST(BezSurfBorders, AfterAMismatchOnlyTheFirstPairOfEachRowIsExamined)
{
    CBezSurf s = Surface({1, 1, 1}, {1, 1});
    // Opens the first join of row 0. The next statement opens its second join in the same way.
    s.Patches()(0, 0).GetNet()(1, 0).z += 1;
    s.Patches()(1, 0).GetNet()(1, 0).z += 1;
    // Opens the second join of row 1, which would add a line of its own if it were examined.
    s.Patches()(1, 1).GetNet()(1, 1).z += 1;
    s.Patches()(1, 1).GetNet()(1, 0).z += 1; // keeps the v join of column 1 in place
    // The partner of the point just moved, on the other side of the v join. Without it the v
    // direction would have a gap as well.
    s.Patches()(1, 0).GetNet()(1, 1).z += 1;
    auto& lines = CapturedLines();
    EXPECT_FALSE(s.CheckPatchMatch());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("(U): 1.000000 P1(1,0) P2(0,0)"), std::string::npos);
}

TEST(BezSurfJoin, JoinInUAppendsPatchesAndMakesUUniform)
{
    CBezSurf a = Surface({2, 2}, {1});
    // Other starts where a ends: its first column is a's last.
    CPointGrid net = BezNet(7, 2, 0.0);
    // Uses the formula of BezNet with c shifted by 4, so column 0 here equals column 4 of a and
    // the surfaces meet without a gap.
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 7; ++c)
            net(c, r) = CVertex(4 + c, r, std::sin(4 + c) + std::cos(2.0 * r) + 0.1 * (4 + c) * r);
    const CBezSurf b(net, std::vector<std::uint8_t>{2, 2, 2}, std::vector<std::uint8_t>{1}, nullptr);

    CBezSurf gap(b);
    // A gap of 0.02 is too wide for a join. The call returns 0 and must leave a as it was.
    gap.Translate(CVektor(0.02, 0, 0));
    const CBezSurf before(a);
    EXPECT_EQ(a.Join(&gap, 1), 0);
    EXPECT_TRUE(SameNets(a, before));
    // A missing partner and the surface itself are both refused.
    EXPECT_EQ(a.Join(nullptr, 1), 0);
    EXPECT_EQ(a.Join(&a, 1), 0);
    EXPECT_EQ(a.Join(&b, 2), 0); // nu differs across a v join

    a.AddAttachment(MakeTrirepAttachment(std::make_unique<CGeoVertex>()));
    ASSERT_EQ(a.Join(&b, 1), 1);
    EXPECT_EQ(a.GetNu(), 5);
    EXPECT_TRUE(a.GetKnotsU().IsUniform());
    EXPECT_EQ(a.GetParameterRange().umax, 5.0);
    // The patches of b follow the two of a, so b's patch i is found at i + 2 with its net
    // unchanged.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.GetPatch(i + 2, 0).GetNet().Cells(), b.GetPatch(i, 0).GetNet().Cells());
    EXPECT_TRUE(a.CheckPatchMatch());
    // The mesh covered only the old part of the surface, so the join has to discard it.
    EXPECT_FALSE(a.GetTrirepGeo());
}

TEST(BezSurfJoin, JoinInVBelowDropsDerivedDataAndRenewsTheDomainLoop)
{
    CBezSurf a = Surface({2}, {1});
    CPointGrid net(3, 2);
    for (std::uint32_t c = 0; c < 3; ++c) {
        // The piece spans y from -1 to 0 and touches a along its lower border.
        net(c, 0) = CVertex(c, -1, 0);
        net(c, 1) = BezNet(3, 2)(c, 0); // its top row is a's bottom row
    }
    const CBezSurf below(net, std::vector<std::uint8_t>{2}, std::vector<std::uint8_t>{1}, nullptr);
    // All three codes have to put the other surface below this one in v.
    for (std::int32_t side : {5, 0, 3}) {
        SCOPED_TRACE(side);
        CBezSurf s(a);
        // The loop is the domain rectangle for one patch row, v 0 .. 1. After the join it has to
        // enclose v 0 .. 2, or it would trim away the added row.
        s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(
            std::vector{CVertexArray(std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}})}));
        s.AddAttachment(MakeTrirepAttachment(std::make_unique<CGeoVertex>()));
        s.AddAttachment(MakeWireframeAttachment(std::make_unique<CWireframe>()));
        ASSERT_EQ(s.Join(&below, side), 1);
        EXPECT_EQ(s.GetNv(), 2);
        // The joined piece becomes patch row 0 and the old patch moves up to row 1, so old v
        // values now mean other points.
        EXPECT_EQ(s.GetPatch(0, 0).GetNet().Cells(), below.GetPatch(0, 0).GetNet().Cells());
        EXPECT_EQ(s.GetPatch(0, 1).GetNet().Cells(), a.GetPatch(0, 0).GetNet().Cells());
        EXPECT_FALSE(s.GetTrirepGeo());
        EXPECT_FALSE(s.GetWireframeEntity());
        EXPECT_EQ(s.GetTrimType(), TRIM_DOMAIN);
        EXPECT_EQ(s.GetTrimLoops()->GetBoundingBox().ymax, 2.0);
    }
}

TEST(BezSurfJoin, ExplicitUIsComparedAtItsLastBreakpointThenDropped)
{
    CKnotenvektor u, v(0, 1);
    // The last breakpoint is 4 although there are only two patches. Taking the patch count 2 as
    // the end of the range would compare points inside the surface.
    u.SetKnots(0, {0, 2.5, 4});
    CBezSurf a(BezNet(5, 2), std::vector<std::uint8_t>{2, 2}, std::vector<std::uint8_t>{1}, u, v, nullptr);
    CPointGrid net(3, 2);
    // Only the first column has to meet the end of a. The other columns can lie anywhere.
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            net(c, r) = c == 0 ? BezNet(5, 2)(4, r) : CVertex(10 + c, r, 0);
    const CBezSurf b(net, std::vector<std::uint8_t>{2}, std::vector<std::uint8_t>{1}, nullptr);
    ASSERT_EQ(a.Join(&b, 1), 1);
    // The explicit widths 2.5 and 1.5 are given up by the join, so parameters from before it no
    // longer address the same points.
    EXPECT_TRUE(a.GetKnotsU().IsUniform());
    EXPECT_EQ(a.GetNu(), 3);
}

} // namespace
