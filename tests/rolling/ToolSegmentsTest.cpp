// The roll segment on the three-round plan: the groove surface in the roll frame, the faces
// each quadrant mask and option asks for, and closed meshes of the whole segment.

#include "PlanFixtures.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/ToolSegmentFrame.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace plantest;

namespace {

struct SBuilt {
    std::unique_ptr<CKaliberplan> plan = BuildPlan(1, ThreeRounds());
    CWalzprodukt& product = *plan->GetProduct(1);
    // The constructor's roll dimensions give every segment an inner front corner radius.
    void SetCornerRadius(double radius)
    {
        STDData d = plan->GetRollDimensions()->GetData();
        for (double& c : d.front_corner_radius)
            c = radius;
        plan->GetRollDimensions()->SetDataDirect(d);
    }
};

const CGeo* FindLeaf(const CGeo& g, const char* name)
{
    if (const auto* group = dynamic_cast<const CGroupArray*>(&g)) {
        const CGeo* found = nullptr;
        group->ForEachMember([&](const CGeo& m) {
            if (!found)
                found = FindLeaf(m, name);
        });
        return found;
    }
    return g.GetName() == CString(name) ? &g : nullptr;
}

// Names of the leaves, depth first.
void CollectNames(const CGeo& g, std::multiset<std::string>& names)
{
    if (const auto* group = dynamic_cast<const CGroupArray*>(&g)) {
        group->ForEachMember([&](const CGeo& m) { CollectNames(m, names); });
        return;
    }
    names.insert(g.GetName().ToUtf8());
}

std::multiset<std::string> LeafNames(const CGroupArray& g)
{
    std::multiset<std::string> names;
    CollectNames(g, names);
    return names;
}

double AxisDistance(const CVertex& p) { return std::hypot(p.x, p.y); }

} // namespace

TEST(ToolSegments, GrooveSurfaceIsWrappedOntoTheRollWithItsFlashLandOnTheBarrel)
{
    SBuilt b;
    ASSERT_EQ(b.product.BuildRollerSurface(10), 1);
    const auto* g = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(10));
    ASSERT_TRUE(g);
    const STSFrame f = b.product.ToolSegmentFrame(10);
    ASSERT_GT(f.R, f.h);
    ASSERT_GT(f.h, f.r);
    const SParamBox box = ParamBoxOf(*g);
    for (double v : {box.va, (box.va + box.vb) / 2.0, box.vb}) {
        SCOPED_TRACE(v);
        // The side edge is the flash land: on the barrel, at the segment's side.
        const CVertex side = g->Evaluate(box.ua, v);
        EXPECT_NEAR(AxisDistance(side), f.h, 1e-6);
        EXPECT_NEAR(side.z, -f.w, 1e-6);
        // The groove bottom lies in the mid-plane, between the barrel and the product's axis.
        const CVertex mid = g->Evaluate(box.ub, v);
        EXPECT_NEAR(mid.z, 0.0, 1e-6);
        EXPECT_LT(AxisDistance(mid), f.h);
    }
    // Front edge on the plane x = 0 (angle 0), back edge at the end angle theta.
    for (double u : {box.ua, (box.ua + box.ub) / 2.0, box.ub}) {
        EXPECT_NEAR(g->Evaluate(u, box.va).x, 0.0, 1e-6);
        const CVertex back = g->Evaluate(u, box.vb);
        EXPECT_NEAR(std::atan2(back.x, back.y), f.theta, 1e-6);
    }
    // Developed: the same groove laid out straight along x up to the segment length.
    ASSERT_EQ(b.product.BuildRollerSurface(0x10a), 1);
    const auto* d = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(0x10a));
    ASSERT_TRUE(d);
    const SParamBox db = ParamBoxOf(*d);
    EXPECT_NEAR(d->Evaluate(db.ua, db.vb).x, f.L, 1e-6);
    EXPECT_NEAR(d->Evaluate(db.ua, db.vb).y, f.h, 1e-6);
}

TEST(ToolSegments, OtherRollClonesAPlainGrooveAndTooFewPositionsBuildNothing)
{
    SBuilt b;
    ASSERT_EQ(b.product.BuildRollerSurface(10), 1);
    const CGeo* lower = b.product.GetCachedGeometry(10);
    ASSERT_EQ(b.product.BuildRollerSurface(6), 1);
    const auto* upper = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(6));
    ASSERT_TRUE(upper);
    EXPECT_NE(static_cast<const CGeo*>(upper), lower);
    const auto* l = dynamic_cast<const CBezSurf*>(lower);
    for (double u : {0.3, 1.7}) {
        for (double v : {0.2, 1.4})
            EXPECT_EQ(upper->Evaluate(u, v), l->Evaluate(u, v));
    }

    // Two positions: no groove to loft, nothing cached, no segment.
    std::unique_ptr<CKaliberplan> plan =
        BuildPlan(1, {{SECTION_ROUND, 400.0, 0.0}, {SECTION_ROUND, 300.0, 50.0}});
    CWalzprodukt& two = *plan->GetProduct(1);
    EXPECT_EQ(two.BuildRollerSurface(10), 0);
    EXPECT_EQ(two.GetCachedGeometry(10), nullptr);
    EXPECT_EQ(two.BuildToolSegment(15, 10, 0), nullptr);
}

