/*
 * Drives a position's parameter record, section and archive format and compares results with exact
 * values. Most plan cases change one position through SetParams or ChangeSectionType, read the
 * result code, then compare the list of hints that reached the recording owner. In these tests 0
 * means applied with hints, 1 means nothing to announce, and other codes mean refused. The archive
 * cases build the expected bytes by hand beside the object, so the numbers here and the defaults
 * of SPositionFields must change together. Positions made without a plan show which rules depend
 * on one.
 */
#include "rolling/Walzposition.h"

#include "PlanFixtures.h"
#include "RecordBytes.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plantest;

namespace {

// A finished product of four positions in a plan of two passes; the owner records.
class PositionInPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The third number is the length. Position 0 starts at 0, which AcceptedEdges relies on.
        plan = BuildPlan(2, {{SECTION_ROUND, 400.0, 0.0},
                             {SECTION_ROUND, 300.0, 50.0},
                             {SECTION_OVAL, 200.0, 60.0},
                             {SECTION_SQUARE, 150.0, 70.0}});
        // The owner is attached after the plan is built, so the recorder starts empty and the
        // first comparison in each test needs no clear().
        plan->SetOwner(&owner);
    }
    CWalzposition& At(int pass, int index) { return *plan->GetPosition(pass, index); }

    std::unique_ptr<CKaliberplan> plan;
    CRecordingOwner owner;
};

TEST_F(PositionInPlan, UnchangedRecordsAndUnhintedFieldsReturnOne)
{
    CWalzposition& p = At(1, 2);
    // GetParams gives a reference to the stored record. Handing it straight back is the plainest
    // unchanged input.
    EXPECT_EQ(p.SetParams(p.GetParams()), 1);
    SRPParams v = p.GetParams();
    v.height_fillet_tangent = 3.0;
    v.width_fillet_tangent = 4.0;
    EXPECT_EQ(p.SetParams(v), 1) << "tangents raise no hint";
    EXPECT_EQ(p.GetParams().height_fillet_tangent, 3.0) << "but are stored";
    // The step of 0.0005 stays under the tolerance, so the result is 1 although the value is
    // stored. The next step of 0.002 is measured from that stored value and passes it, which gives
    // 0.
    v.height_fillet_radius += 0.0005;
    EXPECT_EQ(p.SetParams(v), 1);
    EXPECT_EQ(p.GetParams().height_fillet_radius, v.height_fillet_radius) << "stored within the tolerance";
    v.height_fillet_radius += 0.002;
    EXPECT_EQ(p.SetParams(v), 0);
    // The list is not cleared in between, so its single entry also proves that the four calls with
    // result 1 sent nothing.
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_PRODUCT_CACHES, 1, 2}}));

    CWalzposition loose;
    EXPECT_EQ(loose.SetParams(loose.GetParams()), 1);
}

