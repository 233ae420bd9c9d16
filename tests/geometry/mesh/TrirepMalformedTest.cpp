// Arbitrary triangle lists as STL and CAD meshes can bring them: corners repeated, -1 or past
// their arrays, edges of many triangles, mixed orientation, random flags. Every topology
// operation must end, touch nothing outside the arrays and leave links that are -1 or in range.
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/Trirep.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::unique_ptr<CTrirep> RandomMesh(std::mt19937& rng)
{
    auto mesh = std::make_unique<CTrirep>();
    std::uniform_int_distribution<int> coord(0, 3);
    const int points = 8;
    for (int i = 0; i < points; ++i) {
        // A coarse lattice, so that points coincide and edges meet other points.
        const CVertex p(coord(rng) * 0.1, coord(rng) * 0.1, coord(rng) * 0.05);
        mesh->AddParamPoint(CVertex(p.x, p.y, 0));
        mesh->AddPoint(p);
    }
    std::uniform_int_distribution<int> corner(-1, points); // -1 and one past the end included
    std::uniform_int_distribution<int> bit(0, 3);
    const std::uint16_t flags[] = {0, EDGE_PARFACE, EDGE_PARFACE | EDGE_OUTERLOOP, EDGE_DOMAIN | EDGE_U_DIRECTION};
    const int count = 4 + int(rng() % 16);
    for (int i = 0; i < count; ++i) {
        CTripel t;
        t.active = std::uint8_t(rng() % 2);
        for (int k = 0; k < 3; ++k) {
            // Mostly valid corners, sometimes broken ones.
            t.point[k] = rng() % 6 == 0 ? corner(rng) : int(rng() % points);
            t.param[k] = rng() % 6 == 0 ? corner(rng) : t.point[k];
            t.edgeFlags[k] = flags[bit(rng)];
        }
        mesh->AddTriangle(t);
    }
    return mesh;
}

void ExpectLinksInRange(const CTrirep& mesh)
{
    const std::int32_t n = mesh.GetElementCount();
    for (const CTripel& t : mesh.GetTriangles())
        for (std::int32_t nb : t.neighbour)
            EXPECT_TRUE(nb >= -1 && nb < n);
}

TEST(TrirepMalformed, RandomTriangleListsPassEveryOperation)
{
    std::mt19937 rng(20261214);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        auto mesh = RandomMesh(rng);
        switch (round % 3) {
        case 0:
            mesh->LinkTriangleNeighbours();
            break;
        case 1:
            mesh->LinkParamNeighbours();
            break;
        default:
            // Links as a damaged record may hold them: anything, pointing back or not.
            for (CTripel& t : mesh->Triangles())
                for (std::int32_t& nb : t.neighbour)
                    nb = int(rng() % (mesh->GetElementCount() + 2)) - 1;
        }
        mesh->MarkIsoEdges();
        std::vector<std::uint8_t> freedom;
        mesh->CalcPointFreedom(freedom);
        mesh->LabelComponents();
        mesh->ClassifyRegions();
        mesh->ExtractBoundaryLoops();
        mesh->KeepLargestComponent();
        mesh->CollectNeighbourPairs();
        const std::int32_t t = mesh->GetElementCount() > 0 ? std::int32_t(rng() % mesh->GetElementCount()) : 0;
        mesh->TraceBoundaryLoop(t);
        mesh->TraceNextLoop(t);
        if (mesh->GetElementCount() > 0) {
            mesh->InsertPointInTriangle(t, mesh->AddParamPoint({0.05, 0.05, 0}));
            mesh->InsertPointOnEdge(t, int(rng() % 3), mesh->AddParamPoint({0.15, 0.05, 0}));
            mesh->InsertPointOnEdge3D(t, int(rng() % 3), mesh->AddPoint({0.15, 0.05, 0.05}));
        }
        ExpectLinksInRange(*mesh);
        mesh->ZipOpenEdges();
        mesh->RemoveDuplicateTriangles();
        mesh->MarkDegenerate();
        ExpectLinksInRange(*mesh);
        mesh->InitVisitedFlags();
        mesh->RemoveDegenerateTriangles();
        ExpectLinksInRange(*mesh);
        for (const CTripel& tri : mesh->GetTriangles())
            for (int k = 0; k < 3; ++k) {
                EXPECT_LT(tri.point[k], std::int32_t(mesh->GetPoints().size()));
                EXPECT_LT(tri.param[k], std::int32_t(mesh->GetParamPoints().size()));
            }
    }
}

} // namespace
