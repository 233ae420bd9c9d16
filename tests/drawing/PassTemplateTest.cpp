#include "drawing/templates/Schablone.h"

#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemText.h"
#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/TemplateBuilder.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/CsegFixture.h"
#include "platform/ParallelFor.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include "drawing/BemExpect.h"

#include "drawing/TemplateInspect.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

using template_test::DimensionsOf;


STemplateLayout PassLayout()
{
    STemplateLayout layout;
    layout.textHeight = 2.5;
    layout.arrowLength = 3.0;
    return layout;
}

// What the position's accessors do before they call the builder.
std::unique_ptr<CSchablone> Build(CWalzposition& position, int side, const STemplateLayout& layout = PassLayout())
{
    CQuerschnitt* section = position.GetQuerschnitt();
    if (side == 1)
        section->UpdateProductContour();
    else
        section->UpdateToolContour();
    auto t = CSchablone::ConstructFromPosition(position, side, layout);
    t->BuildPositionDimensions(layout);
    return t;
}

std::vector<int> Idents(const CSchablone& t)
{
    std::vector<int> out;
    for (int i = 0; i < t.GetGeometry()->GetSize(); ++i)
        out.push_back(t.GetGeometry()->GetAt(i)->GetIdent());
    return out;
}

std::string Fingerprint(const CBem& bem)
{
    char buffer[200];
    const SBox2D b = bem.GetExtents();
    std::snprintf(buffer, sizeof buffer, "%d %.9g %d %.9g [%.9g %.9g %.9g %.9g] %s", bem.GetType(), bem.GetValue(),
                  bem.Style().flags, bem.Style().lineOffsetFactor, b.xmin, b.xmax, b.ymin, b.ymax,
                  Utf8(bem.GetDisplayText()).c_str());
    return buffer;
}

std::vector<std::string> Fingerprint(const CSchablone& t)
{
    std::vector<std::string> out;
    for (int i = 0; t.GetGeometry() && i < t.GetGeometry()->GetSize(); ++i) {
        const SBox3D b = t.GetGeometry()->GetAt(i)->GetBoundingBox();
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "geo %d [%.9g %.9g %.9g %.9g]", t.GetGeometry()->GetAt(i)->GetIdent(), b.xmin,
                      b.xmax, b.ymin, b.ymax);
        out.push_back(buffer);
    }
    for (const auto& bem : t.GetDimensions())
        out.push_back(Fingerprint(*bem));
    return out;
}

// Joints of a contour element.
int Joints(const CGeo* g)
{
    return g && g->IsCseg() ? static_cast<const CCseg*>(g)->GetSegmentCount() + 1 : 0;
}

} // namespace

