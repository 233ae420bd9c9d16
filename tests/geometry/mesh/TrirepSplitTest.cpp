// Cutting a mesh at the centre planes of its box.

#include "geometry/mesh/Trirep.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Sums half the length of the cross product of two edges for each active facet, so a piece counts
// as positive whatever its winding. Taken before and after the cut, the sum shows a lost or
// doubled piece.
double Area(const CTrirep& mesh)
{
    double a = 0.0;
    mesh.ForEachActiveFacet([&a](const STrirepFacet& f) {
        a += 0.5 * (f.corner[1] - f.corner[0]).Cross(f.corner[2] - f.corner[0]).Length();
    });
    return a;
}

} // namespace

TEST(TrirepSplit, TrianglesEndOnOneSideOfBothCentrePlanes)
{
    struct SCase {
        std::vector<std::array<CVertex, 3>> triangles;
        int expected; // triangles afterwards
        const char* why;
    };
    // Each mesh spans 0 to 4 in y and z, so both planes lie at 2. In the first case y = 2 leaves
    // the apex (0,2,0), (0,4,0), (0,2,2) and a quad. Split along (0,0,0)-(0,2,2), the quad has one
    // triangle that z = 2 halves through its corner (0,2,2): 3 + 1 = 4. The other diagonal would
    // give 6, so the count also fixes the choice of diagonal.
    const SCase cases[] = {
        {{{CVertex(0, 0, 0), CVertex(0, 4, 0), CVertex(0, 0, 4)}}, 4,
         "one triangle over the whole box: y = 2 cuts off its apex (three pieces), z = 2 halves the piece it runs through a corner of"},
        {{{CVertex(0, 0, 0), CVertex(1, 4, 0), CVertex(2, 0, 0)}, {CVertex(5, 0, 4), CVertex(6, 1, 4), CVertex(7, 0, 4)}},
         4, "y = 2 cuts off the first's apex; the second lies apart from both planes"},
        {{{CVertex(0, 0, 0), CVertex(1, 1, 1), CVertex(2, 0, 0)}, {CVertex(0, 3, 3), CVertex(1, 4, 4), CVertex(2, 3, 3)}},
         2, "nothing crosses: unchanged"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CTrirep mesh(CString("stl"));
        std::vector<CVektor> normals;
        for (const auto& t : c.triangles)
            mesh.AddTriangle(t[0], t[1], t[2], CVektor());
        const double area = Area(mesh);
        mesh.ForEachActiveFacet([&normals](const STrirepFacet& f) { normals.push_back(f.normal); });
        // Read before the cut, like the area and the normals, because the pieces are judged
        // against the uncut mesh.
        const SBox3D box = mesh.GetBoundingBox();
        const double cy = 0.5 * (box.ymin + box.ymax), cz = 0.5 * (box.zmin + box.zmax);

        mesh.SplitAtCentrePlanes();

        EXPECT_EQ(mesh.GetTriangleCount(), c.expected);
        EXPECT_NEAR(Area(mesh), area, 1e-12);
        EXPECT_EQ(mesh.GetName(), CString("stl"));
        mesh.ForEachActiveFacet([&](const STrirepFacet& f) {
            for (double centre : {cy, cz}) {
                const int axis = centre == cy ? 1 : 2;
                bool above = false, below = false;
                for (const CVertex& p : f.corner) {
                    // Strict comparisons put a corner on the plane on neither side, so a piece may
                    // touch it. There is no tolerance: a cut point has to hit the plane's value
                    // exactly.
                    above |= p[axis] > centre;
                    below |= p[axis] < centre;
                }
                EXPECT_FALSE(above && below) << "axis " << axis;
            }
            bool known = false;
            for (const CVektor& n : normals)
                known |= (n - f.normal).Length() < 1e-12;
            EXPECT_TRUE(known) << "a piece keeps its triangle's normal";
        });
    }
    // With no triangles there is nothing to cut, and the call has to leave the mesh empty.
    CTrirep empty;
    empty.SplitAtCentrePlanes();
    EXPECT_EQ(empty.GetTriangleCount(), 0);
}
