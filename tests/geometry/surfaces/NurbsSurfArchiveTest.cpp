/*
 * Builds NURBS surface records byte by byte and checks how CNurbsSurf::Serialize reads and writes
 * them. NurbsRecord turns an SRecord into bytes in the order the reader takes them, so a test
 * spoils a record by changing a few fields and leaves the rest valid. LoadNurbs reads such bytes
 * back and expects none left over. The tests cover a byte-exact round trip, weights kept as
 * loaded, object records read in the order written, and damaged records that must raise
 * CArchiveException.
 */
#include "geometry/surfaces/NurbsSurf.h"

#include "ArchiveBytes.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <functional>
#include <vector>

namespace {

ArchiveBytes& Double(ArchiveBytes& b, double d)
{
    return b.u64(std::bit_cast<std::uint64_t>(d));
}

// The defaults agree with each other: order k over n uniform spans counts n + 2k - 1 knots, here 1
// + 3 = 4, and needs n + k - 1 points, here 2 in each direction. Changing an order, a span count
// or a knot count alone breaks that agreement.
struct SRecord {
    std::int32_t nu = 1, nv = 1;
    std::uint8_t rational = 1;
    std::int16_t closedU = 1; // stored as it is, even though the net is not closed
    // Knot records: uniform flag, order, spans, count.
    std::uint8_t uniformU = 1, orderKU = 2;
    std::int32_t spansU = 1, countU = 4;
    std::vector<double> knotsU;
    std::uint16_t orderU = 2, orderV = 2;
    // Kept apart from nu and nv so that a record can promise more points or weights than it holds.
    int points = 4;  // points written
    int weights = 4; // weights written
};

// The rational bilinear record: 2 x 2 net (c, r, c + r), weights 1, 2, 3, 4.
ArchiveBytes NurbsRecord(const SRecord& f = {})
{
    ArchiveBytes b;
    // The span product goes first, then nv before nu; the reader depends on this order.
    b.u32(static_cast<std::uint32_t>(f.nu * f.nv)).u32(f.nv).u32(f.nu).u16(f.closedU).u16(0).u32(0x1000000);
    b.wideString("N").u8(f.rational).u32(1 /* TRIM_NONE */).u32(7 /* reserved */);
    b.u8(f.uniformU).u8(f.orderKU).u32(f.spansU).u32(f.countU);
    // Writes nothing for the uniform records, whose knotsU stays empty.
    for (double k : f.knotsU)
        Double(b, k);
    b.u8(1).u8(2).u32(1).u32(4); // V: uniform, order 2, one span, 4 knots
    b.u16(f.orderU).u16(f.orderV).u8(0).u8(1);
    for (int i = 0; i < f.points; ++i) {
        const int c = i % 2, r = i / 2;
        Double(b, c);
        Double(b, r);
        Double(b, c + r);
    }
    for (int i = 0; i < f.weights; ++i)
        Double(b, i + 1.0);
    return b;
}

std::unique_ptr<CNurbsSurf> LoadNurbs(const std::vector<std::uint8_t>& bytes)
{
    CArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    auto s = std::make_unique<CNurbsSurf>();
    s->Serialize(ar);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    return s;
}

} // namespace

TEST(NurbsSurfArchive, GoldenRationalBilinearRecordRoundTrips)
{
    const ArchiveBytes golden = NurbsRecord();
    auto s = LoadNurbs(golden.bytes);
    EXPECT_EQ(s->GetOrderU(), 2);
    EXPECT_TRUE(s->IsPeriodicV());
    EXPECT_TRUE(s->IsRational());
    EXPECT_TRUE(s->IsClosedU()) << "loading recomputes no closed flag";
    EXPECT_EQ(s->GetReserved(), 7);
    EXPECT_EQ(s->GetNet()(1, 1), CVertex(1, 1, 2));
    EXPECT_EQ(s->GetWeights()(1, 0), 2.0);
    EXPECT_EQ(s->GetWeights()(0, 1), 3.0);
    // (0.5, 0.5): the weighted mean of the corners.
    const CVertex p = s->Evaluate(0.5, 0.5);
    EXPECT_DOUBLE_EQ(p.x, (2.0 + 4.0) / 10.0);
    EXPECT_DOUBLE_EQ(p.y, (3.0 + 4.0) / 10.0);
    CArchive out(CArchive::store);
    s->Serialize(out);
    EXPECT_EQ(out.Detach(), golden.bytes);
}