TEST(PassTemplate, ElementsOfBothSides)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    struct Case {
        const char* why;
        int pass, side, kind;
        std::vector<int> idents;
    };
    const Case cases[] = {
        {"product side", 1, 1, 11, {0, 40, 36, -1, -1}},
        {"tool side after a pass: the incoming section last", 2, 2, 12, {0, 40, 36, -1, -1, 1}},
        {"tool side of the first product: nothing comes in", 0, 2, 12, {0, 40, 36, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CWalzprodukt* product = plan->GetProduct(c.pass);
        CWalzposition& position = *product->GetAt(2);
        if (c.pass > 0)
            plan->GetProduct(c.pass - 1)->GetAt(2)->GetQuerschnitt()->UpdateProductContour();
        auto t = Build(position, c.side);
        EXPECT_EQ(t->kind, c.kind);
        EXPECT_EQ(t->scaledCopy, c.side == 1 ? 1 : 0);
        EXPECT_EQ(t->sourcePosition, &position);
        EXPECT_EQ(t->sourceProduct, nullptr);
        EXPECT_EQ(Utf8(t->name), Utf8(product->FormatName(true)) + ": 3");
        ASSERT_NE(t->GetGeometry(), nullptr);
        EXPECT_EQ(Idents(*t), c.idents);
        const std::uint32_t colours[] = {0xff0000, 0x1000018, 0x1000018, 0xff0000, 0xff0000, 0x0000ff};
        const int lineTypes[] = {4, 4, 4, 2, 2, 4};
        for (int i = 0; i < t->GetGeometry()->GetSize(); ++i) {
            CGeo* g = t->GetGeometry()->GetAt(i);
            EXPECT_EQ(g->GetColor(), colours[i]) << i;
            EXPECT_EQ(g->GetDrawAttachment()->GetLineType(), lineTypes[i]) << i;
        }
        // A plain section's lower contour is the upper one mirrored (on the tool side joined to
        // the segment body, which starts at the end of the groove).
        CGeo* upper = t->GetGeometry()->FindByIdent(40);
        CGeo* lower = t->GetGeometry()->FindByIdent(36);
        if (c.side == 1) {
            EXPECT_NEAR(lower->GetStartPoint().y, -upper->GetStartPoint().y, 1e-9);
            EXPECT_NEAR(lower->GetEndPoint().x, upper->GetEndPoint().x, 1e-9);
        } else {
            const SBox3D body = lower->GetBoundingBox();
            // The roll width of the new plan (100) sets c; the body goes down to -c.
            EXPECT_NEAR(body.ymin, -50.0, 1e-9);
            EXPECT_NEAR(body.xmax, 50.0, 1e-9);
            EXPECT_EQ(lower->GetDrawAttachment()->GetDrawMode(), 1);
            EXPECT_EQ(lower->GetDrawAttachment()->GetHatch(), (CDrawAttachment::SHatch{0.0, 0.0, kPi / 4, 10.0}));
            // The vertical centre line reaches c + max(0.1 c, 10) below the axis.
            EXPECT_NEAR(t->GetGeometry()->GetAt(4)->GetStartPoint().y, -60.0, 1e-9);
            EXPECT_NEAR(t->GetGeometry()->GetAt(3)->GetStartPoint().x, -60.0, 1e-9);
        }
    }
}

TEST(PassTemplate, ToolSideHatchRearVariantAndIncomingSection)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzposition& position = *plan->GetProduct(2)->GetAt(3);
    // The incoming section is read as it is: the rebuild brings every contour up to date first.
    plan->GetProduct(1)->GetAt(3)->GetQuerschnitt()->UpdateProductContour();
    STemplateLayout reversed = PassLayout();
    reversed.reverseHatch[2] = 1;
    auto t = Build(position, 2, reversed);
    EXPECT_EQ(t->GetGeometry()->FindByIdent(36)->GetDrawAttachment()->GetHatch().angle, -kPi / 4);

    // The previous pass's section turned a quarter counter-clockwise: (x, y) -> (-y, x).
    auto previous = plan->GetProduct(1)->GetAt(3)->GetQuerschnitt()->BuildSectionDrawing();
    ASSERT_NE(previous, nullptr);
    const SBox3D before = previous->GetBoundingBox();
    const SBox3D turned = t->GetGeometry()->FindByIdent(1)->GetBoundingBox();
    EXPECT_NEAR(turned.xmin, -before.ymax, 1e-6);
    EXPECT_NEAR(turned.ymax, before.xmax, 1e-6);

    // Different draft angles front and rear: the rear variant's contours 72 and 68 follow.
    SCSData d = position.GetQuerschnitt()->GetCSdata();
    d.draft_angle_rear = d.draft_angle_front + 0.05;
    position.GetQuerschnitt()->SetCSdata(d, 0);
    auto rear = Build(position, 2);
    const std::vector<int> idents = Idents(*rear);
    ASSERT_GE(idents.size(), 7u);
    EXPECT_EQ(std::vector<int>(idents.begin() + 5, idents.begin() + 7), (std::vector<int>{72, 68}));
}

