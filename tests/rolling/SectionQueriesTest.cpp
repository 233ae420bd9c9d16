/*
 * Tests what a section answers about its built contour: cached curves, the closed drawing, the
 * leading-groove and draft zones, and its dimensions and extents. The queries share the contour
 * slots and the validity flags of the section's data. A curve or dimension is built on first
 * demand and kept, and a change through SetCSdata empties the curve slots. BuildSectionDrawing
 * differs: it uses what is already there and gives null before the contour exists.
 */
#include "ContourFixtures.h"

#include "geometry/core/Box.h"
#include "rolling/ContourSteps.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace contourtest;

// Asking twice must give the same pointer, not just an equal curve, because callers share the
// cached object. That pointer is good only until the next rebuild.
TEST(SectionQueries, ContourCurveIsKeptUntilTheNextRebuild)
{
    auto s = Section(Record(0x15, 500.0));
    const CGeo* first = s->GetContourCurve(CACHE_PRODUCT | CACHE_BOTTOM_HALF);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsSpline());
    EXPECT_EQ(s->GetContourCurve(CACHE_PRODUCT | CACHE_BOTTOM_HALF), first);
    EXPECT_EQ(s->GetContourSlot(SLOT_PRODUCT_BOTTOM_CURVE), first);
    const CGeo* groove = s->GetContourCurve(CACHE_GROOVE | CACHE_TOP_HALF | CACHE_REAR);
    ASSERT_TRUE(groove);
    EXPECT_EQ(s->GetContourSlot(static_cast<ContourSlot>(SLOT_GROOVE_CURVE_FIRST + 3)), groove);
    // Copied by value now, since the rebuild below empties the slot and first must not be used
    // after it.
    const CVertex before = first->GetEndPoint();
    // A new target area rebuilds (a radius flag is set), and the curve follows.
    SCSData d = s->GetCSdata();
    d.diagonal_radius_set = 1;
    ASSERT_EQ(s->SetCSdata(d, 0), 0);
    // Read back after the first change, so the second one starts from what the section stored and
    // differs in the target area alone.
    d = s->GetCSdata();
    d.target_area = 800.0;
    ASSERT_EQ(s->SetCSdata(d, 0), 0);
    EXPECT_EQ(s->GetContourSlot(SLOT_PRODUCT_BOTTOM_CURVE), nullptr);
    const CGeo* second = s->GetContourCurve(CACHE_PRODUCT | CACHE_BOTTOM_HALF);
    ASSERT_TRUE(second);
    EXPECT_GT(second->GetEndPoint().x, before.x);
    // A code that names no half, and a section without a contour, give null.
    EXPECT_EQ(s->GetContourCurve(CACHE_BOTTOM_HALF), nullptr);
    // Two arcs of radius 5 can enclose at most the full circle, about 78.5, which falls far short
    // of an area of 400. No lens fits, so there is no contour to draw a curve from.
    SCSData bad = Record(SECTION_LENS, 400.0);
    bad.top_radius_set = 1;
    bad.top_radius = 5.0;
    EXPECT_EQ(Section(bad)->GetContourCurve(CACHE_PRODUCT | CACHE_BOTTOM_HALF), nullptr);
}

