/*
 * Checks the stored form of CCseg against byte records built by hand. SplinePart holds the field
 * values, SplineBytes writes them in stored order and CsegBytes adds the degree bytes; the result
 * is then loaded, and in the first test stored again and compared byte by byte. Further tests
 * cover a round trip as an archive object, the empty curve, damaged records, which must leave the
 * target curve untouched, and the older CCseg1 record.
 */
#include "geometry/curves/Cseg.h"

#include "geometry/core/VertexArray.h"
#include "platform/Archive.h"

#include "ArchiveBytes.h"
#include "ArchiveLoad.h"
#include "geometry/curves/CsegFixture.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

// The defaults form a valid record for degrees 1 and 2: 1 + 2 + 1 = 4 points, two spans and 2 + 1
// = 3 knots. The counts are separate from the vectors, so a test can claim more data than it
// writes. The knot list stays empty because a uniform record carries no knot values.
struct SplinePart {
    std::int32_t segments = 2;
    std::int32_t points = 4;
    double t0 = 0.0;
    double tn = 2.0;
    std::int16_t closed = 0;
    std::uint32_t colour = 0x1000000;
    // Uniform knot record: flag, order, spans, count.
    std::uint8_t uniform = 1;
    std::uint8_t order = 0;
    std::int32_t spans = 2;
    std::int32_t count = 3;
    std::vector<double> knots;
    std::vector<CVertex> cps = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 5}};
};

// The order of the writes is the format itself and must match what Serialize reads. Negative
// counts keep their bit pattern through the unsigned casts, so -1 is written as 0xFFFFFFFF.
ArchiveBytes SplineBytes(const SplinePart& s)
{
    ArchiveBytes b;
    b.u32(static_cast<std::uint32_t>(s.segments)).u32(static_cast<std::uint32_t>(s.points));
    F64(b, s.t0);
    F64(b, s.tn);
    b.u16(static_cast<std::uint16_t>(s.closed)).u32(s.colour).wideString("");
    b.u8(s.uniform).u8(s.order).u32(static_cast<std::uint32_t>(s.spans)).u32(static_cast<std::uint32_t>(s.count));
    for (double k : s.knots)
        F64(b, k);
    for (const CVertex& p : s.cps)
        F64(F64(F64(b, p.x), p.y), p.z);
    return b;
}

// The degrees follow the spline part as bare bytes without a count of their own; the segment count
// tells the reader how many to expect.
std::vector<std::uint8_t> CsegBytes(const SplinePart& s, std::vector<std::uint8_t> degrees)
{
    ArchiveBytes b = SplineBytes(s);
    for (std::uint8_t d : degrees)
        b.u8(d);
    return b.bytes;
}

TEST(CsegStoredForm, TwoSegmentsMatchTheHandBuiltBytes)
{
    const SplinePart part;
    const std::vector<std::uint8_t> spline = SplineBytes(part).bytes;
    // 4 + 4 + 8 + 8 + 2 + 4 + 4 (empty name) + 10 (uniform knots) + 96 (four points).
    ASSERT_EQ(spline.size(), 140u);
    const std::vector<std::uint8_t> bytes = CsegBytes(part, {1, 2});

    CCseg c;
    ASSERT_EQ(SerializeCause(bytes, c, true), CArchiveException::none);
    EXPECT_EQ(c.GetSegmentCount(), 2);
    EXPECT_EQ(c.GetPointCount(), 4);
    EXPECT_EQ(c.GetOrder().Degrees(), (std::vector<std::uint8_t>{1, 2}));
    // Running sums of the degrees: 0, 0 + 1 = 1, 1 + 2 = 3. The last entry is also the index of
    // the end point.
    EXPECT_EQ(c.GetSegmentStarts(), (std::vector<std::uint32_t>{0, 1, 3}));
    EXPECT_EQ(c.GetControlPoints().Cells()[3], CVertex(2, 1, 5));
    EXPECT_TRUE(c.IsValid());

    CArchive out(CArchive::store);
    c.Serialize(out);
    // Storing must give back the identical bytes, so a change in field order or width fails here
    // even if loading was changed to match.
    EXPECT_EQ(out.Detach(), bytes);
}

