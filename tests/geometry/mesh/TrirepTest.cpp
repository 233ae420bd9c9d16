// The mesh record: design, stored form, copy, centroid, flag table, facets, attachment.
#include "MeshFixture.h"

#include "geometry/core/GeoAttachments.h"
#include "geometry/core/Plane.h"
#include "platform/Archive.h"

#include "ArchiveBytes.h"

#include <gtest/gtest.h>

namespace {

using meshfix::MakeMesh;

// Pins the state of a mesh before anything is added, then the lower limit the constructor puts on
// sektol. Callers can rely on a null owner, an empty box and no state flags until something sets
// them.
TEST(Trirep, NewMeshHasTheOwnDefaultDesignAndNothingElse)
{
    const CTrirep mesh;
    EXPECT_EQ(mesh.GetDesign().criteria, 0);
    EXPECT_EQ(mesh.GetDesign().sektol, 0.1);
    EXPECT_EQ(mesh.GetState(), 0);
    EXPECT_TRUE(mesh.GetBoundingBox().IsEmpty());
    EXPECT_EQ(mesh.GetOwner(), nullptr);
    EXPECT_EQ(mesh.GetType(), GEO_TRIREP);
    EXPECT_TRUE(mesh.IsTrirep());

    // A sektol of 0 is raised to 0.001, and that raised value is what later requests are compared
    // with.
    const CTrirep clamped(CTridesign(0.0, 5.0, 0.0, 0, TRIDESIGN_SEKTOL), 10, 20, 20);
    EXPECT_EQ(clamped.GetDesign().sektol, 0.001);
    // Served by the design it was made with, through IsSufficientFor.
    EXPECT_TRUE(clamped.IsDesignSufficient(CTridesign(0.001, 5.0, 1.0, 1, TRIDESIGN_SEKTOL)));
    // A request for 0.0005 is finer than the 0.001 the mesh was made with, so it does not suffice;
    // asking for exactly 0.001 does.
    EXPECT_FALSE(clamped.IsDesignSufficient(CTridesign(0.0005, 5.0, 1.0, 1, TRIDESIGN_SEKTOL)));
}

// Geometry is not persisted: the archive holds the class entry and the integer 1, and neither the
// name nor the two triangles of the square add a byte. Any further field written would change the
// byte comparison and the stored format.
TEST(Trirep, StoredFormIsOneIntegerAndLoadingGivesAnEmptyMesh)
{
    auto mesh = meshfix::UnitSquare();
    mesh->SetName(CString(L"m"));
    CArchive out(CArchive::store);
    out.WriteObject(mesh.get());
    EXPECT_EQ(out.GetData(), ArchiveBytes().newClass("CTrirep").u32(1).bytes);
    EXPECT_TRUE(mesh->GetRuntimeClass()->IsVersionable());

    // Whatever integer a file holds, the mesh comes back empty.
    const auto stored = ArchiveBytes().newClass("CTrirep").u32(77).bytes;
    // Reading asks for the base class CGeo and finds the concrete class from the archive, hence
    // the downcast. The value 77 differs from the 1 that storing writes, which shows that loading
    // does not depend on it.
    CArchive in{std::span<const std::uint8_t>(stored)};
    const std::unique_ptr<CObject> read = in.ReadOwnedObject(RUNTIME_CLASS(CGeo));
    const auto* loaded = DynamicDowncast<CTrirep>(read.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetElementCount(), 0);
    EXPECT_TRUE(loaded->GetPoints().empty());
    // The integer still has to be consumed, otherwise whatever follows the mesh in an archive
    // would be read from the wrong position.
    EXPECT_EQ(in.GetBytesLeft(), 0u);
}

// A triangle can be found by class name and created through its runtime class, but its Serialize
// writes nothing. The caller owns the created object, so it goes straight into a unique_ptr.
TEST(Trirep, TriangleClassIsKnownOnlyForCreation)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName("CTripel");
    ASSERT_NE(cls, nullptr);
    const std::unique_ptr<CObject> obj(cls->CreateObject());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetRuntimeClass(), cls);
    CArchive out(CArchive::store);
    obj->Serialize(out);
    EXPECT_TRUE(out.GetData().empty());
}

