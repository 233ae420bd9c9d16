#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateBuilder.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/PlanFixtures.h"

#include "drawing/TemplateInspect.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using template_test::Draw;


// A tool surface with three patch rows along v: a stepped profile (one patch row per step)
// moved along z. Turned onto the front view, the rows at v = 1 and 2 lie at y = 172 and 174.
std::unique_ptr<CBezSurf> ToolSurface()
{
    CPointGrid grid(4, 1);
    grid.Cells() = {CVertex(-15, 170, 0), CVertex(-5, 172, 0), CVertex(5, 174, 0), CVertex(15, 176, 0)};
    const CCseg profile(grid, 3, 1);
    auto s = std::make_unique<CBezSurf>(profile, CVektor(0, 0, -36), CString("tool"));
    if (s->GetKnotsV().GetSpans() != 3)
        s->SwapUV();
    return s;
}

STemplateLayout FrontLayout()
{
    STemplateLayout layout;
    layout.textHeight = 2.5;
    return layout;
}

// A plan whose pass 2 (segment 1) has the segment angle phi and the tongue and key depths.
struct SPlanFixture {
    std::unique_ptr<CKaliberplan> plan = plantest::BuildPlan(3, plantest::ThreeRounds());
    CWalzprodukt* product = plan->GetProduct(2);

    SPlanFixture(double phi, double tongue, double key, double cornerRadius = 3.0)
    {
        plan->SetPrePassCount(0);
        STDData d = plan->GetRollDimensions()->GetData();
        d.segment_angle[1] = phi;
        d.tongue_depth = tongue;
        d.key_groove_depth = key;
        d.front_corner_radius[1] = cornerRadius;
        plan->GetRollDimensions()->SetDataDirect(d);
        product->SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
    }
};

bool Near(const CVertex& a, double x, double y)
{
    return std::abs(a.x - x) < tol::kConfusion && std::abs(a.y - y) < tol::kConfusion;
}

bool HasLine(const CGroupArray* group, double x0, double y0, double x1, double y1)
{
    for (std::int32_t i = 0; group && i < group->GetSize(); ++i) {
        const auto* e = dynamic_cast<const CEdge*>(group->GetAt(i));
        if (!e)
            continue;
        const CVertex a = e->GetStartPoint(), b = e->GetEndPoint();
        if ((Near(a, x0, y0) && Near(b, x1, y1)) || (Near(a, x1, y1) && Near(b, x0, y0)))
            return true;
    }
    return false;
}

// 'V' in the visible group, 'H' in the hidden one, '-' made in neither.
char Where(const CSchablone& t, double x0, double y0, double x1, double y1)
{
    const CGroupArray* geometry = t.GetGeometry();
    const int n = geometry->GetSize();
    // The hidden group is last when there is one; the visible group is before it or last.
    const bool hasHidden = Draw(geometry->GetAt(n - 1)).GetLineType() == 1;
    const auto* visible = dynamic_cast<const CGroupArray*>(geometry->GetAt(hasHidden ? n - 2 : n - 1));
    const auto* hidden = hasHidden ? dynamic_cast<const CGroupArray*>(geometry->GetAt(n - 1)) : nullptr;
    if (HasLine(visible, x0, y0, x1, y1))
        return 'V';
    if (HasLine(hidden, x0, y0, x1, y1))
        return 'H';
    return '-';
}

} // namespace

TEST(FrontViewTemplate, GuardsGiveNoTemplate)
{
    const STemplateLayout layout = FrontLayout();
    CWalzprodukt loose;
    loose.SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
    EXPECT_EQ(CSchablone::BuildFrontViewTemplate(loose, CACHE_UPPER_GROOVE, layout), nullptr) << "no plan";

    SPlanFixture f(1.0, 5.0, 6.0);
    // A product that names the plan but is not one of its passes: pass index -1.
    CWalzprodukt stray;
    stray.SetPlan(f.plan.get());
    stray.SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
    EXPECT_EQ(CSchablone::BuildFrontViewTemplate(stray, CACHE_UPPER_GROOVE, layout), nullptr) << "pass -1";

    EXPECT_EQ(CSchablone::BuildFrontViewTemplate(*f.product, CACHE_LOWER_GROOVE, layout), nullptr) << "no surface";
    f.product->SetCachedGeometry(CACHE_LOWER_GROOVE, plantest::StandInSurface());
    EXPECT_EQ(CSchablone::BuildFrontViewTemplate(*f.product, CACHE_LOWER_GROOVE, layout), nullptr) << "not a Bezier surface";

    for (const double diameter : {0.0, -10.0}) {
        STDData d = f.plan->GetRollDimensions()->GetData();
        d.outer_diameter = diameter;
        f.plan->GetRollDimensions()->SetDataDirect(d);
        EXPECT_EQ(CSchablone::BuildFrontViewTemplate(*f.product, CACHE_UPPER_GROOVE, layout), nullptr) << diameter;
    }
}