TEST_F(PositionInPlan, RejectionsRestoreTheWholeRecordAndTheLastFailureWins)
{
    struct SCase {
        const char* why;
        int pass, index;
        // Takes the record by value, so an edit works on a copy and "before" stays intact. The
        // lambdas capture nothing, otherwise they would not convert to this pointer type.
        SRPParams (*edit)(SRPParams);
        int result;
    };
    // In the first case the length 2.0 alone would give 2 and the fillet -1.0 gives 7; the later
    // check decides the code. The volume 9.0 is there to show that a harmless field is rolled back
    // with the others. With length 10 the correction may run from -5 to 20, so 25 and -5.5 both
    // give 4.
    const SCase cases[] = {
        {"short length, then negative fillet", 1, 3,
         [](SRPParams v) { v.length = 2.0; v.fillet_radius = -1.0; v.volume = 9.0; return v; }, 7},
        {"short length alone", 1, 3, [](SRPParams v) { v.length = 3.9; return v; }, 2},
        {"correction beyond twice the new length", 1, 3,
         [](SRPParams v) { v.length = 10.0; v.length_correction = 25.0; return v; }, 4},
        {"correction below minus half the length", 1, 3,
         [](SRPParams v) { v.length = 10.0; v.length_correction = -5.5; return v; }, 4},
        {"not finite", 1, 3, [](SRPParams v) { v.attack_angle = std::numeric_limits<double>::quiet_NaN(); return v; }, 100},
        {"infinite", 1, 0, [](SRPParams v) { v.length = std::numeric_limits<double>::infinity(); return v; }, 100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CWalzposition& p = At(c.pass, c.index);
        // This must be a copy: a reference would follow whatever SetParams does, and the
        // comparison below would compare the record with itself.
        const SRPParams before = p.GetParams();
        owner.calls.clear();
        EXPECT_EQ(p.SetParams(c.edit(before)), c.result);
        // Comparing bytes covers the whole record at once, including fields a later change may
        // add. It works only while SRPParams is a plain record that can be copied byte by byte.
        EXPECT_EQ(std::memcmp(&p.GetParams(), &before, sizeof before), 0);
        EXPECT_TRUE(owner.calls.empty());
    }
}

TEST_F(PositionInPlan, AcceptedEdges)
{
    // Position 0 is exempt from the lower length bound: it accepts 1.0, while position 3 refuses
    // 3.9 in the test above.
    SRPParams v = At(1, 0).GetParams();
    v.length = 0.0;
    EXPECT_EQ(At(1, 0).SetParams(v), 1) << "position 0 already holds 0";
    v.length = 1.0;
    EXPECT_EQ(At(1, 0).SetParams(v), 0) << "position 0 takes any length";
    v = At(1, 3).GetParams();
    v.length = 10.0;
    // 20 is exactly twice the length 10, and -5 below is exactly minus half of it. Both limits are
    // inclusive.
    v.length_correction = 20.0;
    EXPECT_EQ(At(1, 3).SetParams(v), 0) << "the bound uses the new length";
    v.length_correction = -5.0;
    EXPECT_EQ(At(1, 3).SetParams(v), 0);
}

TEST_F(PositionInPlan, HintsGoOutByKindThenPassWithThePositionIndex)
{
    SRPParams v = At(2, 2).GetParams();
    v.length += 5.0;
    // Each entry is kind, pass, position. The nine CP_VALUES entries are three rounds over
    // positions 1 to 3, one for each of the passes 0, 1 and 2; they look alike because their pass
    // is given as -1. Then come passes 0 and 1 with positions 1 to 3 each, and the geometry hint
    // closes the list. Position 0 gets no entry.
    ASSERT_EQ(At(2, 2).SetParams(v), 0);
    // The finished product's 22 recomputes volumes (0, passes 0 to 2) and lengths (6, passes 0
    // and 1) nested, before the owner hears of it.
    EXPECT_EQ(owner.calls,
              (std::vector<SHintCall>{{CP_PRODUCT_SIDES, 2, 2},  {CP_SECTION_POSITIONS, 2, 2}, {CP_VALUES, -1, 1},
                                      {CP_VALUES, -1, 2},        {CP_VALUES, -1, 3},           {CP_VALUES, -1, 1},
                                      {CP_VALUES, -1, 2},        {CP_VALUES, -1, 3},           {CP_VALUES, -1, 1},
                                      {CP_VALUES, -1, 2},        {CP_VALUES, -1, 3},           {CP_PRODUCT_SIDES, 0, 1},
                                      {CP_PRODUCT_SIDES, 0, 2},  {CP_PRODUCT_SIDES, 0, 3},     {CP_PRODUCT_SIDES, 1, 1},
                                      {CP_PRODUCT_SIDES, 1, 2},  {CP_PRODUCT_SIDES, 1, 3},     {CP_FP_GEOMETRY, 2, 2}}));
    owner.calls.clear();
    // Pass 1 is not the finished product, so no recomputation is nested here. Five fields change
    // in one call, yet four hints arrive, one for each kind.
    v = At(1, 2).GetParams();
    v.length += 5.0;
    v.fillet_radius = 4.0;
    v.volume = 1.0;
    v.spread_table = 2;
    v.impression_position = 7.0;
    ASSERT_EQ(At(1, 2).SetParams(v), 0);
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{
                               {CP_VALUES, -1, 2}, {CP_PRODUCT_TOOLS, 1, 2}, {CP_PRODUCT_SIDES, 1, 2},
                               {CP_PRODUCT_CACHES, 1, 2}}));
}

TEST(Walzposition, WithoutAPlanChangesApplyQuietly)
{
    auto p = CWalzposition::CWalzpositionFromData(SRPParams{}, SectionRecord(SECTION_ROUND, 100.0));
    SRPParams v = p->GetParams();
    // The same length 2.0 is refused with code 2 for position 3 of a plan.
    v.length = 2.0; // no position index without a plan: no length bound
    EXPECT_EQ(p->SetParams(v), 0);
    EXPECT_EQ(p->GetParams().length, 2.0);
}

