// How many steps a parameter segment gets: the knot-line shortcut, each criterion, the caps,
// chords within the tolerance wherever the segment bends most, and counts that stay in range
// whatever the derivatives and tolerances are.
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include "BezSurfFixtures.h"

#include "foundation/settings/Tridesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// One bicubic patch over a quarter cone: the v = 0 row is the apex, v = 1 a quarter circle of
// radius 10 in z = 5. Along u the surface turns by 90 degrees; at v = 0 Su vanishes.
CBezSurf QuarterCone()
{
    const double k = 10.0 * 0.5522847498;
    const CVertex arc[4] = {{10, 0, 5}, {10, k, 5}, {k, 10, 5}, {0, 10, 5}};
    CPointGrid net(4, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c) {
            const double t = r / 3.0;
            net(c, r) = CVertex(arc[c].x * t, arc[c].y * t, arc[c].z * t);
        }
    const std::vector<std::uint8_t> d(1, 3);
    return CBezSurf(net, d, d, nullptr);
}

// Twisted bilinear patch: straight iso lines, so the chord criterion asks for nothing along
// them; a diagonal's image is a parabola.
CBezSurf BilinearCount()
{
    CPointGrid net(2, 2);
    net(0, 0) = CVertex(0, 0, 0);
    net(1, 0) = CVertex(10, 0, 0);
    net(0, 1) = CVertex(0, 10, 0);
    net(1, 1) = CVertex(10, 10, 5);
    const std::vector<std::uint8_t> d(1, 1);
    return CBezSurf(net, d, d, nullptr);
}

// The angle criterion's tangent on the exact kind leaves out the point and a derivative the
// direction does not use: each component is that of su du + sv dv (a zero may change sign),
// in the spans given (either side of a knot line) or located.
TEST(SegmentCount, TangentWithoutPointIsTheDirectionalDerivative)
{
    CBezSurf s = bezsurf_test::Surface({3, 2}, {1, 3});
    // Spans of other widths than 1, so that the derivatives are scaled.
    s.KnotsU().SetKnots(0, {0, 1.5, 4});
    s.KnotsV().SetKnots(0, {0, 0.5, 3});
    const double uvs[][2] = {{0.3, 0.2}, {1.5, 0.4}, {0.6, 0.5}, {1.5, 0.5}, {0.0, 0.0}, {4.0, 3.0}, {2.7, 1.2}};
    const double directions[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2.5, 0}, {0.6, -0.8}, {-3, 4}, {0, 0}};
    const std::int32_t spans[][2] = {{-1, -1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    int compared = 0;
    for (const auto& uv : uvs)
        for (const auto& d : directions)
            for (const auto& sp : spans) {
                SPointDerivs full;
                s.GetPointAndDerivsInSpan(uv[0], uv[1], sp[0], sp[1], full);
                const CVektor want = full.su * d[0] + full.sv * d[1];
                const CVektor got = s.DirectionalDerivInSpans(uv[0], uv[1], sp[0], sp[1], d[0], d[1]);
                SCOPED_TRACE(testing::Message() << uv[0] << " " << uv[1] << " d " << d[0] << " " << d[1] << " spans "
                                                << sp[0] << " " << sp[1]);
                // == takes the zeros of either sign as equal and every other value bit for bit.
                EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z);
                compared += want.SquaredLength() > 0.0 ? 1 : 0;
            }
    EXPECT_GT(compared, 200);
}

TEST(SegmentCount, KnotLineShortcutUnlessStraightEdges)
{
    const CBezSurf s = QuarterCone();
    const CVertex p(0, 1, 0), q(1, 1, 0); // along the knot line v = 1
    EXPECT_EQ(s.CalcSegmentCount(p, q, CTridesign(0.1, 1000, 1.5, 5, TRIDESIGN_SUBMIN | TRIDESIGN_TANANGLE)), 1);
    EXPECT_EQ(s.CalcSegmentCount(p, q, CTridesign(0.1, 1000, 1.5, 5, TRIDESIGN_SUBMIN | TRIDESIGN_STRAIGHT_EDGES)), 5);
}

