// The tool segments as a view setup lays them out: places along the roll axis, contact
// angles, the reference system and the contact markers, and the same group on one and two
// threads.

#include "PlanFixtures.h"
#include "foundation/entity/Attachments.h"
#include "foundation/settings/Tridesign.h"
#include "foundation/settings/ViewSetups.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"
#include "platform/ParallelFor.h"
#include "rolling/ToolSegmentFrame.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plantest;

namespace {

SViewSetup Plain()
{
    SViewSetup v;
    v.SetDefaults();
    v.show_ref = false;
    v.show_product = false;
    v.show_ic = false;
    v.tool_solid = true;
    v.tool_wire = false;
    v.tool_symmetry = 12;
    v.ref_dist = 50.0;
    return v;
}

std::unique_ptr<CKaliberplan> TwoPasses()
{
    std::unique_ptr<CKaliberplan> plan = BuildPlan(2, ThreeRounds());
    // Sharp corners keep the segments quick to build.
    STDData d = plan->GetRollDimensions()->GetData();
    for (double& c : d.front_corner_radius)
        c = 0.0;
    plan->GetRollDimensions()->SetDataDirect(d);
    return plan;
}

double LayoutWidth(CWalzprodukt& p) { return std::max(2.0 * p.GetHalfSegmentWidth(), 2.0 * p.MaxSectionValue2()); }

int CountNamed(const CGroupArray& g, const char* name)
{
    int n = 0;
    g.ForEachMember([&](const CGeo& m) { n += m.GetName() == CString(name) ? 1 : 0; });
    return n;
}

} // namespace

TEST(ToolSegmentScene, SegmentsStandSideBySideRefDistApart)
{
    std::unique_ptr<CKaliberplan> plan = TwoPasses();
    ASSERT_EQ(plan->Build3DToolSegments(Plain()), 1);
    EXPECT_TRUE(plan->GetToolsBuilt());
    CWalzprodukt& one = *plan->GetProduct(1);
    CWalzprodukt& two = *plan->GetProduct(2);
    const double z2 = (LayoutWidth(one) + LayoutWidth(two)) / 2.0 + 50.0;
    const SBox3D box = plan->Get3DToolSegments()->GetBoundingBox();
    // Boxes of surfaces are widened by their control points.
    EXPECT_NEAR(box.zmin, -one.ToolSegmentFrame(6).w, 1.5);
    EXPECT_NEAR(box.zmax, z2 + two.ToolSegmentFrame(6).w, 1.5);
    // Only the upper roll: its axis at y = -R, the segment reaching up to the product.
    const double R = plan->GetRollDimensions()->GetData().outer_diameter / 2.0;
    EXPECT_LE(box.ymax, 1e-6);
    EXPECT_EQ(plan->GetProduct(2)->GetPlacement().tool_offset, CVertex(0.0, -R, z2));
}

TEST(ToolSegmentScene, ContactAnglesTurnTheToolsAndSamePositionTakesTheLargest)
{
    struct SCase {
        bool showIc, samePos;
        int extra; // ic_extra_angle
        double expected1, expected2;
        const char* why;
    };
    const SCase cases[] = {
        {false, false, 0, 0.0, 0.0, "without the initial contact the tools stand at angle 0"},
        {true, false, 0, 0.1, 0.3, "each tool at its own contact angle"},
        {true, true, 0, 0.3, 0.3, "ic_same_pos: every tool at the largest"},
        {true, false, 1, 0.15, 0.35, "ic_extra_angle 1 adds the setup's extra angle"},
        {true, false, 2, 0.12, 0.3, "ic_extra_angle 2 adds the product's own"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<CKaliberplan> plan = TwoPasses();
        // The contact is computed on built surfaces; building them afterwards would drop it.
        plan->EnsureSurfacesParallel();
        SICData ic1 = plan->GetProduct(1)->GetInitialContact();
        ic1.contact_segment_angle = 0.1;
        ic1.extra_angle = 0.02;
        plan->GetProduct(1)->SetInitialContact(ic1);
        SICData ic2 = plan->GetProduct(2)->GetInitialContact();
        ic2.contact_segment_angle = 0.3;
        plan->GetProduct(2)->SetInitialContact(ic2);
        SViewSetup v = Plain();
        v.tool_solid = false;
        v.show_ic = c.showIc;
        v.ic_same_pos = c.samePos;
        v.ic_extra_angle = static_cast<std::uint8_t>(c.extra);
        v.extra_angle = 0.05;
        ASSERT_EQ(plan->Build3DToolSegments(v), 1);
        EXPECT_NEAR(plan->GetProduct(1)->GetPlacement().tool_angle, c.expected1, 1e-12);
        EXPECT_NEAR(plan->GetProduct(2)->GetPlacement().tool_angle, c.expected2, 1e-12);
        // Markers only at the initial contact: two per tool.
        EXPECT_EQ(CountNamed(*plan->Get3DToolSegments(), "Cone"), c.showIc ? 4 : 0);
    }
}

TEST(ToolSegmentScene, ReferenceSystemWireToolsAndProducts)
{
    std::unique_ptr<CKaliberplan> plan = TwoPasses();
    SViewSetup v = Plain();
    v.tool_solid = false;
    v.show_ref = true;
    v.tool_wire = true;
    v.show_product = true;
    v.product_wire = true;
    v.tool_symmetry = 15;
    ASSERT_EQ(plan->Build3DToolSegments(v), 1);
    CGroupArray& tools = *plan->Get3DToolSegments();
    ASSERT_GT(tools.GetSize(), 0);
    // The arrow comes first, green, drawn as reference geometry.
    CGeo* arrow = tools.GetAt(0);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->GetName(), CString("Arrow"));
    EXPECT_EQ(arrow->GetDrawAttachment()->GetDrawMode(), 2);
    static_cast<CGroupArray*>(arrow)->ForEachMember([](const CGeo& m) { EXPECT_EQ(m.GetColor(), 0x00ff00u); });
    // Wire tools and wire products: no surface is drawn shaded.
    int surfaces = 0, shaded = 0;
    tools.ForEachMember([&](CGeo& m) {
        if (!dynamic_cast<CSurface*>(&m))
            return;
        ++surfaces;
        shaded += m.GetDrawAttachment()->GetDrawMode() == 0 ? 1 : 0;
    });
    EXPECT_GT(surfaces, 0);
    EXPECT_EQ(shaded, 0);

    // Only products, no reference: the products stand at -L1 along x, one group per product.
    SViewSetup only = Plain();
    only.show_product = true;
    only.tool_symmetry = 0;
    ASSERT_EQ(plan->Build3DToolSegments(only), 1);
    const double L1 = plan->GetProduct(0)->GetAt(1)->GetParams().length;
    const SBox3D box = plan->Get3DToolSegments()->GetBoundingBox();
    EXPECT_NEAR(box.xmin, -L1, 1e-6);
}

