/*
 * Checks the roll dimensions at three levels: the bare record as ValidateRollDimensions completes
 * it, edits through SetData on rolls that sit in a plan, and the archive bytes. The bare tests
 * share one default record and blank the fields they want filled in. The plan tests start from a
 * baseline set with SetDataDirect, which sends the owner no hint, then compare SetData's result
 * code with the hints the recording owner collected. The archive tests compare against a record
 * built byte by byte, so a changed field order or size shows up at once.
 */
#include "rolling/Walzenabmessung.h"

#include "PlanFixtures.h"
#include "RecordBytes.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numbers>

using namespace plantest;

namespace {

STDData Defaults()
{
    STDData d;
    InitRollDimensions(d);
    return d;
}

// The outer diameter is 370, yet the groove stays at 285 and not the 270 of the 370 row: the
// standard row is taken only when something in the groove is left open.
TEST(Walzenabmessung, ConstructorDefaultsAreComplete)
{
    const CWalzenabmessung rolls;
    const STDData& d = rolls.GetData();
    EXPECT_EQ(rolls.GetName(), CString("Tool segment"));
    EXPECT_EQ(d.outer_diameter, 370.0);
    EXPECT_EQ(d.default_flash_corner_radius, 5.0);
    EXPECT_EQ(d.segment_angle[4], std::numbers::pi / 2);
    EXPECT_EQ(d.groove_inner_diameter, 285.0) << "a complete record keeps its groove";
    EXPECT_EQ(d.tongue_inner_diameter, 286.0);
    EXPECT_EQ(d.leading_groove_radius, 1000.0);
}

TEST(Walzenabmessung, ValidateFillsTheGrooveAndTakesTheStandardRow)
{
    struct SCase {
        const char* why;
        double outer;
        double key;
        double grooveInner;
        double expectInner, expectOuter, expectKey, expectTongueDepth, expectGround, expectTongueInner;
    };
    // In each case the tongue depth comes out one less than the key depth. Without a row the
    // tongue's inner diameter is the groove's plus 1 (300 gives 301, 290 gives 291); with a row
    // the two are equal. 556 lies near both the 553 and the 560 row, so the order of the rows
    // decides.
    const SCase cases[] = {
        {"372: the 370 row", 372.0, 0.0, 0.0, 270.0, 310.0, 6.0, 5.0, 0.5, 270.0},
        {"556: the 560 row comes first", 556.0, 0.0, 0.0, 420.0, 480.0, 10.0, 9.0, 0.5, 420.0},
        {"550: the 553 row", 550.0, 0.0, 0.0, 408.0, 462.0, 9.0, 8.0, 1.0, 408.0},
        {"no row: derived from the diameters", 400.0, 0.0, 0.0, 300.0, 340.0, 6.0, 5.0, 0.5, 301.0},
        {"depth 0 with a groove: at least 6", 400.0, 0.0, 290.0, 290.0, 340.0, 6.0, 5.0, 0.5, 291.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        STDData d = Defaults();
        d.outer_diameter = c.outer;
        d.inner_diameter = 240.0;
        // The defaults hold a complete groove, so every groove field has to be blanked here or
        // nothing would be filled in. The last case keeps its 290 and still gets the same outer
        // diameter, 340, as the case without a groove.
        d.groove_inner_diameter = c.grooveInner;
        d.groove_outer_diameter = 0.0;
        d.key_groove_depth = c.key;
        d.chamfer_depth = 0.0;
        d.groove_ground_radius = 0.0;
        d.tongue_inner_diameter = 0.0;
        d.tongue_depth = 0.0;
        ValidateRollDimensions(d);
        EXPECT_EQ(d.groove_inner_diameter, c.expectInner);
        EXPECT_EQ(d.groove_outer_diameter, c.expectOuter);
        EXPECT_EQ(d.key_groove_depth, c.expectKey);
        EXPECT_EQ(d.tongue_depth, c.expectTongueDepth);
        EXPECT_EQ(d.groove_ground_radius, c.expectGround);
        EXPECT_EQ(d.tongue_inner_diameter, c.expectTongueInner);
        EXPECT_EQ(d.chamfer_depth, 1.0);
    }
}

class RollsInPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        plan = BuildPlan(2, ThreeRounds());
        plan->SetOwner(&owner);
        owner.calls.clear();
        STDData d = Defaults();
        // Sets the limits the result cases rely on: corner radii up to 3 x 3 = 9, so 9.5 is
        // rejected, and segment widths from 4 x 3 = 12, so 10 is rejected.
        d.default_flash_corner_radius = 3.0;
        rolls().SetDataDirect(d);
    }
    CWalzenabmessung& rolls() { return *plan->GetRollDimensions(); }

