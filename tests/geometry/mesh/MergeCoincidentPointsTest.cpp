// Welding a mesh of free triangles at tol::kCoarse: which points become one, which stay, and
// that nothing but the point corners changes.

#include "geometry/core/Tolerances.h"
#include "geometry/mesh/MergeCoincidentPoints.h"
#include "geometry/mesh/Trirep.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(MergeCoincidentPoints, WeldsWithinTheCoarseToleranceAndDropsUnusedPoints)
{
    // Two free triangles over the unit square's diagonal, as an STL chunk holds them; the second
    // one's copies of the diagonal ends lie off the first one's by the offsets of the rows.
    struct SRow {
        double offset;
        std::size_t points; // after the merge
        const char* why;
    };
    const SRow rows[] = {
        {0.0, 4, "exact copies"},
        {0.5 * tol::kCoarse, 4, "within the tolerance"},
        {2.0 * tol::kCoarse, 6, "beyond it: nothing merges, and nothing is lost"},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.why);
        CTrirep mesh;
        mesh.AddTriangle(CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(1, 1, 0), CVektor(0, 0, 1));
        mesh.AddPoint(CVertex(5, 5, 5)); // used by no triangle, between used ones
        mesh.AddTriangle(CVertex(row.offset, 0, 0), CVertex(1, 1 + row.offset, 0), CVertex(0, 1, 0), CVektor(0, 0, 2));
        const std::vector<CTripel> before(mesh.GetTriangles().begin(), mesh.GetTriangles().end());

        MergeCoincidentPoints(mesh);

        ASSERT_EQ(mesh.GetPoints().size(), row.points);
        ASSERT_EQ(mesh.GetTriangles().size(), 2u);
        for (std::size_t t = 0; t < 2; ++t) {
            const CTripel& now = mesh.GetTriangles()[t];
            const CTripel& was = before[t];
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(now.normal[k], was.normal[k]);
                // Every corner keeps its place within the tolerance.
                const CVertex p = mesh.GetPoints()[std::size_t(now.point[k])];
                const CVertex q = t == 0 ? std::array{CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(1, 1, 0)}[std::size_t(k)]
                                         : std::array{CVertex(row.offset, 0, 0), CVertex(1, 1 + row.offset, 0),
                                                      CVertex(0, 1, 0)}[std::size_t(k)];
                EXPECT_LE(p.DistanceTo(q), tol::kCoarse);
            }
        }
        if (row.points == 4) {
            EXPECT_EQ(mesh.GetTriangles()[1].point[0], mesh.GetTriangles()[0].point[0]);
            EXPECT_EQ(mesh.GetTriangles()[1].point[1], mesh.GetTriangles()[0].point[2]);
        }
    }
}