TEST_F(PositionInPlan, ChangeSectionType)
{
    CWalzposition& oval = At(1, 2);
    // Set before the change, so that the transfer to the new section can be seen further down.
    oval.GetQuerschnitt()->SetSelected(1);
    EXPECT_EQ(oval.ChangeSectionType(SECTION_OVAL), 1);
    EXPECT_EQ(oval.ChangeSectionType(0x7), 2) << "no such shape";
    EXPECT_EQ(oval.ChangeSectionType(0x18), 2) << "round edges on an oval";
    // The list of calls is not cleared after the three attempts above, so the comparison below
    // also proves that results 1 and 2 sent no hint.
    ASSERT_EQ(oval.ChangeSectionType(SECTION_LENS), 0);
    // Fetched again after the change, because a new shape means a new section object; a pointer
    // taken earlier must not be used any more.
    const CQuerschnitt* lens = oval.GetQuerschnitt();
    EXPECT_EQ(lens->GetRuntimeClass(), RUNTIME_CLASS(CLinse));
    // The lens starts with ratio 1.5; its hint 20 redistributes column 2 at once, which gives
    // it the ratio of the column's spread.
    EXPECT_NE(lens->GetCSdata().ratio, 1.5);
    EXPECT_EQ(lens->GetCSdata().ratio, plan->CalcSectionRatio(1, 2));
    EXPECT_EQ(lens->GetSelected(), 1) << "the selection moves to the new section";
    EXPECT_EQ(lens->GetPosition(), &oval);
    EXPECT_EQ(lens->GetPlan(), plan.get());
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_POSITION_PRODUCT_SIDE, 1, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 2, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 1, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 2, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 1, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 2, 2},
                                                   {CP_POSITION_PRODUCT_SIDE, 1, 2},
                                                   {CP_REDUCTION, -1, 2}}));

    owner.calls.clear();
    ASSERT_EQ(At(1, 3).ChangeSectionType(0x22), 0) << "same shape: through the section's setter";
    EXPECT_EQ(At(1, 3).GetQuerschnitt()->GetType(), 0x22u);
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_POSITION_PRODUCT_SIDE, 1, 3}}));

    owner.calls.clear();
    // Unlike 0x22, this word names another shape, so the section object is replaced by a CFlach.
    ASSERT_EQ(At(1, 3).ChangeSectionType(0x64), 0);
    EXPECT_EQ(At(1, 3).GetQuerschnitt()->GetType(), 0x64u) << "a new shape carries the word's options";
    EXPECT_EQ(At(1, 3).GetQuerschnitt()->GetRuntimeClass(), RUNTIME_CLASS(CFlach));
}

TEST(Walzposition, EqualityAndDifferenceScore)
{
    auto a = CWalzposition::CWalzpositionFromData(SRPParams{}, SectionRecord(SECTION_SQUARE, 100.0));
    auto b = CWalzposition::CWalzpositionCopy(*a);
    EXPECT_TRUE(a->IsEqual(*b));
    EXPECT_EQ(a->DifferenceScore(*b), 0);
    SRPParams v = b->GetParams();
    v.length += 0.5;
    b->SetParams(v);
    EXPECT_FALSE(a->IsEqual(*b)) << "exact";
    EXPECT_EQ(a->DifferenceScore(*b), 0) << "within 1 mm";
    // The length now differs by 0.5 + 1.0 = 1.5 mm and the fillet radius by more than its
    // tolerance. Each counts 1, which makes 2.
    v.length += 1.0;
    v.fillet_radius = 2.0;
    b->SetParams(v);
    EXPECT_EQ(a->DifferenceScore(*b), 2);
    // Both positions start from the same SRPParams, and a was never altered, so the 22 points come
    // from the sections alone.
    auto c = CWalzposition::CWalzpositionFromData(SRPParams{}, SectionRecord(SECTION_OVAL, 150.0));
    EXPECT_EQ(a->DifferenceScore(*c), 10 + 2 + 10) << "shape, type word and area";
}

TEST(Walzposition, RecordBytes)
{
    auto section = std::make_unique<CKreis>();
    SCSData d = section->GetCSdata();
    d.target_area = 314.0;
    d.area = 314.0;
    d.ratio = 1.0;
    d.reduction = 0.2;
    d.flash_corner_radius_front = 2.5;
    d.flash_corner_radius_rear = 3.5;
    d.flash_radii_set = 1;
    d.draft_angle_set = 1;
    section->OverwriteCSdata(d);
    CWalzposition p;
    // The position takes ownership here; "section" is null afterwards, so its data has to be set
    // before.
    p.SetQuerschnitt(std::move(section));
    // These values repeat the defaults of SPositionFields, from which the expected bytes are
    // written. Changing one side alone breaks the comparison.
    SRPParams v;
    v.length = 50.0;
    v.fillet_radius = 10.0;
    v.relative_motion = 0.05;
    v.impression_length = 48.0;
    v.roll_angle = 0.25;
    v.attack_angle = 0.125;
    v.volume = 15000.0;
    v.height_fillet_radius = 7.5;
    v.width_fillet_radius = 99.0; // not stored
    v.length_correction = 1.25;
    v.reduction_linked = 1;
    v.spread_table = 3;
    p.SetParamsDirect(v);

    ArchiveBytes expected;
    expected.newClass("CWalzposition").newClass("CKreis");
    SectionFields(expected, SECTION_ROUND, 314.0, 1.0);
    PositionFields(expected, SPositionFields{});
    CArchive out;
    out.WriteObject(&p);
    EXPECT_EQ(out.GetData(), expected.bytes);
    // A class tag takes 6 bytes plus the letters of the name: 19 for CWalzposition and 12 for
    // CKreis. The whole record is 31 + 317 + 234 = 582 bytes.
    const std::size_t tags = (6 + 13) + (6 + 6); // the two class tags
    EXPECT_EQ(expected.bytes.size() - tags - 317, 234u);
}

