#include "geometry/core/Solvers.h"

#include "geometry/core/Bernstein.h"

#include "foundation/Output.h"
#include "foundation/events/UITaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Collects what the solvers report to the output pane while a test runs.
class ReportedTexts {
public:
    ReportedTexts()
    {
        RunUITasks();
        SetOutputCallback([this](std::int32_t, const CString& text) { m_texts.push_back(text.ToUtf8()); });
    }
    ~ReportedTexts() { SetOutputCallback({}); }
    std::vector<std::string> Take()
    {
        RunUITasks();
        return std::move(m_texts);
    }

private:
    std::vector<std::string> m_texts;
};

TEST(AxisCodes, IndexCodeAndThirdAxis)
{
    EXPECT_EQ(AxisIndexFromCode(1), 0);
    EXPECT_EQ(AxisIndexFromCode(6), 5);
    EXPECT_EQ(AxisIndexFromCode(0), -1);
    EXPECT_EQ(AxisIndexFromCode(7), -1);
    EXPECT_EQ(AxisCodeFromIndex(5), 6);
    EXPECT_EQ(AxisCodeFromIndex(6), 0);
    EXPECT_EQ(AxisCodeFromIndex(-1), 0);

    // Rows c1 = x, y, z, other; columns c2 = x, y, z, other (signs do not matter).
    const int table[4][4] = {{4, 3, 2, 5}, {3, 2, 1, 4}, {2, 1, 0, 3}, {0, 0, 0, 0}};
    const int rowCodes[4][2] = {{1, 4}, {2, 5}, {3, 6}, {0, 9}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int c1 : rowCodes[r])
                for (int c2 : rowCodes[c])
                    EXPECT_EQ(ThirdAxisCode(c1, c2), table[r][c]) << c1 << ", " << c2;
}

TEST(Bezsolve, RootsOfTheWorkedCases)
{
    struct Case {
        std::vector<double> b;
        double u0, u1, expected;
    };
    const Case cases[] = {
        {{-1, 1}, 2, 4, 3},
        {{1e-12, -1}, 2, 4, 2},       // b[0] negligible: the start
        {{-1, 1e-12}, 2, 4, 4},       // b[n] negligible: the end
        {{-1, 0, 1}, 2, 4, 3},        // degree 2, linear branch
        {{-1, -1, 1, 1}, 0, 1, 0.5},  // cubic, monotone on both sides
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Bezsolve(c.b.data(), static_cast<int>(c.b.size()) - 1, c.u0, c.u1), c.expected, 1e-12);
    }
    // Degree 2 closed form: 1 (1-t)^2 + 2 * 0.5 t (1-t) - 3 t^2 = 1 - t - 3t^2.
    const double quadratic[] = {1, 0.5, -3};
    EXPECT_NEAR(Bezsolve(quadratic, 2, 0, 1), (-1 + std::sqrt(13.0)) / 6, 1e-14);
}

TEST(Bezsolve, HigherDegreesFindTheSignChange)
{
    // Bernstein coefficients of (t - r) (t^2 + 1) for several roots, and of odd polynomials
    // that need halving before the control polygon is monotone.
    for (double r : {0.05, 0.3, 0.5, 0.77, 0.95}) {
        // Power form t^3 - r t^2 + t - r converted to degree-3 Bernstein form.
        const double a0 = -r, a1 = 1, a2 = -r, a3 = 1;
        const double b[] = {a0, a0 + a1 / 3, a0 + 2 * a1 / 3 + a2 / 3, a0 + a1 + a2 + a3};
        EXPECT_NEAR(Bezsolve(b, 3, 0, 1), r, 1e-9) << r;
        EXPECT_NEAR(Bezsolve(b, 3, 10, 12), 10 + 2 * r, 1e-8) << r;
    }
    // Control polygons that wiggle on both sides of their crossing need halving first; the
    // roots were found by sampling.
    struct Wavy {
        std::vector<double> b;
        double root;
    };
    const Wavy wavy[] = {
        {{-1, -2, 1, 0.5, 2}, 0.48447},
        {{-1, -2, 3, 2, 4}, 0.31235},
        {{-2, -3, 4, 3, 5, 6}, 0.2708},
        {{-1, 3, -3, 3, 1}, 0.0879},
    };
    for (const Wavy& w : wavy)
        EXPECT_NEAR(Bezsolve(w.b.data(), static_cast<int>(w.b.size()) - 1, 0, 1), w.root, 1e-4);
}

