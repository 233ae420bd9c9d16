// The roll segment on the three-round plan: the groove surface in the roll frame, the faces
// each quadrant mask and option asks for, and closed meshes of the whole segment.

#include "PlanFixtures.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/ToolSegmentFrame.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using namespace plantest;

namespace {

struct SPlanForSegments : SThreeRoundsPlan {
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
    SPlanForSegments b;
    b.SetCornerRadius(0.0);
    ASSERT_EQ(b.product.BuildRollerSurface(CACHE_LOWER_GROOVE), 1);
    const auto* g = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(CACHE_LOWER_GROOVE));
    ASSERT_TRUE(g);
    const STSFrame f = b.product.ToolSegmentFrame(CACHE_LOWER_GROOVE);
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
    ASSERT_EQ(b.product.BuildRollerSurface(CACHE_LOWER_DEVELOPED), 1);
    const auto* d = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(CACHE_LOWER_DEVELOPED));
    ASSERT_TRUE(d);
    const SParamBox db = ParamBoxOf(*d);
    EXPECT_NEAR(d->Evaluate(db.ua, db.vb).x, f.L, 1e-6);
    EXPECT_NEAR(d->Evaluate(db.ua, db.vb).y, f.h, 1e-6);
}

TEST(ToolSegments, OtherRollClonesAPlainGrooveAndTooFewPositionsBuildNothing)
{
    SPlanForSegments b;
    ASSERT_EQ(b.product.BuildRollerSurface(CACHE_LOWER_GROOVE), 1);
    const CGeo* lower = b.product.GetCachedGeometry(CACHE_LOWER_GROOVE);
    ASSERT_EQ(b.product.BuildRollerSurface(CACHE_UPPER_GROOVE), 1);
    const auto* upper = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(CACHE_UPPER_GROOVE));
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
    EXPECT_EQ(two.BuildRollerSurface(CACHE_LOWER_GROOVE), 0);
    EXPECT_EQ(two.GetCachedGeometry(CACHE_LOWER_GROOVE), nullptr);
    EXPECT_EQ(two.BuildToolSegment(15, CACHE_LOWER_GROOVE, 0), nullptr);
}

TEST(ToolSegments, QuadrantMasksAndOptionsChooseTheFaces)
{
    SPlanForSegments b;
    b.SetCornerRadius(0.0);
    const STSFrame f = b.product.ToolSegmentFrame(CACHE_LOWER_GROOVE);
    ASSERT_EQ(b.product.BuildRollerSurface(CACHE_LOWER_GROOVE), 1);
    const std::string groove = b.product.GetCachedGeometry(CACHE_LOWER_GROOVE)->GetName().ToUtf8();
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
        std::unique_ptr<CGroupArray> seg = b.product.BuildToolSegment(c.mask, CACHE_LOWER_GROOVE, c.options);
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
    SPlanForSegments b;
    b.SetCornerRadius(0.0);
    std::unique_ptr<CGroupArray> seg = b.product.BuildToolSegment(9, CACHE_LOWER_DEVELOPED, 0);
    ASSERT_TRUE(seg);
    const STSFrame f = b.product.ToolSegmentFrame(CACHE_LOWER_DEVELOPED);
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

// The enclosed volume of a closed mesh: its triangles turned consistently across their
// shared edges first (the merged mesh keeps each face's own orientation), then the divergence
// sum taken by size.
double ClosedMeshVolume(const CTrirep& m)
{
    const auto tris = m.GetTriangles();
    const auto pts = m.GetPoints();
    const std::size_t n = tris.size();
    std::vector<int> flip(n, 0);
    std::vector<bool> seen(n, false);
    const auto edgeDir = [&](std::size_t t, std::int32_t a, std::int32_t b) {
        for (int k = 0; k < 3; ++k) {
            if (tris[t].point[k] == a && tris[t].point[(k + 1) % 3] == b)
                return 1;
            if (tris[t].point[k] == b && tris[t].point[(k + 1) % 3] == a)
                return -1;
        }
        return 0;
    };
    double v = 0.0;
    for (std::size_t start = 0; start < n; ++start) {
        if (seen[start])
            continue;
        std::vector<std::size_t> stack {start};
        seen[start] = true;
        while (!stack.empty()) {
            const std::size_t t = stack.back();
            stack.pop_back();
            for (std::int32_t nb : tris[t].neighbour) {
                if (nb < 0 || seen[static_cast<std::size_t>(nb)])
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const std::int32_t a = tris[t].point[k], b = tris[t].point[(k + 1) % 3];
                    const int d = edgeDir(static_cast<std::size_t>(nb), a, b);
                    if (d != 0) {
                        // A consistent neighbour runs the shared edge the other way.
                        flip[static_cast<std::size_t>(nb)] = d == 1 ? 1 - flip[t] : flip[t];
                        break;
                    }
                }
                seen[static_cast<std::size_t>(nb)] = true;
                stack.push_back(static_cast<std::size_t>(nb));
            }
        }
    }
    for (std::size_t t = 0; t < n; ++t) {
        const CVertex a = pts[tris[t].point[0]];
        CVertex b = pts[tris[t].point[1]], c = pts[tris[t].point[2]];
        if (flip[t])
            std::swap(b, c);
        v += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6.0;
    }
    return std::abs(v);
}

} // namespace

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
        SPlanForSegments b;
        b.SetCornerRadius(c.cornerRadius);
        std::unique_ptr<CGroupArray> seg = b.product.BuildToolSegment(c.mask, c.key, 0);
        ASSERT_TRUE(seg);
        const std::unique_ptr<CTrirep> mesh = MergeTrireps(*seg, design);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->CountOpenEdges(), 0);
    }
}

} // namespace