TEST(SegmentCount, EachCriterion)
{
    const CBezSurf cone = QuarterCone();
    const CVertex p(0, 0.5, 0), q(1, 0.5, 0); // a quarter circle of radius 5, length about 7.85
    struct Case {
        const char* why;
        CTridesign design;
        std::int32_t count;
    };
    const double deg15 = CTridesign::kMinTanangle;
    const Case cases[] = {
        {"no criterion", CTridesign(0.1, 1000, 1.5, 1, 0), 1},
        {"size 1 mm over 7.07 mm of chord", CTridesign(0.1, 1.0, 1.5, 1, TRIDESIGN_TRISIZE), 8},
        {"90 degrees in steps of 15", CTridesign(0.1, 1000, deg15, 1, TRIDESIGN_TANANGLE), 6},
        {"submin 50 is capped", CTridesign(0.1, 1000, 1.5, 50, TRIDESIGN_SUBMIN), 30},
        {"trisize 0.05 not above sektol 0.1: chord skipped", CTridesign(0.1, 0.05, 1.5, 1, TRIDESIGN_SEKTOL), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(cone.CalcSegmentCount(p, q, c.design), c.count);
    }
    // With a size limit above the tolerance the chord criterion counts.
    const std::int32_t chord = cone.CalcSegmentCount(p, q, CTridesign(0.01, 1000, 1.5, 1, TRIDESIGN_SEKTOL));
    EXPECT_GT(chord, 1);
    EXPECT_EQ(chord, cone.CalcChordSegments(p, q, 0.01));
}

TEST(SegmentCount, AngleOfADegenerateCornerCountsOne)
{
    const CBezSurf cone = QuarterCone();
    const CTridesign angle(0.1, 1000, CTridesign::kMinTanangle, 1, TRIDESIGN_TANANGLE | TRIDESIGN_STRAIGHT_EDGES);
    // Along the apex row Su is zero.
    EXPECT_EQ(cone.CalcSegmentCount(CVertex(0, 0, 0), CVertex(1, 0, 0), angle), 1);
}

TEST(SegmentCount, ChordCounts)
{
    const CBezSurf flat = BilinearCount();
    EXPECT_EQ(flat.CalcChordSegments(CVertex(0, 0.3, 0), CVertex(1, 0.3, 0), 0.001), 1);
    EXPECT_EQ(flat.CalcChordSegments(CVertex(0.3, 0, 0), CVertex(0.3, 1, 0), 0.001), 1);
    // Along the diagonal z = 5 t^2: one chord would stand 1.25 mm off (the mixed derivative
    // was not counted before); n steps keep 1.25 / n^2.
    const std::int32_t diagonal = flat.CalcChordSegments(CVertex(0, 0, 0), CVertex(1, 1, 0), 0.001);
    EXPECT_GE(diagonal, 36);
    EXPECT_LE(diagonal, 40);

    const CBezSurf cone = QuarterCone();
    // Both ends within 1e-6 in u and 0.001 in v: nothing to cut.
    EXPECT_EQ(cone.CalcChordSegments(CVertex(0.5, 0.5, 0), CVertex(0.5000005, 0.5005, 0), 1e-9), 1);
    // A circle of radius 5: n = L sqrt(k / (8 tol)) with L = 7.85, k = 1/5, tol 0.01.
    const double expected = std::ceil(M_PI / 2 * 5 * std::sqrt(0.2 / 0.08));
    EXPECT_NEAR(cone.CalcChordSegments(CVertex(0, 0.5, 0), CVertex(1, 0.5, 0), 0.01), expected, 1.0);
    // Diagonal segments ask for at least as much as the weighted curvature needs.
    EXPECT_GE(cone.CalcChordSegments(CVertex(0, 0.5, 0), CVertex(1, 0.6, 0), 0.01), 2);
}

// A flat patch meshes the same with the chord criterion as without it, whatever the shape of
// its net: a trapezoid's parameter diagonals map to bent curves in its plane (a mixed
// derivative that is not zero), but the chords between their points lie in the plane too.
// Before, the bend within the plane was counted: 98 and 968 triangles instead of 20.
TEST(SegmentCount, AFlatPatchNeedsNoChordSteps)
{
    const CBezSurf trapezoid(CVertex(0, 0, 0), CVertex(40, 0, 0), CVertex(10, 28, 0), CVertex(30, 28, 0),
                             CString("trapezoid"));
    for (const double tolerance : {0.098, 0.01, 1e-6}) {
        SCOPED_TRACE(tolerance);
        EXPECT_EQ(trapezoid.CalcChordSegments(CVertex(0, 0, 0), CVertex(1, 1, 0), tolerance), 1);
        EXPECT_EQ(trapezoid.CalcChordSegments(CVertex(1, 0, 0), CVertex(0, 1, 0), tolerance), 1);
        EXPECT_EQ(trapezoid.CalcChordSegments(CVertex(0.2, 0.1, 0), CVertex(0.7, 0.9, 0), tolerance), 1);
        EXPECT_EQ(trapezoid.CalcChordSegments(CVertex(0, 0, 0), CVertex(1, 0, 0), tolerance), 1);
        EXPECT_EQ(trapezoid.CalcChordSegments(CVertex(0, 0, 0), CVertex(0, 1, 0), tolerance), 1);
    }
    const auto triangles = [&](double sektol, std::int32_t criteria) {
        CBezSurf s(trapezoid);
        s.GenTrirep(CTridesign(sektol, 10.0, 1.5, 1, criteria));
        return s.GetTrirep() ? s.GetTrirep()->GetTriangleCount() : -1;
    };
    const std::int32_t plain = triangles(0.1, TRIDESIGN_TRISIZE | TRIDESIGN_STRAIGHT_EDGES);
    EXPECT_GT(plain, 2);
    for (const double sektol : {0.1, 0.01})
        EXPECT_EQ(triangles(sektol, TRIDESIGN_SEKTOL | TRIDESIGN_TRISIZE | TRIDESIGN_STRAIGHT_EDGES), plain) << sektol;
}

// One bicubic patch whose u curves are an S of height +-h, straight at the middle (u = 0.5) and
// bent most near the ends; straight in v.
CBezSurf SCurve(double h)
{
    const CVertex s[4] = {{0, 0, 0}, {3, 0, h}, {6, 0, -h}, {9, 0, 0}};
    CPointGrid net(4, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            net(c, r) = CVertex(s[c].x, r, s[c].z);
    const std::vector<std::uint8_t> d(1, 3);
    return CBezSurf(net, d, d, nullptr);
}

// The largest distance of the image of p-q from the chords of its n equal steps (200 samples a step).
double ChordError(const CSurface& s, const CVertex& p, const CVertex& q, std::int32_t n)
{
    double most = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        const CVertex a = s.Evaluate(p.x + (q.x - p.x) * k / n, p.y + (q.y - p.y) * k / n);
        const CVertex b = s.Evaluate(p.x + (q.x - p.x) * (k + 1) / n, p.y + (q.y - p.y) * (k + 1) / n);
        const CVektor ab = b - a;
        for (int i = 1; i < 200; ++i) {
            const double t = (k + i / 200.0) / n;
            const CVektor ap = s.Evaluate(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t) - a;
            most = std::max(most, ap.Cross(ab).Length() / ab.Length());
        }
    }
    return most;
}

TEST(SegmentCount, ChordsStayWithinTheToleranceWhereTheBendIsAwayFromTheMiddle)
{
    // Before, the curvature was sampled at the middle only: the S's straight middle asked for 1
    // step, and a chord of 0.39 mm stood for a tolerance of 0.01.
    struct Case {
        const char* why;
        double h;
        CVertex p, q;
        double tolerance;
    };
    const Case cases[] = {
        {"along u through the inflection", 1.0, {0, 0.5, 0}, {1, 0.5, 0}, 0.01},
        {"along u, coarser", 1.0, {0, 0.5, 0}, {1, 0.5, 0}, 0.1},
        {"diagonal", 1.0, {0, 0, 0}, {1, 1, 0}, 0.01},
        {"diagonal beyond 30 steps", 40.0, {0, 0, 0}, {1, 1, 0}, 0.01},
        {"along u beyond 30 steps", 40.0, {0, 0.5, 0}, {1, 0.5, 0}, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CBezSurf s = SCurve(c.h);
        const std::int32_t n = s.CalcChordSegments(c.p, c.q, c.tolerance);
        EXPECT_GT(n, 1);
        EXPECT_LE(n, CSurface::kMaxChordSegments);
        EXPECT_LE(ChordError(s, c.p, c.q, n), 1.1 * c.tolerance) << n << " steps";
    }
    // Only the chord criterion passes the ceiling of the others.
    const CBezSurf steep = SCurve(40.0);
    EXPECT_GT(steep.CalcChordSegments(CVertex(0, 0.5, 0), CVertex(1, 0.5, 0), 0.01), CSurface::kMaxSegments);
    EXPECT_EQ(steep.CalcSegmentCount(CVertex(0, 0.5, 0), CVertex(1, 0.5, 0),
                                     CTridesign(0.1, 0.01, CTridesign::kMinTanangle, 1, TRIDESIGN_TRISIZE)),
              CSurface::kMaxSegments);
}

TEST(SegmentCount, CountsStayInRangeForZeroToleranceAndBrokenSurfaces)
{
    // Before, the ceiling was converted to int32 unclamped: infinite for a zero tolerance
    // (converted to INT_MIN on x86, so the count came out as 1) and undefined for NaN.
    const CBezSurf cone = QuarterCone();
    EXPECT_EQ(cone.CalcChordSegments(CVertex(0, 0.5, 0), CVertex(1, 0.5, 0), 0.0), CSurface::kMaxChordSegments);
    EXPECT_EQ(cone.CalcChordSegments(CVertex(0, 0.5, 0), CVertex(1, 0.6, 0), 1e-300), CSurface::kMaxChordSegments);

    CPointGrid net(2, 2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    net(0, 0) = CVertex(nan, 0, 0);
    net(1, 0) = CVertex(1, 0, 0);
    net(0, 1) = CVertex(0, 1, 0);
    net(1, 1) = CVertex(1, 1, 0);
    const std::vector<std::uint8_t> d(1, 1);
    const CBezSurf broken(net, d, d, nullptr);
    const CTridesign all(0.001, 1000, CTridesign::kMinTanangle, 1,
                         TRIDESIGN_SEKTOL | TRIDESIGN_TRISIZE | TRIDESIGN_TANANGLE | TRIDESIGN_STRAIGHT_EDGES);
    for (const auto& [p, q] : {std::pair{CVertex(0, 0.5, 0), CVertex(1, 0.5, 0)},
                               std::pair{CVertex(0.2, 0, 0), CVertex(0.7, 1, 0)}}) {
        const std::int32_t n = broken.CalcSegmentCount(p, q, all);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, CSurface::kMaxChordSegments);
    }
}

// Counts of 40 random segments of `shortcut` (along u, along v, nearly along u with dv below
// 0.001, and across) at five tolerances: each must be the count of `sampled`, the same surface
// taking its samples one by one.
void ExpectCountsOfTheSamples(const CSurface& shortcut, const CSurface& sampled, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const SParamRange r = shortcut.GetParameterRange();
    const auto at = [&](double s, double t) {
        return CVertex(r.umin + s * (r.umax - r.umin), r.vmin + t * (r.vmax - r.vmin), 0.0);
    };
    for (int segment = 0; segment < 40; ++segment) {
        const double s0 = unit(random), t0 = unit(random), s1 = unit(random), t1 = unit(random);
        const std::pair<CVertex, CVertex> segments[] = {{at(s0, t0), at(s1, t0)},
                                                        {at(s0, t0), at(s0, t1)},
                                                        {at(s0, t0), at(s1, t0) + CVektor(0, 0.0005, 0)},
                                                        {at(s0, t0), at(s1, t1)}};
        for (const auto& [p, q] : segments)
            for (const double tolerance : {1e-4, 1e-3, 0.01, 0.1, 1.0})
                ASSERT_EQ(shortcut.CalcChordSegments(p, q, tolerance), sampled.CalcChordSegments(p, q, tolerance))
                    << "tolerance " << tolerance;
    }
}

// A NURBS surface of another class: CalcChordSegments takes its samples one by one, as for any
// surface it has no shortcut for, with the same derivatives.
class CNurbsSurfSampled : public CNurbsSurf {
public:
    using CNurbsSurf::CNurbsSurf;
};

// Degrees pu, pv, spans with uneven knots in u (clamped from `from`), and a net of random
// heights (within `height`) over a 10 x 10 square; rational with random weights when asked.
template <class Surface>
Surface RandomNurbs(std::mt19937& random, int pu, int pv, int spansU, int spansV, double from, double height,
                    bool rational)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto knots = [&](int order, int spans, double start) {
        std::vector<double> values{start};
        for (int i = 0; i < spans; ++i)
            values.push_back(values.back() + 0.2 + unit(random));
        std::vector<int> multiplicities(values.size(), 1);
        multiplicities.front() = multiplicities.back() = order;
        return CKnotenvektor(values, multiplicities, order);
    };
    const int columns = spansU + pu, rows = spansV + pv;
    CPointGrid net{std::uint32_t(columns), std::uint32_t(rows)};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            net(std::uint32_t(c), std::uint32_t(r)) =
                CVertex(from + 10.0 * c / (columns - 1) + 0.5 * unit(random), 10.0 * r / (rows - 1),
                        height * (unit(random) - 0.5));
    Surface s(pu + 1, pv + 1, knots(pu + 1, spansU, from), knots(pv + 1, spansV, 0.0), net, CFaceLoops(), CString("r"));
    if (rational) {
        s.SetRational(true);
        CGrid2D weights{std::uint32_t(columns), std::uint32_t(rows), 1.0};
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                weights(std::uint32_t(c), std::uint32_t(r)) = 0.5 + unit(random);
        s.SetWeights(weights);
    }
    return s;
}

TEST(SegmentCount, NurbsCountsAreThoseOfTheSamplesTakenOneByOne)
{
    // The polynomial NURBS surface bounds its samples through each span's expansion and takes
    // the count where both bounds agree: the count must be the one of the samples themselves,
    // for every degree, span layout, direction and tolerance, far from the origin too.
    struct Case {
        int pu, pv, spansU, spansV;
        double from, height;
        bool rational;
    };
    const Case cases[] = {
        {3, 3, 1, 1, 0.0, 4.0, false}, {3, 3, 4, 3, 0.0, 4.0, false},  {2, 3, 3, 2, 0.0, 8.0, false},
        {1, 3, 2, 2, 0.0, 2.0, false}, {5, 4, 2, 3, 0.0, 6.0, false},  {9, 2, 1, 2, 0.0, 3.0, false},
        {3, 3, 3, 3, 1e4, 4.0, false}, {3, 3, 2, 2, 0.0, 400.0, false}, {3, 2, 2, 2, 0.0, 4.0, true},
    };
    std::mt19937 random(48);
    for (const Case& c : cases) {
        for (int surface = 0; surface < 4; ++surface) {
            std::mt19937 copy = random;
            const auto shortcut = RandomNurbs<CNurbsSurf>(random, c.pu, c.pv, c.spansU, c.spansV, c.from, c.height,
                                                         c.rational);
            const auto sampled = RandomNurbs<CNurbsSurfSampled>(copy, c.pu, c.pv, c.spansU, c.spansV, c.from,
                                                               c.height, c.rational);
            SCOPED_TRACE(testing::Message() << "degrees " << c.pu << "," << c.pv << " from " << c.from);
            ASSERT_NO_FATAL_FAILURE(ExpectCountsOfTheSamples(shortcut, sampled, random));
        }
    }
}

// A Bezier patchwork of another class, taking its samples one by one as CNurbsSurfSampled does.
class CBezSurfSampled : public CBezSurf {
public:
    using CBezSurf::CBezSurf;
};

// Patch degrees per column and row, a net of random heights over a 10 x 10 square, and either
// uniform knots or uneven breakpoints starting at `from`.
template <class Surface>
Surface RandomPatchwork(std::mt19937& random, const std::vector<std::uint8_t>& du, const std::vector<std::uint8_t>& dv,
                        bool uneven, double from, double height)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int columns = 1, rows = 1;
    for (const std::uint8_t d : du)
        columns += d;
    for (const std::uint8_t d : dv)
        rows += d;
    CPointGrid net{std::uint32_t(columns), std::uint32_t(rows)};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            net(std::uint32_t(c), std::uint32_t(r)) = CVertex(10.0 * c / (columns - 1) + 0.3 * unit(random),
                                                              10.0 * r / (rows - 1), height * (unit(random) - 0.5));
    if (!uneven)
        return Surface(net, du, dv, nullptr);
    const auto breaks = [&](std::size_t spans, double start) {
        std::vector<double> values{start};
        for (std::size_t i = 0; i < spans; ++i)
            values.push_back(values.back() + 0.1 + 2.0 * unit(random));
        CKnotenvektor k;
        k.SetKnots(0, values);
        return k;
    };
    return Surface(net, du, dv, breaks(du.size(), from), breaks(dv.size(), 0.0), nullptr);
}

