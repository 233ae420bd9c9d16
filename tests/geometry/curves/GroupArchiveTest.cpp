/*
 * Fixes the byte layout of a stored group tree and the schema data of the registered geometry
 * classes. A group holding an edge, a null slot and a named sub-group is written through
 * WriteObject, compared with a record assembled by hand, and read back from the same bytes.
 * Classes and objects share one running index during writing, so the order in which members are
 * added decides the expected bytes. The second test looks classes up by name in the runtime
 * registry, independently of any archive.
 */
#include "geometry/curves/Edge.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Circle.h"
#include "platform/Archive.h"

#include "ArchiveBytes.h"

#include <gtest/gtest.h>

namespace {

TEST(GroupArchive, GroupWithEdgeNullAndSubgroupMatchesTheHandBuiltBytes)
{
    CGroupArray group;
    group.Add(std::make_unique<CEdge>(CVertex(1, 2, 3), CVertex(4, 5, 6)));
    group.Add(nullptr);
    // The sub-group has the same class as its parent, which makes the writer refer back to a known
    // class instead of naming it again.
    auto sub = std::make_unique<CGroupArray>(CString(u"ab"));
    sub->Add(std::make_unique<CCircle>());
    group.Add(std::move(sub));

    CArchive out(CArchive::store);
    out.WriteObject(&group);
    const std::vector<std::uint8_t> bytes = out.Detach();

    // Indices: class CGroupArray 1, the group 2, class CEdge 3, the edge 4, the sub-group 5,
    // class CCircle 6, the arc 7. Edges and arcs store nothing but their class reference.
    const std::vector<std::uint8_t> expected = ArchiveBytes()
                                                   .u16(0xFFFF)
                                                   .u16(0)
                                                   .u16(11)
                                                   .ascii("CGroupArray")
                                                   .u8(0xFF)
                                                   .u16(0xFFFE)
                                                   .u8(0) // empty name
                                                   .u16(3)
                                                   .u16(0xFFFF)
                                                   .u16(0)
                                                   .u16(5)
                                                   .ascii("CEdge")
                                                   .u16(0x0000) // null slot
                                                   .u16(0x8001) // known class CGroupArray
                                                   .u8(0xFF)
                                                   .u16(0xFFFE)
                                                   .u8(2)
                                                   .u16('a')
                                                   .u16('b')
                                                   .u16(1)
                                                   .u16(0xFFFF)
                                                   .u16(0)
                                                   .u16(7)
                                                   .ascii("CCircle")
                                                   .bytes;
    // A new class is written as 0xFFFF, schema, name length and name; a known one as 0x8000 plus
    // its index, so 0x8001 means class 1. Each group then stores its name, as a marker, a count
    // and UTF-16 units, and its member count ahead of the members.
    EXPECT_EQ(bytes, expected);

    CArchive in(bytes);
    const auto back = in.ReadOwnedObjectAs<CGroupArray>();
    // Nothing may be left over: the reader has to consume just what the writer produced, or every
    // later object in a stream would be read from the wrong place.
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSize(), 3);
    EXPECT_TRUE(back->GetAt(0)->IsEdge());
    // The edge went in as (1, 2, 3) to (4, 5, 6), but the record has no coordinates, so it returns
    // as the default unit edge.
    EXPECT_EQ(back->GetAt(0)->GetEndPoint(), CVertex(1, 0, 0)); // the state of dynamic creation
    EXPECT_EQ(back->GetAt(1), nullptr);
    const auto* backSub = DynamicDowncast<CGroupArray>(back->GetAt(2));
    ASSERT_NE(backSub, nullptr);
    EXPECT_EQ(backSub->GetName(), CString(u"ab"));
    ASSERT_EQ(backSub->GetSize(), 1);
    EXPECT_TRUE(backSub->GetAt(0)->IsCircle());
    // Leaves are counted through the nesting: the edge and the arc. Neither the null slot nor the
    // sub-group itself counts.
    EXPECT_EQ(back->GetLeafCount(), 2);
}

TEST(GroupArchive, RegisteredGeometryClassesCarryTheirSchemas)
{
    struct Row {
        const char* name;
        std::uint16_t schema;
        bool versionable;
    };
    // Schema numbers are written with a class's first appearance in an archive, so changing one
    // here means changing the stored format.
    const Row rows[] = {
        {"CGeo", 0, true},       {"CGeoVertex", 0, true}, {"CGeoVektor", 0, true},   {"CEdge", 0, true},
        {"CPlane", 0, true},     {"CConical", 0, true},   {"CExtrusionSurface", 0, true},
        {"CConic", 0, true},     {"CCircle", 0, true},    {"CTrirep", 0, true},      {"CGroupArray", 0, true},
        {"CComposite", 0, true}, {"CGroupList", 0, true}, {"CMSBO", 0, true},        {"CNurbsSurf", 0, true},
        {"CCseg", 1, true},      {"CSurface", 3, true},   {"CBezSurf", 3, true},     {"CSpline", 0, false},
        {"CCpoly", 0, false},    {"CCnurb", 0, false},
    };
    for (const Row& row : rows) {
        const CRuntimeClass* cls = CRuntimeClass::FromName(row.name);
        if (!cls)
            continue; // built with a later subsystem
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cls->GetSchema(), row.schema);
        EXPECT_EQ(cls->IsVersionable(), row.versionable);
        // The CGeo row passes too, since a class counts as derived from itself.
        EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CGeo)));
    }
    // The ones this layer and the one below must have by now.
    for (const char* name : {"CGeo", "CGroupArray", "CEdge", "CCircle"})
        EXPECT_NE(CRuntimeClass::FromName(name), nullptr) << name;
}

} // namespace