TEST(FrontViewTemplate, ElementsInOrderWithTheirStyles)
{
    SPlanFixture f(1.0, 5.0, 6.0);
    std::unique_ptr<CSchablone> t = CSchablone::BuildFrontViewTemplate(*f.product, CACHE_UPPER_GROOVE, FrontLayout());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, 14);
    EXPECT_EQ(t->name, CString("FRONTVIEW"));
    EXPECT_EQ(t->sourceProduct, f.product);
    EXPECT_EQ(t->scaledCopy, 0);

    // Outline and mirror, three centre lines (phi < pi), section curves at v = 1 and 2, the
    // silhouette, visible and hidden outline.
    const CGroupArray& g = *t->GetGeometry();
    ASSERT_EQ(g.GetSize(), 10);
    for (int i : {0, 1}) {
        EXPECT_TRUE(g.GetAt(i)->IsGroupArray());
        EXPECT_EQ(Draw(g.GetAt(i)).GetLineType(), 3);
    }
    // Roll axis and roll-gap line, with G = 40, td = 5, th = 2.5.
    const CEdge* axis = dynamic_cast<const CEdge*>(g.GetAt(2));
    ASSERT_NE(axis, nullptr);
    EXPECT_TRUE(Near(axis->GetStartPoint(), -40 - 5 - 4 - 12.5, 0));
    EXPECT_TRUE(Near(axis->GetEndPoint(), 40 + 4 + 35, 0));
    EXPECT_EQ(Draw(axis).GetLineType(), 2);
    const auto* gap = dynamic_cast<const CEdge*>(g.GetAt(4));
    ASSERT_NE(gap, nullptr);
    EXPECT_TRUE(Near(gap->GetStartPoint(), -49, 185));
    // The radial line stops at (Ri - 0.1 G) cos phi below the axis.
    const auto* radial = dynamic_cast<const CEdge*>(g.GetAt(3));
    ASSERT_NE(radial, nullptr);
    EXPECT_NEAR(radial->GetEndPoint().y, std::min(194.0 * std::cos(1.0), 116.0 * std::cos(1.0)), tol::kConfusion);

    EXPECT_NE(g.GetAt(5)->GetIdent(), 3);
    EXPECT_EQ(g.GetAt(6)->GetIdent(), 3) << "the last section curve drawn";
    EXPECT_NEAR(g.GetAt(6)->GetStartPoint().y, 174.0, tol::kConfusion);
    for (int i : {5, 6, 7, 8})
        EXPECT_EQ(Draw(g.GetAt(i)).GetLineType(), 4) << i;
    EXPECT_EQ(Draw(g.GetAt(9)).GetLineType(), 1);
    // yt comes from the marked curve: the right side face runs from the bore up to it.
    EXPECT_EQ(Where(*t, 40, 120, 40, 174), 'V');

    std::unique_ptr<CSchablone> kind13 = CSchablone::BuildFrontViewTemplate(*f.product, CACHE_UPPER_GROOVE | 8, FrontLayout());
    // Flag 8 also selects the lower tool surface, which this product lacks.
    EXPECT_EQ(kind13, nullptr);
    f.product->SetCachedGeometry(CACHE_LOWER_GROOVE, ToolSurface());
    kind13 = CSchablone::BuildFrontViewTemplate(*f.product, CACHE_LOWER_GROOVE, FrontLayout());
    ASSERT_NE(kind13, nullptr);
    EXPECT_EQ(kind13->kind, 13);
}