// With a corner radius the groove carries the fillet and the front strip, and the side and
// mid-plane faces follow them.
TEST(ToolSegments, WholeSegmentsMeshWithoutOpenEdges)
{
    ExpectClosedMeshes({{15, CACHE_UPPER_GROOVE, 0.0}, {15, CACHE_UPPER_GROOVE, 3.0}});
}

TEST(ToolSegments, HalfAndDevelopedSegmentsMeshWithoutOpenEdges)
{
    ExpectClosedMeshes({{9, CACHE_LOWER_GROOVE, 0.0}, {6, CACHE_LOWER_DEVELOPED, 0.0}});
}

TEST(ToolSegments, FilletedHalfAndDevelopedSegmentsMeshWithoutOpenEdges)
{
    ExpectClosedMeshes({{9, CACHE_LOWER_GROOVE, 3.0}, {6, CACHE_LOWER_DEVELOPED, 3.0}});
}

namespace {

std::set<std::string> MemberNames(const CGeo* g)
{
    std::set<std::string> names;
    if (const auto* group = dynamic_cast<const CGroupArray*>(g))
        group->ForEachMember([&](const CGeo& m) { names.insert(m.GetName().ToUtf8()); });
    return names;
}

} // namespace

TEST(ToolSegments, CornerRadiusAboveTheLimitFilletsTheFrontAndGroupsTheFaces)
{
    struct SCase {
        double radius;
        int key;
        bool filleted;
        const char* side;   // the side face, or its group
        const char* centre; // the mid-plane face, or its group
    };
    const SCase cases[] = {
        {0.099, CACHE_LOWER_GROOVE, false, "Rotsurf", "Center"},
        {0.1, CACHE_LOWER_GROOVE, true, "Side_face_group", "Center_group"},
        {3.0, CACHE_LOWER_GROOVE, true, "Side_face_group", "Center_group"},
        {0.099, CACHE_LOWER_DEVELOPED, false, "Rulesurf", "Center"},
        {3.0, CACHE_LOWER_DEVELOPED, true, "Side_face_group", "Center_group"},
        {500.0, CACHE_LOWER_GROOVE, false, "Rotsurf", "Center"}, // no fillet section fits: the corner stays sharp
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.key);
        SPlanForSegments b;
        b.SetCornerRadius(c.radius);
        ASSERT_EQ(b.product.BuildRollerSurface(c.key), 1);
        const auto* g = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(c.key));
        ASSERT_TRUE(g);
        EXPECT_EQ(HasFilletedFront(*g), c.filleted);
        const std::unique_ptr<CGeo> side = b.product.BuildSideFaces(c.key);
        const std::unique_ptr<CGeo> centre = b.product.BuildCenterGroup(c.key);
        ASSERT_TRUE(side && centre);
        EXPECT_EQ(side->GetName().ToUtf8(), c.side);
        EXPECT_EQ(centre->GetName().ToUtf8(), c.centre);
        if (!c.filleted)
            continue;
        EXPECT_EQ(MemberNames(side.get()), (std::set<std::string> {"Inner_side_face", "Outer_side_face"}));
        EXPECT_EQ(MemberNames(centre.get()), (std::set<std::string> {"Center_1", "Center_2"}));
        // The strip stands on the front plane from the bore up; the fillet row ends on the
        // groove a corner radius away from the front plane at the segment's side.
        const STSFrame f = b.product.ToolSegmentFrame(c.key);
        const SParamBox box = ParamBoxOf(*g);
        const CKnotenvektor& kv = g->GetKnotsV();
        for (double u : {box.ua, (box.ua + box.ub) / 2.0, box.ub}) {
            EXPECT_NEAR(g->Evaluate(u, box.va).x, 0.0, 1e-9);
            EXPECT_NEAR(c.key & CACHE_DEVELOPED ? g->Evaluate(u, box.va).y : AxisDistance(g->Evaluate(u, box.va)), f.r, 1e-6);
            EXPECT_NEAR(g->Evaluate(u, kv.SpanKnot(1)).x, 0.0, 1e-9);
        }
        const CVertex touch = g->Evaluate(box.ua, kv.SpanKnot(2));
        EXPECT_NEAR(c.key & CACHE_DEVELOPED ? touch.y : AxisDistance(touch), f.h, 1e-3);
        EXPECT_GT(touch.x, 0.0);
    }
}