TEST(NurbsSurfArchive, EqualWeightsStayAsLoaded)
{
    SRecord f;
    auto bytes = NurbsRecord(f).bytes;
    // All four weights 5: a surface saved so stays rational; UpdateRational does not run.
    for (int i = 0; i < 4; ++i) {
        // The weights are the last 32 bytes, four doubles of 8 bytes each; byte k of weight i is
        // written low byte first.
        const std::uint64_t five = std::bit_cast<std::uint64_t>(5.0);
        for (int k = 0; k < 8; ++k)
            bytes[bytes.size() - 32 + 8 * i + k] = static_cast<std::uint8_t>(five >> (8 * k));
    }
    auto s = LoadNurbs(bytes);
    EXPECT_TRUE(s->IsRational());
    EXPECT_EQ(s->GetWeights().GetCellCount(), 4u);
}

TEST(NurbsSurfArchive, ObjectRecordAndEmptySurface)
{
    CArchive out(CArchive::store);
    CNurbsSurf empty;
    out.WriteObject(&empty);
    const CNurbsSurf original = *LoadNurbs(NurbsRecord().bytes);
    out.WriteObject(&original);
    const std::vector<std::uint8_t> bytes = out.Detach();
    CArchive in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    auto e = in.ReadOwnedObjectAs<CNurbsSurf>();
    auto s = in.ReadOwnedObjectAs<CNurbsSurf>();
    ASSERT_TRUE(e && s);
    EXPECT_EQ(e->GetNet().GetCellCount(), 0u);
    EXPECT_EQ(s->GetNet().Cells(), original.GetNet().Cells());
    EXPECT_EQ(s->GetWeights().Cells(), original.GetWeights().Cells());
}

TEST(NurbsSurfArchive, DamagedRecordsRaiseTheArchiveException)
{
    struct Case {
        const char* why;
        std::function<SRecord()> make;
    };
    // Several cases change more than one field so that only the intended check can catch them.
    // Order 17 in both places comes with the matching count 1 + 33 = 34. Order 3 brings 3 x 2 = 6
    // points and weights, leaving just the knot record's order 2 in conflict. The explicit knots
    // are consistent in themselves, 2 + 3 = 5, but span two intervals where nu is 1.
    const Case cases[] = {
        {"order 17 (evaluation keeps 16-entry buffers)", [] { SRecord f; f.orderU = 17; return f; }},
        {"order 17 in the knot record too", [] { SRecord f; f.orderU = 17; f.orderKU = 17; f.countU = 1 + 33; return f; }},
        {"order 0 with a span", [] { SRecord f; f.orderU = 0; return f; }},
        {"a knot vector of another order", [] { SRecord f; f.orderU = 3; f.points = 6; f.weights = 6; return f; }},
        {"explicit knots for another span count",
         [] { SRecord f; f.uniformU = 0; f.spansU = 2; f.countU = 5; f.knotsU = {0, 0, 1, 2, 2}; return f; }},
        {"a uniform record of 2^31 - 2 spans for one span", [] { SRecord f; f.spansU = INT32_MAX - 1; f.countU = INT32_MAX; return f; }},
        {"a uniform record of 2^31 - 2 spans the net bytes cannot back",
         [] { SRecord f; f.nu = INT32_MAX - 1; f.spansU = INT32_MAX - 1; f.countU = INT32_MAX; return f; }},
        {"negative nu", [] { SRecord f; f.nu = -1; return f; }},
        {"a net cut short", [] { SRecord f; f.points = 3; f.weights = 0; return f; }},
        {"weights cut short", [] { SRecord f; f.weights = 3; return f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<std::uint8_t> bytes = NurbsRecord(c.make()).bytes;
        CArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        CNurbsSurf s;
        EXPECT_THROW(s.Serialize(ar), CArchiveException);
    }
}
