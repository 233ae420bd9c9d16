/*
 * Checks what copying a geometry object does with the attachments it owns. A copied wireframe must
 * be a separate entity with its own id that still carries its data and draw mode, and a
 * triangulation must appear in the copy only while its attachment holds an entity.
 */
#include "geometry/core/GeoAttachments.h"

#include "foundation/entity/Attachments.h"

#include "GeoTestLeaf.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for a wireframe or a mesh: an entity with attachments of its own.
struct TestWire : CEntity {
    int points = 0;
};

TEST(GeoAttachments, CopiedWireframeIsANewEntityWithItsOwnKeptAttachments)
{
    CGeoTestLeaf source;
    auto wire = std::make_unique<TestWire>();
    wire->points = 3;
    wire->GetDrawAttachment()->SetDrawMode(2);
    // The id is read before the move below, which leaves wire null.
    const std::int64_t wireId = wire->GetId();
    source.AddAttachment(std::make_unique<CWireframeAttachment>(std::move(wire)));
    source.AddAttachment(std::make_unique<CTrirepAttachment>(nullptr, nullptr)); // holds no mesh

    CGeoTestLeaf copy(source);
    ASSERT_NE(copy.GetWireframeAttachment(), nullptr);
    auto* copiedWire = static_cast<TestWire*>(copy.GetWireframeAttachment()->GetEntity());
    ASSERT_NE(copiedWire, nullptr);
    EXPECT_NE(copiedWire->GetId(), wireId);
    EXPECT_EQ(copiedWire->points, 3);
    EXPECT_EQ(copiedWire->GetDrawAttachment()->GetDrawMode(), 2); // the wireframe's own kept attachment
    EXPECT_EQ(copy.GetTrirepAttachment(), nullptr);
}

TEST(GeoAttachments, TriangulationIsCopiedOnlyWhileItHoldsAMesh)
{
    CGeoTestLeaf source;
    auto* att = static_cast<CTrirepAttachment*>(
        source.AddAttachment(std::make_unique<CTrirepAttachment>(std::make_unique<TestWire>(), &CopyEntityAs<TestWire>)));
    CGeoTestLeaf withMesh(source);
    ASSERT_NE(withMesh.GetTrirepAttachment(), nullptr);
    EXPECT_NE(withMesh.GetTrirepAttachment()->GetEntity(), att->GetEntity());

    // att still belongs to source; only the held entity is destroyed. The second copy therefore
    // meets an attachment with nothing in it and must drop it.
    att->ReleaseEntity().reset();
    CGeoTestLeaf withoutMesh(source);
    EXPECT_EQ(withoutMesh.GetTrirepAttachment(), nullptr);
}

} // namespace
