/*
 * Checks the binary form of a Bezier surface in both directions and the refusal of input that does
 * not fit together. Small helpers build a record byte by byte, a header with knots first and then
 * one patch object per grid cell, and LoadBez or the refusal loop feeds it to Serialize. The
 * golden test compares stored bytes with the hand-built ones, while the object test goes through
 * WriteObject and ReadOwnedObjectAs instead. Since the helpers spell out field order and widths, a
 * change of the stored layout has to be made here as well.
 */
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/GeoException.h"

#include "ArchiveBytes.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

namespace {

// Coordinates go out as the raw bits of their doubles, so the byte comparison in the golden test
// involves no rounding.
ArchiveBytes& BezPoint(ArchiveBytes& b, const CVertex& p)
{
    return b.u64(std::bit_cast<std::uint64_t>(p.x)).u64(std::bit_cast<std::uint64_t>(p.y)).u64(
        std::bit_cast<std::uint64_t>(p.z));
}

// The surface record of a Bezier surface with uniform knots, no loops, no name.
ArchiveBytes SurfaceRecord(std::int32_t nu, std::int32_t nv)
{
    ArchiveBytes b;
    // The patch count comes first, then nv before nu. For the 2 x 1 surface the three fields are
    // 2, 1, 2.
    b.u32(static_cast<std::uint32_t>(nu * nv)).u32(nv).u32(nu).u16(0).u16(0).u32(0x1000000).wideString("");
    b.u8(0).u32(TRIM_NONE).u32(0);
    // Each knot vector is a uniform flag, an order, the span count and the knot count. Two uniform
    // spans of order 0 give 1, 0, 2, 3.
    b.u8(1).u8(0).u32(nu).u32(nu + 1);
    b.u8(1).u8(0).u32(nv).u32(nv + 1);
    return b;
}

// Patch k: a 2 x 2 net at height k.
void AppendPatch(ArchiveBytes& b, int k, bool first)
{
    // The class name is written with the first patch and later patches refer back to it as class
    // 1. So the first patch appended to a record must pass true and the following ones false.
    if (first)
        b.newClass("CPatch", 0);
    else
        b.classRef(1);
    b.u8(2).u8(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            BezPoint(b, CVertex(c, r, k));
}

ArchiveBytes Surface2x1()
{
    ArchiveBytes b = SurfaceRecord(2, 1);
    AppendPatch(b, 0, true);
    AppendPatch(b, 1, false);
    return b;
}

std::unique_ptr<CBezSurf> LoadBez(const std::vector<std::uint8_t>& bytes)
{
    CArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    auto s = std::make_unique<CBezSurf>();
    s->Serialize(ar);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    return s;
}

TEST(BezSurfArchive, GoldenRecordRoundTrips)
{
    const ArchiveBytes golden = Surface2x1();
    auto s = LoadBez(golden.bytes);
    EXPECT_EQ(s->GetNu(), 2);
    EXPECT_EQ(s->GetPatch(1, 0).GetNet()(1, 1), CVertex(1, 1, 1));
    // With uniform knots u = 1.5 lies halfway through patch 1, whose net sits at height 1, hence
    // (0.5, 0.5, 1).
    EXPECT_EQ(s->Evaluate(1.5, 0.5), CVertex(0.5, 0.5, 1));
    CArchive out(CArchive::store);
    s->Serialize(out);
    EXPECT_EQ(out.Detach(), golden.bytes);
}

TEST(BezSurfArchive, SavedAndLoadedAsObjectKeepsEveryPatchInPlace)
{
    // Neighbouring patches share a border line of points: 3 + 2 + 1 degrees need 7 columns and 2 +
    // 3 need 6 rows. The unequal degrees and the 3 x 2 grid make a swap of u and v show up.
    std::vector<std::uint8_t> du{3, 2, 1}, dv{2, 3};
    CPointGrid net(7, 6);
    for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t c = 0; c < 7; ++c)
            net(c, r) = CVertex(c, r, 0.25 * c * r);
    CBezSurf s(net, du, dv, nullptr, CString("roll"));
    CArchive out(CArchive::store);
    out.WriteObject(&s);
    const std::vector<std::uint8_t> bytes = out.Detach();
    CArchive in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    std::unique_ptr<CBezSurf> back = in.ReadOwnedObjectAs<CBezSurf>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetName(), CString("roll"));
    ASSERT_EQ(back->GetNu(), 3);
    ASSERT_EQ(back->GetNv(), 2);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back->GetPatch(i, j).GetNet().Cells(), s.GetPatch(i, j).GetNet().Cells());
    EXPECT_TRUE(back->IsValid());
}