// The fillet takes the corner off the segment: per unit of front edge a square of the radius
// less its quarter circle. Meshes differ by their chords, so the check is loose.
TEST(ToolSegments, FilletRemovesTheCornerVolume)
{
    const CTridesign design(0.2, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    const double f = 10.0;
    double volume[2] = {0.0, 0.0};
    double edgeLength = 0.0;
    for (int i = 0; i < 2; ++i) {
        SPlanForSegments b;
        b.SetCornerRadius(i == 0 ? 0.0 : f);
        std::unique_ptr<CGroupArray> seg = b.product.BuildToolSegment(9, CACHE_LOWER_GROOVE, 0);
        ASSERT_TRUE(seg);
        const std::unique_ptr<CTrirep> mesh = MergeTrireps(*seg, design);
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->CountOpenEdges(), 0);
        volume[i] = ClosedMeshVolume(*mesh);
        if (i == 0) {
            const auto* g = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(CACHE_LOWER_GROOVE));
            const SParamBox box = ParamBoxOf(*g);
            const std::unique_ptr<CGeo> edge =
                g->MapParamSegment(CVertex(box.ua, box.va, 0.0), CVertex(box.ub, box.va, 0.0), 0.1);
            ASSERT_TRUE(edge);
            edgeLength = edge->GetLength();
        }
    }
    const double expected = (1.0 - std::numbers::pi / 4.0) * f * f * edgeLength;
    EXPECT_NEAR(volume[0] - volume[1], expected, 0.15 * expected);
}


namespace {

// The fillet row's front edge (the groove's second patch row, behind the strip) as one
// control polygon from the segment's side to the mid-plane.
std::vector<CVertex> FilletFrontPolygon(const CBezSurf& g)
{
    std::vector<CVertex> row;
    for (int i = 0; i < g.GetNu(); ++i) {
        const CPointGrid& net = g.GetPatch(i, 1).GetNet();
        for (std::uint32_t c = i == 0 ? 0 : 1; c < net.GetColumns(); ++c)
            row.push_back(net(c, 0));
    }
    return row;
}

// Places where two consecutive legs of the polygon run against each other.
int TurnsBack(const std::vector<CVertex>& p)
{
    int n = 0;
    for (std::size_t k = 2; k < p.size(); ++k)
        n += (p[k - 1] - p[k - 2]).Dot(p[k] - p[k - 1]) < 0.0 ? 1 : 0;
    return n;
}

} // namespace

