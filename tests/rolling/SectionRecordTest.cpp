/*
 * Tests how section records are read from an archive and written back, with records put together
 * byte by byte so that the expected layout does not come from the code under test.
 * SectionRecordBytes makes the current layout and OldRecord the older one. Read sets the document
 * version first, because it decides which layout applies and which stored items count, and then
 * lets CQuerschnitt::ReadSection create the section. Write turns a section back into bytes to
 * compare with the hand-built ones. The last test covers records that must be refused.
 */
#include "rolling/Querschnitt.h"

#include "ArchiveBytes.h"
#include "geometry/core/GeoVertex.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>

// A section class of its own, registered by name, that section records must still refuse.
class CTestSection : public CQuerschnitt {
    // Registering the class lets an archive recognize its name and create it, so a refusal has to
    // come from ReadSection's own check of the class.
    DECLARE_SERIAL(CTestSection)
public:
    // The serial macros create the object through a default constructor, which passes a valid
    // shape code and an area of 1.
    CTestSection() : CQuerschnitt(SECTION_SQUARE, 1.0) {}
    int BuildContour() override { return 0; }
};
IMPLEMENT_SERIAL(CTestSection, CQuerschnitt, VERSIONABLE_SCHEMA | 0)

namespace {

// The fields of a current-layout record, in the order they are stored.
struct SRecordFields {
    // The defaults are a record that is written back unchanged. Most values differ from one
    // another, so two swapped fields would show up in the comparisons.
    std::uint8_t oldType = 0;
    std::int32_t radiusSet[3] = {1, 0, 1};
    // 0x35 is shape 5, the rectangle, with the bits for round edges (0x10) and draft angle (0x20).
    std::uint32_t type = 0x35;
    std::int32_t skew[2] = {2, 4};
    double targetArea = 250.5;
    double ratio = 1.75;
    double flashSize = 3.2;
    double draftAngle = 0.125;
    double leadingGrooveDepth = 1.5;
    double unused = 0.0;
    double leadingGrooveRadius = 489.0;
    double topRadius = 20.0;
    double diagonalRadius = 30.0;
    double sideRadius = 4.0;
    double heightCorrection = -1.25;
    double widthCorrection = 2.5;
    double draftFront = 0.25;
    std::array<double, 5> asymTop = {11, 12, 13, 14, 15};
    std::array<double, 5> asymBottom = {21, 22, 23, 24, 25};
    double draftRear = 0.375;
    double tail = 0.0; // the eight closing doubles
};

// Class tag and record, byte by byte.
ArchiveBytes SectionRecordBytes(const char* className, const SRecordFields& f)
{
    ArchiveBytes b;
    b.newClass(className, 0);
    b.u8(f.oldType);
    for (std::int32_t v : f.radiusSet)
        b.u32(static_cast<std::uint32_t>(v));
    b.u32(f.type);
    for (std::int32_t v : f.skew)
        b.u32(static_cast<std::uint32_t>(v));
    // Nine 32-bit items that are zero in each record built here; they still have to be present, or
    // all the doubles after them would shift.
    for (int i = 0; i < 9; ++i)
        b.u32(0);
    // The order of this list is the order in the record. Changing it breaks the byte-for-byte
    // comparison as well as the field checks.
    for (double v : {f.targetArea, f.ratio, f.flashSize, f.draftAngle, f.leadingGrooveDepth, f.unused,
                     f.leadingGrooveRadius, f.topRadius, f.diagonalRadius, f.sideRadius, f.heightCorrection,
                     f.widthCorrection, f.draftFront})
        F64(b, v);
    for (double v : f.asymTop)
        F64(b, v);
    for (double v : f.asymBottom)
        F64(b, v);
    F64(b, f.draftRear);
    for (int i = 0; i < 8; ++i)
        F64(b, f.tail);
    return b;
}

// The tag takes 6 bytes before the characters of the name: CRechteck has 9, so its tag is 15 bytes
// long.
std::size_t TagSize(const char* className)
{
    return 6 + std::char_traits<char>::length(className);
}

// The archive only views the bytes, so they must outlive this call; a temporary passed by the
// caller does. The check for bytes left over catches a layout that reads too little, which the
// field comparisons alone could miss.
std::unique_ptr<CQuerschnitt> Read(const std::vector<std::uint8_t>& bytes, std::uint16_t version)
{
    CArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    ar.SetDocumentVersion(version);
    auto section = CQuerschnitt::ReadSection(ar);
    EXPECT_EQ(ar.GetBytesLeft(), 0u) << "the whole record is read";
    return section;
}

// A fresh archive for each section means that the class name is written out in full, as in the
// hand-built records.
std::vector<std::uint8_t> Write(const CQuerschnitt& section)
{
    CArchive ar;
    ar.WriteObject(&section);
    return ar.Detach();
}

TEST(SectionRecord, CurrentRecordReadsAndWritesBackByteForByte)
{
    const SRecordFields fields;
    const std::vector<std::uint8_t> golden = SectionRecordBytes("CRechteck", fields).bytes;
    // 1 type byte, 15 words of 4 bytes and 32 doubles: 1 + 60 + 256 = 317. The words are three
    // flags, the type, two skews and nine zeros; the doubles are 13 single values, 5 + 5
    // asymmetric ones, the rear draft angle and 8 closing ones.
    ASSERT_EQ(golden.size(), TagSize("CRechteck") + 317);

    const auto section = Read(golden, 282);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->GetRuntimeClass(), RUNTIME_CLASS(CRechteck));
    const SCSData& d = section->GetCSdata();
    EXPECT_EQ(d.type, 0x35u);
    EXPECT_EQ(d.top_radius_set, 1);
    EXPECT_EQ(d.diagonal_radius_set, 0);
    EXPECT_EQ(d.side_radius_set, 1);
    EXPECT_EQ(d.top_skew, 2);
    EXPECT_EQ(d.bottom_skew, 4);
    EXPECT_EQ(d.target_area, 250.5);
    // The record holds a single area, which sets both the target and the current area.
    EXPECT_EQ(d.area, 250.5);
    EXPECT_EQ(d.ratio, 1.75);
    EXPECT_EQ(d.draft_angle, 0.125);
    EXPECT_EQ(d.leading_groove_depth, 1.5);
    EXPECT_EQ(d.top_radius, 20.0);
    EXPECT_EQ(d.diagonal_radius, 30.0);
    EXPECT_EQ(d.side_radius, 4.0);
    EXPECT_EQ(d.height_correction, -1.25);
    EXPECT_EQ(d.width_correction, 2.5);
    EXPECT_EQ(d.draft_angle_front, 0.25);
    EXPECT_EQ(d.draft_angle_rear, 0.375);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.asym_top[i], fields.asymTop[i]);
        EXPECT_EQ(d.asym_bottom[i], fields.asymBottom[i]);
        // The built factors are not stored. Reading this layout sets them to 1.0, whereas the old
        // layout further down leaves them at 0.0.
        EXPECT_EQ(d.asym_top_built[i], 1.0);
        EXPECT_EQ(d.asym_bottom_built[i], 1.0);
    }
    // Not in the record: as constructed.
    EXPECT_EQ(d.flash_corner_radius_front, 1.0);
    EXPECT_EQ(d.half_width, 0.0);
    // Loading does not build the contour, so the product still counts as not valid.
    EXPECT_EQ(d.product_valid, 0);

    EXPECT_EQ(Write(*section), golden);
}