TEST(FrontViewTemplate, NoCornerRadiusDrawsTheFirstSectionOnly)
{
    SPlanFixture f(1.0, 5.0, 6.0, 0.0);
    std::unique_ptr<CSchablone> t = CSchablone::BuildFrontViewTemplate(*f.product, CACHE_UPPER_GROOVE, FrontLayout());
    ASSERT_NE(t, nullptr);
    const CGroupArray& g = *t->GetGeometry();
    ASSERT_EQ(g.GetSize(), 8); // outline x2, centre lines x3, one section curve, visible, hidden
    EXPECT_EQ(g.GetAt(5)->GetIdent(), 3);
    EXPECT_NEAR(g.GetAt(5)->GetStartPoint().y, 170.0, tol::kConfusion);
}

TEST(FrontViewTemplate, PiecesByAngleCase)
{
    // Default rolls: G 40, Ri 120, Rf 183.5, Rgi 142.5, Rgo 162.5, Rti 143, chamfer 1, ground
    // radius 0.5; yt 174.
    const double c60 = std::cos(kPi / 3), c120 = std::cos(2 * kPi / 3);
    struct Piece {
        const char* what;
        double x0, y0, x1, y1;
    };
    const Piece pieces[] = {
        {"bore", -40, 120, 40, 120},
        {"left face without tongue", -40, 120, -40, 174},
        {"tongue chamfer line", -44, 143, -44, 162.5},
        {"groove bottom", 34, 162, 34, 143},
        {"end-face bore at 60", -40, 120 * c60, 40, 120 * c60},
        {"end-face groove bottom at 60", 34, 162 * c60, 34, 143 * c60},
        {"end-face groove bottom at 120", 34, 162 * c120, 34, 143 * c120},
        {"axis line", -40, 0, 40, 0},
        {"right face to the axis", 40, 0, 40, 120},
        {"groove bottom to the axis", 34, 0, 34, 143},
        {"lower bore", -40, -120, 40, -120},
        {"lower right face", 40, -120, 40, -183.5},
        {"lower tongue end face", -45, -144, -45, -161.5},
    };
    struct Case {
        double phi;
        double tongue, key;
        const char* expected; // one letter per piece above
    };
    const Case cases[] = {
        {kPi / 3, 5, 6, "V-HVVH-------"},
        {kPi / 3, 0, 0, "VV--V--------"},
        {kPi / 2, 5, 6, "V-HV---VVH---"},
        {kPi / 2, 0, 6, "VV-V----VH---"},
        {2 * kPi / 3, 5, 6, "V-HV--V-VH---"},
        {kPi, 5, 6, "V-HV----VHVVV"},
        {kPi, 0, 0, "VV--------VV-"},
        {kPi + 0.1, 5, 6, "V-HV----VHHVV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phi " << c.phi << " tongue " << c.tongue << " key " << c.key);
        SPlanFixture f(c.phi, c.tongue, c.key);
        std::unique_ptr<CSchablone> t = CSchablone::BuildFrontViewTemplate(*f.product, CACHE_UPPER_GROOVE, FrontLayout());
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(std::strlen(c.expected), std::size(pieces));
        for (std::size_t i = 0; i < std::size(pieces); ++i) {
            const Piece& p = pieces[i];
            EXPECT_EQ(Where(*t, p.x0, p.y0, p.x1, p.y1), c.expected[i]) << p.what;
        }
    }
}

TEST(FrontViewTemplate, PastHalfATurnDrawsBothRollGapLines)
{
    for (const double phi : {kPi - 0.01, kPi + 0.1}) {
        SPlanFixture f(phi, 5, 6);
        std::unique_ptr<CSchablone> t = CSchablone::BuildFrontViewTemplate(*f.product, CACHE_UPPER_GROOVE, FrontLayout());
        ASSERT_NE(t, nullptr);
        bool lowerGap = false;
        for (int i = 2; i < 6; ++i)
            if (const auto* e = dynamic_cast<const CEdge*>(t->GetGeometry()->GetAt(i)))
                lowerGap = lowerGap || Near(e->GetStartPoint(), -49, -185);
        EXPECT_EQ(lowerGap, phi > kPi) << phi;
    }
}

TEST(FrontViewTemplate, InstalledBuilderAddsTheDimensions)
{
    SPlanFixture f(1.0, 5, 6);
    CTemplateBuilder builder;
    std::unique_ptr<CCachedDrawing> d = builder.BuildFrontView(*f.product, CACHE_UPPER_GROOVE, FrontLayout());
    const auto* t = dynamic_cast<const CSchablone*>(d.get());
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->GetDimensions().empty());
    EXPECT_EQ(builder.BuildFrontView(*f.product, CACHE_LOWER_GROOVE, FrontLayout()), nullptr);
}