TEST(PassTemplate, DimensionsOfAPlainProductSide)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzposition& position = *plan->GetProduct(1)->GetAt(2);
    for (std::uint8_t marks : {1, 0}) {
        SCOPED_TRACE(marks ? "centre crosses" : "no centre crosses");
        STemplateLayout layout = PassLayout();
        layout.markArcCenters = marks;
        auto t = Build(position, 1, layout);
        const auto& dims = t->GetDimensions();
        ASSERT_GE(dims.size(), 3u);
        // Title, large, from the box's lower left corner.
        const auto* title = dynamic_cast<const CBemText*>(dims[0].get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(Utf8(title->GetDisplayText()), Utf8(t->name));
        EXPECT_DOUBLE_EQ(title->Style().textHeight, 2.5 * 1.666);
        const SBox3D box = t->GetGeometry()->GetBoundingBox();
        ExpectXY(title->anchor, box.xmin, box.ymin);
        // Width 2w and the upper height up to the contour on the axis.
        const double w = position.GetQuerschnitt()->GetCSdata().half_width;
        const auto* width = dynamic_cast<const CBemHorz*>(dims[1].get());
        ASSERT_NE(width, nullptr);
        EXPECT_NEAR(width->GetValue(), 2 * w, 1e-9);
        EXPECT_EQ(width->Style().alignment, 8);
        const auto* height = dynamic_cast<const CBemVert*>(dims[2].get());
        ASSERT_NE(height, nullptr);
        EXPECT_EQ(height->Style().flags, 8);
        const CGeo* e40 = t->GetGeometry()->FindByIdent(40);
        EXPECT_GT(height->GetValue(), 0.0);
        EXPECT_LE(height->GetValue(), e40->GetBoundingBox().ymax + 1e-9);
        // A round section: no lower height, no diagonal.
        EXPECT_TRUE(DimensionsOf<CBemParallel>(*t).empty());
        const auto flags = DimensionsOf<CBemFlag>(*t);
        EXPECT_EQ(static_cast<int>(flags.size()), Joints(e40) - 1);
        const auto radii = DimensionsOf<CBemRadius>(*t);
        EXPECT_FALSE(radii.empty());
        for (const CBemRadius* r : radii) {
            EXPECT_EQ(r->Style().flags & bem_flags::kCentreCross, marks ? bem_flags::kCentreCross : 0);
            EXPECT_EQ(r->Style().markerSize, 0.5);
            // The leader points at the centre, at most 15 long.
            EXPECT_LE((r->points[1] - r->points[0]).Length(), 15.0 + 1e-9);
        }
        // Building again replaces the list.
        const std::size_t count = dims.size();
        t->BuildPositionDimensions(layout);
        EXPECT_EQ(t->GetDimensions().size(), count);
    }
}

TEST(PassTemplate, SquareDiagonalAndSpecialLowerHeight)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzposition& square = *plan->GetProduct(1)->GetAt(3);
    ASSERT_EQ(square.ChangeSectionType(SECTION_SQUARE), 0);
    auto t = Build(square, 1);
    const auto diagonals = DimensionsOf<CBemParallel>(*t);
    ASSERT_EQ(diagonals.size(), 1u);
    EXPECT_NEAR(diagonals[0]->GetValue(), 2 * square.GetQuerschnitt()->GetCSdata().half_diameter, 1e-9);
    EXPECT_TRUE(t->IsPlainSection());

    CWalzposition& special = *plan->GetProduct(1)->GetAt(4);
    ASSERT_EQ(special.ChangeSectionType(0x182), 0);
    auto s = Build(special, 1);
    EXPECT_FALSE(s->IsPlainSection());
    EXPECT_TRUE(DimensionsOf<CBemParallel>(*s).empty());
    const auto* lowerHeight = dynamic_cast<const CBemVert*>(s->GetDimensions().at(3).get());
    ASSERT_NE(lowerHeight, nullptr);
    EXPECT_EQ(lowerHeight->Style().flags, 16);
    // Its lower contour is a contour of its own with numbered joints 1 .. k36 - 4 after E40's.
    const int k40 = Joints(s->GetGeometry()->FindByIdent(40));
    const int k36 = Joints(s->GetGeometry()->FindByIdent(36));
    EXPECT_EQ(static_cast<int>(DimensionsOf<CBemFlag>(*s).size()), (k40 - 1) + std::max(0, k36 - 4));

    EXPECT_FALSE(CSchablone().IsPlainSection());
}