TEST(SectionRecord, RollDimensionItemsAreIgnoredOnReadAndWrittenFromTheDefaults)
{
    SRecordFields stored;
    // These five settings differ from the defaults and must leave no trace. The comparison with a
    // default record checks that at once, for each byte.
    stored.oldType = 0x7;
    stored.flashSize = 9.5;
    stored.unused = 7.0;
    stored.leadingGrooveRadius = 100.0;
    stored.tail = 5.0;
    const auto section = Read(SectionRecordBytes("CRechteck", stored).bytes, 282);
    ASSERT_NE(section, nullptr);
    // Without a plan: 3.2 and 489.0; the old type byte, item 22 and the tail are written as 0.
    EXPECT_EQ(Write(*section), SectionRecordBytes("CRechteck", SRecordFields{}).bytes);
}

// Both versions get the same bytes in the same layout; only the meaning of some items changes.
// Items that do not count are still consumed, which Read confirms through the bytes left.
TEST(SectionRecord, VersionsBefore279)
{
    SRecordFields stored;
    stored.oldType = 0x15;
    stored.type = 0x35;

    // 276: the type word counts; the rear draft angle is the front one.
    auto section = Read(SectionRecordBytes("CRechteck", stored).bytes, 276);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->GetType(), 0x35u);
    EXPECT_EQ(section->GetCSdata().draft_angle_front, 0.25);
    EXPECT_EQ(section->GetCSdata().draft_angle_rear, 0.25);
    EXPECT_EQ(section->GetCSdata().asym_top[0], 11.0);

    // 273: the type byte counts; no front or rear draft angle and no Height 1 yet.
    section = Read(SectionRecordBytes("CRechteck", stored).bytes, 273);
    ASSERT_NE(section, nullptr);
    const SCSData& d = section->GetCSdata();
    EXPECT_EQ(d.type, 0x15u);
    EXPECT_EQ(d.draft_angle_front, 0.0);
    EXPECT_EQ(d.draft_angle_rear, 0.0);
    // Only the first top value is dropped; the next top value and the first bottom value are taken
    // from the record.
    EXPECT_EQ(d.asym_top[0], 0.0);
    EXPECT_EQ(d.asym_top[1], 12.0);
    EXPECT_EQ(d.asym_bottom[0], 21.0);
    EXPECT_EQ(d.asym_bottom_built[0], 1.0);
    EXPECT_EQ(d.draft_angle, 0.125);
    EXPECT_EQ(d.area, 250.5);
}

