// The chord tolerance of a design is the largest distance a triangle may keep from its surface:
// measured at the edge midpoints and centroids of every triangle of a strongly wavy bicubic.

#include "foundation/settings/Tridesign.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/MeshDeviation.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/SurfaceTessellation.h"
#include "testsupport/geometry/WavyNurbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using testsupport::RandomWavyBicubic;

TEST(TessellationTolerance, WavyBicubicMeshStaysWithinTheChordTolerance)
{
    CNurbsSurf s = RandomWavyBicubic();
    for (const double sektol : {0.1, 0.01}) {
        SCOPED_TRACE(sektol);
        s.DeleteTrirep();
        s.GenTrirep(CTridesign(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT));
        const SMeshDeviation d = MeasureMeshDeviation(s, *s.GetTrirep());
        std::cout << "  sektol " << sektol << ": " << d.triangles << " triangles, largest deviation "
                  << d.largest / sektol << " x sektol\n";
        EXPECT_LE(d.largest, 1.1 * sektol);
    }
}

double ActiveParamArea(const CTrirep& mesh)
{
    double area = 0.0;
    for (const CTripel& t : mesh.GetTriangles())
        if (t.active)
            area += t.ParamArea();
    return area;
}

// A hole cut into the same surface: the triangles re-made along the trim line and the
// smoothed ones are held to the tolerance as well, and the hole stays open.
TEST(TessellationTolerance, TrimmedWavyBicubicMeshStaysWithinTheChordTolerance)
{
    CNurbsSurf s = RandomWavyBicubic();
    const SParamRange r = s.GetParameterRange();
    const double cu = 0.5 * (r.umin + r.umax), cv = 0.5 * (r.vmin + r.vmax);
    const double radius = 0.2 * (r.umax - r.umin);
    CVertexArray hole;
    for (int k = 0; k <= 64; ++k) {
        const double a = -2.0 * std::numbers::pi * (k % 64) / 64.0;
        hole.Add(CVertex(cu + radius * std::cos(a), cv + radius * std::sin(a), 0.0));
    }
    ASSERT_EQ(s.AddInnerTrimLoop(&hole), 1);
    for (const double sektol : {0.1, 0.01}) {
        SCOPED_TRACE(sektol);
        s.DeleteTrirep();
        s.GenTrirep(CTridesign(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT));
        const CTrirep& mesh = *s.GetTrirep();
        const SMeshDeviation d = MeasureMeshDeviation(s, mesh);
        EXPECT_LE(d.largest, 1.1 * sektol);
        const double domain = (r.umax - r.umin) * (r.vmax - r.vmin);
        const double cut = std::numbers::pi * radius * radius;
        constexpr double kChordShare = 0.01; // the loop's chords cut a little less than the circle
        EXPECT_NEAR(ActiveParamArea(mesh), domain - cut, kChordShare * cut);
    }
}

// A small hole in a fine mesh changes the mesh around it only: away from the hole every
// parameter point is one of the untrimmed face's, and each of those is still there (the cells
// were counted to the tolerance; relaxing them all cost a fine face many times its untrimmed
// mesh). The mesh stays within the tolerance.
TEST(TessellationTolerance, SmallHoleLeavesTheMeshAwayFromItAsTheUntrimmedFaceHasIt)
{
    const CTridesign design(0.03, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    constexpr double cu = 15.0, cv = 15.0, radius = 2.0, reach = 5.0; // reach: where "away" begins
    const auto farPoints = [&](const CTrirep& mesh) {
        std::vector<CVertex> out;
        const auto params = mesh.GetParamPoints();
        std::vector<char> used(params.size(), 0);
        for (const CTripel& t : mesh.GetTriangles())
            if (t.active)
                for (const std::int32_t p : t.param)
                    used[std::size_t(p)] = 1;
        for (std::size_t p = 0; p < params.size(); ++p)
            if (used[p] && std::hypot(params[p].x - cu, params[p].y - cv) > reach)
                out.push_back(params[p]);
        std::sort(out.begin(), out.end(), [](const CVertex& a, const CVertex& b) {
            return a.x < b.x || (a.x == b.x && a.y < b.y);
        });
        return out;
    };
    CNurbsSurf plain = RandomWavyBicubic();
    plain.GenTrirep(design);
    CNurbsSurf holed = RandomWavyBicubic();
    CVertexArray hole;
    for (int k = 0; k <= 128; ++k) {
        const double a = -2.0 * std::numbers::pi * (k % 128) / 128.0;
        hole.Add(CVertex(cu + radius * std::cos(a), cv + radius * std::sin(a), 0.0));
    }
    ASSERT_EQ(holed.AddInnerTrimLoop(&hole), 1);
    holed.GenTrirep(design);
    const std::vector<CVertex> expected = farPoints(*plain.GetTrirep());
    const std::vector<CVertex> got = farPoints(*holed.GetTrirep());
    ASSERT_GT(expected.size(), 10000u);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_LE(MeasureMeshDeviation(holed, *holed.GetTrirep()).largest, 1.1 * design.sektol);
}

// Whether every linked edge of an active triangle is the same edge on both sides (no point
// of one side hangs in the middle of the other's edge).
bool LinksShareTheirEdges(const CTrirep& mesh)
{
    const auto tris = mesh.GetTriangles();
    for (const CTripel& t : tris) {
        if (!t.active)
            continue;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t n = t.neighbour[k];
            if (n < 0)
                continue;
            const CTripel& o = tris[std::size_t(n)];
            const auto has = [&](std::int32_t p) { return o.param[0] == p || o.param[1] == p || o.param[2] == p; };
            if (!has(t.param[(k + 1) % 3]) || !has(t.param[(k + 2) % 3]))
                return false;
        }
    }
    return true;
}


