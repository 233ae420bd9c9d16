/*
 * Exercises the constructors that build a Bezier surface from simpler geometry: a closed polygon,
 * three or four corner points, a profile turned about an axis, two curves, a curve swept along a
 * vector, and two surfaces to be bridged. Each test builds a surface from small inputs and then
 * evaluates it at parameters whose points can be worked out by hand. The parameter scale depends
 * on the builder: lengths for polygons, radians for the arc direction of a revolution, and one
 * unit per segment or patch for the uniform cases. The last test instead rebuilds a bridge from
 * CPatch operations and compares the nets exactly.
 */
#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/surfaces/Patch.h"

#include "BezSurfFixtures.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using bezsurf_test::DomainKnots;

namespace {

// Compares each coordinate with an absolute tolerance. The default 1e-9 absorbs rounding but is
// fine enough to tell the 1e-6 radius in the revolution tests from zero.
void ExpectBuiltNear(const CVertex& a, const CVertex& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A polyline curve through the points, one line segment per leg.
CCseg Lines(const std::vector<CVertex>& points)
{
    // The list needs at least two points. Four points give a 4 x 1 grid and three segments of
    // degree 1, with neighbouring legs sharing a point.
    CPointGrid grid(static_cast<std::uint32_t>(points.size()), 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        grid(static_cast<std::uint32_t>(i), 0) = points[i];
    return CCseg(grid, static_cast<int>(points.size() - 1), 1);
}

TEST(BezSurfBuilders, BoundaryPolygon)
{
    // The polygon is closed by repeating its first point. Its sides of 4 and 2 become the knot
    // ranges, so u and v measure lengths and (1, 0.5) lands at (1, 0.5, 5).
    const CVertexArray polygon(std::vector<CVertex>{{0, 0, 5}, {4, 0, 5}, {4, 2, 5}, {0, 2, 5}, {0, 0, 5}});
    const CBezSurf s(polygon, CString("Plane3D"));
    EXPECT_EQ(s.GetName(), CString("Plane3D"));
    EXPECT_EQ(s.GetNu(), 1);
    EXPECT_EQ(s.GetNv(), 1);
    EXPECT_EQ(DomainKnots(s.GetKnotsU(), 1), (std::vector<double>{0, 4}));
    EXPECT_EQ(DomainKnots(s.GetKnotsV(), 1), (std::vector<double>{0, 2}));
    ExpectBuiltNear(s.Evaluate(0, 0), {0, 0, 5});
    ExpectBuiltNear(s.Evaluate(4, 2), {4, 2, 5});
    ExpectBuiltNear(s.Evaluate(1, 0.5), {1, 0.5, 5});
    ASSERT_EQ(s.GetTrimLoopCount(), 1);
    const SBox2D loop = s.GetTrimLoop(0)->GetBoundingBox2D();
    EXPECT_NEAR(loop.xmin, 0, 1e-12);
    EXPECT_NEAR(loop.xmax, 4, 1e-12);
    EXPECT_NEAR(loop.ymin, 0, 1e-12);
    EXPECT_NEAR(loop.ymax, 2, 1e-12);
    // The loop of a rectangle coincides with the border of the domain, which gives TRIM_DOMAIN.
    // The triangle below covers only part of its patch and gets TRIM_GENERAL.
    EXPECT_EQ(s.GetTrimType(), TRIM_DOMAIN);
    EXPECT_FALSE(s.IsClosedU());

    // A tilted triangle: the trim loop maps back onto the corners.
    const CVertexArray tri(std::vector<CVertex>{{1, 0, 0}, {0, 3, 1}, {0, 0, 2}, {1, 0, 0}});
    const CBezSurf t(tri, CString("T"));
    ASSERT_EQ(t.GetTrimLoopCount(), 1);
    // Loop points hold u in x and v in y. Each one is evaluated and measured against its nearest
    // corner, so the test does not depend on where the loop starts or which way it runs.
    for (const CVertex& p : *t.GetTrimLoop(0)) {
        const CVertex q = t.Evaluate(p.x, p.y);
        double best = 1e9;
        for (const CVertex& c : tri)
            best = std::min(best, q.DistanceTo(c));
        EXPECT_LT(best, 1e-9);
    }
    EXPECT_EQ(t.GetTrimType(), TRIM_GENERAL);
}

TEST(BezSurfBuilders, BoundaryPolygonAxisFallbacks)
{
    // Normal along x: n x (1, 0, 0) vanishes, so y = (0, 1, 0) and x = y x n.
    const CVertexArray side(std::vector<CVertex>{{3, 0, 0}, {3, 2, 0}, {3, 2, 1}, {3, 0, 1}, {3, 0, 0}});
    const CBezSurf s(side, CString("S"));
    // With the normal along x, y x n points along z. So u takes the z extent of 1 and v the y
    // extent of 2. Which way u runs along z is not checked.
    EXPECT_EQ(DomainKnots(s.GetKnotsU(), 1), (std::vector<double>{0, 1}));
    EXPECT_EQ(DomainKnots(s.GetKnotsV(), 1), (std::vector<double>{0, 2}));
    for (double u : {0.0, 1.0})
        for (double v : {0.0, 2.0}) {
            const CVertex p = s.Evaluate(u, v);
            EXPECT_NEAR(p.x, 3.0, 1e-12);
            EXPECT_NEAR(p.y, v, 1e-12) << "v runs along y";
        }
    // Collinear points: no normal, the fallback axes still give a patch and no exception.
    const CVertexArray line(std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}});
    const CBezSurf degenerate(line, CString("D"));
    EXPECT_EQ(degenerate.GetNu(), 1);
}

TEST(BezSurfBuilders, TriangleAndCorners)
{
    // The three points sit at (0, 0), (1, 0) and (0, 1) of the domain. The fourth corner completes
    // the parallelogram: (2, 0, 0) + (0, 3, 0) - (0, 0, 0) = (2, 3, 0). A closed loop of four
    // points trims the patch back to the triangle.
    const CBezSurf t(CVertex(0, 0, 0), CVertex(2, 0, 0), CVertex(0, 3, 0), CString("Tri"));
    ExpectBuiltNear(t.Evaluate(1, 0), {2, 0, 0});
    ExpectBuiltNear(t.Evaluate(0, 1), {0, 3, 0});
    ExpectBuiltNear(t.Evaluate(1, 1), {2, 3, 0});
    ASSERT_EQ(t.GetTrimLoopCount(), 1);
    EXPECT_EQ(t.GetTrimLoop(0)->GetSize(), 4);
    EXPECT_EQ((*t.GetTrimLoop(0))[2], CVertex(0, 1, 0));

    // Four corners fill the whole patch, so no loop is made. The last corner is lifted to z = 1,
    // so the patch is not flat.
    const CBezSurf q(CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 1, 0), CVertex(1, 1, 1), CString("Q"));
    EXPECT_EQ(q.GetTrimLoopCount(), 0);
    ExpectBuiltNear(q.Evaluate(1, 0), {1, 0, 0}); // b
    ExpectBuiltNear(q.Evaluate(0, 1), {0, 1, 0}); // c
    ExpectBuiltNear(q.Evaluate(1, 1), {1, 1, 1}); // d
    EXPECT_TRUE(q.GetKnotsU().IsUniform());
}

