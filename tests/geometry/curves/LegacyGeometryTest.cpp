/*
 * Builds archive bytes by hand, reads them back as geometry objects and checks what the objects
 * report, own and write. Load turns bytes into an owned object and Store turns an object into
 * bytes, so a round trip is a plain comparison of two byte vectors. LoadCause runs the same read
 * for damaged input and reduces the outcome to an exception cause. The tests share no state; each
 * one spells out its own byte stream, in which classes and objects draw their reference numbers
 * from one common counter.
 */
#include "geometry/core/LegacyGeometry.h"
#include "geometry/core/Matrix.h"

#include "ArchiveBytes.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <span>

namespace {

template <class T>
std::unique_ptr<T> Load(const std::vector<std::uint8_t>& bytes)
{
    // The archive reads through a view, so the byte vector has to stay alive until reading is
    // done.
    CArchive ar{std::span<const std::uint8_t>(bytes)};
    auto obj = ar.ReadOwnedObjectAs<T>();
    // Leftover bytes mean the reader and the layout disagree. The check is non-fatal, so the
    // object is still returned to the caller.
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    return obj;
}

std::vector<std::uint8_t> Store(const CObject& obj)
{
    CArchive ar(CArchive::store);
    ar.WriteObject(&obj);
    return ar.Detach();
}

// Returns none when the read succeeds, so a damaged row that is wrongly accepted shows up as a
// cause mismatch. Other exception types pass through and fail the test.
CArchiveException::Cause LoadCause(const std::vector<std::uint8_t>& bytes)
{
    try {
        Load<CGeo>(bytes);
    } catch (const CArchiveException& e) {
        return e.GetCause();
    }
    return CArchiveException::none;
}

TEST(LegacyGeometry, GroupListOfTwoCurvesRoundTripsAndOwnsThem)
{
    // Indices: class CGroupList 1, the list 2, class CEdge 3, the edges 4 and 5. Edges store
    // nothing beyond their class reference.
    const std::vector<std::uint8_t> bytes = ArchiveBytes()
                                                .newClass("CGroupList")
                                                .wideString("L")
                                                .u16(2)
                                                .newClass("CEdge")
                                                .classRef(3)
                                                .bytes;
    auto list = Load<CGroupList>(bytes);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetListName(), CString(u"L"));
    ASSERT_EQ(list->GetCount(), 2);
    const CGeo* first = list->GetGeoAt(0);
    const CGeo* second = list->GetGeoAt(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->IsEdge());
    // The second edge is written as a class reference, which makes a new object; an object
    // reference would have yielded the first edge again.
    EXPECT_NE(first, second);
    EXPECT_EQ(list->GetType(), 0);
    EXPECT_EQ(CGeo::Clone(list.get()), nullptr);
    EXPECT_TRUE(list->GetBoundingBox().IsEmpty()); // its elements are not its geometry

    EXPECT_EQ(Store(*list), bytes);

    // The ids are taken before the reset because both pointers dangle once the list has deleted
    // its elements.
    const std::int64_t firstId = first->GetId();
    const std::int64_t secondId = second->GetId();
    list.reset();
    EXPECT_EQ(CEntity::FromId(firstId), nullptr);
    EXPECT_EQ(CEntity::FromId(secondId), nullptr);
}

TEST(LegacyGeometry, GroupListKeepsLegacyRecordsApartFromGeometry)
{
    // A group holding a list of [legacy record, null, edge] and a list-less copy of itself.
    ArchiveBytes b;
    b.newClass("CGroupArray").wideString("").u16(1);
    b.newClass("CGroupList").wideString("old").u16(3);
    b.newClass("CCseg1", 1).u32(1).u8(2);
    // The record's data is 4 + 1 + 6 * 8 = 53 bytes. Reading any other length would shift the null
    // and the edge that follow it.
    for (int i = 0; i < 6; ++i)
        b.u64(0);
    b.nullObject();
    b.newClass("CEdge");
    const auto group = Load<CGroupArray>(b.bytes);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSize(), 1);
    const auto* list = DynamicDowncast<CGroupList>(group->GetAt(0));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_NE(DynamicDowncast<CCseg1>(list->GetAt(0)), nullptr);
    EXPECT_EQ(list->GetGeoAt(0), nullptr); // a record, not geometry
    EXPECT_EQ(list->GetAt(1), nullptr);
    EXPECT_TRUE(list->GetGeoAt(2)->IsEdge());
    EXPECT_THROW(list->GetAt(3), std::out_of_range);

    // The group's operations see one leaf that answers with the neutral defaults.
    EXPECT_EQ(group->GetLeafCount(), 1);
    group->Transform(CMatrix::Identity4());
    EXPECT_TRUE(group->GetBoundingBox().IsEmpty());
    // A copy cannot clone the list: its slot is null.
    const CGroupArray copy(*group);
    ASSERT_EQ(copy.GetSize(), 1);
    EXPECT_EQ(copy.GetAt(0), nullptr);
}

TEST(LegacyGeometry, DamagedListsAreRefused)
{
    // Lists and groups nested in turn beyond the archive's depth limit.
    ArchiveBytes deep;
    deep.newClass("CGroupList").wideString("").u16(1);
    deep.newClass("CGroupArray").wideString("").u16(1);
    // Classes and objects number alternately: list class 1, list 2, group class 3, group 4. Hence
    // references 1 and 3 here. Each pass adds two levels, so the nesting ends at twice the limit
    // plus two.
    for (int i = 0; i < CArchive::kMaxObjectDepth; ++i) {
        deep.classRef(1).wideString("").u16(1);
        deep.classRef(3).wideString("").u16(1);
    }
    deep.nullObject();

    struct Row {
        const char* why;
        std::vector<std::uint8_t> bytes;
        CArchiveException::Cause cause;
    };
    const Row rows[] = {
        {"a count the data cannot back",
         ArchiveBytes().newClass("CGroupList").wideString("").u16(0xFFFF).u32(0x7FFFFFFF).nullObject().bytes,
         CArchiveException::endOfFile},
        {"an element that ends early",
         ArchiveBytes().newClass("CGroupList").wideString("").u16(2).nullObject().bytes,
         CArchiveException::endOfFile},
        {"the same element twice: both would be deleted",
         ArchiveBytes().newClass("CGroupList").wideString("").u16(2).newClass("CEdge").objectRef(4).bytes,
         CArchiveException::badIndex},
        {"nesting beyond the depth limit", deep.bytes, CArchiveException::genericException},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(LoadCause(row.bytes), row.cause);
    }
}

TEST(LegacyGeometry, WrapperReadFromAFileHoldsNothing)
{
    const std::vector<std::uint8_t> bytes = ArchiveBytes().newClass("CMSBO").bytes;
    auto wrapper = Load<CMSBO>(bytes);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->IsMSBO());
    EXPECT_EQ(wrapper->GetType(), 0);
    EXPECT_TRUE(wrapper->GetBoundingBox().IsEmpty());
    EXPECT_EQ(CGeo::Clone(wrapper.get()), nullptr);
    EXPECT_EQ(Store(*wrapper), bytes);
    wrapper.reset(); // nothing to release
}

} // namespace
