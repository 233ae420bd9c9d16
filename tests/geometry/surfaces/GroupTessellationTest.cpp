/*
 * Drives the group mesher through GenTrirepMT and MergeTrireps, on groups built from bilinear
 * patches, a torus, a bare vertex and ready-made meshes. Whether meshing ran is read from
 * GenTrirepMTRuns, a counter that outlives a single test, so tests note its value first and
 * compare differences. Reuse is shown by a second call that leaves both the counter and the mesh
 * pointers as they were. Merged results are judged by triangle and open-edge counts.
 */
#include "geometry/mesh/GroupTessellation.h"

#include "foundation/Output.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"

#include "../mesh/MeshFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Everything but the tolerance is fixed, so two designs differ in that alone and a repeated call
// can be judged by it.
CTridesign Design(double sektol)
{
    return CTridesign(sektol, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
}

// The lines written to the output while it lives.
class OutputLines {
public:
    OutputLines()
    {
        // The callback holds this object's address, so it must not outlive the object.
        SetOutputCallback([this](std::int32_t channel, const CString& text) {
            lines.push_back({channel, text.ToUtf8()});
        });
    }
    ~OutputLines() { SetOutputCallback(nullptr); }
    std::vector<std::pair<std::int32_t, std::string>> lines;
};

// The six faces of the cube [0, 2]^3, each one bilinear patch.
std::unique_ptr<CGroupArray> BoxGroup()
{
    auto g = std::make_unique<CGroupArray>(CString("box"));
    // Corners come row by row: a to b is one direction, a to c the other, d lies opposite a. The
    // order makes (b - a) x (c - a) point out of the cube: for the bottom, (0, 2, 0) x (2, 0, 0) =
    // (0, 0, -4).
    const auto face = [&](CVertex a, CVertex b, CVertex c, CVertex d) {
        g->Add(std::make_unique<CBezSurf>(a, b, c, d, CString("face")));
    };
    const double s = 2;
    face({0, 0, 0}, {0, s, 0}, {s, 0, 0}, {s, s, 0}); // bottom
    face({0, 0, s}, {s, 0, s}, {0, s, s}, {s, s, s}); // top
    face({0, 0, 0}, {s, 0, 0}, {0, 0, s}, {s, 0, s}); // front
    face({0, s, 0}, {0, s, s}, {s, s, 0}, {s, s, s}); // back
    face({0, 0, 0}, {0, 0, s}, {0, s, 0}, {0, s, s}); // left
    face({s, 0, 0}, {s, s, 0}, {s, 0, s}, {s, s, s}); // right
    return g;
}

} // namespace

TEST(GroupTessellation, NothingToMeshStartsNoLoopAndWritesNothing)
{
    OutputLines out;
    const std::int32_t runs = GenTrirepMTRuns();
    CGroupArray none(CString("none"));
    none.Add(std::make_unique<CGeoVertex>(CVertex(1, 2, 3)));
    none.Add(meshfix::UnitSquare());
    GenTrirepMT(none, Design(0.1));
    EXPECT_EQ(GenTrirepMTRuns(), runs);
    EXPECT_TRUE(out.lines.empty());

    auto box = BoxGroup();
    GenTrirepMT(*box, Design(0.1));
    EXPECT_EQ(GenTrirepMTRuns(), runs + 1);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].first, OUTPUT_DEBUG);
    // The message carries the count with this run already included.
    EXPECT_EQ(out.lines[0].second, "GenTrirepMT done: " + std::to_string(runs + 1));
    box->ForEachMember([](CGeo& g) {
        // A failed ASSERT leaves only this lambda call: it guards the dereference below, and the
        // other faces are still checked.
        ASSERT_NE(g.GetTrirep(), nullptr);
        EXPECT_TRUE(g.GetTrirep()->Has(TRIREP_NORMALS_VALID));
    });

    // The same settings again: every mesh is sufficient, nothing runs.
    std::vector<const CTrirep*> meshes;
    box->ForEachMember([&](CGeo& g) { meshes.push_back(g.GetTrirep()); });
    GenTrirepMT(*box, Design(0.1));
    EXPECT_EQ(GenTrirepMTRuns(), runs + 1);
    std::size_t i = 0;
    // Equal addresses show that each face kept its very mesh object, which the run counter alone
    // would not.
    box->ForEachMember([&](CGeo& g) { EXPECT_EQ(g.GetTrirep(), meshes[i++]); });
}

TEST(GroupTessellation, ZeroToleranceIsSelectedByItsClampedValue)
{
    CGroupArray group(CString("g"));
    // A tube of radius 1 whose centre runs at distance 3 round the y axis, so it never touches the
    // axis.
    group.Add(std::make_unique<CBezSurf>(CCseg(CCircle(CVertex(3, 0, 0), 1.0)),
                                         SRevolutionAxis{{0, 0, 0}, {0, 1, 0}, 0.0, 2 * M_PI, 1}, CString("torus")));
    const std::int32_t runs = GenTrirepMTRuns();
    GenTrirepMT(group, Design(0.0));
    EXPECT_EQ(GenTrirepMTRuns(), runs + 1);
    const CTrirep* mesh = group.GetAt(0)->GetTrirep();
    ASSERT_NE(mesh, nullptr);
    // A mesh made for tolerance 0 serves 0.001, the floor the selection compares with.
    GenTrirepMT(group, Design(0.001));
    EXPECT_EQ(GenTrirepMTRuns(), runs + 1);
    EXPECT_EQ(group.GetAt(0)->GetTrirep(), mesh);
}

TEST(GroupTessellation, MergedClosedBodiesHaveNoOpenEdges)
{
    for (double sektol : {0.1, 0.01}) {
        SCOPED_TRACE(sektol);
        auto box = BoxGroup();
        const std::unique_ptr<CTrirep> merged = MergeTrireps(*box, Design(sektol));
        ASSERT_NE(merged, nullptr);
        // Two triangles for each of six faces make 12, the least a closed box can have.
        EXPECT_GT(merged->GetTriangleCount(), 11);
        EXPECT_EQ(merged->CountOpenEdges(), 0);

        CGroupArray torus(CString("t"));
        torus.Add(std::make_unique<CBezSurf>(CCseg(CCircle(CVertex(3, 0, 0), 1.0)),
                                             SRevolutionAxis{{0, 0, 0}, {0, 1, 0}, 0.0, 2 * M_PI, 1}, CString("torus")));
        const std::unique_ptr<CTrirep> ring = MergeTrireps(torus, Design(sektol));
        ASSERT_NE(ring, nullptr);
        EXPECT_GT(ring->GetTriangleCount(), 100);
        // The ring is one surface, so it closes only if its own opposite borders are joined, in
        // both directions.
        EXPECT_EQ(ring->CountOpenEdges(), 0);
    }
}

TEST(GroupTessellation, MergeWithoutSurfacesTakesTheMeshesAndNothingGivesNull)
{
    CGroupArray empty(CString("e"));
    empty.Add(std::make_unique<CGeoVertex>(CVertex()));
    EXPECT_EQ(MergeTrireps(empty, Design(0.1)), nullptr);

    CGroupArray meshes(CString("m"));
    meshes.Add(meshfix::UnitSquare());
    meshes.Add(meshfix::UnitSquare(CVertex(1, 1, 0)));
    const std::unique_ptr<CTrirep> merged = MergeTrireps(meshes, Design(0.1));
    ASSERT_NE(merged, nullptr);
    // Two triangles from each square.
    EXPECT_EQ(merged->GetTriangleCount(), 4);
}