    std::unique_ptr<CKaliberplan> plan;
    CRecordingOwner owner;
};

// Without a groove (key depth 0) unless the case says so. A rejected field collects no hint,
// so alone it gives 1; with an accepted change beside it, its code.
TEST_F(RollsInPlan, ResultsOfSetData)
{
    // alone is the result of the edit by itself, withHint the result once an accepted change is
    // sent with it. A withHint of 0 marks an edit that is accepted.
    struct SCase {
        const char* why;
        bool groove;
        void (*edit)(STDData&);
        int alone;
        int withHint;
    };
    const SCase cases[] = {
        {"corner radius with the shaft beyond the roll", false, [](STDData& d) { d.outer_diameter = 242.0; }, 1, 2},
        {"corner radius above 3 x flash radius", false, [](STDData& d) { d.front_corner_radius[2] = 9.5; }, 1, 4},
        {"flash size", false, [](STDData& d) { d.flash_size = 51.0; }, 1, 5},
        {"cutter radius", false, [](STDData& d) { d.cutter_radius = 21.0; }, 1, 7},
        {"segment width below 4 x flash radius", false, [](STDData& d) { d.segment_width[0] = 10.0; }, 1, 8},
        {"segment width 0 is accepted", false, [](STDData& d) { d.segment_width[0] = 0.0; }, 0, 0},
        {"segment angle", false, [](STDData& d) { d.segment_angle[3] = 7.0; }, 1, 9},
        {"leading groove depth", false, [](STDData& d) { d.default_leading_groove_depth = 11.0; }, 1, 10},
        {"flash corner radius", false, [](STDData& d) { d.default_flash_corner_radius = 41.0; }, 1, 11},
        {"leading groove radius", false, [](STDData& d) { d.leading_groove_radius = -1.0; }, 1, 11},
        {"draft angle", false, [](STDData& d) { d.default_draft_angle = 1.0; }, 1, 12},
        {"a later rejection wins", false, [](STDData& d) { d.flash_size = 51.0; d.cutter_radius = 21.0; }, 1, 7},
        {"a smaller flash size moves the groove: its hint carries the code", true,
         [](STDData& d) { d.flash_size = 51.0; }, 5, 5},
        {"the groove cannot fit", true, [](STDData& d) { d.inner_diameter = 380.0; }, 1, 14},
        {"not finite", false, [](STDData& d) { d.cutter_radius = std::numeric_limits<double>::quiet_NaN(); }, 100, 100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // gtest runs SetUp once per test, so it is called again to give each case a fresh plan and
        // an empty list of hints.
        SetUp();
        if (!c.groove) {
            STDData d = rolls().GetData();
            d.key_groove_depth = 0.0;
            // SetDataDirect lets a key depth of 0 stand, where ValidateRollDimensions would raise
            // it to 6 and bring the groove back.
            rolls().SetDataDirect(d);
        }
        const STDData before = rolls().GetData();
        STDData d = before;
        c.edit(d);
        EXPECT_EQ(rolls().SetData(d), c.alone);
        // d still holds the rejected edit. The result changes from 1 to the edit's own code only
        // because same_angle now adds a hint.
        if (c.alone != 0) {
            d.same_angle = 0; // an accepted change beside it
            EXPECT_EQ(rolls().SetData(d), c.withHint);
        }
        // A rejection is all or nothing: the valid same_angle change is not applied either, and
        // the owner hears of nothing.
        if (c.withHint != 0) {
            EXPECT_EQ(std::memcmp(&rolls().GetData(), &before, sizeof before), 0);
            EXPECT_TRUE(owner.calls.empty());
        }
    }
}

// The result 1 also means that no change was found. outer_front_radius is not compared, so a new
// value in it alone counts as no change.
TEST_F(RollsInPlan, UnchangedAndUncomparedFields)
{
    STDData d = rolls().GetData();
    EXPECT_EQ(rolls().SetData(d), 1);
    d.outer_front_radius = 9.0;
    EXPECT_EQ(rolls().SetData(d), 1);
    EXPECT_EQ(rolls().GetData().outer_front_radius, 5.0) << "not applied";
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(RollsInPlan, WithoutAGrooveARejectionAloneLeavesNoHint)
{
    STDData d = rolls().GetData();
    d.key_groove_depth = 0.0;
    rolls().SetDataDirect(d);
    d.inner_diameter = 400.0;
    EXPECT_EQ(rolls().SetData(d), 1) << "rejected, but no hint was collected";
    // The cutter radius is valid and supplies the hint, so the shaft's rejection now shows as 3.
    // The cutter keeps its 5.1, since the whole edit is refused.
    d.cutter_radius = 4.0;
    EXPECT_EQ(rolls().SetData(d), 3);
    EXPECT_EQ(rolls().GetData().cutter_radius, 5.1);
    d = rolls().GetData();
    d.groove_inner_diameter = 1.0; // no groove: nothing fitted
    d.cutter_radius = 4.0;
    EXPECT_EQ(rolls().SetData(d), 0);
    EXPECT_EQ(rolls().GetData().groove_inner_diameter, 1.0);
}

// The old groove from 285 to 325 would begin inside the new shaft of 300. It moves to 300 + 4 =
// 304 and keeps its width of 40, which gives 344; the tongue follows at 305.
TEST_F(RollsInPlan, TheGrooveMovesWithTheShaft)
{
    STDData d = rolls().GetData();
    d.inner_diameter = 300.0;
    ASSERT_EQ(rolls().SetData(d), 0);
    EXPECT_EQ(rolls().GetData().groove_inner_diameter, 304.0);
    EXPECT_EQ(rolls().GetData().groove_outer_diameter, 344.0);
    EXPECT_EQ(rolls().GetData().tongue_inner_diameter, 305.0);
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_FRONT_VIEWS, -1, -1}, {CP_ALL_TOOLS, -1, -1}}));
}

