// The project-file records of the distribution, checked against bytes built by hand.

#include "ArchiveBytes.h"
#include "MassDistFixtures.h"

#include "platform/Archive.h"

#include <bit>
#include <cstring>

using namespace mdtest;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the distribution as an object, so the bytes start with its class tag, just as Head builds
// them.
Bytes Store(CMassenverteilung& md)
{
    CArchive ar(CArchive::store);
    ar.WriteObject(&md);
    return ar.Detach();
}

// The document version must be set before the read, because it decides which layout is expected.
// The caller owns the result.
std::unique_ptr<CMassenverteilung> Load(const Bytes& bytes, std::uint16_t version = CURRENT_DOCUMENT_VERSION)
{
    CArchive ar{std::span<const std::uint8_t>(bytes)};
    ar.SetDocumentVersion(version);
    return ar.ReadOwnedObjectAs<CMassenverteilung>();
}

// The distribution header and list header for n curves (classes 1 and 3).
ArchiveBytes Head(std::uint32_t n)
{
    ArchiveBytes b;
    b.newClass("CMassenverteilung").u8(1);
    F64(b, 30.0).u8(1); // other_radius and cs_type of the default profile
    // The second number is half the count but at least 1: counts 0 to 3 give 1, a count of 4 gives
    // 2.
    b.newClass("CMasListArray").u32(n).u32(n / 2 > 1 ? n / 2 : 1);
    return b;
}

// The item fields before the points.
ArchiveBytes& ItemHead(ArchiveBytes& b, std::uint32_t version, std::string_view name, std::uint32_t color,
                       std::int32_t type, double volume, double start)
{
    // The time stamp is left to the caller, since items of version 1 have none. The builder is
    // returned so that the caller can go on with the next field.
    b.u32(version).wideString(name).u32(color).u32(static_cast<std::uint32_t>(type)).u32(1).u32(1);
    F64(b, volume);
    return F64(b, start);
}

} // namespace

TEST_F(MassDist, RecordBytesOfACurveWithFiltersAndMarks)
{
    CMassenverteilung md;
    SMDCurveProps p;
    p.strName = CString("FP");
    p.nColor = 0xFF0000;
    p.nType = MDTYPE_FINISHED;
    // The value needs five bytes and each of them differs, so a stamp cut to 32 bits or written in
    // another byte order would show.
    p.nTime = 0x0102030405;
    p.dVolume = 7.5;
    p.dStart = -2.0;
    p.bSelected = 1; // not stored
    CMasListItem c(nullptr, p);
    c.PointsForUpdate() = Points({{0, 1}, {10, 2}});
    c.AddFilter(CFilter(2.0, 0.5, 1.0, 3.0));
    // The second argument becomes nGroup, which decides whether the marks are stored.
    c.SetMarks({0, 1, 2}, 1);
    md.InsertCurve(0, c);

    // The expected bytes are built by hand because a plain store and load would not notice a
    // mistake made the same way on both sides.
    ArchiveBytes b = Head(1);
    ItemHead(b, 3, "FP", 0xFF0000, 5, 7.5, -2.0).u64(0x0102030405);
    // Points are bare pairs of doubles after the two numbers, here 0, 1, 10, 2. The filters below
    // are objects, so the first one brings its own class tag.
    b.newClass("CPoint2DArray").u32(2).u32(1);
    F64(F64(F64(F64(b, 0), 1), 10), 2);
    b.newClass("CFilterArray").u32(1).newClass("CFilter");
    F64(F64(F64(F64(b, 2.0), 0.5), 1.0), 3.0);
    // The group flag 1 comes first, then the mark count 3, then the marks 0, 1 and 2.
    b.u32(1).u32(3).u32(0).u32(1).u32(2);
    EXPECT_EQ(Store(md), b.bytes);

    // Loads the bytes built by hand, so reading is checked apart from what Store writes.
    const auto loaded = Load(b.bytes);
    ASSERT_EQ(loaded->Curves().GetSize(), 1);
    const CMasListItem& r = loaded->Curves()[0];
    SMDCurveProps expected = c.GetProperties();
    expected.bSelected = 0;
    EXPECT_EQ(expected.nGroup, 1);
    EXPECT_EQ(r.GetProperties(), expected);
    EXPECT_EQ(r.GetPoints().Points(), c.GetPoints().Points());
    EXPECT_EQ(r.GetFilters().m_filters, c.GetFilters().m_filters);
    EXPECT_EQ(r.GetMarks(), (std::vector<std::int32_t>{0, 1, 2}));
    // An id is not part of the record: the loaded curve gets a new one, and its owner is the
    // distribution just read.
    EXPECT_NE(r.GetId(), c.GetId());
    EXPECT_EQ(r.GetOwner(), loaded.get());
}

