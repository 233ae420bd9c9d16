#include "tests/geometry/surfaces/NurbsSurfFixtures.h"

#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/ParallelogramPatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The bilinear NURBS patch over [u0, u1] x [v0, v1] with the corners o, o + a, o + b and
// o + a + b (the last moved by `twist`).
CNurbsSurf Parallelogram(const CVertex& o, const CVektor& a, const CVektor& b, double u0, double u1, double v0,
                         double v1, const CVektor& twist = CVektor())
{
    CPointGrid net(2, 2);
    net(0, 0) = o;
    net(1, 0) = o + a;
    net(0, 1) = o + b;
    net(1, 1) = o + a + b + twist;
    return CNurbsSurf(2, 2, nurbs_test::Clamped(2, {u0, u1}), nurbs_test::Clamped(2, {v0, v1}), net, CFaceLoops(),
                      CString("p"));
}

} // namespace

TEST(ParallelogramPatch, ClosedFormProjectsAsTheNewtonStepsOfTheGeneralPath)
{
    // Each patch is projected onto twice: as it is (the closed form), and with a knot inserted
    // at 0.37 of its u range, the same surface in two spans, which takes the general path (the
    // sample grid and the Newton steps). Targets are given by their parameters (s, t) over the
    // unit square, lifted off the plane by `off` times the patch size along its normal: inside
    // the range, off the plane, and beyond the range, where each parameter is clamped by itself
    // (on a skewed patch that is not the nearest point of the patch).
    struct SCase {
        const char* what;
        CVertex origin;
        CVektor a, b;
        double u0, u1, v0, v1;
    } const cases[] = {
        {"unit square", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 1, 0, 1},
        {"skewed, tilted, uneven ranges", {1, 2, 3}, {10, 0, 1}, {4, 6, -2}, 2, 5, -1, 3},
        {"tiny, far from the origin", {120, -45, 30}, {1e-3, 2e-4, 0}, {-3e-4, 8e-4, 5e-4}, 0, 1, 0, 1},
        {"huge", {1e6, -2e6, 5e5}, {3e5, 1e5, 0}, {-5e4, 2e5, 4e4}, 10, 110, -7, 0},
    };
    struct STarget {
        double s, t, off;
    } const targets[] = {
        {0.2, 0.3, 0},   {0.8, 0.65, 0},  {0.5, 0.9, 0.3},  {0.1, 0.15, -2}, {1.4, 0.6, 0.1},
        {0.6, -0.3, 0},  {-0.5, 1.7, 0.2}, {2.0, -1.0, 0}, {0, 1, 0},       {1, 0.25, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CNurbsSurf patch = Parallelogram(c.origin, c.a, c.b, c.u0, c.u1, c.v0, c.v1);
        CNurbsSurf split = patch;
        split.RaiseKnotMultiplicityU(c.u0 + 0.37 * (c.u1 - c.u0), 1);
        ASSERT_EQ(split.GetNu(), 2);
        ASSERT_TRUE(ParallelogramPatchOf(patch));
        ASSERT_FALSE(ParallelogramPatchOf(split));
        const CVektor n = c.a.Cross(c.b).Normalized();
        const double size = std::max(c.a.Length(), c.b.Length());
        CVertexArray polyline;
        for (const STarget& t : targets)
            polyline.Add(c.origin + c.a * t.s + c.b * t.t + n * (t.off * size));
        const std::unique_ptr<CVertexArray> closed = patch.ProjectPolylineToParams(polyline);
        const std::unique_ptr<CVertexArray> general = split.ProjectPolylineToParams(polyline);
        ASSERT_TRUE(closed && general);
        ASSERT_EQ(closed->GetSize(), polyline.GetSize());
        ASSERT_EQ(general->GetSize(), polyline.GetSize());
        for (std::size_t i = 0; i < std::size(targets); ++i) {
            SCOPED_TRACE(i);
            const STarget& t = targets[i];
            const CVertex& p = (*closed)[std::int64_t(i)];
            const CVertex& q = (*general)[std::int64_t(i)];
            EXPECT_NEAR(p.x, q.x, 1e-9 * (c.u1 - c.u0));
            EXPECT_NEAR(p.y, q.y, 1e-9 * (c.v1 - c.v0));
            EXPECT_EQ(p.z, 0.0);
            // And both where the parameters put the target, clamped one by one.
            EXPECT_NEAR(p.x, c.u0 + std::clamp(t.s, 0.0, 1.0) * (c.u1 - c.u0), 1e-9 * (c.u1 - c.u0));
            EXPECT_NEAR(p.y, c.v0 + std::clamp(t.t, 0.0, 1.0) * (c.v1 - c.v0), 1e-9 * (c.v1 - c.v0));
        }
        // A corner is snapped onto both knots exactly.
        EXPECT_EQ((*closed)[8], CVertex(c.u0, c.v1, 0));
    }
}

TEST(ParallelogramPatch, OnlyAnAffinePatchIsTakenForOne)
{
    const CVertex o(1, 2, 3);
    const CVektor a(10, 0, 1), b(4, 6, -2);
    // Equal weights leave a surface polynomial (SetWeights): rational by hand, without weights.
    CNurbsSurf equalWeights = Parallelogram(o, a, b, 0, 1, 0, 1);
    equalWeights.SetRational(true);
    CNurbsSurf unequalWeights = Parallelogram(o, a, b, 0, 1, 0, 1);
    CGrid2D w(2, 2);
    w.Cells().assign(4, 2.5);
    w(1, 1) = 3.0;
    unequalWeights.SetWeights(w);
    CNurbsSurf noEdge = Parallelogram(o, a, b, 0, 1, 0, 1);
    noEdge.Net()(1, 0) = o;
    noEdge.Net()(1, 1) = o + b;
    struct SCase {
        const char* what;
        CNurbsSurf surface;
        bool affine;
    } const cases[] = {
        {"a parallelogram", Parallelogram(o, a, b, 0, 1, 0, 1), true},
        {"rounding off the fourth corner", Parallelogram(o, a, b, 0, 1, 0, 1, CVektor(0, 3e-15, 0)), true},
        {"equal weights", equalWeights, true},
        {"a twisted fourth corner", Parallelogram(o, a, b, 0, 1, 0, 1, CVektor(0, 0, 1e-6)), false},
        {"unequal weights", unequalWeights, false},
        {"parallel edges", Parallelogram(o, a, a * 0.5, 0, 1, 0, 1), false},
        {"an edge of no length", noEdge, false},
        {"bicubic", nurbs_test::Bicubic(false), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParallelogramPatchOf(c.surface).has_value(), c.affine);
    }
    // Its map is the surface's: the derivatives per unit of the range.
    const CNurbsSurf patch = Parallelogram(o, a, b, 2, 5, -1, 3);
    const std::optional<SParallelogramPatch> map = ParallelogramPatchOf(patch);
    ASSERT_TRUE(map);
    double u = 0.0, v = 0.0;
    ASSERT_TRUE(ParallelogramFootParams(*map, patch.Evaluate(4.1, 0.7), u, v));
    EXPECT_NEAR(u, 4.1, 1e-12);
    EXPECT_NEAR(v, 0.7, 1e-12);
    EXPECT_FALSE(ParallelogramFootParams(*map, CVertex(std::nan(""), 0, 0), u, v));
}
