/*
 * Checks the outline that a rolled section builds from its record: that it encloses the requested
 * area, ends on the parting line, and is reported as failed when the parameters admit no shape.
 * The usual path is to fill an SCSData, edit it, make a section from it, call UpdateProductContour
 * and read the result back from the section's record and contour slots. In that record
 * product_valid is 1 for a built outline and 0 for a failed one. Two tests put a lambda in place
 * of a real shape, so the area iteration and its failure paths can be observed on outlines with
 * known geometry.
 */
#include "ContourFixtures.h"

#include "geometry/curves/Circle.h"
#include "geometry/curves/Edge.h"
#include "rolling/ContourSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace contourtest;

// One column of the area table: bits are added to the shape's type word, and edit fills in the
// values those bits call for. edit is a plain function pointer, so the lambdas stored in it cannot
// capture anything. name is more than a label, since it is also part of the key looked up in the
// list of expected failures.
struct SOption {
    const char* name;
    std::uint32_t bits;
    void (*edit)(SCSData&);
};

// Asymmetric values (Height 1, Height 2, Radius 1, 2, 3) that a square of 400 mm² (half
// height about 13, corner radius about 1.6) takes on either side.
void Skew(SCSData& d, bool top, int kind)
{
    // Points into the caller's record, so Skew has to run before a section is made from that
    // record.
    double* v = top ? d.asym_top : d.asym_bottom;
    const double flat[5] = {10.0, 12.0, 2.0, 20.0, 3.0};
    const double nose[5] = {10.0, 11.0, 2.0, 3.0, 2.0};
    const double disc[5] = {10.0, 12.0, 2.0, 8.0, 3.0};
    // Any kind other than nose or disc falls through to the flat row; that is how the spheric skew
    // gets its values.
    const double* values = kind == SKEW_NOSE ? nose : kind == SKEW_DISC ? disc : flat;
    std::copy(values, values + 5, v);
    (top ? d.top_skew : d.bottom_skew) = static_cast<std::uint8_t>(kind);
}