TEST(ToolSegmentScene, EverythingShownIsTheSameOnOneAndTwoThreads)
{
    SViewSetup v = Plain();
    v.show_ref = true;
    v.show_ic = true;
    v.show_product = true;
    v.tool_symmetry = 15;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::vector<SBox3D>> boxes;
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        platform::SetParallelThreadCount(threads);
        std::unique_ptr<CKaliberplan> plan = TwoPasses();
        ASSERT_EQ(plan->Build3DToolSegments(v), 1);
        std::vector<std::string> names;
        std::vector<SBox3D> b;
        plan->Get3DToolSegments()->ForEachMember([&](const CGeo& m) {
            names.push_back(m.GetName().ToUtf8());
            b.push_back(m.GetBoundingBox());
        });
        runs.push_back(names);
        boxes.push_back(b);
    }
    platform::SetParallelThreadCount(0);
    EXPECT_EQ(runs[0], runs[1]);
    ASSERT_EQ(boxes[0].size(), boxes[1].size());
    for (std::size_t i = 0; i < boxes[0].size(); ++i) {
        EXPECT_EQ(boxes[0][i].zmin, boxes[1][i].zmin);
        EXPECT_EQ(boxes[0][i].xmax, boxes[1][i].xmax);
    }
}

// The contact markers are placed copies of one cone meshed once: each carries a mesh of its own
// surface (the cone it was copied from is gone), with the triangles and normals that a mesh
// made of the placed marker has, the mirrored lower ones included.
TEST(ToolSegmentScene, ContactMarkersCarryTheMeshOfTheirOwnPlace)
{
    SViewSetup v = Plain();
    v.show_ic = true;
    v.tool_solid = false;
    std::unique_ptr<CKaliberplan> plan = TwoPasses();
    ASSERT_EQ(plan->Build3DToolSegments(v), 1);
    int markers = 0;
    plan->Get3DToolSegments()->ForEachMember([&](CGeo& m) {
        if (m.GetName() != CString("Cone"))
            return;
        ++markers;
        CTrirep* carried = m.GetTrirep();
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->GetOwner(), dynamic_cast<CMeshSurface*>(&m));
        carried->EvaluatePoints();
        std::unique_ptr<CGeo> fresh = CGeo::Clone(&m);
        fresh->DeleteTrirep();
        fresh->GenTrirep(GetGlobalTridesign());
        CTrirep* made = fresh->GetTrirep();
        ASSERT_NE(made, nullptr);
        made->CalcNormals();
        ASSERT_EQ(carried->GetTriangleCount(), made->GetTriangleCount());
        const SBox3D a = carried->GetBoundingBox(), b = made->GetBoundingBox();
        for (const auto& [x, y] : {std::pair {a.xmin, b.xmin}, std::pair {a.xmax, b.xmax}, std::pair {a.ymin, b.ymin},
                                   std::pair {a.ymax, b.ymax}, std::pair {a.zmin, b.zmin}, std::pair {a.zmax, b.zmax}})
            EXPECT_NEAR(x, y, tol::kConfusion);
        const auto ta = carried->GetTriangles(), tb = made->GetTriangles();
        const auto na = carried->GetNormals(), nb = made->GetNormals();
        ASSERT_EQ(ta.size(), tb.size());
        int turned = 0;
        for (std::size_t t = 0; t < ta.size(); ++t)
            for (int k = 0; k < 3; ++k)
                if (ta[t].IsActive() && na[std::size_t(ta[t].normal[k])].Dot(nb[std::size_t(tb[t].normal[k])]) < 0.9)
                    ++turned;
        EXPECT_EQ(turned, 0);
    });
    EXPECT_EQ(markers, 4); // upper and lower per tool
}
