#include "ContourFixtures.h"
#include "PlanFixtures.h"

#include "geometry/curves/Circle.h"
#include "geometry/curves/Edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace contourtest;

// A round section of half height r outside a plan (flash size and flash radius 3).
std::unique_ptr<CQuerschnitt> Round(double r, void (*edit)(SCSData&) = nullptr)
{
    SCSData d = Record(SECTION_ROUND, std::numbers::pi * r * r);
    if (edit)
        edit(d);
    auto s = Section(d);
    s->UpdateToolContour();
    return s;
}

TEST(ToolContour, WidthCorrections)
{
    struct Case {
        double w;
        double shift; // of the groove extents
    };
    const Case cases[] = {{0.1, 0.0}, {-0.1, 0.0}, {0.11, 0.055}, {-0.11, -0.055}, {2.0, 1.0}};
    SCSData d = Record(SECTION_RECTANGLE, 500.0);
    auto plain = Section(d);
    plain->UpdateToolContour();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        SCSData e = d;
        e.width_correction = c.w;
        auto s = Section(e);
        s->UpdateToolContour();
        ASSERT_EQ(s->GetCSdata().groove_valid, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(s->GetCSdata().groove_extent[i] - plain->GetCSdata().groove_extent[i], c.shift, 1e-9);
        const CComposite* g = Half(*s, SLOT_GROOVE_BOTTOM_FRONT);
        ASSERT_TRUE(g);
        ExpectSoundChain(*g);
        EXPECT_EQ(g->GetStartPoint().x, 0.0);
    }
    // A positive correction puts a horizontal top line of w/2 at the axis (on a round section:
    // on a flat top the finishing merges it with the top line).
    auto round = Round(10.0, [](SCSData& e) { e.width_correction = 0.11; });
    const CComposite* g = Half(*round, SLOT_GROOVE_BOTTOM_FRONT);
    ASSERT_TRUE(g);
    const CGeo* first = g->GetAt(0);
    ASSERT_TRUE(first->IsEdge());
    EXPECT_EQ(first->GetStartPoint(), CVertex(0.0, 10.0, 0.0));
    EXPECT_NEAR(first->GetEndPoint().x, 0.055, 1e-12);
    EXPECT_EQ(first->GetEndPoint().y, 10.0);
}

TEST(ToolContour, NarrowedRoundStartsHorizontallyOnTheAxis)
{
    auto s = Round(10.0, [](SCSData& d) { d.width_correction = -2.0; });
    const CComposite* g = Half(*s, SLOT_GROOVE_BOTTOM_FRONT);
    ASSERT_TRUE(g);
    ExpectSoundChain(*g);
    const CGeo* lead = g->GetAt(0);
    ASSERT_TRUE(lead->IsCircle());
    EXPECT_EQ(lead->GetStartPoint().x, 0.0);
    EXPECT_NEAR(lead->GetStartTangent().y, 0.0, 1e-9);
    // Half the distance from the arc's end (9, 0) to where its normal meets the axis.
    EXPECT_NEAR(std::fabs(lead->GetRadius()), 4.5, 1e-9);
}

// An arc whose normal at its end point runs parallel to the axis gives no lead-in arc (the
// distance to the axis would be infinite); the groove still starts on the axis, all finite.
TEST(ToolContour, NarrowedArcWhoseNormalMissesTheAxis)
{
    SCSData d = Record(SECTION_NONE, 100.0);
    d.width_correction = -2.0;
    OutlineSection s(d, [](CComposite& c, SCSData& r) {
        const CVertex centre = {2, 6, 0};
        r.half_height = 6.0 + std::sqrt(12.0);
        c.Add(std::make_unique<CCircle>(centre, CVertex{0, r.half_height, 0}, CVertex{2, 2, 0}, -4.0));
        c.Add(std::make_unique<CEdge>(CVertex{2, 2, 0}, CVertex{6, 0, 0}));
        return 1;
    });
    s.UpdateToolContour();
    ASSERT_EQ(s.GetCSdata().groove_valid, 1);
    for (ContourSlot slot : {SLOT_GROOVE_BOTTOM_FRONT, SLOT_GROOVE_BOTTOM_REAR, SLOT_GROOVE_TOP_FRONT, SLOT_GROOVE_TOP_REAR}) {
        const CComposite* g = Half(s, slot);
        ASSERT_TRUE(g);
        ExpectSoundChain(*g);
        EXPECT_NEAR(g->GetStartPoint().x, 0.0, 1e-12);
        EXPECT_TRUE(g->GetAt(0)->IsCircle());
        EXPECT_EQ(g->GetAt(0)->GetRadius(), -4.0) << "the element itself, no lead-in arc";
    }
    ExpectFiniteRecord(s.GetCSdata());
}