TEST_F(MassDist, GroupFlagZeroStoresNoMarksEvenWhenTheCurveHoldsThem)
{
    CMassenverteilung md;
    CMasListItem c = Curve(MDTYPE_USER, {}, 0.0, "u");
    c.SetMarks({0, 0}, 0);
    // A new curve carries the time of its construction, which the expected bytes could not
    // foresee, so it is set to 9. The properties are fetched after SetMarks, which keeps the group
    // flag of 0 when they are written back.
    SMDCurveProps p = c.GetProperties();
    p.nTime = 9;
    c.SetProperties(p);
    md.InsertCurve(0, c);
    ArchiveBytes b = Head(1);
    ItemHead(b, 3, "u", 0, 1, 0.0, 0.0).u64(9);
    // The last 0 is the group flag. With that value the record ends there, without even a mark
    // count.
    b.newClass("CPoint2DArray").u32(0).u32(1).newClass("CFilterArray").u32(0).u32(0);
    EXPECT_EQ(Store(md), b.bytes);
    EXPECT_TRUE(Load(b.bytes)->Curves()[0].GetMarks().empty());
}

TEST_F(MassDist, OlderItemVersionsRead)
{
    // Version 1 has neither time nor group, version 2 adds the time, and version 3 adds the group
    // flag with its marks.
    for (std::uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        ArchiveBytes b = Head(2);
        ItemHead(b, version, "a", 0x10, 4, 1.0, 2.0);
        if (version >= 2)
            b.u64(77);
        b.newClass("CPoint2DArray").u32(0).u32(1).newClass("CFilterArray").u32(0);
        // The second item shows that the first was read to its exact end: one field too many or
        // too few would shift the bytes, and the colour 0x20 would not come out.
        ItemHead(b, version, "b", 0x20, 1, 0.0, 0.0);
        if (version >= 2)
            b.u64(78);
        b.nullObject().nullObject();
        // The document version stays the current one. Each item carries its own version, and that
        // alone decides which of its fields are read.
        const auto md = Load(b.bytes);
        ASSERT_EQ(md->Curves().GetSize(), 2);
        const SMDCurveProps& a = md->Curves()[0].GetProperties();
        EXPECT_EQ(a.strName, CString("a"));
        EXPECT_EQ(a.nType, 4);
        EXPECT_EQ(a.dStart, 2.0);
        EXPECT_EQ(a.nGroup, 0);
        if (version >= 2)
            EXPECT_EQ(a.nTime, 77);
        else
            EXPECT_GT(a.nTime, 1600000000); // the time of construction
        EXPECT_EQ(md->Curves()[1].GetProperties().nColor, 0x20u);
    }
}

TEST_F(MassDist, Version277FileGivesTheFourCurvesOfTheOldLayout)
{
    ArchiveBytes b;
    // The old layout has fixed places for user points, target points, filters and finished points,
    // without names, types or colours. The reader must supply those itself.
    b.newClass("CMassenverteilung").u8(1);
    F64(b, 30.0).u8(1);
    b.newClass("CPoint2DArray").u32(2).u32(1); // user data
    F64(F64(F64(F64(b, 0), 5), 10), 5);
    // Classes and objects share one numbering: the distribution takes 1 and 2, so the point array
    // class is 3 and later arrays refer back to it.
    b.classRef(3).u32(1).u32(1); // target
    F64(F64(b, 4), 6);
    b.newClass("CFilterArray").u32(1).newClass("CFilter");
    F64(F64(F64(F64(b, 3.0), 0.0), -1.0), 1.0);
    b.classRef(3).u32(0).u32(1); // finished product
    const auto md = Load(b.bytes, 277);
    ASSERT_EQ(md->Curves().GetSize(), 4);
    const struct {
        const char* name;
        std::int32_t type;
        std::uint32_t color;
    } expected[] = {{"User data", 1, 0x000000}, {"Target product", 4, 0x00C800},
                    {"Die data", 3, 0x0000FF}, {"Finished product", 5, 0xFF0000}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CMasListItem& c = md->Curves()[i];
        EXPECT_EQ(c.GetProperties().strName, CString(expected[i].name));
        EXPECT_EQ(c.GetProperties().nType, expected[i].type);
        EXPECT_EQ(c.GetProperties().nColor, expected[i].color);
        EXPECT_EQ(c.GetOwner(), md.get());
    }
    // The record has no place for die data. That curve gets the user points together with the
    // stored filter.
    EXPECT_EQ(md->Curves()[2].GetPoints().Points(), md->Curves()[0].GetPoints().Points());
    EXPECT_EQ(md->Curves()[2].GetFilters().m_filters.size(), 1u);
    // The finished curve has no points here, so its start of 4.0 comes from the x of the one
    // target point, (4, 6).
    EXPECT_EQ(md->Curves()[3].GetProperties().dStart, 4.0);
}