TEST(SegmentCount, PatchworkCountsAreThoseOfTheSamplesTakenOneByOne)
{
    // As for NURBS surfaces: a Bezier patchwork bounds its samples patch by patch in the
    // patches' local parameters; the count must be that of the samples themselves.
    struct Case {
        std::vector<std::uint8_t> du, dv;
        bool uneven;
        double from, height;
    };
    const Case cases[] = {
        {{3}, {3}, false, 0.0, 4.0},          {{3, 3, 3}, {3, 3}, false, 0.0, 4.0},
        {{3, 2, 1}, {1, 3}, true, 0.0, 6.0},  {{5, 3}, {2, 4}, true, 0.0, 3.0},
        {{3, 3}, {3, 3}, true, 1e4, 4.0},     {{9}, {2, 2}, false, 0.0, 300.0},
    };
    std::mt19937 random(44);
    for (const Case& c : cases) {
        for (int surface = 0; surface < 4; ++surface) {
            std::mt19937 copy = random;
            const auto shortcut = RandomPatchwork<CBezSurf>(random, c.du, c.dv, c.uneven, c.from, c.height);
            const auto sampled = RandomPatchwork<CBezSurfSampled>(copy, c.du, c.dv, c.uneven, c.from, c.height);
            SCOPED_TRACE(testing::Message() << "patches " << c.du.size() << " x " << c.dv.size()
                                            << (c.uneven ? " uneven" : " uniform"));
            ASSERT_NO_FATAL_FAILURE(ExpectCountsOfTheSamples(shortcut, sampled, random));
        }
    }
}

