// Picking on stand-in product and tool surfaces: the stretch a surface point belongs to, the
// groove display rules and the technology values of the iso display.

#include "PlanFixtures.h"
#include "geometry/core/Grid2D.h"
#include "rolling/TechnologyIso.h"
#include "rolling/WProdAttachment.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/geometry/WavyNurbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace plantest;

namespace {

// A bilinear strip whose u-th control column lies at point(u); v runs 0..1 across it. At whole
// u it passes exactly through its columns.
std::unique_ptr<CNurbsSurf> Strip(int columns, const std::function<CVertex(int)>& point, int kind, int faces)
{
    // The two rows lie one unit apart in z, so v runs along z and a point at v = 0.5 has z = 0.5.
    CPointGrid net(static_cast<std::uint32_t>(columns), 2);
    for (int c = 0; c < columns; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(static_cast<std::uint32_t>(c), r) = point(c) + CVektor(0.0, 0.0, r);
    // Order 2 with uniform knots gives one span of length one between neighbouring columns: five
    // columns give u from 0 to 4 and four patches. Between whole u values a point lies on the
    // straight chord, so u = 0.5 is midway between the first two columns.
    auto s = std::make_unique<CNurbsSurf>(2, 2, testsupport::ClampedUniformKnots(2, columns - 1),
                                          testsupport::ClampedUniformKnots(2, 1), net, CFaceLoops(), CString());
    // Picking takes pass, kind and faces from this attachment. The tests below remove it or change
    // its pass to reach the fallback answers.
    CWProdAttachment* a = GetWProdAttachment(*s);
    a->pass = 1;
    a->kind = kind;
    a->faces = faces;
    return s;
}

// Pass 1 of the three-round plan with its positions' places set by hand: along the product
// 0, 50, 130; roll angles 0, 0.1, 0.25; on the impression 0, 40, 100.
struct SPicking {
    // Members are initialised in declaration order: the product reference and the radius both read
    // the plan, so the plan must stay first. It also owns the product that the reference points
    // to.
    std::unique_ptr<CKaliberplan> plan = BuildPlan(1, ThreeRounds());
    CWalzprodukt& product = *plan->GetProduct(1);
    double R = 0.5 * plan->GetRollDimensions()->GetData().outer_diameter;

    SPicking()
    {
        // The two stretches differ in length in each row (50 and 80, 0.1 and 0.15, 40 and 60), so
        // a fraction taken over the wrong stretch shows.
        const double along[] = {0, 50, 130}, angle[] = {0, 0.1, 0.25}, impression[] = {0, 40, 100};
        for (int i = 0; i < 3; ++i) {
            // The parameters are edited in a local copy and take effect only once they are written
            // back with SetParamsDirect.
            SRPParams p = product.GetAt(i)->GetParams();
            p.product_position = along[i];
            p.roll_angle = angle[i];
            p.impression_position = impression[i];
            // These three values differ from position to position, so a test can tell which end of
            // a stretch a value came from: position 2 gets 3.0, 0.02 and 0.2.
            p.length_correction = 1.0 + i;
            p.relative_motion = 0.01 * i;
            p.attack_angle = 0.1 * i;
            product.GetAt(i)->SetParamsDirect(p);
        }
        STDData rolls = plan->GetRollDimensions()->GetData();
        // With a corner radius the tool's first patch row is excluded for every value type. Zero
        // radii keep that rule out of the way until a test sets them again.
        for (double& r : rolls.front_corner_radius)
            r = 0.0;
        plan->GetRollDimensions()->SetDataDirect(rolls);
    }
    std::unique_ptr<CNurbsSurf> ProductStrip(int faces = 1) const
    {
        // Whole u values fall on the positions and on the middles between them: u = 1 is x = 25,
        // half of the first stretch, and u = 3 is x = 90, which is (90 - 50) / 80 = 0.5 of the
        // second.
        const double x[] = {0, 25, 50, 90, 130};
        return Strip(5, [&](int u) { return CVertex(x[u], 0, 0); }, 9, faces);
    }
    std::unique_ptr<CNurbsSurf> ToolStrip(int kind, int faces = 1) const
    {
        // The angles are the roll angles of the positions with the middles between them: 0.05
        // halves 0 to 0.1, and 0.175 halves 0.1 to 0.25.
        const double a[] = {0, 0.05, 0.1, 0.175, 0.25};
        const double sign = kind == 10 ? -1.0 : 1.0;
        // The points lie on a circle of radius R that passes through the origin. Kind 10 flips the
        // sign of y, which moves the circle's centre from y = -R to y = +R and leaves the angles
        // alone.
        return Strip(5, [&](int u) { return CVertex(R * std::sin(a[u]), sign * (R * std::cos(a[u]) - R), 0); }, kind, faces);
    }
    std::unique_ptr<CNurbsSurf> SecondToolStrip() const
    {
        // These are the impression positions 0, 40 and 100 shifted by 5, with a column between
        // each pair. The shift shows whether distances are measured from the surface's own start:
        // u = 3 is x = 85, so 80 along, and (80 - 40) / 60 = 2/3 of the second stretch.
        const double x[] = {5, 25, 45, 85, 105};
        return Strip(5, [&](int u) { return CVertex(x[u], 0, 0); }, 262, 1);
    }
};

} // namespace

TEST(ProductPicking, LocatePointPerSurfaceKind)
{
    SPicking f;
    const auto product = f.ProductStrip();
    const auto tool4 = f.ToolStrip(6);
    const auto tool8 = f.ToolStrip(10);
    const auto second = f.SecondToolStrip();
    struct SCase {
        const char* why;
        const CSurface* s;
        double u;
        int index;
        double fraction;
    };
    const SCase cases[] = {
        {"product: half way to position 1", product.get(), 1, 1, 0.5},
        {"product: a quarter of the first stretch", product.get(), 0.5, 1, 0.25},
        {"product: half way from 50 to 130", product.get(), 3, 2, 0.5},
        {"product: at the last position counts as beyond it", product.get(), 4, 2, 1.0},
        {"tool side 4: by roll angle", tool4.get(), 1, 1, 0.5},
        {"tool side 4: second stretch", tool4.get(), 3, 2, 0.5},
        {"tool side 8: mirrored, the same angles", tool8.get(), 3, 2, 0.5},
        {"second tool: along the impression from the surface's start", second.get(), 3, 2, 40.0 / 60.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const double uv[2] = {c.u, 0.5};
        // The index names the position that ends the stretch, and the fraction runs from 0 at the
        // position before it to 1 at that position.
        const auto [i, fr] = f.product.LocatePoint(c.s, uv);
        EXPECT_EQ(i, c.index);
        EXPECT_NEAR(fr, c.fraction, 1e-9);
    }
    // Without attachment, or with one position: beyond the end.
    auto bare = std::make_unique<CNurbsSurf>(*product);
    // The copy is used so that the original strip keeps its attachment.
    bare->RemoveAttachment(FindWProdAttachment(*bare));
    const double uv[2] = {1.0, 0.5};
    // The fallback is the last index with the full fraction, the same pair that a point at the
    // last position gives.
    EXPECT_EQ(f.product.LocatePoint(bare.get(), uv), std::make_pair(2, 1.0));
}

TEST(ProductPicking, TechnologyValuesInterpolateBetweenSections)
{
    SPicking f;
    const auto s = f.ProductStrip();
    // These are the sections at the two ends of the stretch that the picked point lies in.
    const SCSData& g = f.product.GetAt(1)->GetQuerschnitt()->GetCSdata();
    const SCSData& m = f.product.GetAt(2)->GetQuerschnitt()->GetCSdata();
    const double uv[2] = {3.0, 0.5}; // half way between positions 1 and 2
    const auto mid = [](double a, double b) { return 0.5 * (a + b); };
    struct SCase {
        int type;
        double want;
        const char* why;
    };
    // Section values are averaged over the two ends, because the fraction is 0.5. Values held in
    // the position parameters come from position 2 alone, the end of the stretch, and the spread
    // is a difference of the two half widths.
    const SCase cases[] = {
        {8, mid(g.reduction, m.reduction), "reduction"},
        {9, mid(g.top_half_height + g.bottom_half_height, m.top_half_height + m.bottom_half_height), "height"},
        {10, mid(2 * g.half_width, 2 * m.half_width), "width"},
        {11, 0.0, "no leading groove on these sections"},
        {17, 3.0, "length correction of position 2, not interpolated"},
        {18, 0.02, "relative motion of position 2"},
        {20, 0.2, "attack angle of position 2"},
        {19, m.half_width - g.half_width, "spread, the same at both ends"},
        {22, mid(g.target_area, m.target_area), "target area"},
        {24, mid(g.half_width / g.min_half_height, m.half_width / m.min_half_height), "width to height"},
        {0, 0.0, "no type"},
        {25, 0.0, "beyond the types"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const auto v = f.product.TechnologyValueAt(c.type, uv, s.get());
        EXPECT_NEAR(v.first, c.want, 1e-9);
        EXPECT_EQ(v.second, 0.0);
    }
    // The geometric kinds come from the surface itself.
    EXPECT_EQ(f.product.TechnologyValueAt(5, uv, s.get()), s->GetIsoColorValue(5, uv[0], uv[1]));

    // A product of one position has no stretch before it.
    auto single = BuildPlan(1, {{SECTION_ROUND, 400.0, 0.0}});
    EXPECT_EQ(single->GetProduct(1)->TechnologyValueAt(10, uv, s.get()), std::make_pair(0.0, 0.0));
    // A surface without attachment shows nothing.
    auto bare = std::make_unique<CNurbsSurf>(*s);
    bare->RemoveAttachment(FindWProdAttachment(*bare));
    EXPECT_EQ(f.product.TechnologyValueAt(10, uv, bare.get()), std::make_pair(0.0, 0.0));
}

TEST(ProductPicking, GrooveValuesApplyOnTheirPatchesOnly)
{
    SPicking f;
    // Four patches on each cached side.
    f.product.SetCachedGeometry(CACHE_LOWER_PRODUCT, f.ProductStrip());
    // The runs are counted with the cached surfaces' patch numbers. Each strip has four, so
    // patches 0 to 3 are the first run and 4 to 7 the second.
    f.product.SetCachedGeometry(CACHE_UPPER_PRODUCT, f.ProductStrip());
    f.product.SetCachedGeometry(CACHE_LOWER_GROOVE, f.ToolStrip(10));
    f.product.SetCachedGeometry(CACHE_UPPER_GROOVE, f.ToolStrip(6));
    struct SCase {
        bool tool;
        int faces;
        int type;
        double u;
        bool want;
        const char* why;
    };
    // Only the whole part of u matters here. With faces 3, u = 7.5 is patch 7, or patch 3 of the
    // second run; counted from the end that is patch 0, where type 12 applies. With a tool of
    // faces 1, u = 2.5 is patch 2, which is patch 1 from the end, where type 13 applies.
    const SCase cases[] = {
        {false, 1, 8, 0.5, true, "not a groove value"},
        {false, 1, 12, 0.5, true, "draft on the first patch of a forward run"},
        {false, 1, 12, 1.5, false, "... not on the second"},
        {false, 2, 12, 3.5, true, "a backward run counts from its end"},
        {false, 2, 12, 0.5, false, "... so its first patch is the last"},
        {false, 1, 11, 3.5, true, "leading groove on the last patch of the run"},
        {false, 1, 11, 2.5, false, "... only there"},
        {false, 3, 12, 7.5, true, "two runs: the second counted from its end"},
        {false, 3, 12, 4.5, false, "... its other patches not"},
        {false, 1, 12, 6.5, true, "beyond every run: the base answer"},
        {true, 1, 13, 2.5, true, "tool run backwards: patch 1 from the end"},
        {true, 1, 13, 1.5, false, "... not patch 2 from the end"},
        {true, 8, 14, 2.5, true, "tool side 8 runs forwards: patch 2"},
        {true, 1, 12, 0.5, false, "no draft value on a tool"},
        {false, 1, 13, 1.5, false, "groove corner values only on a tool"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The kind has to fit the quadrant: faces 8 goes with the mirrored tool of kind 10, the
        // other tool cases with kind 6.
        const auto s = c.tool ? f.ToolStrip(c.faces == 8 ? 10 : 6, c.faces) : f.ProductStrip(c.faces);
        const double uv[2] = {c.u, 0.5};
        EXPECT_EQ(f.product.AppliesAtPoint(c.type, s.get(), uv), c.want);
    }

    // A rounded segment corner takes the tool's first patch row, for every type.
    STDData rolls = f.plan->GetRollDimensions()->GetData();
    for (double& r : rolls.front_corner_radius)
        r = 5.0;
    f.plan->GetRollDimensions()->SetDataDirect(rolls);
    const auto tool = f.ToolStrip(6);
    // Both points lie on patch 2 in u and differ only in the row: v = 0.5 is still in row 0, while
    // v = 1.0 already counts as row 1.
    const double low[2] = {2.5, 0.5}, high[2] = {2.5, 1.0};
    EXPECT_FALSE(f.product.AppliesAtPoint(8, tool.get(), low));
    EXPECT_TRUE(f.product.AppliesAtPoint(8, tool.get(), high));
    // Type 13 would apply at this u by the run rule, as the table shows, so the zero comes from
    // the corner rule.
    EXPECT_EQ(f.product.TechnologyValueAt(13, low, tool.get()), std::make_pair(0.0, 0.0));

    // Without cached surfaces there are no runs to tell: everything applies.
    SPicking bare;
    const auto s = bare.ProductStrip();
    const double uv[2] = {1.5, 0.5};
    // The same type and u give false in the table above, where the sides are cached.
    EXPECT_TRUE(bare.product.AppliesAtPoint(12, s.get(), uv));
}

TEST(ProductPicking, ContactFrameTurnsWithTheTool)
{
    SPicking f;
    EXPECT_EQ(f.product.GetContactFrame(CACHE_LOWER_GROOVE).first, CVertex(0, 0, 0)) << "nothing cached";
    // Flat product strips stand in for the grooves, so the contact points can be worked out by
    // hand.
    f.product.SetCachedGeometry(CACHE_LOWER_GROOVE, f.ProductStrip());
    f.product.SetCachedGeometry(CACHE_UPPER_GROOVE, f.ProductStrip());
    SICData ic = f.product.GetInitialContact();
    // The contact points hold surface parameters, not places in space: u = 1, v = 0.5 is the strip
    // point (25, 0, 0.5), and u = 3, v = 0 is (90, 0, 0). Point a belongs to the lower groove and
    // point b to the upper one.
    ic.contact_point_a = CVertex(1.0, 0.5, 0.0);
    ic.contact_point_b = CVertex(3.0, 0.0, 0.0);
    f.product.SetInitialContact(ic);
    SICPlacement place;
    place.tool_angle = std::numbers::pi / 2;
    f.product.SetPlacement(place);
    // (25, 0, 0.5) and (90, 0, 0) turned a quarter about -z: x goes to -y.
    const auto [a, na] = f.product.GetContactFrame(CACHE_LOWER_GROOVE);
    EXPECT_NEAR(a.x, 0.0, 1e-9);
    EXPECT_NEAR(a.y, -25.0, 1e-9);
    EXPECT_NEAR(a.z, 0.5, 1e-9);
    // The absolute value is taken because the side the strip's normal points to does not matter
    // here.
    EXPECT_NEAR(std::fabs(na.x), 1.0, 1e-9) << "the strip's normal (0, +-1, 0) turned onto x";
    const auto [b, nb] = f.product.GetContactFrame(CACHE_UPPER_GROOVE);
    EXPECT_NEAR(b.y, -90.0, 1e-9);
}

TEST(ProductPicking, IsoDisplayReachesTheProductOfTheSurfacesPass)
{
    SPicking f;
    const IsoValueFunction value = MakeTechnologyValueFunction(*f.plan);
    SIsoColorSettings settings;
    // The line mode picks the value type, here 10, the width.
    settings.line_mode = 10;
    const auto s = f.ProductStrip();
    const double uv[2] = {3.0, 0.5};
    // The vertex carries the surface parameters u and v in x and y, so it must give the same
    // answer as the direct call with uv.
    EXPECT_EQ(value(*s, CVertex(3.0, 0.5, 0.0), settings), f.product.TechnologyValueAt(10, uv, s.get()));
    // The function finds the product through the pass in the attachment. An unknown pass must give
    // the empty pair and not reach for a product.
    GetWProdAttachment(*s)->pass = 7; // no such pass
    EXPECT_EQ(value(*s, CVertex(3.0, 0.5, 0.0), settings), std::make_pair(0.0, 0.0));
}