TEST(Walzposition, LoadingFixesFilletsAndFlashRadii)
{
    ArchiveBytes b;
    b.newClass("CWalzposition").newClass("COval");
    SectionFields(b, SECTION_OVAL, 200.0, 2.0);
    // The ratio is stored twice in this record, 2.0 with the section and 1.8 with the position.
    // After loading, the position's 1.8 counts.
    SPositionFields f;
    f.flashFront = 0.0;
    f.flashRear = 0.0;
    f.ratio = 1.8;
    PositionFields(b, f);
    CArchive in{std::span<const std::uint8_t>(b.bytes)};
    const std::unique_ptr<CWalzposition> p = in.ReadOwnedObjectAs<CWalzposition>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    // The width radius is not part of the record; after loading it equals the height radius, 7.5.
    EXPECT_EQ(p->GetParams().width_fillet_radius, 7.5);
    EXPECT_EQ(p->GetParams().fillet_radius_limited, 0);
    EXPECT_EQ(p->GetParams().reduction_linked, 1);
    const SCSData& d = p->GetQuerschnitt()->GetCSdata();
    // Both flash radii were written as 0 and come back as 1.0.
    EXPECT_EQ(d.flash_corner_radius_front, 1.0);
    EXPECT_EQ(d.flash_corner_radius_rear, 1.0);
    EXPECT_EQ(d.ratio, 1.8);
    EXPECT_EQ(d.reduction, 0.2);
    EXPECT_EQ(d.flash_radii_set, 1);
    EXPECT_EQ(p->GetQuerschnitt()->GetPosition(), p.get());
    // Exactly one observer: loading must connect the section to its position, and must not do so
    // twice.
    EXPECT_EQ(p->GetQuerschnitt()->GetObservers().size(), 1u);
}

TEST(Walzposition, DamagedRecordsThrowAndChangeNothing)
{
    ArchiveBytes good;
    good.newClass("CWalzposition").newClass("CKreis");
    SectionFields(good, SECTION_ROUND, 100.0, 1.0);
    PositionFields(good, SPositionFields{});

    ArchiveBytes nullSection;
    nullSection.newClass("CWalzposition").nullObject();
    PositionFields(nullSection, SPositionFields{});
    ArchiveBytes otherClass;
    otherClass.newClass("CWalzposition").newClass("CGeoVertex");

    // Only the last byte is cut off, so nearly everything has been read when the error comes. A
    // reader that wrote straight into the object would leave it half changed.
    std::vector<std::uint8_t> truncated(good.bytes.begin(), good.bytes.end() - 1);
    for (const auto& [why, bytes] : {std::pair{"a null section", nullSection.bytes},
                                     std::pair{"a section that is no shape", otherClass.bytes},
                                     std::pair{"one byte short", truncated}}) {
        SCOPED_TRACE(why);
        CArchive in{std::span<const std::uint8_t>(bytes)};
        EXPECT_THROW(in.ReadOwnedObjectAs<CWalzposition>(), CArchiveException);
    }
    // In place: the position keeps its values and section.
    auto p = CWalzposition::CWalzpositionFromData(SRPParams{}, SectionRecord(SECTION_SQUARE, 64.0));
    const CQuerschnitt* section = p->GetQuerschnitt();
    // Serialize reads the content without the class tag, so the 6 + 13 bytes of the tag are
    // skipped.
    CArchive in{std::span<const std::uint8_t>(truncated).subspan(6 + 13)};
    EXPECT_THROW(p->Serialize(in), CArchiveException);
    EXPECT_EQ(p->GetQuerschnitt(), section);
    // 1.0 is the length the position began with; the damaged record carries 50.
    EXPECT_EQ(p->GetParams().length, 1.0);
}

} // namespace
