/*
 * Checks the dimensions that BuildFrontViewDimensions puts on a front view template. The helpers
 * supply default roll sizes, a template with or without a marked section curve, and a layout;
 * Listed then turns the dimensions into short strings, so that one table can compare class, value,
 * flags, offset, text and order. Further tests pin the points behind some of those strings, the
 * segment entry chosen for a pass, and the route that starts from a product in a plan instead of
 * from ready-made sizes.
 */
#include "drawing/templates/FrontViewDimensions.h"

#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/Schablone.h"
#include "geometry/curves/Edge.h"
#include "rolling/PlanFixtures.h"

#include "drawing/BemExpect.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace {

// The roll constructor's sizes: R1 185, shaft 120, flash gap 3, segment width 80, groove
// 285/325, key 6, chamfer 1, ground radius 0.5, tongue 5 from 286.
SFrontViewSizes DefaultSizes()
{
    return FrontViewSizes(CWalzenabmessung().GetData(), 0);
}

// A front view's marked section curve starting at x = -36.
CSchablone FrontView(bool withSectionCurve = true)
{
    CSchablone t;
    // A decoy without the mark: measured from its start at x = -50, the face offset would come out
    // as 90 instead of 76.
    auto other = std::make_unique<CEdge>(CVertex(-50, 0, 0), CVertex(50, 0, 0));
    t.AddGeometry(std::move(other));
    if (withSectionCurve) {
        auto e3 = std::make_unique<CEdge>(CVertex(-36, 170, 0), CVertex(36, 170, 0));
        // Ident 3 is the mark by which the section curve is found; without it the "H 76" dimension
        // is not made.
        e3->SetIdent(3);
        t.AddGeometry(std::move(e3));
    }
    return t;
}

STemplateLayout DimensionsLayout()
{
    STemplateLayout layout;
    layout.textHeight = 2.5;
    layout.arrowLength = 3.0;
    return layout;
}

// One dimension as "class value flags lineOffset text", the way the table below lists them.
std::string Listed(const CBem& bem)
{
    // A class outside these three lists as "?", so it fails the comparison instead of passing for
    // a known one.
    const char* cls = dynamic_cast<const CBemHorz*>(&bem)    ? "H"
                      : dynamic_cast<const CBemVert*>(&bem)  ? "V"
                      : dynamic_cast<const CBemRadius*>(&bem) ? "R"
                                                              : "?";
    char buffer[160];
    // Four significant digits are just enough for values such as 183.5; a smaller deviation would
    // not show in the string.
    std::snprintf(buffer, sizeof buffer, "%s %.4g %d %.4g %s", cls, bem.GetValue(), bem.Style().flags,
                  bem.Style().lineOffsetFactor, Utf8(bem.GetDisplayText()).c_str());
    return buffer;
}

// Keeps the order of the template's dimensions, so a comparison of two lists also checks the order
// in which they were built.
std::vector<std::string> Listed(const CSchablone& t)
{
    std::vector<std::string> out;
    for (const auto& bem : t.GetDimensions())
        out.push_back(Listed(*bem));
    return out;
}

} // namespace