// Where the groove's edge is tighter than the corner radius, the fillet's front edge (an
// offset of the groove contour) runs past the flash land's height and back, and the strip
// below it would fold. On the oval and the round groove the edge is cut at that height: its
// polygon never turns back, it still runs from the segment's side to the mid-plane on the
// front plane, and the segment stays closed.
TEST(ToolSegments, FilletFrontEdgeNeverTurnsBackOnThePlanGrooves)
{
    std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
    STDData d = plan->GetRollDimensions()->GetData();
    for (double& c : d.front_corner_radius)
        c = 3.0;
    plan->GetRollDimensions()->SetDataDirect(d);
    for (int j : {1, 2}) {
        SCOPED_TRACE(j);
        CWalzprodukt& p = *plan->GetProduct(j);
        ASSERT_EQ(p.BuildRollerSurface(CACHE_LOWER_GROOVE), 1);
        const auto* g = dynamic_cast<const CBezSurf*>(p.GetCachedGeometry(CACHE_LOWER_GROOVE));
        ASSERT_TRUE(g);
        ASSERT_TRUE(HasFilletedFront(*g));
        const std::vector<CVertex> edge = FilletFrontPolygon(*g);
        ASSERT_GE(edge.size(), 4u);
        EXPECT_EQ(TurnsBack(edge), 0);
        for (const CVertex& q : edge)
            EXPECT_NEAR(q.x, 0.0, 1e-9);
        const STSFrame f = p.ToolSegmentFrame(CACHE_LOWER_GROOVE);
        EXPECT_NEAR(edge.front().z, -f.w, 1e-6);
        EXPECT_NEAR(edge.back().z, 0.0, 1e-6);
    }
    // The round groove's half segment: the repaired edge still meets the side and mid-plane
    // faces (one segment at a coarse design keeps the test short).
    const CTridesign design(0.2, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    std::unique_ptr<CGroupArray> seg = plan->GetProduct(2)->BuildToolSegment(9, CACHE_LOWER_GROOVE, 0);
    ASSERT_TRUE(seg);
    const std::unique_ptr<CTrirep> mesh = MergeTrireps(*seg, design);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->CountOpenEdges(), 0);
}

// The first pass of the fifteen-pass plan has a steep rear groove wall, so its back face runs
// through the section's milling curve, whose run at the working height stops short of the
// flash land's end. The back face must still reach the side face along the bore.
TEST(ToolSegments, BackFaceThroughTheMillingCurveReachesTheSideFace)
{
    const CTridesign design(0.2, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    for (double radius : {0.0, 3.0}) {
        SCOPED_TRACE(radius);
        std::unique_ptr<CKaliberplan> plan = testsupport::FifteenPassPlan();
        STDData d = plan->GetRollDimensions()->GetData();
        for (double& c : d.front_corner_radius)
            c = radius;
        plan->GetRollDimensions()->SetDataDirect(d);
        CWalzprodukt& p = *plan->GetProduct(1);
        std::unique_ptr<CGroupArray> seg = p.BuildToolSegment(9, CACHE_LOWER_GROOVE, 0);
        ASSERT_TRUE(seg);
        const std::unique_ptr<CTrirep> mesh = MergeTrireps(*seg, design);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->CountOpenEdges(), 0);
        // The back face's edge on the bore runs across the whole half width.
        const STSFrame f = p.ToolSegmentFrame(CACHE_LOWER_GROOVE);
        const CGeo* back = FindLeaf(*seg, "Backface");
        ASSERT_TRUE(back && back->GetTrirep());
        double reach = 0.0;
        for (const CVertex& q : back->GetTrirep()->GetPoints())
            if (std::abs(std::hypot(q.x, q.y) - f.r) < 1e-6)
                reach = std::max(reach, -q.z);
        EXPECT_NEAR(reach, f.w, 1e-6);
    }
}

// The last passes of the fifteen-pass plan run well past a quarter turn of the roll: the
// filleted front's side and mid-plane faces still meet the bore, the barrel and the groove.
TEST(ToolSegments, FilletedSegmentsPastAQuarterTurnMeshWithoutOpenEdges)
{
    const CTridesign design(0.2, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    std::unique_ptr<CKaliberplan> plan = testsupport::FifteenPassPlan();
    STDData d = plan->GetRollDimensions()->GetData();
    for (double& c : d.front_corner_radius)
        c = 3.0;
    plan->GetRollDimensions()->SetDataDirect(d);
    for (int j : {13, 15}) {
        SCOPED_TRACE(j);
        CWalzprodukt& p = *plan->GetProduct(j);
        std::unique_ptr<CGroupArray> seg = p.BuildToolSegment(9, CACHE_LOWER_GROOVE, 0);
        ASSERT_TRUE(seg);
        ASSERT_GT(p.ToolSegmentFrame(CACHE_LOWER_GROOVE).theta, std::numbers::pi / 2.0 + 0.3);
        ASSERT_TRUE(FindLeaf(*seg, "Inner_side_face"));
        const std::unique_ptr<CTrirep> mesh = MergeTrireps(*seg, design);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->CountOpenEdges(), 0);
    }
}
