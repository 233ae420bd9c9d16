/*
 * Checks the byte form in which a CCnurb is stored and loaded. Record holds the fields of one
 * stored curve with defaults that load, Bytes() lays them out in stored order and Stored() returns
 * what the curve itself writes. SerializeCause runs such bytes into a curve and reports the
 * exception cause. Most tests alter a good record and then check the cause and the state of the
 * curve, while one goes through the archive's object form with its class header.
 */
#include "geometry/curves/Cnurb.h"

#include "platform/Archive.h"

#include "ArchiveBytes.h"
#include "ArchiveLoad.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

// A rational quadratic with one span: points, weights 1, 0.5, 1 and uniform knots 0 0 0 1 1 1.
struct Record {
    std::int32_t segments = 1;
    std::int32_t points = 3;
    std::uint8_t knotUniform = 1;
    std::uint8_t knotOrder = 3;
    std::int32_t spans = 1;
    std::int32_t count = 6;
    // Stays empty for a uniform vector, which stores its counts but no knot values.
    std::vector<double> knots;
    std::uint16_t order = 3;
    std::uint8_t rational = 1;
    std::uint8_t flag = 7;
    std::vector<double> weights = {1.0, 0.5, 1.0};
    std::vector<CVertex> cps = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    std::size_t cut = 0; // bytes dropped from the end
};

std::vector<std::uint8_t> Bytes(const Record& r)
{
    ArchiveBytes b;
    b.u32(static_cast<std::uint32_t>(r.segments)).u32(static_cast<std::uint32_t>(r.points));
    F64(b, 0.0);
    F64(b, 1.0);
    b.u16(0).u32(0x1000000).wideString("");
    b.u8(r.knotUniform).u8(r.knotOrder).u32(static_cast<std::uint32_t>(r.spans)).u32(static_cast<std::uint32_t>(r.count));
    for (double k : r.knots)
        F64(b, k);
    // Both copies of the points come from the same list, so a row that changes cps keeps them
    // equal.
    const auto points = [&] {
        for (const CVertex& p : r.cps)
            F64(F64(F64(b, p.x), p.y), p.z);
    };
    points();
    b.u16(r.order).u8(r.rational).u8(r.flag);
    for (double w : r.weights)
        F64(b, w);
    points(); // the points are stored a second time
    // The cut comes last and so takes from the second point copy first: 8 drops its final
    // coordinate, 72 + 16 drops all of it and two weights.
    b.bytes.resize(b.bytes.size() - r.cut);
    return b.bytes;
}

std::vector<std::uint8_t> Stored(const CCnurb& c)
{
    // Serialize needs a non-const curve, hence the cast; the archive is opened for storing.
    CArchive out(CArchive::store);
    const_cast<CCnurb&>(c).Serialize(out);
    return out.Detach();
}

TEST(CnurbStoredForm, RationalCurveMatchesTheHandBuiltBytesBothWays)
{
    const std::vector<std::uint8_t> bytes = Bytes(Record{});
    // Spline part 4+4+8+8+2+4+4+10+72, then 2+1+1, 24 weight bytes, 72 point bytes.
    ASSERT_EQ(bytes.size(), 116u + 4u + 24u + 72u);
    CCnurb c;
    ASSERT_EQ(SerializeCause(bytes, c, true), CArchiveException::none);
    EXPECT_EQ(c.GetOrder(), 3);
    EXPECT_TRUE(c.IsRational());
    EXPECT_EQ(c.GetFlag(), 7);
    EXPECT_EQ(c.GetWeights().Cells(), (std::vector<double>{1.0, 0.5, 1.0}));
    // The single segment runs from point 0 to point 2, and the list closes with that last index.
    EXPECT_EQ(c.GetSegmentStarts(), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_TRUE(c.IsValid());
    // Writing the loaded curve must give the same bytes, so the flag and the uniform knot form
    // have to survive loading.
    EXPECT_EQ(Stored(c), bytes);
}

TEST(CnurbStoredForm, SecondPointCopyIsTheOneTaken)
{
    Record r;
    std::vector<std::uint8_t> bytes = Bytes(r);
    // Overwrite the x of the first point in the first copy only.
    const std::size_t firstX = 4 + 4 + 8 + 8 + 2 + 4 + 4 + 10;
    // The offset comes to 44, the 116 bytes of the spline part less its 72 point bytes. The second
    // copy still holds 0 there, which tells the two apart.
    const std::vector<std::uint8_t> nine = ArchiveBytes().u64(std::bit_cast<std::uint64_t>(9.0)).bytes;
    std::copy(nine.begin(), nine.end(), bytes.begin() + static_cast<std::ptrdiff_t>(firstX));
    CCnurb c;
    ASSERT_EQ(SerializeCause(bytes, c, true), CArchiveException::none);
    EXPECT_EQ(c.GetControlPoints().Cells()[0], CVertex(0, 0, 0));
}

TEST(CnurbStoredForm, ObjectRoundTripKeepsExplicitKnotsAndNonRationalForm)
{
    CPointGrid pts(5, 1);
    for (int i = 0; i < 5; ++i)
        pts.Cells()[static_cast<std::size_t>(i)] = CVertex(i, i * i, 1);
    CKnotenvektor knots;
    // Five points of order 3 need eight knots. The uneven steps cannot be expressed as a uniform
    // vector, so the values themselves must be stored.
    knots.SetKnots(3, {0, 0, 0, 0.25, 0.5, 2, 2, 2});
    CCnurb c(3, pts, CGrid2D(), knots);
    c.SetName(CString(u"iso"));
    CArchive out(CArchive::store);
    out.WriteObject(&c);
    const std::vector<std::uint8_t> bytes = out.Detach();
    const std::vector<std::uint8_t> head = ArchiveBytes().newClass("CCnurb", 0).bytes;
    ASSERT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    CArchive in{std::span<const std::uint8_t>(bytes)};
    const auto back = in.ReadOwnedObjectAs<CCnurb>();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->IsRational());
    EXPECT_EQ(back->GetKnots().GetKnotArray(), c.GetKnots().GetKnotArray());
    EXPECT_EQ(back->GetName(), CString(u"iso"));
    // Exact equality is fair here, as doubles stored bit for bit evaluate to the same result.
    EXPECT_EQ(back->GetPoint(1.1), c.GetPoint(1.1));
}