// Crosses the listed shapes with the listed options and holds every pair that builds to the same
// area, 400 mm² within 0.001. Pairs the type word does not allow are skipped, and one pair is
// expected to fail. A failed ASSERT ends the whole test, so the pairs after it are not tried.
TEST(ProductContour, AreaTableOfEveryShapeAndOption)
{
    const std::uint32_t shapes[] = {SECTION_ROUND, SECTION_OVAL, SECTION_LENS, SECTION_SQUARE,
                                    SECTION_FLAT_SQUARE, SECTION_RECTANGLE, SECTION_RHOMB};
    const SOption options[] = {
        {"plain", 0, [](SCSData&) {}},
        {"round edges", SECTION_ROUND_EDGES, [](SCSData&) {}},
        {"draft 3 degrees", SECTION_DRAFT_ANGLE, [](SCSData& d) { d.draft_angle = 0.05235987755982988, d.draft_angle_set = 1; }},
        {"leading groove 1", SECTION_LEADING_GROOVE,
         [](SCSData& d) { d.leading_groove_depth = 1.0, d.leading_groove_depth_set = 1; }},
        {"flat top", SECTION_TOP_ASYMMETRIC, [](SCSData& d) { Skew(d, true, SKEW_FLAT); }},
        {"spheric top", SECTION_TOP_ASYMMETRIC, [](SCSData& d) { Skew(d, true, SKEW_SPHERIC); }},
        {"nose top", SECTION_TOP_ASYMMETRIC, [](SCSData& d) { Skew(d, true, SKEW_NOSE); }},
        {"disc top", SECTION_TOP_ASYMMETRIC, [](SCSData& d) { Skew(d, true, SKEW_DISC); }},
        {"flat bottom", SECTION_BOTTOM_ASYMMETRIC, [](SCSData& d) { Skew(d, false, SKEW_FLAT); }},
        {"spheric bottom", SECTION_BOTTOM_ASYMMETRIC, [](SCSData& d) { Skew(d, false, SKEW_SPHERIC); }},
        {"nose bottom", SECTION_BOTTOM_ASYMMETRIC, [](SCSData& d) { Skew(d, false, SKEW_NOSE); }},
        {"disc bottom", SECTION_BOTTOM_ASYMMETRIC, [](SCSData& d) { Skew(d, false, SKEW_DISC); }},
    };
    // Where the Part lets a half fail: the lens tip meets the parting line steeper than a 3
    // degree draft, so no element holds the draft point.
    const std::vector<std::string> failing = {"3 draft 3 degrees"};
    // Counts the pairs that really built, so that the filter below cannot skip nearly everything
    // and still leave the test green.
    int built = 0;
    for (std::uint32_t shape : shapes) {
        for (const SOption& option : options) {
            const std::uint32_t type = shape | option.bits;
            // The asymmetric bits are masked out before the type word is checked, so that check
            // judges only the shape and its symmetric options. Asymmetric options are then
            // admitted for the square alone, because the values in Skew are chosen for a square of
            // this size.
            if (!IsAllowedTypeWord(type & ~SECTION_ASYMMETRIC_MASK) ||
                ((option.bits & SECTION_ASYMMETRIC_MASK) && shape != SECTION_SQUARE))
                continue;
            // The key is the shape's number followed by the option's name, for example "3 draft 3
            // degrees". Renumbering a shape or renaming an option means changing the failing list
            // too, or the expected failure will trip the ASSERT on product_valid.
            const std::string name = std::to_string(shape) + " " + option.name;
            SCOPED_TRACE(name);
            SCSData d = Record(type, 400.0);
            option.edit(d);
            auto s = Section(d);
            ASSERT_TRUE(s);
            s->UpdateProductContour();
            const SCSData& r = s->GetCSdata();
            // An expected failure is checked as strictly as a success: if such a pair starts to
            // build, the test fails here. The continue keeps it out of the count and away from the
            // checks that need a finished half.
            if (std::find(failing.begin(), failing.end(), name) != failing.end()) {
                EXPECT_EQ(r.product_valid, 0);
                continue;
            }
            ASSERT_EQ(r.product_valid, 1);
            ++built;
            EXPECT_NEAR(SectionArea(*s), 400.0, 0.001);
            ExpectSoundChain(*Half(*s, SLOT_PRODUCT_BOTTOM));
            ExpectSoundChain(*Half(*s, SLOT_PRODUCT_TOP));
            ExpectFiniteRecord(r);
            // Both halves run from the vertical axis down to the parting line.
            for (ContourSlot slot : {SLOT_PRODUCT_BOTTOM, SLOT_PRODUCT_TOP}) {
                EXPECT_NEAR(Half(*s, slot)->GetStartPoint().x, 0.0, 1e-9);
                EXPECT_NEAR(Half(*s, slot)->GetEndPoint().y, 0.0, 1e-9);
            }
            // Compared exactly, not within a tolerance: the record's half width has to be the
            // larger of the two end points itself. On an asymmetric section the halves may end at
            // different widths, hence the maximum.
            EXPECT_EQ(r.half_width, std::max(Half(*s, SLOT_PRODUCT_BOTTOM)->GetEndPoint().x,
                                             Half(*s, SLOT_PRODUCT_TOP)->GetEndPoint().x));
            EXPECT_EQ(r.mean_half_height, (r.bottom_half_height + r.top_half_height) / 2.0);
            if (option.bits & SECTION_ASYMMETRIC_MASK) {
                // The skewed side is lower than the plain side, and the settled values are kept.
                const bool top = option.bits == SECTION_TOP_ASYMMETRIC;
                // The plain side is built from the same record, so it serves as the reference. To
                // hold the area at 400 with one side lowered, the other side has to make up the
                // difference.
                EXPECT_LT(top ? r.top_half_height : r.bottom_half_height, top ? r.bottom_half_height : r.top_half_height);
                const double* settled = top ? r.asym_top : r.asym_bottom;
                const double* builtValues = top ? r.asym_top_built : r.asym_bottom_built;
                EXPECT_TRUE(std::equal(settled, settled + 5, builtValues));
            }
        }
    }
    // The eight asymmetric options on the square supply only part of this minimum; the rest has to
    // come from the symmetric pairs.
    EXPECT_GE(built, 30);
}

