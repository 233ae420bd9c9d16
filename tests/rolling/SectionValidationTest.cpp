/*
 * Checks how an edited section record is judged and applied. SetCSdata runs on a section that
 * already holds a record, while CheckSectionEdit takes the old and the new record and shows the
 * derived data, hints and rebuild flag without a section. The tests build a start record, change a
 * few members in a copy and compare the outcome. Result 0 means accepted, 1 nothing to apply, and
 * the higher codes tell why the edit was refused.
 */
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionValidation.h"

#include "foundation/Output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <limits>
#include <string>
#include <vector>

namespace {

// A section whose record is put in place directly, as a loaded or built one would be. Its
// outline is a quarter circle of the area, or none when `buildable` is false.
class PlacedSection : public CQuerschnitt {
public:
    // Writes m_data directly, so the start record does not pass through the checks under test.
    explicit PlacedSection(const SCSData& data) { m_data = data; }
    int BuildContour() override
    {
        if (!buildable)
            return 0;
        // Radius of the circle with the record's area, about 12.62 for 500. Both half sizes follow
        // it so that the record agrees with the outline.
        const double r = std::sqrt(m_data.area / std::numbers::pi);
        m_data.half_height = m_data.half_width = r;
        Work().Add(std::make_unique<CCircle>(CVertex{0, 0, 0}, CVertex{0, r, 0}, CVertex{r, 0, 0}, -r));
        return 1;
    }
    bool buildable = true;
};

// A built 500 mm² section: half height 10, half width 15, 5 % reduction, symmetric.
SCSData Built(std::uint32_t type)
{
    SCSData d;
    // Defaults come first, then the sizes that the limits are measured against: corrections are
    // compared with half width 15 and half height 10, and the 5 % reduction clears the 3 % that
    // round edges need.
    CQuerschnitt::InitSectionData(d);
    d.type = type;
    d.area = d.target_area = 500.0;
    d.half_height = d.min_half_height = d.max_half_height = d.mean_half_height = 10.0;
    d.half_width = 15.0;
    d.flash_corner_radius_front = d.flash_corner_radius_rear = 1.0;
    d.ratio = 1.5;
    d.reduction = 0.05;
    // 1.0 is the neutral value here: a symmetric section with an entry changed to 2.0 is refused
    // with 15.
    for (int i = 0; i < 5; ++i)
        d.asym_top[i] = d.asym_bottom[i] = 1.0;
    return d;
}

// Compares bytes, so a change in any member shows without a member list; 0.0 and -0.0 count as
// different.
bool SameRecord(const SCSData& a, const SCSData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Collects the lines written to the output channels while alive.
class OutputLines {
public:
    OutputLines()
    {
        SetOutputCallback([this](std::int32_t channel, const CString& text) {
            lines.push_back(std::to_string(channel) + ": " + text.ToUtf8());
        });
    }
    // Replaces the callback that captured this; otherwise a later output line would be pushed into
    // a destroyed object.
    ~OutputLines() { SetOutputCallback({}); }
    std::vector<std::string> lines;
};

TEST(SetCSdata, ResultsAndRejectionLine)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* why;
        std::uint32_t type;
        void (*edit)(SCSData&);
        int result;
    };
    // Several rows sit on both sides of a limit. With half width 15, a correction of -9.0 is -0.6
    // half widths and gives 8, while -7.5 is -0.5 and passes. With half height 10, a height
    // correction may go down to -18.0, so -18.5 gives 9. Changing a value the section does not
    // use, such as the ratio of a square, returns 1. The last two rows break two rules at once and
    // fix which code wins: 2 over 8, and 15 over 2.
    const Case cases[] = {
        {"identical record", 0x2, [](SCSData&) {}, 1},
        {"target area below 1e-6", 0x2, [](SCSData& d) { d.target_area = 0.0000005; }, 18},
        {"round edges on a square", 0x2, [](SCSData& d) { d.type = 0x12; }, 0},
        {"round edges below 3 % reduction", 0x2, [](SCSData& d) { d.type = 0x12, d.reduction = 0.02; }, 10},
        {"round edges on a lens", 0x3, [](SCSData& d) { d.type = 0x13; }, 10},
        {"square to rhomb", 0x2, [](SCSData& d) { d.type = 0x6; }, 2},
        {"leading groove 6 at half height 10", 0x44, [](SCSData& d) { d.leading_groove_depth = 6.0; }, 7},
        {"leading groove 4.9 at half height 10", 0x44, [](SCSData& d) { d.leading_groove_depth = 4.9; }, 0},
        {"leading groove without its bit raises nothing", 0x4, [](SCSData& d) { d.leading_groove_depth = 4.9; }, 1},
        {"width correction -0.6 half widths", 0x2, [](SCSData& d) { d.width_correction = -9.0; }, 8},
        {"width correction -0.5 half widths", 0x2, [](SCSData& d) { d.width_correction = -7.5; }, 0},
        {"width correction above the half width", 0x2, [](SCSData& d) { d.width_correction = 15.5; }, 8},
        {"height correction -1.8 x (10 - 0)", 0x2, [](SCSData& d) { d.height_correction = -18.0; }, 0},
        {"height correction below it", 0x2, [](SCSData& d) { d.height_correction = -18.5; }, 9},
        {"height correction above the mean half height", 0x2, [](SCSData& d) { d.height_correction = 10.5; }, 9},
        {"disc skew on a flat square", 0x4, [](SCSData& d) { d.top_skew = SKEW_DISC; }, 16},
        {"disc skew on an oval", 0x8, [](SCSData& d) { d.top_skew = SKEW_DISC; }, 0},
        {"asymmetric value on a symmetric section", 0x2, [](SCSData& d) { d.asym_top[0] = 2.0; }, 15},
        {"asymmetric value on a top-asymmetric one", 0x82, [](SCSData& d) { d.asym_bottom[4] = 3.0; }, 0},
        {"top radius flag on a flat square", 0x4, [](SCSData& d) { d.top_radius_set = 1; }, 12},
        {"diagonal radius flag on a square", 0x2, [](SCSData& d) { d.diagonal_radius_set = 1; }, 13},
        {"side radius flag on a lens", 0x3, [](SCSData& d) { d.side_radius_set = 1; }, 14},
        {"diagonal radius flag on a flat square", 0x4, [](SCSData& d) { d.diagonal_radius_set = 1; }, 0},
        {"draft angle on a rhomb word with a leading groove", 0x46, [](SCSData& d) { d.draft_angle = 0.1; }, 11},
        {"ratio of a square raises nothing", 0x2, [](SCSData& d) { d.ratio = 2.0; }, 1},
        {"ratio of a lens", 0x3, [](SCSData& d) { d.ratio = 2.0; }, 0},
        {"infinite draft angle", 0x2, [](SCSData& d) { d.draft_angle = kInf; }, 100},
        {"NaN computed member", 0x2, [](SCSData& d) { d.half_width = std::nan(""); }, 100},
        {"NaN asymmetric value", 0x82, [](SCSData& d) { d.asym_bottom[2] = std::nan(""); }, 100},
        {"infinite asymmetric value", 0x82, [](SCSData& d) { d.asym_top[4] = -kInf; }, 100},
        {"bad width correction, then a shape change", 0x2,
         [](SCSData& d) { d.width_correction = -9.0, d.type = 0x6; }, 2},
        {"shape change, then asymmetric values without a side", 0x2,
         [](SCSData& d) { d.type = 0x6, d.asym_bottom[0] = 0.5; }, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PlacedSection section(Built(c.type));
        // A copy, so it still holds the old values after SetCSdata has run.
        const SCSData before = section.GetCSdata();
        SCSData edited = before;
        c.edit(edited);
        OutputLines output;
        EXPECT_EQ(section.SetCSdata(edited, 1), c.result);
        // This includes result 1: a changed value that counts as no change is not stored either.
        if (c.result != 0) {
            EXPECT_TRUE(SameRecord(section.GetCSdata(), before)) << "a rejected record is not applied";
        }
        // Accepted, unchanged and non-finite records stay silent. The other codes write one line
        // to channel 11, and comparing the whole vector rules out a second one.
        if (c.result == 0 || c.result == 1 || c.result == 100) {
            EXPECT_TRUE(output.lines.empty());
        } else {
            EXPECT_EQ(output.lines, std::vector<std::string>{"11: SetCSdata error code: " + std::to_string(c.result)});
        }
    }
}

TEST(SetCSdata, AppliedRecordTakesWhatTheChecksDerive)
{
    {
        SCOPED_TRACE("a new target area is also the build area");
        PlacedSection section(Built(0x5));
        SCSData d = section.GetCSdata();
        d.target_area = 620.0;
        ASSERT_EQ(section.SetCSdata(d, 0), 0);
        EXPECT_EQ(section.GetCSdata().area, 620.0);
    }
    {
        SCOPED_TRACE("a new option clears the explicit radius flags");
        SCSData start = Built(0x2);
        // Both flags are on in the start record and in the edited copy, so the zeros below must
        // come from the call.
        start.top_radius_set = start.side_radius_set = 1;
        PlacedSection section(start);
        SCSData d = start;
        d.type = 0x12;
        ASSERT_EQ(section.SetCSdata(d, 0), 0);
        EXPECT_EQ(section.GetCSdata().top_radius_set, 0);
        EXPECT_EQ(section.GetCSdata().side_radius_set, 0);
    }
    {
        SCOPED_TRACE("a skew sets its side's asymmetric bit, no skew clears it");
        PlacedSection section(Built(0x8));
        SCSData d = section.GetCSdata();
        d.top_skew = SKEW_DISC;
        d.bottom_skew = SKEW_FLAT;
        ASSERT_EQ(section.SetCSdata(d, 0), 0);
        // Shape 0x8 plus 0x80 for the top skew and 0x100 for the bottom one.
        EXPECT_EQ(section.GetCSdata().type, 0x188u);
        // Read back because the call changed the type word; the old copy would submit it without
        // the asymmetric bits.
        d = section.GetCSdata();
        d.top_skew = SKEW_NONE;
        ASSERT_EQ(section.SetCSdata(d, 0), 0);
        EXPECT_EQ(section.GetCSdata().type, 0x108u);
    }
    {
        SCOPED_TRACE("a new draft angle becomes individual");
        PlacedSection section(Built(0x21));
        SCSData d = section.GetCSdata();
        d.draft_angle = 0.05;
        ASSERT_EQ(section.SetCSdata(d, 0), 0);
        EXPECT_EQ(section.GetCSdata().draft_angle_set, 1);
    }
}

// Only a plain square or rhomb takes its top or side radius as corner radius, only a plain flat
// square or rectangle its diagonal radius.
TEST(SetCSdata, CornerRadiusFollowsTheExplicitRadius)
{
    enum Which { Top, Side, Diagonal };
    struct Case {
        std::uint32_t type;
        Which which;
        bool copied;
    };
    const Case cases[] = {
        {0x2, Top, true},       {0x6, Side, true},      {0x12, Top, false},    {0x22, Side, false},
        {0x4, Diagonal, true},  {0x5, Diagonal, true},  {0x15, Diagonal, false}, {0x3, Top, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type << ", radius " << c.which);
        SCSData start = Built(c.type);
        // With the flags already on, the edit moves one radius value and no flag, so the outcome
        // depends on the type word and the radius chosen.
        start.top_radius_set = start.side_radius_set = start.diagonal_radius_set = 1;
        start.corner_radius = 1.0;
        PlacedSection section(start);
        SCSData d = start;
        (c.which == Top ? d.top_radius : c.which == Side ? d.side_radius : d.diagonal_radius) = 4.0;
        const SCSEditCheck check = CheckSectionEdit(start, d);
        ASSERT_EQ(check.result, 0);
        // The plain square 0x2 takes 4.0 from its top radius; with round edges, 0x12, the same
        // edit leaves the starting 1.0.
        EXPECT_EQ(check.data.corner_radius, c.copied ? 4.0 : 1.0);
        EXPECT_TRUE(check.rebuild);
        // The code follows the edited radius, 3 for top, 4 for side, 5 for diagonal, even where
        // corner_radius was not copied.
        EXPECT_EQ(check.retryCode, c.which == Top ? 3 : c.which == Side ? 4 : 5);
    }
}

TEST(SetCSdata, HintsRaised)
{
    const auto hints = [](std::initializer_list<CPChangeHint> kinds) {
        CPHintSet set;
        for (const CPChangeHint kind : kinds)
            set.Add(kind);
        return set;
    };
    struct Case {
        const char* why;
        std::uint32_t type;
        void (*edit)(SCSData&);
        CPHintSet expected;
        bool rebuild;
    };
    // Hints and rebuild are judged apart: a flash radius or the reduction raises hints without a
    // rebuild, while a skew or a new target area asks for both. Where a row edits two members, the
    // expected set covers both together. The draft angle row is accepted although it raises no
    // hint and needs no rebuild.
    const Case cases[] = {
        {"flash radius", 0x2, [](SCSData& d) { d.flash_corner_radius_rear = 2.0; }, hints({CP_POSITION_TOOL_SIDE}), false},
        {"front draft angle and a correction", 0x2, [](SCSData& d) { d.draft_angle_front = 0.1, d.width_correction = 1; },
         hints({CP_POSITION_TOOL_SIDE}), false},
        {"reduction", 0x2, [](SCSData& d) { d.reduction = 0.2; }, hints({CP_POSITION_PRODUCT_SIDE, CP_REDUCTION}), false},
        {"reduction and flash radius", 0x2, [](SCSData& d) { d.reduction = 0.2, d.flash_radii_set = 1; },
         hints({CP_POSITION_TOOL_SIDE, CP_POSITION_PRODUCT_SIDE, CP_REDUCTION}), false},
        {"target area with an explicit radius", 0x2, [](SCSData& d) { d.target_area = 600, d.top_radius_set = 1; },
         hints({CP_POSITION_PRODUCT_SIDE}), true},
        {"draft angle of a section without the draft bit", 0x2, [](SCSData& d) { d.draft_angle = 0.1; }, hints({}), false},
        {"skew", 0x6, [](SCSData& d) { d.bottom_skew = SKEW_NOSE; }, hints({CP_POSITION_PRODUCT_SIDE}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SCSData start = Built(c.type);
        SCSData d = start;
        c.edit(d);
        const SCSEditCheck check = CheckSectionEdit(start, d);
        EXPECT_EQ(check.result, 0);
        EXPECT_TRUE(check.hints == c.expected);
        EXPECT_EQ(check.rebuild, c.rebuild);
    }
}

TEST(CPHintSet, AscendingWithoutDuplicates)
{
    CPHintSet set;
    EXPECT_TRUE(set.Empty());
    // Added out of order and with CP_REDUCTION twice, yet four values come back ascending. The
    // numbers below are the enumerator values themselves, so renumbering these kinds breaks the
    // expectation.
    for (const CPChangeHint kind : {CP_REDUCTION, CP_POSITION_TOOL_SIDE, CP_REDUCTION, CP_FLASH_RADII, CP_VALUES})
        set.Add(kind);
    std::vector<int> visited;
    set.ForEach([&visited](CPChangeHint kind) { visited.push_back(kind); });
    EXPECT_EQ(visited, (std::vector<int>{0, 9, 20, 29}));
}

} // namespace