TEST(SectionRecord, TypeWordFallsBackToTheTypeByte)
{
    struct Case {
        std::uint32_t word;
        std::uint32_t expected;
    };
    // A word of 0 or above 512 gives way to the type byte 0x25. The limit lies between 512 and
    // 513: 512 is accepted, but its low digit names no shape, so the section falls back to 5, the
    // plain rectangle. 0x45 is a usable word and wins over the byte.
    const Case cases[] = {{0, 0x25}, {513, 0x25}, {0xFFFFFFFF, 0x25}, {512, 0x5}, {0x45, 0x45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        SRecordFields stored;
        stored.oldType = 0x25;
        stored.type = c.word;
        const auto section = Read(SectionRecordBytes("CRechteck", stored).bytes, 282);
        ASSERT_NE(section, nullptr);
        // 512 is taken as stored and then fitted: it names no shape.
        EXPECT_EQ(section->GetType(), c.expected);
    }
}

TEST(SectionRecord, LoadedTypeNamesTheClassAndSkewsStayInRange)
{
    struct Case {
        const char* className;
        std::uint32_t word;
        std::uint32_t expected;
        const char* why;
    };
    // When the stored shape differs from the class, the class decides the shape and which option
    // bits survive. 0x1A2 is shape 2 with 0x100, 0x80 and 0x20; as a round section it becomes
    // shape 1 with just 0x20, so 0x21.
    const Case cases[] = {
        {"CKreis", 0x12, 0x1, "square code with round edges: round allows no round edges"},
        {"CKreis", 0x1A2, 0x21, "of the square's options a round section keeps the draft angle"},
        {"CRechteck", 0x74, 0x75, "flat-square code: the rectangle takes every option"},
        {"CQuadrat", 0x182, 0x182, "the class's own code stays as stored"},
        {"COval", 0x48, 0x48, "the class's own code stays as stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SRecordFields stored;
        stored.type = c.word;
        // 5 and -1 lie just outside the range on either side, and both turn into 0. The value 4 is
        // still accepted, as the first test shows.
        stored.skew[0] = 5;
        stored.skew[1] = -1;
        const auto section = Read(SectionRecordBytes(c.className, stored).bytes, 282);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->GetType(), c.expected);
        EXPECT_EQ(section->GetCSdata().top_skew, 0);
        EXPECT_EQ(section->GetCSdata().bottom_skew, 0);
        // A copy needs a type that names a shape, so this checks that the fitted type can be used.
        EXPECT_NE(section->Clone(), nullptr);
    }
}

// An old record: type byte, two unused doubles, the area, then what the version and shape hold.
std::vector<std::uint8_t> OldRecord(const char* className, std::uint8_t code, std::initializer_list<double> values)
{
    // There is no type word, flag or skew in this layout. The caller must pass exactly as many
    // values as the version and shape call for: one too many is left over in Read, one too few
    // runs past the end.
    ArchiveBytes b;
    b.newClass(className, 0);
    b.u8(code);
    F64(b, 99.0);
    F64(b, 98.0);
    F64(b, 123.0); // target area
    for (double v : values)
        F64(b, v);
    return b.bytes;
}

TEST(SectionRecord, OldLayoutWithItsCodes)
{
    // 258: the codes before the renumbering.
    auto square = Read(OldRecord("CQuadrat", 9, {}), 258);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->GetType(), 18u) << "square with round edges";
    EXPECT_EQ(square->GetCSdata().area, 123.0);
    EXPECT_EQ(square->GetCSdata().target_area, 123.0);

    auto round = Read(OldRecord("CKreis", 8, {0.5}), 258);
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->GetType(), 33u) << "round with draft angle";
    EXPECT_EQ(round->GetCSdata().draft_angle, 0.5);

    // Code 15 became 0, which names no shape: the section would not survive a copy.
    auto lost = Read(OldRecord("CQuadrat", 15, {}), 258);
    ASSERT_NE(lost, nullptr);
    // With no shape in the code, the class supplies it: CQuadrat gives 2.
    EXPECT_EQ(lost->GetType(), 2u);
    ASSERT_NE(lost->Clone(), nullptr);
    EXPECT_EQ(lost->Clone()->GetRuntimeClass(), RUNTIME_CLASS(CQuadrat));

    // 265: side radius, draft angle, leading-groove depth, two unused, the corrections, then
    // the lens's ratio, one unused and its top radius.
    auto lens = Read(OldRecord("CLinse", 0x23, {4.0, 0.1, 2.0, 0, 0, -3.0, 5.0, 1.8, 0, 60.0}), 265);
    ASSERT_NE(lens, nullptr);
    const SCSData& d = lens->GetCSdata();
    EXPECT_EQ(d.type, 0x23u);
    EXPECT_EQ(d.side_radius, 4.0);
    EXPECT_EQ(d.draft_angle, 0.1);
    EXPECT_EQ(d.leading_groove_depth, 2.0);
    EXPECT_EQ(d.height_correction, -3.0);
    EXPECT_EQ(d.width_correction, 5.0);
    EXPECT_EQ(d.ratio, 1.8);
    EXPECT_EQ(d.top_radius, 60.0);
    // The radius is loaded, but this layout has no flags, so it does not count as set by the user.
    EXPECT_EQ(d.top_radius_set, 0);
    EXPECT_EQ(d.asym_top_built[0], 0.0) << "the asymmetric values came later";

    // 272: the rhomb reads its three values in every version.
    auto rhomb = Read(OldRecord("CRaute", 6, {0, 0, 0, 0, 0, 0, 0, 1.3, 15.0, 25.0}), 272);
    ASSERT_NE(rhomb, nullptr);
    EXPECT_EQ(rhomb->GetCSdata().ratio, 1.3);
    EXPECT_EQ(rhomb->GetCSdata().top_radius, 15.0);
    EXPECT_EQ(rhomb->GetCSdata().diagonal_radius, 25.0);
}