TEST_F(MassDist, DamagedRecordsEndInTheArchiveException)
{
    CMassenverteilung md;
    CMasListItem c = Curve(MDTYPE_USER, {{0, 1}, {1, 1}}, 0.0, "a");
    // With points, a filter and a mark in the record, the cuts below fall inside every kind of
    // field.
    c.AddFilter(CFilter());
    c.SetMarks({1}, 1);
    md.InsertCurve(0, c);
    const Bytes good = Store(md);
    // Every truncation of a good record.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(Load(cut), CArchiveException) << n;
    }
    ArchiveBytes itemStart = Head(1);
    // The bad rows are correct up to the field their text names, so the exception comes from that
    // field. Counts are read as signed: 0xFFFFFFFF is -1 and 0xFFFFFFFE is -2. The huge ones must
    // end in CArchiveException as well, not in a failed allocation.
    const struct {
        Bytes bytes;
        const char* why;
    } rows[] = {
        {ArchiveBytes(Head(0)).bytes, "fine: no curves"},
        {[] { ArchiveBytes b; b.newClass("CMassenverteilung").u8(1); F64(b, 1).u8(1); b.newClass("CMasListArray").u32(0x7FFFFFFF).u32(1); return b.bytes; }(),
         "a huge curve count"},
        {[] { ArchiveBytes b; b.newClass("CMassenverteilung").u8(1); F64(b, 1).u8(1); b.newClass("CMasListArray").u32(0xFFFFFFFF).u32(1); return b.bytes; }(),
         "a negative curve count"},
        {[] { ArchiveBytes b = Head(1); ItemHead(b, 4, "a", 0, 1, 0, 0).u64(0).nullObject().nullObject().u32(0); return b.bytes; }(),
         "item version 4"},
        {[] { ArchiveBytes b = Head(1); ItemHead(b, 0, "a", 0, 1, 0, 0).nullObject().nullObject(); return b.bytes; }(),
         "item version 0"},
        {[] { ArchiveBytes b = Head(1); ItemHead(b, 3, "a", 0, 1, 0, 0).u64(0).nullObject().newClass("CFilterArray").u32(0x40000000); return b.bytes; }(),
         "a huge filter count"},
        {[] { ArchiveBytes b = Head(1); ItemHead(b, 3, "a", 0, 1, 0, 0).u64(0).nullObject().newClass("CFilterArray").u32(0xFFFFFFFE); return b.bytes; }(),
         "a negative filter count"},
        {[] { ArchiveBytes b = Head(1); ItemHead(b, 3, "a", 0, 1, 0, 0).u64(0).nullObject().nullObject().u32(1).u32(0xFFFFFFFF); return b.bytes; }(),
         "a negative mark count"},
        {[] { ArchiveBytes b = Head(1); ItemHead(b, 3, "a", 0, 1, 0, 0).u64(0).nullObject().nullObject().u32(1).u32(1000000); return b.bytes; }(),
         "a mark count beyond the data"},
        {[] { ArchiveBytes b = Head(1); ItemHead(b, 3, "a", 0, 1, 0, 0).u64(0).newClass("CFilterArray").u32(0); return b.bytes; }(),
         "filters where the points belong"},
        {[] { ArchiveBytes b = Head(1); ItemHead(b, 3, "a", 0, 1, 0, 0).u64(0).nullObject().newClass("CFilterArray").u32(1).newClass("CPoint2DArray").u32(0).u32(1); return b.bytes; }(),
         "points where a filter belongs"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // The start of the text chooses the expectation, so rewording "fine" changes what is
        // tested. That row also shows that the header from Head loads by itself, which the rows
        // built on it rely on.
        if (std::strncmp(row.why, "fine", 4) == 0)
            EXPECT_EQ(Load(row.bytes)->Curves().GetSize(), 0);
        else
            EXPECT_THROW(Load(row.bytes), CArchiveException);
    }
}
