// Geometry from a position's cross-section on the three-round plan: contour curves, transition
// surfaces and the cross-section faces with their caches.

#include "PlanFixtures.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

using namespace plantest;

namespace {

struct SPlanWithSurfaces : SThreeRoundsPlan {
    SPlanWithSurfaces() { product.UpdateGeometry(); }
};

} // namespace

TEST(SectionSurfaces, ContourCurvesCloseAroundTheSection)
{
    SPlanWithSurfaces b;
    CWalzposition& p = *b.product.GetAt(1);
    const SCSData& d = p.GetQuerschnitt()->GetCSdata();
    auto whole = p.BuildContourCurve(CACHE_PRODUCT);
    ASSERT_TRUE(whole);
    EXPECT_NEAR((whole->GetStartPoint() - whole->GetEndPoint()).Length(), 0.0, 1e-6) << "closed";
    const SBox3D box = whole->GetBoundingBox();
    EXPECT_NEAR(box.xmax, d.half_width, 1e-6);
    EXPECT_NEAR(box.xmin, -d.half_width, 1e-6);
    EXPECT_GE(box.ymax, d.top_half_height - 1e-6);
    EXPECT_LE(box.ymin, -d.bottom_half_height + 1e-6);

    // A half is mirrored into a whole; side 4 lies below the XZ plane, side 8 above it.
    auto top = p.BuildContourCurve(CACHE_PRODUCT | CACHE_TOP_HALF);
    auto bottom = p.BuildContourCurve(CACHE_PRODUCT | CACHE_BOTTOM_HALF);
    ASSERT_TRUE(top && bottom);
    EXPECT_NEAR(top->GetBoundingBox().xmax, d.half_width, 1e-6);
    EXPECT_NEAR(top->GetBoundingBox().xmin, -d.half_width, 1e-6);
    EXPECT_GT(top->GetBoundingBox().ymax, 0.0);
    EXPECT_LT(bottom->GetBoundingBox().ymin, 0.0);
}

TEST(SectionSurfaces, TransitionSurfaceSpansTheStretch)
{
    SPlanWithSurfaces b;
    EXPECT_EQ(b.product.GetAt(0)->BuildTransitionSurface(1 | 8, 0.0), nullptr) << "nothing in front of position 0";
    for (int index : {1, 2}) {
        SCOPED_TRACE(index);
        auto s = b.product.GetAt(index)->BuildTransitionSurface(1 | 8, 0.0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetName(), CString("Product Surface no 1"));
        const double z0 = b.product.GetAt(index - 1)->GetParams().product_position;
        const double z1 = b.product.GetAt(index)->GetParams().product_position;
        const SBox3D box = s->GetBoundingBox();
        EXPECT_NEAR(box.zmin, z0, 1.0);
        EXPECT_NEAR(box.zmax, z1, 1.0);
    }
    // Past the last position, up to a given place.
    auto tail = b.product.GetAt(2)->BuildTransitionSurface(1 | 8, 200.0);
    ASSERT_TRUE(tail);
    EXPECT_NEAR(tail->GetBoundingBox().zmax, 200.0, 1.0);
}

TEST(SectionSurfaces, SectionFacesAreCachedUntilTheContourChanges)
{
    SPlanWithSurfaces b;
    CWalzposition& first = *b.product.GetAt(0);
    CGeo* face = first.GetSectionSurface(CACHE_PRODUCT);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetName(), CString("Crosssection"));
    EXPECT_EQ(first.GetSectionSurface(CACHE_PRODUCT), face) << "kept";
    EXPECT_EQ(first.GetSectionSurface(CACHE_GROOVE | CACHE_HALVES), nullptr) << "no tool face at position 0";

    // An inner position without the product surface has no face.
    EXPECT_EQ(b.product.GetAt(1)->BuildProductSectionSurface(), nullptr);

    // The last position's face lies in its section plane.
    CWalzposition& last = *b.product.GetAt(2);
    auto lastFace = last.BuildProductSectionSurface();
    ASSERT_TRUE(lastFace);
    const SBox3D box = lastFace->GetBoundingBox();
    EXPECT_NEAR(box.xmin, last.GetParams().product_position, 1e-6);
    EXPECT_NEAR(box.xmax, last.GetParams().product_position, 1e-6);

    // Tool faces of the first inner position come from the groove contour.
    CGeo* tools = b.product.GetAt(1)->GetSectionSurface(CACHE_GROOVE | CACHE_HALVES);
    ASSERT_TRUE(tools);
    auto* group = dynamic_cast<CGroupArray*>(tools);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetSize(), 2);

    b.product.GetAt(0)->GetQuerschnitt()->InvalidateProductContour();
    EXPECT_EQ(first.GetSurface(POSITION_PRODUCT_SURFACE), nullptr);
}
