// The import flow end to end, as the program runs it: a real STEP file read by ImportCadFile
// (tokenizer, parser, evaluator on the import worker), every face of the group meshed in the
// parallel loop, and the face meshes merged into the one mesh that views and the STL export use.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"
#include "tests/exchange/CadDataFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>

TEST(ImportFlow, RealPartImportsMeshesEveryFaceAndMergesIntoOneMeshOfItsBox)
{
    const auto path = cad_data::File("step", "trj8_k1-ug-214.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";

    std::unique_ptr<CGeo> geometry;
    CCadMessageLog log;
    ASSERT_TRUE(ImportCadFile(CString(path.string()), 0, geometry, log));
    auto* group = dynamic_cast<CGroupArray*>(geometry.get());
    ASSERT_NE(group, nullptr);
    const SBox3D box = group->GetBoundingBox();

    const CTridesign design(0.1, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    GenTrirepMT(*group, design);
    const std::unique_ptr<CGroupArray> faces = group->Select([](const CGeo& g) { return g.IsSurface(); });
    ASSERT_NE(faces, nullptr);
    // Every ADVANCED_FACE of the file, the band on an extruded ellipse between its two loops
    // included, and none reported as left out.
    EXPECT_EQ(faces->GetSize(), 44);
    bool reported = false;
    for (const SCadMessage& m : log.Entries())
        reported = reported || (m.code == CADMSG_DROPPED && m.file == CString("ADVANCED_FACE"));
    EXPECT_FALSE(reported);
    std::int32_t faceTriangles = 0;
    faces->ForEachMember([&faceTriangles](const CGeo& face) {
        const CTrirep* mesh = face.GetTrirep();
        ASSERT_NE(mesh, nullptr);
        EXPECT_GT(mesh->GetTriangleCount(), 0);
        faceTriangles += mesh->GetTriangleCount();
    });

    const std::unique_ptr<CTrirep> merged = MergeTrireps(*group, design);
    ASSERT_NE(merged, nullptr);
    // Welding and cleaning drop only degenerate triangles: nearly every face triangle stays, and
    // zipping the seams between neighbouring faces adds only a few. With every face there the
    // mesh closes up (407 open edges while the band was missing, 13 with it).
    EXPECT_LE(merged->GetTriangleCount(), faceTriangles * 105 / 100);
    EXPECT_LT(merged->CountOpenEdges(), 50);
    EXPECT_GE(merged->GetTriangleCount(), faceTriangles * 95 / 100);
    // The mesh spans the part: its vertices lie on the faces, so its box is the part's box
    // within the chord tolerance (the box of a trimmed face may be larger than its mesh, never
    // smaller).
    const SBox3D meshBox = merged->GetBoundingBox();
    const double tol = design.sektol + 1e-6;
    EXPECT_GE(meshBox.xmin, box.xmin - tol);
    EXPECT_GE(meshBox.ymin, box.ymin - tol);
    EXPECT_GE(meshBox.zmin, box.zmin - tol);
    EXPECT_LE(meshBox.xmax, box.xmax + tol);
    EXPECT_LE(meshBox.ymax, box.ymax + tol);
    EXPECT_LE(meshBox.zmax, box.zmax + tol);
    // And it reaches the part's edges: the images of the faces' trim loops (the patches reach
    // beyond them by their margins, a tenth of a cylinder's or cone's height at either end).
    SBox3D edges;
    faces->ForEachMember([&edges](const CGeo& face) {
        const auto& surface = static_cast<const CSurface&>(face);
        for (std::int32_t i = 0; i < std::max<std::int32_t>(surface.GetTrimLoopCount(), 1); ++i)
            if (std::unique_ptr<CGeo> curve = surface.GetTrimBoundaryCurve(i, 0.1))
                edges.Add(curve->GetBoundingBox());
    });
    const double size = std::max({edges.xmax - edges.xmin, edges.ymax - edges.ymin, edges.zmax - edges.zmin});
    const double meshSize =
        std::max({meshBox.xmax - meshBox.xmin, meshBox.ymax - meshBox.ymin, meshBox.zmax - meshBox.zmin});
    EXPECT_GT(meshSize, 0.98 * size);
    std::cout << "  " << path.filename().string() << ": " << faces->GetSize() << " faces, " << faceTriangles
              << " face triangles, " << merged->GetTriangleCount() << " merged, " << merged->CountOpenEdges()
              << " open edges\n";
}