TEST(BezSurfBuilders, Revolution)
{
    // The profile runs parallel to the axis at radius 10, so the radius is constant and the height
    // is 5 times the profile parameter.
    const CCseg line(CVertex(10, 0, 0), CVertex(10, 0, 5));
    struct Case {
        std::int32_t orientation;
        std::int32_t nu, nv;
        const char* why;
    };
    // Orientation 1 puts the arc along u and 2 along v. The full turn is split into four patches
    // of a quarter turn, with the profile's single segment in the other direction.
    const Case cases[] = {{1, 4, 1, "arc along u"}, {2, 1, 4, "arc along v"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CBezSurf s(line, SRevolutionAxis{{0, 0, 0}, {0, 0, 1}, 0.0, 2 * kPi, c.orientation}, CString("Rotsurf"));
        EXPECT_EQ(s.GetNu(), c.nu);
        EXPECT_EQ(s.GetNv(), c.nv);
        const bool arcU = c.orientation == 1;
        const CKnotenvektor& angles = arcU ? s.GetKnotsU() : s.GetKnotsV();
        EXPECT_NEAR(CSurface::DomainKnot(angles, 0), 0.0, 1e-12);
        EXPECT_NEAR(CSurface::DomainKnot(angles, 4), 2 * kPi, 1e-12);
        EXPECT_EQ(s.IsClosedU(), arcU);
        EXPECT_EQ(s.IsClosedV(), !arcU);
        // The usual cubic for a quarter circle strays from it by about 0.027 percent of the
        // radius, or 2.7e-3 at radius 10, hence the tolerance of 3e-3. Height is not approximated
        // and is held to 1e-12.
        for (double phi : {0.0, 0.3, kPi / 2, 2.0, 4.0}) {
            for (double h : {0.0, 0.5, 1.0}) {
                const CVertex p = arcU ? s.Evaluate(phi, h) : s.Evaluate(h, phi);
                EXPECT_NEAR(std::hypot(p.x, p.y), 10.0, 3e-3) << "cubic arcs are near circles";
                EXPECT_NEAR(p.z, 5 * h, 1e-12);
            }
        }
        // A quarter turn falls on a knot, where the patch ends on the circle itself, so the tight
        // default tolerance applies. Between knots only the radius is checked, not the polar
        // angle.
        ExpectBuiltNear(arcU ? s.Evaluate(kPi / 2, 0) : s.Evaluate(0, kPi / 2), {0, 10, 0});
    }
}

TEST(BezSurfBuilders, RevolutionOfAxisAndFarSidePoints)
{
    // From a point on the axis out to (5, 0, 1), and beyond the axis to (-3, 0, 2).
    const CCseg profile = Lines({{0, 0, 0}, {5, 0, 1}, {-3, 0, 2}});
    const CBezSurf s(profile, SRevolutionAxis{{0, 0, 0}, {0, 0, 1}, 0.0, kPi / 2, 1}, CString("R"));
    ASSERT_EQ(s.GetNu(), 1);
    ASSERT_EQ(s.GetNv(), 2);
    // A profile point on the axis is given a radius of 1e-6, so its arc does not shrink to a
    // single point. The direction of that small offset turns with the angle like any other radius.
    ExpectBuiltNear(s.Evaluate(0, 0), {1e-6, 0, 0});
    ExpectBuiltNear(s.Evaluate(kPi / 2, 0), {0, 1e-6, 0});
    // The second profile point lies at v = 1, so (5, 0, 1) after a quarter turn is (0, 5, 1).
    ExpectBuiltNear(s.Evaluate(kPi / 2, 1), {0, 5, 1});
    // The far-side point revolves with radius -3: through the opposite side.
    ExpectBuiltNear(s.Evaluate(0, 2), {-3, 0, 2});
    ExpectBuiltNear(s.Evaluate(kPi / 2, 2), {0, -3, 2});

    // Start above end: the arc runs from the start angle while its knots ascend.
    const CBezSurf back(CCseg(CVertex(2, 0, 0), CVertex(2, 0, 1)), SRevolutionAxis{{0, 0, 0}, {0, 0, 1}, kPi / 2, 0.0, 1},
                        CString("R"));
    EXPECT_NEAR(CSurface::DomainKnot(back.GetKnotsU(), 0), 0.0, 1e-12);
    EXPECT_NEAR(CSurface::DomainKnot(back.GetKnotsU(), 1), kPi / 2, 1e-12);
    // Knot 0 belongs to the start angle of a quarter turn, which puts (2, 0, 0) at (0, 2, 0). At
    // the last knot the angle has run back to 0 and the profile is in its own place.
    ExpectBuiltNear(back.Evaluate(0, 0), {0, 2, 0});
    ExpectBuiltNear(back.Evaluate(kPi / 2, 0), {2, 0, 0});

    // An axis not through the origin and not along z.
    const CCseg line(CVertex(1, 2, 3), CVertex(1, 2, 5));
    // The axis is the vertical line x = 1, y = 0, and the profile stands at distance 2 from it in
    // y. Angle 0 is the profile's own position, so half a turn takes (1, 2, 5) to (1, -2, 5).
    // Orientation 2 makes the angle the second parameter.
    const CBezSurf t(line, SRevolutionAxis{{1, 0, 3}, {0, 0, 1}, 0.0, kPi, 2}, CString("R"));
    ExpectBuiltNear(t.Evaluate(0, 0), {1, 2, 3});
    ExpectBuiltNear(t.Evaluate(1, kPi), {1, -2, 5});
}

TEST(BezSurfBuilders, RuledAndExtruded)
{
    const CCseg three = Lines({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    CPointGrid cubic(4, 1);
    for (std::uint32_t c = 0; c < 4; ++c)
        cubic(c, 0) = CVertex(c, 1, 0.2 * c * c);
    const CCseg two(cubic, 1, 3);
    const CBezSurf ruled(three, CCseg(CVertex(0, 1, 0), CVertex(3, 1, 0)), CString("Rulesurf"));
    EXPECT_EQ(ruled.GetNu(), 1);
    const CBezSurf r(three, Lines({{0, 2, 0}, {1, 2, 0}, {3, 2, 1}}), CString("Inner_side_face"));
    // The curve with fewer segments sets the number of patches: 3 against 2 gives 2. The knots are
    // still taken over whole from the first curve, so the span count can exceed the patch count.
    EXPECT_EQ(r.GetNu(), 2);
    EXPECT_EQ(r.GetNv(), 1);
    EXPECT_EQ(r.GetKnotsU().GetSpans(), 3) << "the first curve's knots, with its 3 spans";
    ExpectBuiltNear(r.Evaluate(0.5, 0), {0.5, 0, 0});
    // On the second curve u = 1.5 is the middle of the leg from (1, 2, 0) to (3, 2, 1), which is
    // (2, 2, 0.5).
    ExpectBuiltNear(r.Evaluate(1.5, 1), {2, 2, 0.5});
    ExpectBuiltNear(r.Evaluate(0.5, 0.5), {0.5, 1, 0});

    // Degrees raised to the higher one per segment.
    const CBezSurf mixed(CCseg(CVertex(0, 0, 0), CVertex(3, 0, 0)), two, CString("M"));
    // The straight line is raised from degree 1 to 3 to match the cubic. Raising the degree keeps
    // the shape, so its middle stays at (1.5, 0, 0).
    EXPECT_EQ(mixed.GetPatch(0, 0).GetDegreeU(), 3);
    ExpectBuiltNear(mixed.Evaluate(0.5, 1), two.GetPoint(0.5));
    ExpectBuiltNear(mixed.Evaluate(0.5, 0), {1.5, 0, 0});

    const CBezSurf edge(CEdge(CVertex(0, 0, 0), CVertex(1, 0, 0)), CVektor(0, 0, 2), CString("E"));
    // u runs along the edge and v along the vector, so the middle is half the edge plus half of
    // (0, 0, 2).
    ExpectBuiltNear(edge.Evaluate(0.5, 0.5), {0.5, 0, 1});

    const CBezSurf sweep(two, CVektor(0, 0, 1), CString("Rulesurf"));
    EXPECT_EQ(sweep.GetNu(), 1);
    ExpectBuiltNear(sweep.Evaluate(0.25, 1), two.GetPoint(0.25) + CVektor(0, 0, 1));
    EXPECT_TRUE(sweep.GetKnotsU().IsUniform());
}

TEST(BezSurfBuilders, BridgeToASurfaceOfFewerColumnsLeavesTheRestEmpty)
{
    const auto strip = [](std::uint32_t columns, double z) {
        // Points are a third apart and each cubic column uses three steps, so column i covers x
        // from i to i + 1 and u equals x.
        CPointGrid net(3 * columns + 1, 4);
        for (std::uint32_t r = 0; r < 4; ++r)
            for (std::uint32_t c = 0; c <= 3 * columns; ++c)
                net(c, r) = CVertex(c / 3.0, r / 3.0, z);
        return CBezSurf(net, std::vector<std::uint8_t>(columns, 3), std::vector<std::uint8_t> {3}, nullptr);
    };
    const CBezSurf lower = strip(2, 0), upper = strip(1, 1);
    const CBezSurf bridge(lower, upper, CString("Intersurf2")); // read past upper's columns before
    // The number of columns follows the first surface. Only column 0 has a partner in upper, so
    // the comparison stays at u = 0.5 inside it. The bridge's edge v = 1 meets the edge v = 0 of
    // upper.
    EXPECT_EQ(bridge.GetNu(), 2);
    ExpectBuiltNear(bridge.Evaluate(0.5, 1), upper.Evaluate(0.5, 0));
}

TEST(BezSurfBuilders, BridgeJoinsWithCommonTangents)
{
    // Two flat bicubic strips in z = 0 (y 0..1) and z = 1 (y 3..4), two patch columns each.
    const auto strip = [](double y0, double z) {
        CPointGrid net(7, 4);
        for (std::uint32_t r = 0; r < 4; ++r)
            for (std::uint32_t c = 0; c < 7; ++c)
                net(c, r) = CVertex(c / 3.0, y0 + r / 3.0, z);
        const std::vector<std::uint8_t> du{3, 3}, dv{3};
        return CBezSurf(net, du, dv, nullptr);
    };
    const CBezSurf lower = strip(0, 0), upper = strip(3, 1);
    const CBezSurf bridge(lower, upper, CString("Intersurf2"));
    ASSERT_EQ(bridge.GetNu(), 2);
    ASSERT_EQ(bridge.GetNv(), 1);
    // The samples take in both ends, the joint between the two columns at u = 1 and a point inside
    // each column.
    for (double u : {0.0, 0.5, 1.0, 1.7, 2.0}) {
        SCOPED_TRACE(u);
        ExpectBuiltNear(bridge.Evaluate(u, 0), lower.Evaluate(u, 1));
        ExpectBuiltNear(bridge.Evaluate(u, 1), upper.Evaluate(u, 0));
        // Tangent across the joins along the neighbours' directions (+y).
        const CVektor d0 = bridge.GetDerivV(u, 0), d1 = bridge.GetDerivV(u, 1);
        EXPECT_NEAR(d0.x, 0, 1e-9);
        EXPECT_NEAR(d0.z, 0, 1e-9);
        EXPECT_NEAR(d1.x, 0, 1e-9);
        EXPECT_NEAR(d1.z, 0, 1e-9);
        EXPECT_GT(d0.y, 0);
        EXPECT_GT(d1.y, 0);
    }
}

TEST(BezSurfBuilders, BridgeIsTheFourCurvePatchWithItsBorderTangents)
{
    // The bridge between curved single-patch strips of u degree 1 .. 4: the patch CPatch's
    // four-curve constructor makes of the rows and the side arcs, with the rows' cross
    // derivatives and the side lines applied as border tangents, to the last bit.
    const auto strip = [](std::uint32_t p, double y0, double z0) {
        // The net has degree p along u and 3 along v. The sine and cosine terms make the points
        // irregular, so a mixed-up row, column or side would change the result.
        CPointGrid net(p + 1, 4);
        for (std::uint32_t r = 0; r < 4; ++r)
            for (std::uint32_t c = 0; c <= p; ++c)
                net(c, r) = CVertex(c + 0.3 * std::sin(1.7 * c + r), y0 + r + 0.2 * std::cos(c * r + 0.4),
                                    z0 + 0.5 * std::sin(0.9 * c) * std::cos(0.6 * r) + 0.1 * c * r);
        return CBezSurf(net, std::vector<std::uint8_t>{static_cast<std::uint8_t>(p)}, std::vector<std::uint8_t>{3},
                        nullptr);
    };
    // Makes one segment through all its control points, so the degree is the number of points less
    // one.
    const auto curve = [](std::vector<CVertex> points) {
        CPointGrid grid(static_cast<std::uint32_t>(points.size()), 1);
        for (std::size_t i = 0; i < points.size(); ++i)
            grid(static_cast<std::uint32_t>(i), 0) = points[i];
        return CCseg(grid, static_cast<int>(points.size()) - 1);
    };
    // Only the end points are set here. SetArcSegment gets the grid with the two end tangents to
    // complete segment 0.
    const auto arc = [](const CVertex& a, const CVertex& b, const CVektor& ta, const CVektor& tb) {
        CPointGrid grid(4, 1);
        grid(0, 0) = a;
        grid(3, 0) = b;
        CCseg::SetArcSegment(grid, ta, tb, 0);
        return CCseg(grid, 3);
    };
    // Curves are built from vertices, so a derivative vector is carried as a vertex with the same
    // coordinates.
    const auto point = [](const CVektor& v) { return CVertex(v.x, v.y, v.z); };
    for (std::uint32_t p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        const CBezSurf lower = strip(p, 0.0, 0.0), upper = strip(p, 5.0, 1.5);
        const CBezSurf bridge(lower, upper, CString("Intersurf2"));
        ASSERT_EQ(bridge.GetNu(), 1);

        const CPointGrid& l = lower.GetPatch(0, 0).GetNet();
        const CPointGrid& h = upper.GetPatch(0, 0).GetNet();
        std::vector<CVertex> bottom, top, dBottom, dTop;
        for (std::uint32_t c = 0; c <= p; ++c) {
            bottom.push_back(l(c, 3));
            top.push_back(h(c, 0));
            // Both differences point towards rising v: out of lower into the gap, and from the gap
            // into upper. They are plain control point differences, without the factor of the
            // degree.
            dBottom.push_back(point(l(c, 3) - l(c, 2)));
            dTop.push_back(point(h(c, 1) - h(c, 0)));
        }
        // The order is bottom, top, left, right, and the tangents below must follow it. The side
        // arcs start on the last row of lower and end on the first row of upper.
        const std::array<CCseg, 4> borders{curve(bottom), curve(top),
                                           arc(l(0, 3), h(0, 0), l(0, 3) - l(0, 2), h(0, 1) - h(0, 0)),
                                           arc(l(p, 3), h(p, 0), l(p, 3) - l(p, 2), h(p, 1) - h(p, 0))};
        // Across the left and right sides the tangent is a straight line between the u differences
        // of the two rows at that end. For p = 1 both sides use the same pair of columns.
        const std::array<CCseg, 4> tangents{curve(dBottom), curve(dTop),
                                            CCseg(point(l(1, 3) - l(0, 3)), point(h(1, 0) - h(0, 0))),
                                            CCseg(point(l(p, 3) - l(p - 1, 3)), point(h(p, 0) - h(p - 1, 0)))};
        CPatch expected{std::span<const CCseg, 4>(borders)};
        expected.ApplyBorderTangents(std::span<const CCseg, 4>(tangents));

        const CPointGrid& got = bridge.GetPatch(0, 0).GetNet();
        const CPointGrid& want = expected.GetNet();
        ASSERT_EQ(got.GetColumns(), want.GetColumns());
        ASSERT_EQ(got.GetRows(), want.GetRows());
        // Degree 1 strips give a bridge of degree 1 in u. Degrees 2, 3 and 4 all give a cubic, so
        // the bridge does not simply take over the degree of its neighbours.
        EXPECT_EQ(got.GetColumns(), p > 1 ? 4u : 2u);
        for (std::uint32_t r = 0; r < want.GetRows(); ++r)
            for (std::uint32_t c = 0; c < want.GetColumns(); ++c) {
                // The values are compared exactly, so even regrouping the floating-point steps on
                // one of the two paths can break this test.
                EXPECT_EQ(got(c, r).x, want(c, r).x) << c << " " << r;
                EXPECT_EQ(got(c, r).y, want(c, r).y) << c << " " << r;
                EXPECT_EQ(got(c, r).z, want(c, r).z) << c << " " << r;
            }
    }
}

} // namespace
