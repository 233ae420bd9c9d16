/*
 * Checks the byte form of a mark array and the attachment an entity carries. An array is written
 * as a count, a grow-by value and the raw records; reading must give back the same content or
 * throw without touching the target. Attachments are made on first request and follow their entity
 * when it is copied.
 */
#include "rolling/MarkArray.h"

#include "ArchiveBytes.h"
#include "geometry/core/GeoVertex.h"
#include "platform/Archive.h"
#include "rolling/WProdAttachment.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkArray, RecordRoundTrip)
{
    CMarkArray empty;
    empty.SetGrowBy(16);
    CArchive out;
    empty.Serialize(out);
    EXPECT_EQ(out.GetData(), (ArchiveBytes{}.u32(0).u32(16).bytes)) << "8 bytes for no records";

    ArchiveBytes b;
    // Two records of 24 bytes each take the 48 bytes counted up from 1, so the last byte of the
    // second reads 48.
    b.newClass("CMarkArray").u32(2).u32(4);
    for (int i = 0; i < 48; ++i)
        b.u8(static_cast<std::uint8_t>(i + 1));
    CArchive in{std::span<const std::uint8_t>(b.bytes)};
    const auto marks = in.ReadOwnedObjectAs<CMarkArray>();
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    ASSERT_EQ(marks->Items().size(), 2u);
    EXPECT_EQ(marks->Items()[1].bytes[23], 48);
    EXPECT_EQ(marks->GetGrowBy(), 4);
    CArchive back;
    back.WriteObject(marks.get());
    EXPECT_EQ(back.GetData(), b.bytes);
}

TEST(MarkArray, BadCountsThrowAndChangeNothing)
{
    // As a signed count 0xFFFFFFFF is -1; a count of 3 needs 72 bytes where 4 remain.
    const ArchiveBytes negative = ArchiveBytes{}.u32(0xFFFFFFFF).u32(0);
    const ArchiveBytes beyond = ArchiveBytes{}.u32(3).u32(0).u32(0);
    const ArchiveBytes huge = ArchiveBytes{}.u32(0x7FFFFFFF).u32(0);
    for (const auto& [why, bytes] : {std::pair{"negative", negative.bytes}, std::pair{"beyond the data", beyond.bytes},
                                     std::pair{"huge", huge.bytes}}) {
        SCOPED_TRACE(why);
        CMarkArray marks;
        // Existing content makes a partly applied read visible.
        marks.Items().resize(1);
        marks.SetGrowBy(7);
        CArchive in{std::span<const std::uint8_t>(bytes)};
        EXPECT_THROW(marks.Serialize(in), CArchiveException);
        EXPECT_EQ(marks.Items().size(), 1u);
        EXPECT_EQ(marks.GetGrowBy(), 7);
    }
}

TEST(WProdAttachment, CreatedOnceAndCopiedWithItsEntity)
{
    CGeoVertex surface(CVertex(0, 0, 0));
    EXPECT_EQ(FindWProdAttachment(surface), nullptr);
    CWProdAttachment* link = GetWProdAttachment(surface);
    EXPECT_EQ(link->pass, -1);
    EXPECT_EQ(link->faces, 0);
    EXPECT_EQ(link->kind, 0);
    EXPECT_EQ(GetWProdAttachment(surface), link);
    EXPECT_EQ(FindWProdAttachment(surface), link);
    link->pass = 2;
    link->faces = 12;
    link->kind = 266;
    // The copy gets an attachment of its own with the same values, not a pointer to the
    // original's.
    const CGeoVertex copy(surface);
    const CWProdAttachment* copied = FindWProdAttachment(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, link);
    EXPECT_EQ(copied->pass, 2);
    EXPECT_EQ(copied->faces, 12);
    EXPECT_EQ(copied->kind, 266);
}

} // namespace