TEST(ToolContour, FlashLand)
{
    struct Case {
        const char* why;
        double r;
        double land;
    };
    const Case cases[] = {{"half height 10: half the flash size", 10.0, 1.5}, {"half height 2: 0.49 of it", 2.0, 0.98}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto s = Round(c.r);
        ASSERT_NEAR(s->GetCSdata().half_height, c.r, 1e-9);
        const CComposite* g = Half(*s, SLOT_GROOVE_BOTTOM_FRONT);
        ASSERT_TRUE(g);
        ExpectSoundChain(*g);
        const CGeo* land = g->GetAt(g->GetSize() - 1);
        ASSERT_TRUE(land->IsEdge());
        EXPECT_NEAR(land->GetStartPoint().y, c.land, 1e-12);
        EXPECT_NEAR(land->GetEndPoint().y, c.land, 1e-12);
        // The extent is where the groove met the land's height before its rounding.
        EXPECT_NEAR(s->GetCSdata().groove_extent[0], std::sqrt(c.r * c.r - c.land * c.land), 1e-9);
        // No plan: f = 0, so the land ends at max(0, start + 0.5).
        EXPECT_NEAR(land->GetEndPoint().x, land->GetStartPoint().x + 0.5, 1e-9);
    }
}

TEST(ToolContour, FlashCornerRadius)
{
    struct Case {
        const char* why;
        int set;
        double front;
        double radius;
    };
    const Case cases[] = {{"individual 0.05 is used as 0.1", 1, 0.05, 0.1},
                          {"individual 2", 1, 2.0, 2.0},
                          {"not set: the default outside a plan", 0, 0.05, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SCSData d = Record(SECTION_ROUND, std::numbers::pi * 100.0);
        d.flash_radii_set = c.set;
        d.flash_corner_radius_front = c.front;
        auto s = Section(d);
        s->UpdateToolContour();
        const CComposite* g = Half(*s, SLOT_GROOVE_BOTTOM_FRONT);
        ASSERT_TRUE(g);
        const std::int32_t arc = g->FindPrev(g->End(), [](const CGeo* m) { return m && m->IsCircle(); });
        ASSERT_FALSE(g->IsEnd(arc));
        EXPECT_NEAR(g->GetAt(arc)->GetRadius(), c.radius, 1e-9) << "a left turn onto the land";
    }
}

TEST(ToolContour, ImpressionAreaIsTwiceTheLargerPair)
{
    // Plain: the groove is the product, the impression its area.
    SCSData d = Record(SECTION_RECTANGLE, 400.0);
    auto plain = Section(d);
    plain->UpdateToolContour();
    EXPECT_NEAR(plain->GetCSdata().impression_area, 400.0, 0.001);
    EXPECT_NEAR(plain->GetCSdata().filling_ratio, 1.0, 0.001 / 400.0);
    // A rear draft widens the rear pair only; the impression takes it, whichever side has it.
    SCSData rear = d;
    rear.draft_angle_rear = 0.2;
    SCSData front = d;
    front.draft_angle_front = 0.2;
    auto a = Section(rear);
    auto b = Section(front);
    a->UpdateToolContour();
    b->UpdateToolContour();
    EXPECT_GT(a->GetCSdata().impression_area, 405.0);
    EXPECT_NEAR(a->GetCSdata().impression_area, b->GetCSdata().impression_area, 1e-9);
    EXPECT_EQ(a->GetCSdata().filling_ratio, a->GetCSdata().impression_area / 400.0);
    EXPECT_GT(a->GetCSdata().groove_extent[1], a->GetCSdata().groove_extent[0]);
    EXPECT_GT(b->GetCSdata().groove_extent[0], b->GetCSdata().groove_extent[1]);
}

TEST(ToolContour, SymmetricTopIsTheBottom)
{
    SCSData d = Record(SECTION_OVAL, 600.0, 2.0);
    d.draft_angle_rear = 0.1;
    auto s = Section(d);
    s->UpdateToolContour();
    const SCSData& r = s->GetCSdata();
    EXPECT_EQ(r.groove_top_height, r.groove_bottom_height);
    EXPECT_EQ(r.groove_extent[2], r.groove_extent[0]);
    EXPECT_EQ(r.groove_extent[3], r.groove_extent[1]);
    for (auto [bottom, top] : {std::pair{SLOT_GROOVE_BOTTOM_FRONT, SLOT_GROOVE_TOP_FRONT},
                               std::pair{SLOT_GROOVE_BOTTOM_REAR, SLOT_GROOVE_TOP_REAR}}) {
        ASSERT_TRUE(Half(*s, bottom) && Half(*s, top));
        EXPECT_NE(Half(*s, bottom), Half(*s, top));
        EXPECT_EQ(Half(*s, bottom)->GetEndPoint(), Half(*s, top)->GetEndPoint());
    }
    // The height correction lifts the groove by half of it.
    SCSData h = d;
    h.height_correction = 1.0;
    auto t = Section(h);
    t->UpdateToolContour();
    EXPECT_NEAR(Half(*t, SLOT_GROOVE_BOTTOM_FRONT)->GetStartPoint().y,
                Half(*s, SLOT_GROOVE_BOTTOM_FRONT)->GetStartPoint().y + 0.5, 1e-9);
}

TEST(ToolContour, MillingCurve)
{
    for (std::uint32_t type : {0x1u, 0x5u, 0x26u, 0x8u}) {
        SCOPED_TRACE(type);
        SCSData d = Record(type, 500.0);
        d.draft_angle_set = 1;
        d.draft_angle = 0.1;
        auto s = Section(d);
        std::unique_ptr<CGeo> m = s->GetMillingCurve(CACHE_GROOVE | CACHE_BOTTOM_HALF | CACHE_FRONT);
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->IsSpline());
        const CVertex end = m->GetEndPoint();
        EXPECT_TRUE(FinitePoint(m->GetStartPoint()) && FinitePoint(end));
        // d = min(max(3/2, 2), 3 - 0.1) = 2 outside a plan; the land of the groove lies at 1.5.
        EXPECT_GE(end.y, 2.0 + 1.5 - 1e-9);
        EXPECT_NEAR(m->GetEndTangent().y, 0.0, 1e-6) << "led out horizontally";
        const CComposite* g = Half(*s, SLOT_GROOVE_BOTTOM_FRONT);
        EXPECT_LE(end.x, g->GetEndPoint().x + 1e-9);
    }
}

} // namespace