TEST(PassTemplate, ShortOrMissingContoursLeaveTheirStepsOut)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzposition& position = *plan->GetProduct(2)->GetAt(2);
    auto built = Build(position, 2);
    CSchablone& t = *built;

    // Without the contours only the title is made.
    t.SetGeometry(std::make_unique<CGroupArray>());
    t.BuildPositionDimensions(PassLayout());
    ASSERT_EQ(t.GetDimensions().size(), 1u);
    EXPECT_NE(dynamic_cast<const CBemText*>(t.GetDimensions()[0].get()), nullptr);

    // A tool contour of three lines: the roll face, a sloped "corner" and a flat top. The
    // groove width meets the roll face's line with the corner's: at the corner's start.
    const auto contour = [&t](std::vector<CVertex> points) {
        t.SetGeometry(std::make_unique<CGroupArray>());
        std::vector<std::uint8_t> degrees(points.size() - 1, 1);
        auto upper = std::make_unique<CCseg>(MakeCseg(points, degrees));
        upper->SetIdent(40);
        auto lower = std::make_unique<CCseg>(*upper);
        lower->Mirror(CVertex(), CVektor(0, 1, 0));
        lower->SetIdent(36);
        t.AddGeometry(std::move(upper));
        t.AddGeometry(std::move(lower));
        t.BuildPositionDimensions(PassLayout());
    };
    contour({{-30, 1.5, 0}, {-20, 1.5, 0}, {-15, 6, 0}, {0, 6, 0}});
    auto widths = DimensionsOf<CBemHorz>(t);
    ASSERT_FALSE(widths.empty());
    EXPECT_EQ(widths.back()->Style().flags, 516);
    EXPECT_NEAR(widths.back()->GetValue(), 40.0, 1e-9);
    EXPECT_EQ(Utf8(widths.back()->GetDisplayText()), "(40)");
    // The roll gap at the middle of the roll face: 2 x 1.5.
    bool gap = false;
    for (const CBemVert* v : DimensionsOf<CBemVert>(t))
        gap = gap || (std::fabs(v->GetValue() - 3.0) < 1e-9 && std::fabs(v->points[0].x + 25.0) < 1e-9);
    EXPECT_TRUE(gap);

    // The corner parallel to the roll face: no theoretical corner, no groove width.
    contour({{-30, 1.5, 0}, {-20, 1.5, 0}, {-10, 1.5, 0}, {0, 6, 0}});
    for (const CBemHorz* h : DimensionsOf<CBemHorz>(t))
        EXPECT_NE(h->Style().flags, 516);

    // One span: no corner and no width; the roll gap still reads span 0.
    contour({{-30, 1.5, 0}, {0, 1.5, 0}});
    for (const CBemHorz* h : DimensionsOf<CBemHorz>(t))
        EXPECT_NE(h->Style().flags, 516);
    EXPECT_EQ(DimensionsOf<CBemFlag>(t).size(), 1u);
}

TEST(PassTemplate, InstalledBuilderOnFourThreadsEqualsTheSerialBuild)
{
    InstallDrawingBuilder();
    auto plan = testsupport::RoundOvalRoundPlan();
    std::vector<CWalzposition*> positions;
    plan->ForEachPass([&positions](CWalzprodukt* product) {
        for (int j = 0; j < product->GetSize(); ++j)
            positions.push_back(product->GetAt(j));
    });
    // The contours are brought up to date first, as the accessors do; the builders only read.
    for (CWalzposition* p : positions) {
        p->GetQuerschnitt()->UpdateProductContour();
        p->GetQuerschnitt()->UpdateToolContour();
    }
    const STemplateLayout layout = PassLayout();
    const auto buildAll = [&](int threads) {
        std::vector<std::vector<std::string>> out(positions.size() * 2);
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        platform::ParallelFor(
            static_cast<std::int64_t>(out.size()), platform::ParallelSchedule::kDynamic,
            [&](std::int64_t i, int) {
                const auto k = static_cast<std::size_t>(i);
                auto drawing = builder->BuildPositionTemplate(*positions[k / 2], 1 + static_cast<int>(k % 2), layout);
                out[k] = Fingerprint(static_cast<const CSchablone&>(*drawing));
            },
            threads);
        return out;
    };
    const auto serial = buildAll(1);
    EXPECT_EQ(buildAll(4), serial);
    SetDrawingBuilder(nullptr);
}