TEST(CnurbStoredForm, EmptyCurveLoadsEmpty)
{
    Record r;
    r.segments = 0;
    r.points = 0;
    r.knotOrder = 0;
    r.spans = 0;
    r.count = 0;
    r.cps.clear();
    r.order = 0;
    r.rational = 0;
    r.weights.clear();
    CCnurb c;
    // An empty curve loads without an exception although IsValid() then denies it, so loading must
    // not insist on validity.
    ASSERT_EQ(SerializeCause(Bytes(r), c, true), CArchiveException::none);
    EXPECT_EQ(c.GetPointCount(), 0);
    EXPECT_EQ(c.GetOrder(), 0);
    EXPECT_EQ(c.GetPoint(0.5), CVertex());
    EXPECT_FALSE(c.IsValid());
}

TEST(CnurbStoredForm, DamagedRecordsAreRefusedAndLeaveTheCurveAsItWas)
{
    struct Row {
        const char* why;
        void (*change)(Record&);
        CArchiveException::Cause cause;
    };
    const Row rows[] = {
        {"order 17", [](Record& r) { r.order = 17; }, CArchiveException::genericException},
        {"order 0 with points", [](Record& r) { r.order = 0; }, CArchiveException::genericException},
        {"order differs from the knot vector's", [](Record& r) { r.order = 2; }, CArchiveException::genericException},
        {"a short knot list: 6 knots for 4 points of order 3",
         [](Record& r) {
             // Points and weights grow together, leaving the knots as the only mismatch: 4 + 3 = 7
             // are needed and the record claims 6.
             r.points = 4;
             r.cps.push_back({2, 2, 0});
             r.weights.push_back(1.0);
         },
         CArchiveException::genericException},
        {"a uniform vector claiming 2^31 - 2 spans",
         [](Record& r) {
             // One span of order 3 has 6 knots, spans + 5, a sum that no longer fits 32 signed
             // bits here. No knot values are stored to run out of, and the refusal must be
             // genericException rather than endOfFile.
             r.segments = 0x7FFFFFFE;
             r.spans = 0x7FFFFFFE;
             r.count = 0x7FFFFFFF;
         },
         CArchiveException::genericException},
        {"rational byte 2", [](Record& r) { r.rational = 2; }, CArchiveException::genericException},
        {"record ends inside the weights", [](Record& r) { r.cut = 72 + 16; }, CArchiveException::endOfFile},
        {"second point copy cut short", [](Record& r) { r.cut = 8; }, CArchiveException::endOfFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Record r;
        row.change(r);
        const std::vector<std::uint8_t> bytes = Bytes(r);
        // Starts from a valid line so that a partial load would show. The last row fails on the
        // final coordinate, so nothing may be taken over until the whole record has been read.
        CCnurb c(CVertex(0, 0, 0), CVertex(3, 0, 0));
        EXPECT_EQ(SerializeCause(bytes, c, true), row.cause);
        EXPECT_EQ(c.GetOrder(), 2);
        EXPECT_FALSE(c.IsRational());
        EXPECT_EQ(c.GetEndPoint(), CVertex(3, 0, 0));
        EXPECT_TRUE(c.IsValid());
    }
}

} // namespace