// The source gets a valid box, an iso stamp, a section result and a tile, so that each thing the
// copy drops was really there to drop. Of the state flags only TRIREP_BOX_VALID survives; the iso
// flag has to go together with the tiles it describes.
TEST(Trirep, CopyKeepsArraysBoxAndStateButNoIsoTilesOrSections)
{
    auto mesh = meshfix::UnitSquare();
    mesh->SetName(CString(L"square"));
    SBox3D box;
    box.Add(CVertex(0, 0, 0));
    box.Add(CVertex(1, 1, 0));
    mesh->SetBox(box);
    mesh->Note(ETrirepEvent::BoxComputed);
    mesh->Note(ETrirepEvent::IsoAssigned);
    mesh->SetIsoStamp(3);
    mesh->SetSectionResult(std::make_unique<CSectionResult>());
    mesh->SetIsoTile(0, 9);

    const CTrirep copy(*mesh);
    EXPECT_EQ(copy.GetState(), TRIREP_BOX_VALID);
    EXPECT_EQ(copy.GetBoundingBox(), box);
    EXPECT_EQ(copy.GetName(), CString(L"square"));
    EXPECT_EQ(copy.GetIsoStamp(), 0);
    EXPECT_EQ(copy.GetSectionResult(), nullptr);
    ASSERT_EQ(copy.GetTriangles().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Each triangle points back to its mesh. A copied pointer left unchanged would still lead
        // to the source and dangle once that is destroyed.
        EXPECT_EQ(copy.GetTriangles()[i].mesh, &copy);
        EXPECT_EQ(copy.GetIsoTile(std::int32_t(i)), 0);
        // Neighbours are positions in the triangle list, so they stay valid in the copy without
        // translation.
        EXPECT_EQ(copy.GetTriangles()[i].neighbour[0], mesh->GetTriangles()[i].neighbour[0]);
    }
    EXPECT_TRUE(std::equal(copy.GetPoints().begin(), copy.GetPoints().end(), mesh->GetPoints().begin()));
    EXPECT_EQ(copy.GetParamPoints().size(), 4u);
    EXPECT_DOUBLE_EQ(copy.GetTriangles()[1].ParamArea(), 0.5); // reads the copy's own arrays
}

// Blocks appended to be filled in place: default triangles that know their mesh and index
// after those already there, zero points; nothing for counts of 0 or below.
TEST(Trirep, AppendedBlocksFollowWhatIsThere)
{
    // One triangle and one parameter point go in first, so that the blocks have to start at
    // position 1 rather than 0.
    CTrirep mesh;
    CTripel first;
    first.active = 1;
    ASSERT_EQ(mesh.AddTriangle(first), 0);
    ASSERT_EQ(mesh.AddParamPoint(CVertex(1, 2, 3)), 0);
    for (const std::int32_t none : {0, -4}) {
        EXPECT_TRUE(mesh.AppendTriangles(none).empty());
        EXPECT_TRUE(mesh.AppendParamPoints(none).empty());
    }
    const std::span<CTripel> tris = mesh.AppendTriangles(3);
    const std::span<CVertex> params = mesh.AppendParamPoints(2);
    ASSERT_EQ(tris.size(), 3u);
    ASSERT_EQ(params.size(), 2u);
    // 1 + 3 triangles: the calls with 0 and -4 returned empty spans and also added nothing to the
    // list.
    ASSERT_EQ(mesh.GetTriangles().size(), 4u);
    ASSERT_EQ(mesh.GetParamPoints().size(), 3u);
    // The spans view the mesh's own arrays, so filling them fills the mesh without a copy back.
    EXPECT_EQ(tris.data(), mesh.Triangles().data() + 1);
    EXPECT_EQ(params.data(), mesh.ParamPoints().data() + 1);
    for (std::size_t i = 0; i < tris.size(); ++i) {
        EXPECT_EQ(tris[i].mesh, &mesh);
        EXPECT_EQ(tris[i].index, std::int32_t(i + 1));
        // New triangles stay inactive with no links (-1) until the caller fills them, so an
        // unfinished block yields no facets.
        EXPECT_FALSE(tris[i].IsActive());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(tris[i].neighbour[k], -1);
    }
    EXPECT_EQ(mesh.GetParamPoints()[0], CVertex(1, 2, 3));
    for (const CVertex& p : params)
        EXPECT_EQ(p, CVertex());
}

// Areas 0.5 and 2 with centroids (1/3, 1/3) and (8/3, 2/3) give x = 5.5 / 2.5 = 2.2 and y = 1.5 /
// 2.5 = 0.6. A plain mean of the two centroids would give 1.5 and 0.5, so the weighting shows.
TEST(Trirep, CentroidWeighsTrianglesByAreaAndIsTheOriginWithoutActiveOnes)
{
    // A unit right triangle at x in [0, 1] and one of four times its area at x in [2, 4].
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {4, 0, 0}, {2, 2, 0}}, {{0, 1, 2}, {3, 4, 5}});
    const CVertex c = mesh->GetCentroid();
    EXPECT_NEAR(c.x, (0.5 * (1.0 / 3) + 2.0 * (8.0 / 3)) / 2.5, 1e-12);
    EXPECT_NEAR(c.y, (0.5 * (1.0 / 3) + 2.0 * (2.0 / 3)) / 2.5, 1e-12);
    // With all triangles inactive the total area is 0; the result has to be the origin, not a
    // division by zero.
    for (CTripel& t : mesh->Triangles())
        t.active = 0;
    EXPECT_EQ(mesh->GetCentroid(), CVertex());
    EXPECT_EQ(CTrirep().GetCentroid(), CVertex());
}