// The two routes must agree on the outline. Their order matters: GetContourCurve fills the curve
// slots, and after that BuildSectionDrawing no longer goes through the composites.
TEST(SectionQueries, SectionDrawingByBothRoutes)
{
    SCSData d = Record(0x82, 400.0);
    d.top_skew = SKEW_FLAT;
    const double flat[5] = {10.0, 12.0, 2.0, 20.0, 3.0};
    std::copy(flat, flat + 5, d.asym_top);
    auto s = Section(d);
    EXPECT_EQ(s->BuildSectionDrawing(), nullptr) << "not built";
    s->UpdateProductContour();
    const SCSData& r = s->GetCSdata();
    // From the composites: clockwise from the top point.
    std::unique_ptr<CGeo> composites = s->BuildSectionDrawing();
    ASSERT_TRUE(composites);
    // From the curves, once they exist.
    ASSERT_TRUE(s->GetContourCurve(CACHE_PRODUCT | CACHE_BOTTOM_HALF) && s->GetContourCurve(CACHE_PRODUCT | CACHE_TOP_HALF));
    // Both halves were requested just above, as the closed outline needs the bottom and the top
    // curve.
    std::unique_ptr<CGeo> curves = s->BuildSectionDrawing();
    ASSERT_TRUE(curves);
    for (const CGeo* outline : {composites.get(), curves.get()}) {
        EXPECT_LT((outline->GetStartPoint() - outline->GetEndPoint()).Length(), 1e-6) << "closed";
        const SBox3D box = outline->GetBoundingBox();
        EXPECT_NEAR(box.ymax, r.top_half_height, 1e-6);
        EXPECT_NEAR(box.ymin, -r.bottom_half_height, 1e-6);
        EXPECT_NEAR(box.xmax, r.half_width, 1e-6);
        EXPECT_NEAR(box.xmin, -r.half_width, 1e-6);
    }
    EXPECT_NEAR(composites->GetStartPoint().x, 0.0, 1e-12);
    EXPECT_NEAR(composites->GetStartPoint().y, r.top_half_height, 1e-12);
    // Clockwise: from the top the outline heads right.
    EXPECT_GT(composites->GetPoint(0.5).x, 0.0);
    // Parameter 0.5 still lies on the flat top, so y is unchanged and the sign of x alone tells
    // the direction.
    EXPECT_NEAR(composites->GetPoint(0.5).y, r.top_half_height, 1e-9) << "along the flat top";
}

TEST(SectionQueries, Zones)
{
    SCSData d = Record(SECTION_RECTANGLE, 500.0);
    // Type 5 carries neither the draft nor the leading-groove bit, and each zone needs its own
    // bit.
    auto plain = Section(d);
    EXPECT_EQ(plain->BuildLeadingGrooveGeometry(CACHE_PRODUCT | CACHE_TOP_HALF), nullptr);
    EXPECT_EQ(plain->BuildDraftGeometry(), nullptr);

    d.type = 0x65; // rectangle with draft and leading groove
    // Depth and angle each come with a set flag that marks the value as given.
    d.leading_groove_depth_set = 1;
    d.leading_groove_depth = 1.0;
    d.draft_angle_set = 1;
    d.draft_angle = 0.1;
    auto s = Section(d);
    std::unique_ptr<CGeo> top = s->BuildLeadingGrooveGeometry(CACHE_PRODUCT | CACHE_TOP_HALF);
    std::unique_ptr<CGeo> bottom = s->BuildLeadingGrooveGeometry(CACHE_PRODUCT | CACHE_BOTTOM_HALF);
    ASSERT_TRUE(top && bottom);
    const SCSData& r = s->GetCSdata();
    const SBox3D box = top->GetBoundingBox();
    // The zone reaches a quarter of the half width, and on the left down to the axis along (1, 1).
    EXPECT_NEAR(box.xmax, r.half_width / 4.0, 1e-6);
    EXPECT_NEAR(box.ymin, 0.0, 1e-9);
    EXPECT_NEAR(box.ymax, r.top_half_height, 1e-6);
    EXPECT_LT((top->GetStartPoint() - top->GetEndPoint()).Length(), 1e-6);
    // The left end (-x, y) runs along (1, 1) down to (-(x + y), 0).
    const double x = r.half_width / 4.0;
    // y is the height of the top contour at x, found by intersecting it. Going down along (1, 1)
    // moves left as far as it falls, so x = 2 and y = 5 would end at -7.
    const CComposite* half = Half(*s, SLOT_PRODUCT_TOP);
    const double y = half->GetPoint(contour::CrossingAtX(*half, x)).y;
    EXPECT_NEAR(box.xmin, -(x + y), 1e-9);
    EXPECT_NEAR(top->GetStartPoint().x, -(x + y), 1e-9);
    EXPECT_NEAR(top->GetStartPoint().y, 0.0, 1e-12);
    EXPECT_NEAR(bottom->GetBoundingBox().ymin, -r.bottom_half_height, 1e-6) << "mirrored below the axis";

    std::unique_ptr<CGeo> draft = s->BuildDraftGeometry();
    ASSERT_TRUE(draft);
    const SBox3D zone = draft->GetBoundingBox();
    // The draft zone takes the outer quarter of the half width on the right side, while the groove
    // zone sits in the middle.
    EXPECT_NEAR(zone.xmin, 0.75 * r.half_width, 1e-6);
    EXPECT_NEAR(zone.xmax, r.half_width, 1e-6);
    EXPECT_LT((draft->GetStartPoint() - draft->GetEndPoint()).Length(), 1e-6);
}