TEST(FrontViewDimensions, DimensionsByCase)
{
    struct Case {
        const char* why;
        double alpha, tongue, key;
        bool sectionCurve;
        std::vector<std::string> expected;
    };
    // The value is the radius and the text the diameter, as in 162.5 with 325. The outer two come
    // from the sizes: 185 doubled is 370, and 185 less half the flash gap of 3 is 183.5, shown as
    // 367.
    const std::vector<std::string> halfDiameters{
        "V 162.5 36872 -4.5 \u00D8325", "V 143 36872 -3 \u00D8286",   "V 120 36872 3 \u00D8240",
        "V 142.5 36872 4.5 \u00D8285",  "V 162.5 36872 6 \u00D8325",  "V 183.5 36872 7.5 \u00D8367",
        "V 185 36888 9 \u00D8370"};
    // 40 is half the segment width, 76 runs from the curve's start at -36 to the face at 40, and
    // 85 is the width of 80 plus the tongue's 5. The 85 and the radius and chamfer after it belong
    // to the tongue; the 6 and the two after it belong to the key groove.
    const std::vector<std::string> features{
        "H 40 8 1 40",    "H 76 0 2.5 76",  "H 85 0 4 85",      "R 0.5 1024 4 R0.5(2x)", "H 1 0 2 1x45",
        "H 80 0 -6 80",   "H 6 0 -0.5 6",   "R 0.5 1024 4 R0.5(2x)", "H 1 0 2 1x45"};
    // Takes the first list by value, so features stays unchanged for the second case that uses it.
    auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"new plan: every feature, diameters as half dimensions shown doubled", std::numbers::pi / 2, 5, 6, true,
         concat(features, halfDiameters)},
        {"half a turn: full diameters from -r to r, not doubled", std::numbers::pi, 5, 6, true,
         concat(features,
                {"V 325 4096 -4.5 \u00D8325", "V 286 4096 -3 \u00D8286", "V 240 4096 3 \u00D8240",
                 "V 285 4096 4.5 \u00D8285", "V 325 4096 6 \u00D8325", "V 367 4096 7.5 \u00D8367",
                 "V 370 4120 9 \u00D8370"})},
        {"just past 0.1 degree from pi: half again", std::numbers::pi + 0.0018, 0, 0, true,
         {"H 40 8 1 40", "H 76 0 2.5 76", "H 80 0 -6 80", "V 120 36872 3 \u00D8240",
          "V 183.5 36872 7.5 \u00D8367", "V 185 36888 9 \u00D8370"}},
        {"no tongue, no key: widths and diameters 3, 6, 7", std::numbers::pi / 2, 0, 0, true,
         {"H 40 8 1 40", "H 76 0 2.5 76", "H 80 0 -6 80", "V 120 36872 3 \u00D8240",
          "V 183.5 36872 7.5 \u00D8367", "V 185 36888 9 \u00D8370"}},
        {"negative depths count as none; no section curve: no face offset", std::numbers::pi / 2, -1, -1, false,
         {"H 40 8 1 40", "H 80 0 -6 80", "V 120 36872 3 \u00D8240", "V 183.5 36872 7.5 \u00D8367",
          "V 185 36888 9 \u00D8370"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Starts from fresh sizes for each case, so only the angle and the two depths differ
        // between cases.
        SFrontViewSizes s = DefaultSizes();
        s.alpha = c.alpha;
        s.Q = c.tongue;
        s.U = c.key;
        CSchablone t = FrontView(c.sectionCurve);
        t.BuildFrontViewDimensions(s, DimensionsLayout());
        EXPECT_EQ(Listed(t), c.expected);
        // A second build replaces the dimensions, it does not add to them.
        t.BuildFrontViewDimensions(s, DimensionsLayout());
        EXPECT_EQ(t.GetDimensions().size(), c.expected.size());
    }
}