// Value of the Bernstein polynomial b[0..n] at t by de Casteljau, apart from the solver's own
// evaluation.
double DeCasteljau(const double* b, int n, double t)
{
    double w[16] = {};
    std::copy(b, b + n + 1, w);
    for (int k = 1; k <= n; ++k)
        for (int j = 0; j <= n - k; ++j)
            w[j] = (1.0 - t) * w[j] + t * w[j + 1];
    return w[0];
}

// Whether the polynomial changes sign (or vanishes) within tol of t in [0, 1], as a bisection
// between t - tol and t + tol would confirm.
bool ChangesSignNear(const double* b, int n, double t, double tol)
{
    const double left = DeCasteljau(b, n, std::max(0.0, t - tol));
    const double right = DeCasteljau(b, n, std::min(1.0, t + tol));
    return left == 0.0 || right == 0.0 || (left < 0.0) != (right < 0.0);
}

TEST(Bezsolve, RandomPolynomialsGiveARootOfTheSignChange)
{
    // Coefficients uniform in [-1, 1] from the raw bits of a fixed generator, kept when the ends
    // differ in sign. Before the search kept its bracket, about one quintic in twenty came back
    // as an end of the interval or a point off the sign change, mostly without a report.
    std::mt19937_64 random(20261214);
    const auto uniform = [&random] { return static_cast<double>(random() >> 11) * 0x1.0p-53 * 2.0 - 1.0; };
    ReportedTexts reported;
    for (int n : {3, 5, 9, 15}) {
        int wrong = 0;
        for (int made = 0; made < 3000;) {
            double b[16];
            for (int i = 0; i <= n; ++i)
                b[i] = uniform();
            if (!(b[0] * b[n] < 0.0))
                continue;
            ++made;
            const double t = Bezsolve(b, n, 0.0, 1.0);
            if (!(t >= 0.0 && t <= 1.0 && ChangesSignNear(b, n, t, 1e-7)) && wrong++ == 0)
                ADD_FAILURE() << "degree " << n << " case " << made << ": " << t;
        }
        EXPECT_EQ(wrong, 0) << "degree " << n;
    }
    EXPECT_TRUE(reported.Take().empty());
}

TEST(Bezsolve, ClusteredAndNearEndRoots)
{
    struct Case {
        const char* why;
        std::vector<double> roots; // real roots of the power form; (t^2 + 0.01) pads to degree 5
        double tol = 1e-9;
    };
    const Case cases[] = {
        {"three roots 5e-4 apart", {0.3, 0.3005, 0.301}},
        {"triple root, known only to the cube root of the rounding", {0.7, 0.7, 0.7}, 2e-5},
        // The search used to leave the sign change towards the pair and stop at the end.
        {"one inside, a close pair just beyond the end", {0.2, 1.001, 1.002}},
        {"one inside, a closer pair just beyond the end", {0.25, 1.0001, 1.0002}},
        {"one inside between roots just outside both ends", {-1e-3, 0.42, 1.001}},
        {"root close to the start", {1e-5, 1.5, 2.0}},
        {"root close to the end", {-0.5, -0.2, 0.99999}},
        {"sign change beside a double root", {0.25, 0.8, 0.8}, 1e-7},
    };
    ReportedTexts reported;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Power coefficients of (t^2 + 0.01) times the product of (t - r), lowest first.
        std::vector<double> p = {0.01, 0.0, 1.0};
        for (double r : c.roots) {
            std::vector<double> q(p.size() + 1, 0.0);
            for (std::size_t i = 0; i < p.size(); ++i) {
                q[i + 1] += p[i];
                q[i] -= r * p[i];
            }
            p = q;
        }
        const int n = static_cast<int>(p.size()) - 1;
        PowerToBezier(n, p.data());
        const double t = Bezsolve(p.data(), n, 0.0, 1.0);
        double nearest = 1.0;
        for (double r : c.roots)
            if (r >= 0.0 && r <= 1.0)
                nearest = std::min(nearest, std::fabs(t - r));
        EXPECT_LT(nearest, c.tol) << t;
        // Scaled onto another interval the same root comes back.
        EXPECT_NEAR(Bezsolve(p.data(), n, 2.0, 4.0), 2.0 + 2.0 * t, 1e-12);
    }
    EXPECT_TRUE(reported.Take().empty());
}