// Each event maps to one mask of flags to clear and one to set. The cases fix which derived data
// goes stale after a change to the mesh, so a new event or flag needs its row here.
TEST(Trirep, FlagTableSetsAndClears)
{
    struct Case {
        const char* why;
        ETrirepEvent event;
        std::int32_t before, after;
    };
    // Starting from every flag shows both what an event clears and that it leaves the rest alone.
    // It cannot show that a flag gets set, so the rows for evaluation, normals and iso tiles start
    // without the flag they expect to gain.
    const std::int32_t all = TRIREP_BUILT | TRIREP_EVALUATED | TRIREP_BOX_VALID | TRIREP_NORMALS_VALID |
                             TRIREP_FROM_SURFACE | TRIREP_EDGES_MARKED | TRIREP_REGIONS_CLASSIFIED |
                             TRIREP_VISIT_INIT | TRIREP_ISO_ASSIGNED | TRIREP_DRAW_BUFFERS;
    const Case cases[] = {
        {"building sets exactly BUILT", ETrirepEvent::Built, all, TRIREP_BUILT},
        {"a transform drops box and draw buffers", ETrirepEvent::Transformed, all,
         all & ~(TRIREP_BOX_VALID | TRIREP_DRAW_BUFFERS)},
        {"evaluation drops the box", ETrirepEvent::Evaluated, TRIREP_BOX_VALID, TRIREP_EVALUATED},
        {"normals drop the edge marks", ETrirepEvent::NormalsComputed, TRIREP_EDGES_MARKED, TRIREP_NORMALS_VALID},
        {"an inserted point drops evaluation, box, normals, iso", ETrirepEvent::PointInserted, all,
         all & ~(TRIREP_EVALUATED | TRIREP_BOX_VALID | TRIREP_NORMALS_VALID | TRIREP_ISO_ASSIGNED |
                 TRIREP_DRAW_BUFFERS)},
        {"smoothing moves points: the drawn triangles are stale", ETrirepEvent::Smoothed, all,
         all & ~(TRIREP_EVALUATED | TRIREP_BOX_VALID | TRIREP_NORMALS_VALID | TRIREP_ISO_ASSIGNED |
                 TRIREP_DRAW_BUFFERS)},
        {"trimming drops marks, regions, visit init and the drawn triangles", ETrirepEvent::TrimmedByLoop, all,
         all & ~(TRIREP_EDGES_MARKED | TRIREP_REGIONS_CLASSIFIED | TRIREP_VISIT_INIT | TRIREP_DRAW_BUFFERS)},
        {"new iso tiles change the buffers' iso coordinates", ETrirepEvent::IsoAssigned, all & ~TRIREP_ISO_ASSIGNED,
         all & ~TRIREP_DRAW_BUFFERS},
        {"released tiles too", ETrirepEvent::IsoReleased, all, all & ~(TRIREP_ISO_ASSIGNED | TRIREP_DRAW_BUFFERS)},
        {"own use of visit marks", ETrirepEvent::VisitUsed, all, all & ~TRIREP_VISIT_INIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const STrirepFlagChange change = TrirepFlagChange(c.event);
        // Clearing comes before setting, so a flag in both masks ends up set.
        EXPECT_EQ((c.before & ~change.cleared) | change.set, c.after);
    }
}

// Of three triangles the first gives a facet, the second is inactive, and the third is active but
// has a missing corner. That yields 1 facet, a triangle count of 2 (active ones) and an element
// count of 3 (the whole list).
TEST(Trirep, FacetsComeFromActiveTrianglesWithAllCorners)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {3, 2, 1}, {0, 1, 3}});
    mesh->Triangles()[1].active = 0;
    mesh->Triangles()[2].point[2] = -1; // a corner that does not exist is never read
    std::vector<STrirepFacet> facets;
    mesh->AppendActiveFacets(facets);
    ASSERT_EQ(facets.size(), 1u);
    // Corners (0,0,0), (1,0,0), (0,1,0) run counter-clockwise seen from +z, so the normal is
    // (1,0,0) x (0,1,0) = (0,0,1).
    EXPECT_EQ(facets[0].normal, CVektor(0, 0, 1));
    EXPECT_EQ(facets[0].corner[1], CVertex(1, 0, 0));
    EXPECT_EQ(mesh->GetTriangleCount(), 2);
    EXPECT_EQ(mesh->GetElementCount(), 3);
}

TEST(Trirep, AttachmentCopiesTheMeshWithItsObject)
{
    CPlane holder(CVertex(), CVektor(0, 0, 1));
    auto mesh = meshfix::UnitSquare();
    // The raw pointer is kept because the move below empties the unique_ptr. Finding the same
    // address in the holder shows that attaching hands over the mesh instead of copying it.
    const CTrirep* original = mesh.get();
    holder.AddAttachment(MakeTrirepAttachment(std::move(mesh)));
    ASSERT_EQ(holder.GetTrirep<CTrirep>(), original);

    // Copying the plane clones its attachment, so the two planes never share one mesh, and the
    // clone's triangles have to point to the clone.
    const CPlane copy(holder);
    const CTrirep* cloned = copy.GetTrirep<CTrirep>();
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, original);
    EXPECT_EQ(cloned->GetElementCount(), 2);
    EXPECT_EQ(cloned->GetTriangles()[0].mesh, cloned);
}

} // namespace