namespace {

// In a plan the roll dimensions take over: flash size 3, flash corner radius 5, segment width
// 80 (so the land runs to x = 40), cutter radius 5.1 for the crest, the stock's fill factor.
TEST(ToolContour, InAPlan)
{
    auto plan = plantest::BuildPlan(1, {{SECTION_RECTANGLE, 900.0, 0.0}, {0x45, 900.0, 40.0}});
    CQuerschnitt* s = plan->GetPosition(1, 0)->GetQuerschnitt();
    s->UpdateToolContour();
    ASSERT_EQ(s->GetCSdata().groove_valid, 1);
    const CComposite* g = Half(*s, SLOT_GROOVE_BOTTOM_FRONT);
    ASSERT_TRUE(g);
    ExpectSoundChain(*g);
    EXPECT_NEAR(g->GetEndPoint().x, 40.0, 1e-12);
    EXPECT_NEAR(g->GetEndPoint().y, 1.5, 1e-12);
    const std::int32_t arc = g->FindPrev(g->End(), [](const CGeo* m) { return m && m->IsCircle(); });
    EXPECT_NEAR(g->GetAt(arc)->GetRadius(), 5.0, 1e-9);
    EXPECT_NEAR(s->GetCSdata().impression_area, s->GetCSdata().target_area, 0.001);

    // The crest radius is at least the cutter radius; the default depth is the roll dimensions' 1.
    CQuerschnitt* lead = plan->GetPosition(1, 1)->GetQuerschnitt();
    lead->UpdateProductContour();
    const SCSData& r = lead->GetCSdata();
    ASSERT_EQ(r.product_valid, 1);
    EXPECT_NEAR(r.bottom_half_height, r.half_height + 1.0, 1e-12);
    const CGeo* crest = Half(*lead, SLOT_PRODUCT_BOTTOM)->GetAt(0);
    ASSERT_TRUE(crest->IsCircle());
    EXPECT_GE(std::fabs(crest->GetRadius()), 5.1);
    EXPECT_NEAR(SectionArea(*lead), r.target_area, 0.001);
}

} // namespace