// The asymmetric values as the builder settles them, on a square of 400 mm² outside a plan
// (flash size 3): the flat height between max(2.1, 3.3) and the half height - 0.3, radius 1
// at least 1, nose radii at least 2.
TEST(ProductContour, AsymmetricClamps)
{
    // One set of requested values and what the builder has to turn them into. Values a kind does
    // not use are 0 on both sides, which also checks that they pass through untouched.
    struct Case {
        const char* why;
        int kind;
        double in[5];
        // The upper limit depends on a half height that is known only after the build, so NAN
        // marks the place and the loop fills in the real number.
        double built[5]; // NAN: the half height less 0.3
    };
    // In the first row a flat height of 1.0 is raised to 3 + 0.3 = 3.3. In the last row the nose
    // height 10.1 is too close to the flat height 10.0 and becomes 10.0 + 0.3 = 10.3.
    const Case cases[] = {
        {"flat height below the flash size + 0.3", SKEW_FLAT, {1.0, 0.0, 2.0, 0.0, 0.0}, {3.3, 0.0, 2.0, 0.0, 0.0}},
        {"flat height above the half height", SKEW_FLAT, {100.0, 0.0, 2.0, 0.0, 0.0}, {NAN, 0.0, 2.0, 0.0, 0.0}},
        {"radius 1 below 1", SKEW_FLAT, {8.0, 0.0, 0.2, 0.0, 0.0}, {8.0, 0.0, 1.0, 0.0, 0.0}},
        {"nose radii below 2", SKEW_NOSE, {10.0, 11.0, 2.0, 0.5, 0.5}, {10.0, 11.0, 2.0, 2.0, 2.0}},
        {"nose height below the flat + 0.3", SKEW_NOSE, {10.0, 10.1, 2.0, 2.0, 2.0}, {10.0, 10.3, 2.0, 2.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SCSData d = Record(0x82, 400.0);
        d.top_skew = static_cast<std::uint8_t>(c.kind);
        std::copy(c.in, c.in + 5, d.asym_top);
        auto s = Section(d);
        s->UpdateProductContour();
        const SCSData& r = s->GetCSdata();
        ASSERT_EQ(r.product_valid, 1);
        for (int i = 0; i < 5; ++i) {
            // The bottom side carries no skew here, so its half height is the one the limit is
            // measured from. isnan is needed because NAN compares unequal even to itself.
            const double expected = std::isnan(c.built[i]) ? r.bottom_half_height - 0.3 : c.built[i];
            EXPECT_NEAR(r.asym_top_built[i], expected, 1e-12) << "value " << i;
            // Besides being kept as built values, the settled numbers replace the requested ones
            // in the record, so the input values cannot be read back from it after an update.
            EXPECT_EQ(r.asym_top[i], r.asym_top_built[i]) << "written back";
        }
        // The height of the skewed side is set by its outermost part: the second value for a nose,
        // which stands above the flat, and the first value for a flat.
        EXPECT_NEAR(r.top_half_height, c.kind == SKEW_NOSE ? r.asym_top_built[1] : r.asym_top_built[0], 1e-12);
        EXPECT_NEAR(SectionArea(*s), 400.0, 0.001);
        ExpectSoundChain(*Half(*s, SLOT_PRODUCT_TOP));
    }
}

// Collects single cases whose result can be stated exactly. Each block has its own scope, so its
// trace and its section end with it.
TEST(ProductContour, CasesOfTheShapes)
{
    {
        SCOPED_TRACE("a round section of area 100");
        auto s = Section(Record(SECTION_ROUND, 100.0));
        s->UpdateProductContour();
        const SCSData& r = s->GetCSdata();
        // The radius is sqrt(100 / pi) = 5.6419. Neighbouring doubles of this size lie about
        // 8.9e-16 apart, so the tolerance allows an error of one step at the most.
        EXPECT_NEAR(r.top_radius, 5.641895835477563, 1e-15);
        EXPECT_EQ(r.half_height, r.top_radius);
        EXPECT_EQ(r.half_width, r.top_radius);
        EXPECT_EQ(r.mean_half_height, r.top_radius);
    }
    for (double ratio : {1.0, 0.8}) {
        SCOPED_TRACE("an oval of ratio " + std::to_string(ratio) + " is a circle");
        auto s = Section(Record(SECTION_OVAL, 300.0));
        // The ratio is changed on the finished section, because a new oval is given a larger one.
        // The whole record is copied, edited and written back before the update.
        SCSData d = s->GetCSdata();
        d.ratio = ratio; // below the ratio a new oval is given
        s->OverwriteCSdata(d);
        s->UpdateProductContour();
        const CComposite* half = Half(*s, SLOT_PRODUCT_BOTTOM);
        ASSERT_TRUE(half);
        // A circular half has to be one single arc; an oval drawn from several arcs of nearly
        // equal radius would not pass.
        ASSERT_EQ(half->GetSize(), 1);
        EXPECT_TRUE(half->GetAt(0)->IsCircle());
        // The radius carries a sign, so only its size is compared with the half height.
        EXPECT_NEAR(std::fabs(half->GetAt(0)->GetRadius()), s->GetCSdata().half_height, 1e-12);
        EXPECT_NEAR(SectionArea(*s), 300.0, 0.001);
    }
    {
        SCOPED_TRACE("a lens whose half height exceeds its top radius has no outline");
        SCSData d = Record(SECTION_LENS, 400.0);
        d.top_radius_set = 1;
        d.top_radius = 5.0;
        auto s = Section(d);
        // Building is tried directly first and then through the full update, so the refusal is
        // seen both in the return value and in product_valid.
        EXPECT_EQ(s->BuildContour(), 0);
        s->UpdateProductContour();
        EXPECT_EQ(s->GetCSdata().product_valid, 0);
    }
    {
        SCOPED_TRACE("a symmetric section's top half is a copy of its bottom half");
        auto s = Section(Record(0x15u, 500.0));
        s->UpdateProductContour();
        const CComposite* b = Half(*s, SLOT_PRODUCT_BOTTOM);
        const CComposite* t = Half(*s, SLOT_PRODUCT_TOP);
        ASSERT_TRUE(b && t);
        // Compares the pointers: the halves are equal in shape but must be two separate objects,
        // so that changing one leaves the other alone.
        EXPECT_NE(b, t);
        // Asserted before the loop, which uses the bottom half's size to index into both halves.
        ASSERT_EQ(b->GetSize(), t->GetSize());
        for (std::int32_t i = 0; i < b->GetSize(); ++i)
            EXPECT_EQ(b->GetAt(i)->GetEndPoint(), t->GetAt(i)->GetEndPoint());
        EXPECT_EQ(s->GetCSdata().top_half_height, s->GetCSdata().bottom_half_height);
        EXPECT_EQ(b->GetKind(), 5);
        EXPECT_TRUE(b->IsFinished());
    }
}

// Builds the same rectangle without a draft, with one of 0.05 degrees and with one of 2 degrees.
// The tiny draft must leave the outline as it was, while the larger one must add its line.
TEST(ProductContour, DraftBelowATenthOfADegreeAddsNothing)
{
    SCSData plain = Record(SECTION_RECTANGLE, 500.0);
    SCSData drafted = plain;
    drafted.type |= SECTION_DRAFT_ANGLE;
    drafted.draft_angle_set = 1;
    drafted.draft_angle = 0.05 * 3.141592653589793 / 180.0;
    auto a = Section(plain);
    auto b = Section(drafted);
    a->UpdateProductContour();
    b->UpdateProductContour();
    // The angle is still recorded as used, unrounded, although it adds no element to the outline.
    EXPECT_EQ(b->GetCSdata().draft_angle_used, drafted.draft_angle);
    ASSERT_EQ(Half(*a, SLOT_PRODUCT_BOTTOM)->GetSize(), Half(*b, SLOT_PRODUCT_BOTTOM)->GetSize());
    EXPECT_EQ(Half(*a, SLOT_PRODUCT_BOTTOM)->GetEndPoint(), Half(*b, SLOT_PRODUCT_BOTTOM)->GetEndPoint());
    // A draft of 2 degrees does end in a line at 2 degrees from the vertical.
    drafted.draft_angle = 2.0 * 3.141592653589793 / 180.0;
    auto c = Section(drafted);
    c->UpdateProductContour();
    const CComposite* half = Half(*c, SLOT_PRODUCT_BOTTOM);
    ASSERT_TRUE(half);
    // The draft line, then the parting-line rounding that turns it onto the vertical.
    const std::int32_t line = half->FindPrev(half->End(), [](const CGeo* g) { return g && g->IsEdge(); });
    // The search runs backwards from the end and may find no edge, so the index is checked before
    // it is used.
    ASSERT_FALSE(half->IsEnd(line));
    const CVektor t = half->GetAt(line)->GetEndTangent();
    // The half runs downwards, so t.y is negative and -t.y makes the angle count from the downward
    // vertical. At 2 degrees the tangent is about (0.0349, -0.9994), and atan2(0.0349, 0.9994)
    // gives 0.0349 rad, which is 2 degrees again.
    EXPECT_NEAR(std::atan2(t.x, -t.y), drafted.draft_angle, 1e-9);
    const CGeo* last = half->GetAt(half->GetSize() - 1);
    ASSERT_TRUE(last->IsCircle());
    EXPECT_NEAR(last->GetEndTangent().x, 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(last->GetRadius()), 3.0, 1e-9); // the flash size outside a plan
}

TEST(ProductContour, IterationStopsAtOnceWhenTheFirstBuildFits)
{
    // A quarter circle of the build area: exactly on target in round one.
    SCSData d = Record(SECTION_NONE, 250.0);
    // The lambda stands in for a shape: it reads the build area from r.area, adds its elements to
    // c, sets half_height and returns 1 for success. A quarter circle of radius sqrt(area / pi)
    // makes a full circle of just that area, here with a radius of 8.92 for 250.
    OutlineSection exact(d, [](CComposite& c, SCSData& r) {
        const double radius = std::sqrt(r.area / 3.141592653589793);
        r.half_height = radius;
        c.Add(std::make_unique<CCircle>(CVertex{0, 0, 0}, CVertex{0, radius, 0}, CVertex{radius, 0, 0}, -radius));
        return 1;
    });
    exact.UpdateProductContour();
    EXPECT_EQ(exact.GetCSdata().product_valid, 1);
    // One build has to serve both halves, and no second round may follow once the area fits.
    EXPECT_EQ(exact.builds, 1);
    // An outline 10 % too large takes more rounds and ends within 0.001.
    OutlineSection large(d, [](CComposite& c, SCSData& r) {
        // With a build area of 250 the radius is 9.91 and the area 308.7. Scaling the build area
        // once in proportion, to 202.5, would still give 250.56, because the added 0.1 does not
        // scale. The outline fits only at a build area of about 202.0, so several rounds are
        // needed.
        const double radius = 1.1 * std::sqrt(r.area / 3.141592653589793) + 0.1;
        r.half_height = radius;
        c.Add(std::make_unique<CCircle>(CVertex{0, 0, 0}, CVertex{0, radius, 0}, CVertex{radius, 0, 0}, -radius));
        return 1;
    });
    large.UpdateProductContour();
    EXPECT_GT(large.builds, 2);
    // The upper bound guards the speed of convergence; the area check below guards its result.
    EXPECT_LE(large.builds, 20);
    EXPECT_NEAR(SectionArea(large), 250.0, 0.001);
}

// A shape that reports success but leaves nothing, or reports failure after drawing, fails its
// half: the pipeline no longer works on an empty or refused outline.
TEST(ProductContour, RefusedOrEmptyOutlineFailsTheHalf)
{
    const SCSData d = Record(SECTION_NONE, 250.0);
    // Success with no elements: the return value alone must not be enough to make the half valid.
    OutlineSection empty(d, [](CComposite&, SCSData&) { return 1; });
    empty.UpdateProductContour();
    EXPECT_EQ(empty.GetCSdata().product_valid, 0);
    // The opposite case: an element and a half height are left behind, but the return value 0 has
    // to win over both.
    OutlineSection refused(d, [](CComposite& c, SCSData& r) {
        r.half_height = 5.0;
        c.Add(std::make_unique<CEdge>(CVertex{0, 5, 0}, CVertex{5, 0, 0}));
        return 0;
    });
    refused.UpdateProductContour();
    EXPECT_EQ(refused.GetCSdata().product_valid, 0);
    // A refusal ends the iteration; the shape is not asked again with another build area.
    EXPECT_EQ(refused.builds, 1);
}

TEST(ProductContour, HalvingCountsFromDataAreChecked)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Twenty halvings shrink a bracket of 1.0 to about 9.5e-7, while nineteen would leave 1.9e-6.
    // A bracket of 1e-7 is already narrow enough and needs none.
    EXPECT_EQ(contour::HalvingCount(1.0), 20);
    EXPECT_EQ(contour::HalvingCount(1e-7), 0);
    // -1 means that no usable count exists. 1e300 is finite and gets it as well, so the count has
    // an upper limit and is not merely tested for infinity.
    EXPECT_EQ(contour::HalvingCount(kInf), -1);
    EXPECT_EQ(contour::HalvingCount(std::nan("")), -1);
    EXPECT_EQ(contour::HalvingCount(1e300), -1);
    // An oval with both radii set whose top radius is beyond any bracket fails its half
    // instead of turning an infinite count into an int.
    SCSData d = Record(SECTION_OVAL, 400.0, 2.0);
    d.top_radius_set = d.side_radius_set = 1;
    d.top_radius = 1e300;
    d.side_radius = 3.0;
    auto s = Section(d);
    s->UpdateProductContour();
    EXPECT_EQ(s->GetCSdata().product_valid, 0);
    // Sane radii build, and the area fits.
    d.top_radius = 60.0;
    // Only the top radius differs from the failed record above, so it alone decided that failure.
    auto t = Section(d);
    t->UpdateProductContour();
    ASSERT_EQ(t->GetCSdata().product_valid, 1);
    EXPECT_NEAR(SectionArea(*t), 400.0, 0.001);
    ExpectFiniteRecord(t->GetCSdata());
}

// The crest raises the bottom half's height only, while half_height keeps the height of the flat
// top. The area must still come out at 900, crest included.
TEST(ProductContour, LeadingGrooveCrest)
{
    SCSData d = Record(0x44u, 900.0);
    d.leading_groove_depth_set = 1;
    d.leading_groove_depth = 2.0;
    auto s = Section(d);
    s->UpdateProductContour();
    const SCSData& r = s->GetCSdata();
    ASSERT_EQ(r.product_valid, 1);
    // The crest stands the depth above the flat top, on the axis.
    EXPECT_NEAR(r.bottom_half_height, r.half_height + 2.0, 1e-12);
    EXPECT_NEAR(Half(*s, SLOT_PRODUCT_BOTTOM)->GetStartPoint().y, r.bottom_half_height, 1e-9);
    EXPECT_NEAR(SectionArea(*s), 900.0, 0.001);
    // A depth below 0.01 builds no crest.
    d.leading_groove_depth = 0.005;
    auto t = Section(d);
    t->UpdateProductContour();
    // The groove option and its flag are still set, so it is the depth alone that suppresses the
    // crest, and the two heights must then be exactly equal.
    EXPECT_EQ(t->GetCSdata().bottom_half_height, t->GetCSdata().half_height);
}

TEST(ProductContour, ParamsThatGiveNoShapeLeaveNoNumbersBehind)
{
    // Radii and ratios far outside what the shapes admit: each half fails or builds, and
    // nothing non-finite is left in the record or the slots.
    struct Case {
        const char* why;
        std::uint32_t type;
        void (*edit)(SCSData&);
    };
    const Case cases[] = {
        {"square with a top radius beyond its half edge", SECTION_SQUARE, [](SCSData& d) { d.top_radius_set = 1, d.top_radius = 90.0; }},
        {"rectangle with a corner radius beyond its half height", SECTION_RECTANGLE,
         [](SCSData& d) { d.diagonal_radius_set = 1, d.diagonal_radius = 90.0; }},
        {"rhomb of ratio 1e-9", SECTION_RHOMB, [](SCSData& d) { d.ratio = 1e-9; }},
        {"rhomb of ratio 1e12", SECTION_RHOMB, [](SCSData& d) { d.ratio = 1e12; }},
        {"oval of ratio 1e12", SECTION_OVAL, [](SCSData& d) { d.ratio = 1e12; }},
        {"lens of ratio 50", SECTION_LENS, [](SCSData& d) { d.ratio = 50.0; }},
        {"flat square with round edges and a tiny side radius", 0x14u,
         [](SCSData& d) { d.side_radius_set = 1, d.side_radius = 0.01; }},
    };
    // No row states whether its shape builds, so a change that moves a row from failing to
    // building, or back, does not break the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SCSData d = Record(c.type, 400.0);
        c.edit(d);
        auto s = Section(d);
        s->UpdateProductContour();
        // The tool contour is updated even if the product contour has just failed, so it has to
        // cope with halves that are not there.
        s->UpdateToolContour();
        // Visits the slots by number, which relies on them being numbered from 0 without gaps. An
        // empty slot is accepted; a filled one must hold a sound chain, whatever product_valid
        // says.
        for (int slot = 0; slot < CONTOUR_SLOT_COUNT; ++slot)
            if (const CComposite* h = Half(*s, static_cast<ContourSlot>(slot)))
                ExpectSoundChain(*h);
        if (s->GetCSdata().product_valid == 1)
            ExpectFiniteRecord(s->GetCSdata());
    }
}

} // namespace