TEST(ToolSegments, QuadrantMasksAndOptionsChooseTheFaces)
{
    SBuilt b;
    b.SetCornerRadius(0.0);
    const STSFrame f = b.product.ToolSegmentFrame(10);
    ASSERT_EQ(b.product.BuildRollerSurface(10), 1);
    const std::string groove = b.product.GetCachedGeometry(10)->GetName().ToUtf8();
    struct SCase {
        int mask, options;
        std::multiset<std::string> faces; // besides the groove surface
        const char* why;
    };
    const SCase cases[] = {
        {9, 0, {"Inside", "Front_face", "Backface", "Center", "Leftside"}, "one half closed at the mid-plane"},
        {6, 0, {"Inside", "Front_face", "Backface", "Center", "Rightside"}, "the mirrored half"},
        {15, 0, {"Inside", "Front_face", "Backface", "Leftside", "Rightside"}, "both halves: no mid-plane face"},
        {15, 0x10, {"Inside", "Front_face", "Backface", "Rightside"}, "0x10 drops the left side"},
        {15, 0x20, {"Inside", "Front_face", "Backface", "Leftside"}, "0x20 drops the right side"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<CGroupArray> seg = b.product.BuildToolSegment(c.mask, 10, c.options);
        ASSERT_TRUE(seg);
        EXPECT_EQ(seg->GetName(), b.product.FormatTitle());
        std::multiset<std::string> names = LeafNames(*seg);
        EXPECT_GE(names.erase(groove), 1u);
        EXPECT_EQ(names, c.faces);
        // The side faces stand at the segment's sides; the mirrored half lies at z >= 0.
        if (const CGeo* left = FindLeaf(*seg, "Leftside")) {
            EXPECT_NEAR(left->GetBoundingBox().zmin, -f.w, 1e-6);
            EXPECT_NEAR(left->GetBoundingBox().zmax, -f.w, 1e-6);
        }
        if (const CGeo* right = FindLeaf(*seg, "Rightside")) {
            EXPECT_NEAR(right->GetBoundingBox().zmin, f.w, 1e-6);
        }
        const SBox3D inside = FindLeaf(*seg, "Inside")->GetBoundingBox();
        EXPECT_NEAR(inside.zmin, c.mask == 6 ? 0.0 : -f.w, 1e-6);
        EXPECT_NEAR(inside.zmax, c.mask == 9 ? 0.0 : f.w, 1e-6);
    }
}

TEST(ToolSegments, DevelopedSegmentIsExtrudedAlongXAndEndsAtItsLength)
{
    SBuilt b;
    b.SetCornerRadius(0.0);
    std::unique_ptr<CGroupArray> seg = b.product.BuildToolSegment(9, 0x10a, 0);
    ASSERT_TRUE(seg);
    const STSFrame f = b.product.ToolSegmentFrame(0x10a);
    const SBox3D inside = FindLeaf(*seg, "Inside")->GetBoundingBox();
    EXPECT_NEAR(inside.xmin, 0.0, 1e-6);
    EXPECT_NEAR(inside.xmax, f.L, 1e-6);
    EXPECT_NEAR(inside.ymin, f.r, 1e-6);
    EXPECT_NEAR(inside.ymax, f.r, 1e-6);
    const SBox3D back = FindLeaf(*seg, "Backface")->GetBoundingBox();
    EXPECT_NEAR(back.xmin, f.L, 1e-6);
    EXPECT_NEAR(back.xmax, f.L, 1e-6);
    EXPECT_NEAR(back.ymin, f.r, 1e-6);
}

namespace {

struct SMeshCase {
    int mask, key;
    double cornerRadius;
};

void ExpectClosedMeshes(std::initializer_list<SMeshCase> cases)
{
    // Fine enough that the meshes of neighbouring faces meet at their seams.
    const CTridesign design(0.2, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    for (const SMeshCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " " << c.key << " " << c.cornerRadius);
        SBuilt b;
        b.SetCornerRadius(c.cornerRadius);
        std::unique_ptr<CGroupArray> seg = b.product.BuildToolSegment(c.mask, c.key, 0);
        ASSERT_TRUE(seg);
        const std::unique_ptr<CTrirep> mesh = MergeTrireps(*seg, design);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->CountOpenEdges(), 0);
    }
}

} // namespace

// A corner radius changes nothing yet: the groove keeps a sharp front corner and the faces
// follow the groove surface.
TEST(ToolSegments, WholeSegmentsMeshWithoutOpenEdges)
{
    ExpectClosedMeshes({{15, 6, 0.0}, {15, 6, 3.0}});
}

TEST(ToolSegments, HalfAndDevelopedSegmentsMeshWithoutOpenEdges)
{
    ExpectClosedMeshes({{9, 10, 0.0}, {6, 0x10a, 0.0}});
}