// Each case needs an exception with the right cause. If ReadSection returns instead, ADD_FAILURE
// records it, and an exception of another type fails the test by escaping the handler.
TEST(SectionRecord, OnlyTheSevenShapesComeFromASectionRecord)
{
    {
        // The record itself is well formed and written by the archive, so nothing but the class
        // can be the ground for refusal.
        CArchive ar;
        CTestSection other;
        ar.WriteObject(&other);
        const std::vector<std::uint8_t> bytes = ar.Detach();
        CArchive in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        try {
            CQuerschnitt::ReadSection(in);
            ADD_FAILURE() << "a section class of its own was accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badClass);
        }
    }
    {
        CArchive ar;
        // An archive can store this object as well, but it is not a section, and the cause must be
        // the same badClass.
        CGeoVertex vertex;
        ar.WriteObject(&vertex);
        const std::vector<std::uint8_t> bytes = ar.Detach();
        CArchive in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        try {
            CQuerschnitt::ReadSection(in);
            ADD_FAILURE() << "a geometry object was accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badClass);
        }
    }
    // A record cut short ends in the archive's error.
    std::vector<std::uint8_t> cut = SectionRecordBytes("COval", SRecordFields{}).bytes;
    // The missing byte belongs to the last closing double, whose value is ignored on reading. The
    // record must be complete all the same.
    cut.resize(cut.size() - 1);
    CArchive in(std::span<const std::uint8_t>(cut.data(), cut.size()));
    try {
        CQuerschnitt::ReadSection(in);
        ADD_FAILURE() << "a short record was accepted";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
    }
}

} // namespace