TEST(CsegStoredForm, ObjectRoundTripKeepsKnotsAndClosure)
{
    // The first and last points coincide, which makes the curve closed, and the uneven knots force
    // the explicit knot form.
    CCseg c = MakeCseg({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, {1, 2}, {0.0, 0.25, 3.0});
    c.SetName(CString(u"rim"));
    c.SetColor(0x00FF00u);
    CArchive out(CArchive::store);
    out.WriteObject(&c);
    const std::vector<std::uint8_t> bytes = out.Detach();
    // The class record carries schema 1 (versionable); the closed flag reads 1.
    const std::vector<std::uint8_t> head = ArchiveBytes().newClass("CCseg", 1).bytes;
    ASSERT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // The flag follows two 4-byte counts and two 8-byte parameters: 4 + 4 + 8 + 8 = 24 bytes into
    // the record.
    EXPECT_EQ(bytes[head.size() + 24], 1);

    // The archive reads from a span over bytes, so that vector has to outlive it.
    CArchive in{std::span<const std::uint8_t>(bytes)};
    const auto back = in.ReadOwnedObjectAs<CCseg>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetKnots().GetKnotArray(), (std::vector<double>{0.0, 0.25, 3.0}));
    EXPECT_EQ(back->GetName(), CString(u"rim"));
    EXPECT_EQ(back->GetColor(), 0x00FF00u);
    EXPECT_EQ(back->GetOrder().Degrees(), c.GetOrder().Degrees());
    EXPECT_EQ(back->GetPoint(1.0), c.GetPoint(1.0));
}

// An empty curve has 0 points, not the degree sum plus one, and 0 knots, not spans plus one. It
// loads without an error but is not valid, and evaluating it gives a default point and an empty
// polyline.
TEST(CsegStoredForm, EmptyCurveLoadsEmpty)
{
    SplinePart s;
    s.segments = 0;
    s.points = 0;
    s.spans = 0;
    s.count = 0; // the default knot vector
    s.cps.clear();
    s.tn = 0.0;
    CCseg c;
    ASSERT_EQ(SerializeCause(CsegBytes(s, {}), c, true), CArchiveException::none);
    EXPECT_EQ(c.GetSegmentCount(), 0);
    EXPECT_FALSE(c.IsValid());
    EXPECT_EQ(c.GetPoint(0.5), CVertex());
    EXPECT_EQ(c.GetPolyline(0, 0.1, 1000)->GetSize(), 0);
}