TEST(FrontViewDimensions, PointsStyleAndSuffixes)
{
    const SFrontViewSizes s = DefaultSizes();
    CSchablone t = FrontView();
    t.BuildFrontViewDimensions(s, DimensionsLayout());
    const auto& dims = t.GetDimensions();
    // Nine features and seven diameters. The test stops here on another count, because the fixed
    // indices up to 15 below rely on it.
    ASSERT_EQ(dims.size(), 16u);
    for (const auto& bem : dims) {
        EXPECT_EQ(bem->Style().textHeight, 2.5);
        EXPECT_EQ(bem->Style().arrowLength, 3.0);
        EXPECT_EQ(bem->Style().alignment, 24);
        EXPECT_EQ(bem->Style().decimals, 1);
    }
    // The tongue's ground radius: centre (-c - rg, kt - rg), on the arc at 45 degrees, leader
    // one further along.
    const auto& tongue = dynamic_cast<const CBemRadius&>(*dims[3]);
    const double h = std::numbers::sqrt2 / 2;
    // Point 2 is the centre, point 0 lies on the arc and point 1 ends the leader. With c = 40, kt
    // = 143 and rg = 0.5 the centre is (-40.5, 142.5), and the leader ends 0.5 + 1 = 1.5 from it.
    ExpectXY(tongue.points[2], -40.5, 142.5);
    ExpectXY(tongue.points[0], -40.5 + 0.5 * h, 142.5 + 0.5 * h);
    ExpectXY(tongue.points[1], -40.5 + 1.5 * h, 142.5 + 1.5 * h);
    // The groove's: centre (c - U + rg, k1 + rg), towards the corner.
    const auto& groove = dynamic_cast<const CBemRadius&>(*dims[7]);
    // 40 - 6 + 0.5 = 34.5 and 142.5 + 0.5 = 143.
    ExpectXY(groove.points[2], 34.5, 143.0);
    ExpectXY(groove.points[1], 34.5 - 1.5 * h, 143.0 - 1.5 * h);
    // Half diameters start on the axis; the line points stand a tenth of c outside the faces.
    const auto& tongueDiameter = dynamic_cast<const CBemVert&>(*dims[9]);
    ExpectXY(tongueDiameter.points[0], -40, 0);
    ExpectXY(tongueDiameter.points[2], -44, 185);
    const auto& outer = dynamic_cast<const CBemVert&>(*dims[15]);
    ExpectXY(outer.points[2], 44, 185);

    // The suffix was in place before the rebuild: the text box is wider than the same note's
    // without it.
    SBemStyle style = tongue.Style();
    // Clearing the flags drops the suffix while the three points stay the same, so a difference in
    // extents comes from the style flags alone.
    style.flags = 0;
    const auto bare = CreateRadiusDimension(style, tongue.points[0], tongue.points[1], tongue.points[2]);
    const SBox2D with = tongue.GetExtents();
    const SBox2D without = bare->GetExtents();
    // Adds width and height, so that the longer text counts whichever way it runs.
    EXPECT_GT((with.xmax - with.xmin) + (with.ymax - with.ymin), (without.xmax - without.xmin) + (without.ymax - without.ymin));
}

TEST(FrontViewDimensions, SegmentEntryOfThePass)
{
    struct Case {
        int pass, prePasses, entry;
    };
    // The rows fit pass minus pre-pass count, with a count of 0 taken as 1, held within 0 to 4:
    // pass 3 with 2 pre-passes gives 1, pass 2 with none gives 1, and pass 9 gives 8, cut to 4.
    const Case cases[] = {
        {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {2, 2, 0}, {3, 2, 1}, {5, 1, 4},
        {9, 0, 4}, // beyond the five segments: the last, not past the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass << " pre-passes " << c.prePasses);
        EXPECT_EQ(FrontViewSegmentEntry(c.pass, c.prePasses), c.entry);
    }
}

TEST(FrontViewDimensions, FromThePlanOfTheProduct)
{
    auto plan = plantest::BuildPlan(7, plantest::ThreeRounds());
    STDData rolls = plan->GetRollDimensions()->GetData();
    // Gives each segment its own width, 60 to 100, so that the half width found below tells which
    // entry was used.
    for (int i = 0; i < ROLL_SEGMENT_COUNT; ++i)
        rolls.segment_width[i] = 60.0 + 10.0 * i;
    plan->GetRollDimensions()->SetDataDirect(rolls);
    plan->SetPrePassCount(0);
    struct Case {
        int pass;
        double halfWidth;
    };
    // Without pre-passes, pass 1 uses entry 0 (60 / 2 = 30), pass 3 entry 2 (80 / 2 = 40), and
    // pass 7 is held at entry 4 (100 / 2 = 50).
    for (const Case& c : {Case{1, 30.0}, Case{3, 40.0}, Case{7, 50.0}}) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass);
        CSchablone t = FrontView();
        t.BuildFrontViewDimensions(*plan->GetProduct(c.pass), 8, DimensionsLayout());
        ASSERT_FALSE(t.GetDimensions().empty());
        EXPECT_EQ(t.GetDimensions()[0]->GetValue(), c.halfWidth);
    }
    // A product outside a plan has no roll sizes: the old dimensions go, none come.
    CSchablone t = FrontView();
    // Fills the template first; otherwise the empty list at the end would not show that old
    // dimensions are removed.
    t.BuildFrontViewDimensions(DefaultSizes(), DimensionsLayout());
    CWalzprodukt loose;
    t.BuildFrontViewDimensions(loose, 8, DimensionsLayout());
    EXPECT_TRUE(t.GetDimensions().empty());
}