TEST_F(RollsInPlan, SegmentHintsNameTheSegmentAndReachTheLastProduct)
{
    // The caches are filled first, so that an empty one afterwards proves it was dropped and not
    // just never built.
    FillCaches(*plan);
    STDData d = rolls().GetData();
    d.segment_angle[1] = 1.0;  // (3, 2): segment 2 is the pass count here
    d.segment_width[0] = 0.0;  // (7, 1)
    ASSERT_EQ(rolls().SetData(d), 0);
    // Hints count segments from 1: segment_angle[1] is reported as 2 and segment_width[0] as 1.
    EXPECT_EQ(owner.calls, (std::vector<SHintCall>{{CP_PRODUCT_TOOLS, 2, -1}, {CP_PRODUCT_GROOVES, 1, -1}}));
    EXPECT_EQ(plan->GetProduct(2)->GetCachedGeometry(CACHE_UPPER_GROOVE), nullptr);
    EXPECT_NE(plan->GetProduct(0)->GetCachedGeometry(CACHE_UPPER_GROOVE), nullptr);
}

// Builds the expected record by hand. Angles are stored in degrees although the data holds
// radians, and there is a single corner radius for all five segments.
ArchiveBytes RollRecord(const double corner, double angleDegrees, double grooveInner, double key)
{
    ArchiveBytes b;
    b.newClass("CWalzenabmessung").u8(1).u8(0);
    Zeros(b, 28);
    for (double v : {370.0, 240.0, corner, 3.0, 3.0, 3.1})
        F64(b, v);
    for (int i = 0; i < 5; ++i)
        F64(b, 100.0 + i);
    for (int i = 0; i < 5; ++i)
        F64(b, angleDegrees);
    for (double v : {1.5, 0.0, 5.1, grooveInner, 325.0, key, 1.0, 0.5, 286.0, 5.0})
        F64(b, v);
    return Zeros(b, 32);
}