TEST(CsegStoredForm, DamagedRecordsAreRefusedAndLeaveTheCurveAsItWas)
{
    struct Row {
        const char* why;
        SplinePart part;
        std::vector<std::uint8_t> degrees;
        CArchiveException::Cause cause;
    };
    std::vector<Row> rows;
    // Starts from the valid default part and applies one change, so that a row differs from a good
    // record only in what its text names.
    const auto add = [&](const char* why, auto change, std::vector<std::uint8_t> degrees, auto cause) {
        SplinePart p;
        change(p);
        rows.push_back({why, p, std::move(degrees), cause});
    };
    // For rows whose fault lies in the degree bytes alone.
    const auto same = [](SplinePart&) {};
    // The expected cause tells two kinds of damage apart: genericException for values that
    // contradict each other or break a limit, endOfFile for a plausible record that runs out of
    // bytes.
    add("degree byte 16: the evaluation tables end at 15", same, {16, 2}, CArchiveException::genericException);
    add("points must be the degree sum + 1", same, {1, 1}, CArchiveException::genericException);
    add("negative segment count", [](SplinePart& p) { p.segments = -1; }, {}, CArchiveException::genericException);
    add("more than 32768 segments", [](SplinePart& p) { p.segments = 32769; }, {},
        CArchiveException::genericException);
    add("negative point count", [](SplinePart& p) { p.points = -4; }, {1, 2}, CArchiveException::genericException);
    // A uniform knot vector stores no values, so the lack of data cannot expose the huge count; it
    // has to be refused by its value.
    add("a uniform knot vector claiming 2^31 - 2 spans without data",
        [](SplinePart& p) {
            p.spans = 0x7FFFFFFE;
            p.count = 0x7FFFFFFF;
        },
        {1, 2}, CArchiveException::genericException);
    add("knot spans differ from the segments",
        [](SplinePart& p) {
            p.spans = 3;
            p.count = 4;
        },
        {1, 2}, CArchiveException::genericException);
    add("a B-spline knot vector (order 3) of the right span count",
        [](SplinePart& p) {
            p.order = 3;
            p.count = 7;
        },
        {1, 2}, CArchiveException::genericException);
    // At 24 bytes a point this claims 2.4 GB, while the record holds 96 bytes of points.
    add("point bytes beyond the data", [](SplinePart& p) { p.points = 100000000; }, {1, 2},
        CArchiveException::endOfFile);
    add("degree bytes missing", same, {}, CArchiveException::endOfFile);
    // With no segments the degree sum plus one is 1, which matches the single point, so the
    // general count rule alone would accept this record.
    add("an empty curve with a point", [](SplinePart& p) {
        p.segments = 0;
        p.points = 1;
        p.spans = 0;
        p.count = 0;
        p.cps.resize(1);
    }, {}, CArchiveException::genericException);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The target starts as a valid line, not empty, so that a load which overwrites fields
        // before its checks are done shows up below.
        CCseg c = MakeCseg({{0, 0, 0}, {3, 0, 0}}, {1});
        EXPECT_EQ(SerializeCause(CsegBytes(row.part, row.degrees), c, true), row.cause);
        EXPECT_EQ(c.GetSegmentCount(), 1);
        EXPECT_EQ(c.GetEndPoint(), CVertex(3, 0, 0));
        EXPECT_TRUE(c.IsValid());
    }
}

TEST(CsegStoredForm, LegacyRecordIsReadAndDiscarded)
{
    ArchiveBytes b;
    // Two segments, then one byte for each with its point count: 2 + 3 = 5 points of three
    // doubles.
    b.newClass("CCseg1", 1).u32(2).u8(2).u8(3);
    for (int i = 0; i < 5 * 3; ++i)
        F64(b, i);
    b.u32(0xABCD1234); // what follows the record must still be in step
    CArchive ar{std::span<const std::uint8_t>(b.bytes)};
    const auto legacy = ar.ReadOwnedObjectAs<CCseg1>();
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->GetPointCount(), 5);
    std::uint32_t tail = 0;
    ar >> tail;
    // Reading a byte too many or too few in the discarded record would garble this value.
    EXPECT_EQ(tail, 0xABCD1234u);

    struct Row {
        const char* why;
        std::vector<std::uint8_t> bytes;
        CArchiveException::Cause cause;
    };
    // These records start at the segment count, without a class header, because Serialize is
    // called directly. The per-segment byte is signed, so 0xFF reads as -1, while 100 + 100 points
    // are plausible and fail only for lack of data.
    const Row rows[] = {
        {"negative segment count", ArchiveBytes().u32(0xFFFFFFFF).bytes, CArchiveException::genericException},
        {"negative point count", ArchiveBytes().u32(1).u8(0xFF).bytes, CArchiveException::genericException},
        {"points beyond the data", ArchiveBytes().u32(2).u8(100).u8(100).bytes, CArchiveException::endOfFile},
        {"more segments than bytes", ArchiveBytes().u32(0x7FFFFFFF).bytes, CArchiveException::endOfFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CCseg1 r;
        CArchive in{std::span<const std::uint8_t>(row.bytes)};
        try {
            r.Serialize(in);
            // Reached only if nothing was thrown; without it a record that loads would pass
            // unnoticed.
            ADD_FAILURE() << "loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), row.cause);
        }
    }
}

} // namespace