// A patchwork whose heights follow a bend across the columns, a bend across the rows, and a
// wobble on every point: with no wobble and one bend 0 its lines one way are straight.
CPointGrid BentNet(std::mt19937& random, int columns, int rows, double bendU, double bendV, double wobble)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CPointGrid net{std::uint32_t(columns), std::uint32_t(rows)};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double x = double(c) / (columns - 1), y = double(r) / (rows - 1);
            net(std::uint32_t(c), std::uint32_t(r)) =
                CVertex(10.0 * x, 10.0 * y, bendU * x * x + bendV * y * y + wobble * (unit(random) - 0.5));
        }
    return net;
}

TEST(SegmentCount, EdgeSubdivisionsAreThoseOfTheSamplesTakenOneByOne)
{
    // The knot grid's counts skip the chord samples of sides and inner lines wherever a ceiling
    // shows they ask for no more than the diagonals or the sides already do: every count must
    // still be that of a patchwork taking all its samples, straight directions and curved ones,
    // coarse and fine tolerances. So must the larger of a side's count and any floor.
    struct Case {
        std::vector<std::uint8_t> du, dv;
        bool uneven;
        double bendU, bendV, wobble;
    };
    const Case cases[] = {
        {{3, 3, 3}, {3, 3}, false, 0.0, 0.0, 0.0},  {{3, 3, 3}, {3, 3}, false, 6.0, 0.0, 0.0},
        {{3, 2, 3}, {1, 3}, true, 0.0, 8.0, 0.0},   {{3, 3}, {3, 3, 3}, true, 5.0, 2.0, 0.02},
        {{5, 3}, {2, 4}, true, 40.0, 1.0, 0.5},     {{3, 3, 3, 3}, {3, 3}, false, 0.5, 0.5, 3.0},
    };
    std::mt19937 random(17);
    std::uniform_int_distribution<int> pickFloor(0, 12);
    for (const Case& c : cases)
        for (const double sektol : {0.001, 0.01, 0.1, 1.0}) {
            int columns = 1, rows = 1;
            for (const std::uint8_t d : c.du)
                columns += d;
            for (const std::uint8_t d : c.dv)
                rows += d;
            const CPointGrid net = BentNet(random, columns, rows, c.bendU, c.bendV, c.wobble);
            std::vector<double> breaksU{0.0}, breaksV{0.0};
            for (std::size_t i = 0; i < c.du.size(); ++i)
                breaksU.push_back(breaksU.back() + (c.uneven ? 0.3 + 0.5 * double(i) : 1.0));
            for (std::size_t i = 0; i < c.dv.size(); ++i)
                breaksV.push_back(breaksV.back() + (c.uneven ? 1.7 - 0.4 * double(i) : 1.0));
            CKnotenvektor knotsU, knotsV;
            knotsU.SetKnots(0, breaksU);
            knotsV.SetKnots(0, breaksV);
            const CBezSurf shortcut(net, c.du, c.dv, knotsU, knotsV, nullptr);
            const CBezSurfSampled sampled(net, c.du, c.dv, knotsU, knotsV, nullptr);
            const CTridesign design(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
            SCOPED_TRACE(testing::Message() << "bends " << c.bendU << " " << c.bendV << " wobble " << c.wobble
                                            << " tolerance " << sektol);
            const CSubdivisionGrid got = shortcut.CalcEdgeSubdivisions(design);
            const CSubdivisionGrid want = sampled.CalcEdgeSubdivisions(design);
            ASSERT_EQ(got.GetColumns(), want.GetColumns());
            ASSERT_EQ(got.GetRows(), want.GetRows());
            for (std::uint32_t i = 0; i < want.GetRows(); ++i)
                for (std::uint32_t j = 0; j < want.GetColumns(); ++j) {
                    EXPECT_EQ(got(j, i).u, want(j, i).u) << "side u " << j << " " << i;
                    EXPECT_EQ(got(j, i).v, want(j, i).v) << "side v " << j << " " << i;
                }
            const CPointGrid knots = shortcut.GetKnotGrid(shortcut.GetTrimmedSpanRange());
            for (std::uint32_t i = 0; i + 1 < knots.GetRows(); ++i)
                for (std::uint32_t j = 0; j + 1 < knots.GetColumns(); ++j)
                    for (const bool alongU : {true, false}) {
                        const CVertex& p = knots(j, i);
                        const CVertex& q = alongU ? knots(j + 1, i) : knots(j, i + 1);
                        const std::int32_t floor = pickFloor(random);
                        EXPECT_EQ(std::max(shortcut.CalcSegmentCount(p, q, design, floor), floor),
                                  std::max(sampled.CalcSegmentCount(p, q, design), floor));
                    }
        }
}

} // namespace