TEST(BezSurfArchive, KnotVectorsOfAnotherFormAreRefusedAtConstruction)
{
    // Two patch columns, one row. A surface that exists stores a record its loader reopens.
    const std::vector<std::uint8_t> du{1, 1}, dv{1};
    const CPointGrid net(3, 2);
    CKnotenvektor breaks;
    // Order 0 with two uneven spans matches the two patch columns, so this vector is accepted
    // below and must survive storing and loading.
    breaks.SetKnots(0, {0, 2, 6});
    const struct {
        const char* why;
        CKnotenvektor u;
    } refused[] = {
        {"uniform order 2 over two spans", CKnotenvektor(2, 2)},
        {"order 3", CKnotenvektor(3, 2)},
        {"three spans for two patches", CKnotenvektor(0, 3)},
        {"the empty vector", CKnotenvektor()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(CBezSurf(net, du, dv, c.u, CKnotenvektor(0, 1), nullptr), CGeoException);
        EXPECT_THROW(CBezSurf(net, du, dv, CKnotenvektor(0, 2), CKnotenvektor(2, 1), nullptr), CGeoException);
        // The constructor that takes a ready patch grid must refuse the same u vectors as the one
        // that cuts up a net.
        CPatchGrid patches;
        patches.SetSize(2, 1);
        EXPECT_THROW(CBezSurf(patches, c.u, CKnotenvektor(0, 1)), CGeoException);
    }

    const CBezSurf s(net, du, dv, breaks, CKnotenvektor(0, 1), nullptr);
    CArchive out(CArchive::store);
    // Serialize serves both storing and loading and is not const, so a const surface needs the
    // cast even to be stored.
    const_cast<CBezSurf&>(s).Serialize(out);
    const std::unique_ptr<CBezSurf> back = LoadBez(out.Detach());
    EXPECT_EQ(back->GetKnotsU().GetKnotArray(), (std::vector<double>{0, 2, 6}));
}

// Damaged or hostile records: each raises the archive exception before anything is sized
// from its counts.
TEST(BezSurfArchive, OutsideInputIsRefused)
{
    // A 1 x 1 record whose v knots and patch keep the usual form, leaving the four u knot fields
    // to be varied by the case.
    const auto withKnotsU = [](std::uint8_t uniform, std::uint8_t order, std::int32_t spans, std::int32_t count) {
        ArchiveBytes b;
        b.u32(1).u32(1).u32(1).u16(0).u16(0).u32(0).wideString("").u8(0).u32(TRIM_NONE).u32(0);
        b.u8(uniform).u8(order).u32(spans).u32(count);
        b.u8(1).u8(0).u32(1).u32(2);
        AppendPatch(b, 0, true);
        return b;
    };
    struct Case {
        const char* what;
        std::function<ArchiveBytes()> make;
        CArchiveException::Cause cause;
    };
    // The expected cause tells the kinds of damage apart: genericException for values that are
    // readable but unacceptable, endOfFile for bytes that run out, badClass for an object of the
    // wrong class.
    const Case cases[] = {
        {"a 17-column patch",
         [] {
             ArchiveBytes b = SurfaceRecord(1, 1);
             b.newClass("CPatch", 0).u8(1).u8(17);
             // All 17 points are supplied, so the column count is what gets refused and not a lack
             // of bytes.
             for (int c = 0; c < 17; ++c)
                 BezPoint(b, CVertex(c, 0, 0));
             return b;
         },
         CArchiveException::genericException},
        {"a 2^31-span uniform knot record", [&] { return withKnotsU(1, 0, INT32_MAX - 1, INT32_MAX); },
         CArchiveException::genericException},
        {"uniform spans other than nu", [&] { return withKnotsU(1, 0, 2, 3); }, CArchiveException::genericException},
        {"knots of order 2", [&] { return withKnotsU(1, 2, 1, 4); }, CArchiveException::genericException},
        {"nu x nv above 32768",
         [] {
             // 200 x 200 is 40000, above 32768. Only one patch follows, so the limit has to be
             // tested before the patches are read, or the cause would be endOfFile. The 100 x 100
             // case stays below the limit and does end that way.
             ArchiveBytes b = SurfaceRecord(200, 200);
             AppendPatch(b, 0, true);
             return b;
         },
         CArchiveException::genericException},
        {"negative nu",
         [] {
             ArchiveBytes b = SurfaceRecord(-1, 1);
             return b;
         },
         CArchiveException::genericException},
        {"more patches than bytes", [] { return SurfaceRecord(100, 100); }, CArchiveException::endOfFile},
        {"a truncated patch",
         [] {
             ArchiveBytes b = Surface2x1();
             // Dropping one byte cuts into the last coordinate of the second patch, after
             // everything else has been read normally.
             b.bytes.resize(b.bytes.size() - 1);
             return b;
         },
         CArchiveException::endOfFile},
        {"a foreign object in a patch slot",
         [] {
             ArchiveBytes b = SurfaceRecord(1, 1);
             b.newClass("CVertexArray", 0).u32(0).u32(0);
             return b;
         },
         CArchiveException::badClass},
        {"no object in a patch slot",
         [] {
             ArchiveBytes b = SurfaceRecord(1, 1);
             b.nullObject().u16(0);
             return b;
         },
         CArchiveException::genericException},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArchiveBytes bytes = c.make();
        CArchive ar(std::span<const std::uint8_t>(bytes.bytes.data(), bytes.bytes.size()));
        CBezSurf s;
        // A load that returns normally is reported as a failure. Another exception type is not
        // caught here and fails the test through the framework.
        try {
            s.Serialize(ar);
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), c.cause);
        }
    }
}

} // namespace