// Bernstein coefficients on [0, 1] of the product of (r - t) / r, multiplied in Bernstein form
// (every factor has the coefficients 1 and (r - 1) / r), which keeps the tiny end value exact.
std::vector<double> BernsteinFromRoots(const std::vector<double>& roots)
{
    std::vector<double> c = {1.0};
    for (double r : roots) {
        // Degree m times the linear factor with coefficients 1 and (r - 1) / r.
        const int m = static_cast<int>(c.size()) - 1;
        const double f1 = (r - 1.0) / r;
        std::vector<double> next(c.size() + 1, 0.0);
        for (int k = 0; k <= m + 1; ++k) {
            const double keep = k <= m ? (m + 1 - k) * c[static_cast<std::size_t>(k)] : 0.0;
            const double step = k >= 1 ? k * c[static_cast<std::size_t>(k - 1)] * f1 : 0.0;
            next[static_cast<std::size_t>(k)] = (keep + step) / (m + 1);
        }
        c = next;
    }
    return c;
}

TEST(Bezsolve, NegligibleEndIsNoRootWhenTheSignChangesInside)
{
    // One root at 0.37 and the others 0.02 to 0.16 beyond the end: the value at 1 is a tiny
    // part of the value at 0, but the crossing is inside. The mirror puts the tiny end first.
    for (int n : {10, 15}) {
        SCOPED_TRACE(testing::Message() << "degree " << n);
        std::vector<double> roots = {0.37};
        for (int i = 0; i < n - 1; ++i)
            roots.push_back(1.02 + 0.14 * i / (n - 2));
        const std::vector<double> b = BernsteinFromRoots(roots);
        ASSERT_LT(std::fabs(b[static_cast<std::size_t>(n)]), 1e-9 * b[0]) << "the end is negligible";
        ASSERT_LT(b[static_cast<std::size_t>(n)], 0.0);
        EXPECT_NEAR(Bezsolve(b.data(), n, 0.0, 1.0), 0.37, 1e-9);
        EXPECT_NEAR(Bezsolve(b.data(), n, 2.0, 4.0), 2.74, 2e-9);
        const std::vector<double> mirrored(b.rbegin(), b.rend());
        EXPECT_NEAR(Bezsolve(mirrored.data(), n, 0.0, 1.0), 0.63, 1e-9);
    }
    // Without a crossing before it, a negligible end is still taken as the root at once.
    const double atEnd[] = {1.0, 0.5, 0.25, -1e-12};
    EXPECT_EQ(Bezsolve(atEnd, 3, 0.0, 2.0), 2.0);
    const double atStart[] = {1e-12, -0.25, -0.5, -1.0};
    EXPECT_EQ(Bezsolve(atStart, 3, 0.0, 2.0), 0.0);
}

TEST(Bezsolve, FailuresAreReportedNotShown)
{
    ReportedTexts reported;
    const double same[] = {1, 1};
    EXPECT_EQ(Bezsolve(same, 1, 2, 4), -1.0);
    EXPECT_EQ(reported.Take(), std::vector<std::string>{"Bezsolve: Equal sign on both ends."});

    // All-zero coefficients give no NaN: the start of the interval, like a failed search.
    const double zero[] = {0, 0, 0, 0};
    EXPECT_EQ(Bezsolve(zero, 1, 2, 4), 2 + 1e-15 * 2);
    EXPECT_TRUE(reported.Take().empty());
    EXPECT_EQ(Bezsolve(zero, 3, 0, 1), 1e-15);
    EXPECT_EQ(reported.Take(), std::vector<std::string>{"Bezsolve: Point of Inflection cannot be removed."});
}

TEST(BezsolveHighDegree, EndsDecideBeforeAnySearch)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> b;
        double expected; // -1 for a failure
        const char* text; // the report, or null
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, -1, "Bezsolve: Equal sign on both ends."},
        {{1, -1, 1, -1, 1}, -1, "Bezsolve: Equal sign on both ends."}, // roots, but no sign change
        {{0, 1, -1, 0}, -1, "Bezsolve: Point of Inflection cannot be removed."},
        {{0, 1, -1, 2}, 0, nullptr},                                      // exact root at the start
        {{-3, 1, -1, 0}, 1, nullptr},                                     // exact root at the end
        {{nan, 1, -1, 2}, -1, "Bezsolve: Equal sign on both ends."},
    };
    for (const Case& c : cases) {
        ReportedTexts reported;
        EXPECT_EQ(BezsolveHighDegree(c.b.data(), static_cast<int>(c.b.size()) - 1), c.expected) << c.b[1];
        EXPECT_EQ(reported.Take(), c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{});
    }
    // A NaN inside still ends within the interval.
    const double inner[] = {-1, nan, 1, 2};
    const double t = BezsolveHighDegree(inner, 3);
    EXPECT_TRUE(t == -1.0 || (t >= 0.0 && t <= 1.0)) << t;
    // Degrees beyond the Bernstein tables are refused like the basis refuses them.
    double many[17] = {-1};
    many[16] = 1;
    EXPECT_THROW(Bezsolve(many, 16, 0, 1), std::out_of_range);
}