TEST(Walzenabmessung, RecordBytes)
{
    CWalzenabmessung rolls;
    STDData d = rolls.GetData();
    d.same_width = 1;
    d.same_angle = 0;
    d.same_corner_radius = 0; // not stored
    d.default_flash_corner_radius = 3.0;
    d.cutter_radius = 3.1;
    d.outer_front_radius = 7.0; // not stored
    // Different values per segment make a swapped or skipped index visible. Of the corner radii 5
    // to 9 only the first is stored.
    for (int i = 0; i < 5; ++i) {
        d.segment_width[i] = 100.0 + i;
        d.front_corner_radius[i] = 5.0 + i;
    }
    d.default_leading_groove_depth = 1.5;
    d.leading_groove_radius = 5.1;
    rolls.SetDataDirect(d);
    const ArchiveBytes expected = RollRecord(5.0, 90.0, 285.0, 6.0);
    CArchive out;
    out.WriteObject(&rolls);
    EXPECT_EQ(out.GetData(), expected.bytes);
    // The header is 6 bytes plus the 16 letters of the class name. The body is 2 + 28 bytes, 26
    // doubles (208 bytes) and 32 closing bytes, 270 in all.
    EXPECT_EQ(expected.bytes.size() - (6 + 16), 270u);

    CArchive in{std::span<const std::uint8_t>(expected.bytes)};
    const auto back = in.ReadOwnedObjectAs<CWalzenabmessung>();
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back->GetData().front_corner_radius[i], 5.0) << "the first corner radius goes into all";
        EXPECT_EQ(back->GetData().segment_angle[i], std::numbers::pi / 2);
        EXPECT_EQ(back->GetData().segment_width[i], 100.0 + i);
    }
    EXPECT_EQ(back->GetData().outer_front_radius, 5.0) << "not stored: the constructor's";
    EXPECT_EQ(back->GetData().same_width, 1);
}

TEST(Walzenabmessung, LoadingCompletesTheGrooveAndDamageChangesNothing)
{
    // A key depth of 0 makes loading complete the groove. At an outer diameter of 370 the standard
    // row replaces the stored 290 with 270, unlike the 400 case above, which has no row and keeps
    // it.
    const ArchiveBytes noGroove = RollRecord(5.0, 90.0, 290.0, 0.0);
    CArchive in{std::span<const std::uint8_t>(noGroove.bytes)};
    const auto loaded = in.ReadOwnedObjectAs<CWalzenabmessung>();
    EXPECT_EQ(loaded->GetData().key_groove_depth, 6.0) << "at least 6, then the 370 row";
    EXPECT_EQ(loaded->GetData().groove_inner_diameter, 270.0);

    CWalzenabmessung rolls;
    const STDData before = rolls.GetData();
    // Serialize reads the body only, so the class header is cut off first.
    const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(noGroove.bytes).subspan(6 + 16);
    // The missing byte belongs to the closing zeros, after the last value. Reading therefore fails
    // when all the numbers have already been read, and the rolls may take them over only once the
    // whole record is in.
    CArchive shortIn{body.first(body.size() - 1)};
    EXPECT_THROW(rolls.Serialize(shortIn), CArchiveException);
    EXPECT_EQ(std::memcmp(&rolls.GetData(), &before, sizeof before), 0);
}

} // namespace