TEST(SectionQueries, DimensionsAndExtents)
{
    SCSData d = Record(0x44, 900.0); // flat square with a leading groove
    d.leading_groove_depth_set = 1;
    d.leading_groove_depth = 2.0;
    // Front and rear angles differ on purpose, so the front and rear extents differ and a mix-up
    // of the two shows.
    d.draft_angle_front = 0.02;
    d.draft_angle_rear = 0.2;
    auto s = Section(d);
    const double mean = s->GetDimension(CACHE_PRODUCT);
    // A reference into the section, not a copy: groove_valid below turns from 0 to 1 through it
    // once a groove dimension is asked for.
    const SCSData& r = s->GetCSdata();
    EXPECT_EQ(mean, r.mean_half_height);
    // The 0x80 flag takes off the leading-groove depth of 2. Alone, without product or groove, it
    // yields 0.
    EXPECT_EQ(s->GetDimension(CACHE_PRODUCT | 0x80), r.mean_half_height - 2.0);
    EXPECT_EQ(s->GetDimension(CACHE_PRODUCT | CACHE_TOP_HALF), r.top_half_height);
    EXPECT_EQ(s->GetDimension(CACHE_PRODUCT | CACHE_BOTTOM_HALF), r.bottom_half_height);
    EXPECT_EQ(r.groove_valid, 0) << "product dimensions build no groove";
    EXPECT_EQ(s->GetDimension(CACHE_GROOVE), r.groove_mean_height);
    EXPECT_EQ(r.groove_valid, 1);
    EXPECT_EQ(s->GetDimension(CACHE_GROOVE | CACHE_BOTTOM_HALF), r.groove_bottom_height);
    EXPECT_EQ(s->GetDimension(0x80), 0.0);

    struct Case {
        int flags;
        double value;
    };
    const double* e = r.groove_extent;
    // Strict, because otherwise the case 14 below could not tell which of the two extents was
    // returned.
    ASSERT_GT(e[1], e[0]);
    // Flag 1 gives the half width. With 2, the bits 4 and 8 pick the half and 0x20 and 0x40 the
    // side: 2 | 8 | 0x20 reads e[2]. Both halves together (14) need no side and give e[1], while
    // one half without a side gives 0.
    const Case cases[] = {{1, r.half_width},  {14, e[1]},          {2 | 4 | 0x20, e[0]}, {2 | 4 | 0x40, e[1]},
                          {2 | 8 | 0x20, e[2]}, {2 | 8 | 0x40, e[3]}, {2 | 8, 0.0},         {2, 0.0},
                          {0x20, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(s->GetExtent(c.flags), c.value);
    }
    // Without the leading-groove bit nothing is subtracted.
    auto plain = Section(Record(0x4, 900.0));
    EXPECT_EQ(plain->GetDimension(CACHE_PRODUCT | 0x80), plain->GetCSdata().mean_half_height);
}

} // namespace