TEST(QuadraticRoots, BothRootsVertexAndLinear)
{
    struct Case {
        double a, b, c, plus, minus;
    };
    const Case cases[] = {
        {1, 0, -4, 2, -2},
        {1, 0, 4, 0, 0},     // no real root: the vertex
        {0, 2, -4, 2, 2},    // linear
        {1e-13, 1, -1, 1, 1}, // A negligible against B: linear
        {0, 0, 5, 0, 0},
        {2, -6, 4, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(QuadraticRootPlus(c.a, c.b, c.c), c.plus) << c.a << " " << c.b << " " << c.c;
        EXPECT_DOUBLE_EQ(QuadraticRootMinus(c.a, c.b, c.c), c.minus) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(ArcConstants, HalfAngleCotangentAndArcFactor)
{
    EXPECT_DOUBLE_EQ(HalfAngleCotangent({1, 0, 0}, {0, 0, 0}, {0, 1, 0}), 1.0);
    EXPECT_DOUBLE_EQ(HalfAngleCotangent({-1, 0, 0}, {0, 0, 0}, {1, 0, 0}), 0.0);
    EXPECT_EQ(HalfAngleCotangent({1, 0, 0}, {0, 0, 0}, {2, 0, 0}), 1000000.0);
    EXPECT_EQ(HalfAngleCotangent({0, 0, 0}, {0, 0, 0}, {2, 0, 0}), 1000000.0);
    EXPECT_NEAR(CircleArcFactor(std::numbers::pi / 2) * std::numbers::pi / 2, 0.5523, 1e-4);
    EXPECT_EQ(CircleArcFactor(0.0), 1.0 / 3.0);
}

TEST(SlabAndSolve, SlabSpanAndCramer)
{
    const CVertex pts[] = {{0, 1, 5}, {3, 1.5, 5}, {-2, 1.2, 5.0000001}};
    EXPECT_TRUE(IsWithinSlab(pts, 3, 2, 0.5));
    EXPECT_TRUE(IsWithinSlab(pts, 3, 5, 0.5));
    EXPECT_FALSE(IsWithinSlab(pts, 3, 1, 4.9));
    EXPECT_TRUE(IsWithinSlab(pts, 3, 6, 1e-6));

    const CVektor d(3, -4, 5);
    EXPECT_EQ(Solve3x3({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, d), CVertex(3, -4, 5));
    EXPECT_EQ(Solve3x3({1, 2, 0}, {1, 2, 0}, {0, 0, 1}, d), CVertex());
    const CVertex s = Solve3x3({2, 0, 0}, {1, 1, 0}, {0, 1, 1}, {5, 3, 1});
    EXPECT_NEAR(s.x, 1.5, 1e-15);
    EXPECT_NEAR(s.y, 2, 1e-15);
    EXPECT_NEAR(s.z, 1, 1e-15);
}

TEST(Segments2D, CrossingTouchingAndSharedPoints)
{
    const CVertex a(0, 0, 0), b(2, 2, 0), c(0, 2, 0), d(2, 0, 0);
    EXPECT_TRUE(SegmentsCross2D(a, b, c, d));
    const CVertex p0(0, 0, 0), p1(1, 1, 0), q1(1, 1, 0), q2(2, 0, 0);
    EXPECT_FALSE(SegmentsCross2D(p0, p1, q1, q2)); // touching, separate point objects
    EXPECT_FALSE(SegmentsCross2D(a, b, b, d));     // shared point object
    const CVertex e(0, 1, 0), f(2, 1, 0);
    EXPECT_TRUE(SegmentsCross2D(a, b, e, f));
    EXPECT_FALSE(SegmentsCross2D(a, e, b, f)); // parallel-ish, apart
}

TEST(Segments2D, CollinearOverlapPicksTheFirstInsidePoint)
{
    const CVertex a(0, 0, 0), b(2, 0, 0), c(1, 0, 0), d(3, 0, 0);
    EXPECT_EQ(CollinearOverlapPoint(a, b, c, d), &c);
    const CVertex a2(0, 0, 0), b2(1, 0, 0), c2(2, 0, 0), d2(3, 0, 0);
    EXPECT_EQ(CollinearOverlapPoint(a2, b2, c2, d2), nullptr);
    // C outside, D inside AB.
    const CVertex c3(-1, 0, 0), d3(0.5, 0, 0);
    EXPECT_EQ(CollinearOverlapPoint(a, b, c3, d3), &d3);
    // AB inside CD: A is the first that lies inside.
    const CVertex c4(-1, 0, 0), d4(5, 0, 0);
    EXPECT_EQ(CollinearOverlapPoint(a, b, c4, d4), &a);
    // Shared point object and not parallel: null even though B lies on CD's line.
    const CVertex e(2, 5, 0);
    EXPECT_EQ(CollinearOverlapPoint(a, b, b, e), nullptr);
    // Shared point object but collinear: the overlap is still found.
    const CVertex g(1, 0, 0);
    EXPECT_EQ(CollinearOverlapPoint(a, b, b, g), &g);
}

// The combined test answers what the two separate ones answer, pointer for pointer: on points
// of a coarse grid jittered about the collinearity tolerance (touching, overlapping, nearly
// parallel and crossing pairs), with z apart or not (the betweenness is 3D), and with shared
// point objects.
TEST(Segments2D, ContactAgreesWithTheSeparateTests)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cell(0, 3);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_real_distribution<double> jitter(-2e-6, 2e-6);
    int touches = 0;
    int crossings = 0;
    for (int k = 0; k < 20000; ++k) {
        CVertex p[4];
        for (CVertex& q : p)
            q = CVertex(cell(rng) + (pick(rng) == 0 ? jitter(rng) : 0.0), cell(rng) + (pick(rng) == 0 ? jitter(rng) : 0.0),
                        pick(rng) == 0 ? 3.0 : 0.0);
        // Shared point objects: the second segment starts or ends at the first one's object.
        const int shared = pick(rng);
        const CVertex& a = p[0];
        const CVertex& b = p[1];
        const CVertex& c = shared == 1 ? p[1] : p[2];
        const CVertex& d = shared == 2 ? p[0] : p[3];
        const SSegmentContact contact = SegmentContact2D(a, b, c, d);
        const CVertex* touch = CollinearOverlapPoint(a, b, c, d);
        ASSERT_EQ(contact.touch, touch) << k;
        ASSERT_EQ(contact.cross, touch == nullptr && SegmentsCross2D(a, b, c, d)) << k;
        touches += touch != nullptr;
        crossings += contact.cross;
    }
    // Both answers come up often enough to mean something.
    EXPECT_GT(touches, 500);
    EXPECT_GT(crossings, 500);
}

TEST(CompareDoubles, EqualCountsAsGreater)
{
    const double one = 1, two = 2;
    EXPECT_EQ(CompareDoubles(&one, &two), -1);
    EXPECT_EQ(CompareDoubles(&two, &one), 1);
    EXPECT_EQ(CompareDoubles(&one, &one), 1);
}

TEST(NearestPaletteColor, FirstExactOrNearest)
{
    auto rgb = [](int r, int g, int b) { return static_cast<std::uint32_t>(r | (g << 8) | (b << 16)); };
    EXPECT_EQ(NearestPaletteColor(rgb(250, 10, 10)), 2);
    EXPECT_EQ(NearestPaletteColor(rgb(255, 255, 255)), 0);
    EXPECT_EQ(NearestPaletteColor(rgb(200, 200, 200)), 0);
    // Mid grey: the (255, 0, 127) entry is nearer than white or black by squared distance.
    EXPECT_EQ(NearestPaletteColor(rgb(128, 128, 128)), 6);
    EXPECT_EQ(NearestPaletteColor(rgb(0, 0, 0)), 1);
    EXPECT_EQ(NearestPaletteColor(rgb(240, 0, 120)), 6);
    EXPECT_EQ(NearestPaletteColor(rgb(0, 250, 250)), 7);
}

} // namespace