TEST(PassTemplate, RadiusNotesTakeTheirQuadrantsAndCorners)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzposition& position = *plan->GetProduct(1)->GetAt(2);
    auto built = Build(position, 1);
    CSchablone& t = *built;
    ASSERT_TRUE(t.IsPlainSection());

    // Arcs (one cubic each) joined by bridging lines: spans 0, 2, 4, 6 are the arcs, then
    // straight spans so that all four lie in the first half that gets radius notes.
    const std::vector<CCseg> arcs{
        CCseg(CVertex(-12, 8, 0), 150 * kPi / 180, 60 * kPi / 180, 3.0), // concave, P - C near +y: corner mode 1
        CCseg(CVertex(0.1, 30, 0), 0.0, -kPi / 2, 5.0),                   // concave, on the axis: no corner
        CCseg(CVertex(-10, 10, 0), kPi / 2, kPi, 4.0),                    // convex, first
        CCseg(CVertex(-5, 3, 0), -kPi / 2, 0.0, 2.0),                     // convex, second
    };
    auto e40 = std::make_unique<CCseg>(arcs[0]);
    for (std::size_t i = 1; i < arcs.size(); ++i)
        e40 = std::make_unique<CCseg>(e40.get(), &arcs[i]);
    CPointGrid tail(8, 1);
    for (std::uint32_t i = 0; i < 8; ++i)
        tail.Cells()[i] = e40->GetEndPoint() + CVektor(1.0 + i, 0.0, 0.0);
    const CCseg straight(tail, 7, 1);
    e40 = std::make_unique<CCseg>(e40.get(), &straight);
    ASSERT_GE(e40->GetSegmentCount(), 15);
    e40->SetIdent(40);
    auto e36 = std::make_unique<CCseg>(*e40);
    e36->Mirror(CVertex(), CVektor(0, 1, 0));
    e36->SetIdent(36);
    t.SetGeometry(std::make_unique<CGroupArray>());
    t.AddGeometry(std::move(e40));
    t.AddGeometry(std::move(e36));
    t.BuildPositionDimensions(PassLayout());

    // Mirrored centres: the corner into quadrant 3 (x negated), the plain concave arc into
    // the first quadrant not used yet (1: y negated), the convex arcs alternating 1 and 2.
    const std::vector<CVertex> centres{{12, 8, 0}, {0.1, -30, 0}, {-10, -10, 0}, {5, -3, 0}};
    const auto radii = DimensionsOf<CBemRadius>(t);
    ASSERT_EQ(radii.size(), centres.size());
    for (std::size_t i = 0; i < centres.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "arc " << i);
        // Fitted to cubic arcs: within 1 % of the radius.
        ExpectXY(radii[i]->points[2], centres[i].x, centres[i].y, 0.05);
        // The arc point is mirrored with its centre: still on the circle.
        EXPECT_NEAR((radii[i]->points[0] - radii[i]->points[2]).Length(), radii[i]->GetValue(), 1e-9);
    }
    // The corner's horizontal distance from the axis, in the plain default style, just before
    // its radius note.
    const auto& dims = t.GetDimensions();
    std::size_t first = 0;
    while (first < dims.size() && dims[first].get() != radii[0])
        ++first;
    ASSERT_GT(first, 0u);
    const auto* corner = dynamic_cast<const CBemHorz*>(dims[first - 1].get());
    ASSERT_NE(corner, nullptr);
    EXPECT_NEAR(corner->GetValue(), 12.0, 0.03);
    EXPECT_EQ(corner->Style().lineOffsetFactor, 1.5);
    EXPECT_EQ(corner->Style().textHeight, 3.0);
}