// A mesh coarser than the tolerance asked (the chord count of 1 mm, then held to 0.25):
// the split triangles meet the tolerance, stay linked edge to edge, and cover the same
// domain; a second pass finds nothing left to split.
TEST(TessellationTolerance, RefinementSplitsACoarseMeshDownToTheTolerance)
{
    CNurbsSurf s = RandomWavyBicubic();
    const std::unique_ptr<CTrirep> mesh =
        MakeStructuredTrirep(CTridesign(1.0, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT), s);
    const double tol = 0.25;
    constexpr double kAreaRoundOff = 1e-9; // relative: sums of many split areas
    const std::int32_t before = mesh->GetTriangleCount();
    const double area = ActiveParamArea(*mesh);
    ASSERT_GT(MeasureMeshDeviation(s, *mesh).largest, 2.0 * tol);

    EXPECT_GT(RefineToChordTolerance(*mesh, s, tol), 0);
    EXPECT_GT(mesh->GetTriangleCount(), before);
    EXPECT_LE(MeasureMeshDeviation(s, *mesh).largest, tol);
    EXPECT_TRUE(LinksShareTheirEdges(*mesh));
    EXPECT_NEAR(ActiveParamArea(*mesh), area, kAreaRoundOff * area);

    const std::int32_t refined = mesh->GetTriangleCount();
    EXPECT_EQ(RefineToChordTolerance(*mesh, s, tol), 0);
    EXPECT_EQ(mesh->GetTriangleCount(), refined);
}

// Refinement asked for some triangles only: nothing asked for (or only indices outside the
// mesh) leaves the mesh as it is; every triangle asked for, in any order and repeated, refines
// as the whole mesh does; a few asked for refine them and what their splits reach, not the
// rest of a mesh that is coarse everywhere.
TEST(TessellationTolerance, RefinementOfChosenTrianglesLeavesTheOthers)
{
    CNurbsSurf s = RandomWavyBicubic();
    const CTridesign coarse(1.0, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    const double tol = 0.25;
    const std::unique_ptr<CTrirep> none = MakeStructuredTrirep(coarse, s);
    const std::int32_t before = none->GetTriangleCount();
    EXPECT_EQ(RefineToChordTolerance(*none, s, tol, {}), 0);
    EXPECT_EQ(RefineToChordTolerance(*none, s, tol, {-1, before + 5}), 0);
    EXPECT_EQ(none->GetTriangleCount(), before);

    const std::unique_ptr<CTrirep> whole = MakeStructuredTrirep(coarse, s);
    const std::int32_t all = RefineToChordTolerance(*whole, s, tol);
    const std::unique_ptr<CTrirep> listed = MakeStructuredTrirep(coarse, s);
    std::vector<std::int32_t> every;
    for (std::int32_t t = before - 1; t >= 0; --t)
        every.insert(every.end(), {t, t});
    EXPECT_EQ(RefineToChordTolerance(*listed, s, tol, every), all);
    ASSERT_EQ(listed->GetParamPoints().size(), whole->GetParamPoints().size());
    for (std::size_t p = 0; p < whole->GetParamPoints().size(); ++p)
        ASSERT_EQ(listed->GetParamPoints()[p], whole->GetParamPoints()[p]) << p;

    const std::unique_ptr<CTrirep> one = MakeStructuredTrirep(coarse, s);
    std::vector<std::int32_t> few;
    for (std::int32_t t = 0; t < before; t += 16)
        few.push_back(t);
    const std::int32_t some = RefineToChordTolerance(*one, s, tol, few);
    EXPECT_GT(some, 0);
    EXPECT_LT(some, all / 2);
    EXPECT_TRUE(LinksShareTheirEdges(*one));
    EXPECT_GT(MeasureMeshDeviation(s, *one).largest, tol);
}

} // namespace
