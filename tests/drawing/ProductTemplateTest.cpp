/*
 * Checks the lengthwise drawing made for a rolled product: which elements it holds and in what
 * order, which dimensions are laid over them, and whether a build on four threads matches a build
 * on one. Most tests take the same path: the product's contours are brought up to date, a template
 * is constructed from the product, and the dimensions are then made from the product's positions
 * and the template's geometry. The radius test swaps in a handmade contour and makes the
 * dimensions again, so that each note can be predicted. The threading test goes through the
 * globally installed builder instead and compares serialized bytes.
 */
#include "drawing/templates/Schablone.h"

#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemRising.h"
#include "drawing/dimensions/BemText.h"
#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/TemplateBuilder.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"
#include "platform/Archive.h"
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


STemplateLayout ProductLayout()
{
    STemplateLayout layout;
    layout.textHeight = 2.5;
    layout.arrowLength = 3.0;
    return layout;
}

// What the product's accessor does: contours current, then the builder.
std::unique_ptr<CSchablone> Build(CWalzprodukt& product)
{
    product.UpdateGeometry();
    auto t = CSchablone::ConstructFromProduct(product);
    t->BuildProductDimensions(product, ProductLayout());
    return t;
}

} // namespace

TEST(ProductTemplate, ElementsOfAPlainProduct)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzprodukt& product = *plan->GetProduct(1);
    auto t = Build(product);
    EXPECT_EQ(t->kind, 15);
    EXPECT_EQ(t->scaledCopy, 1);
    // The template keeps the product's address, not a copy, so the plan that holds the product has
    // to outlive the template; here the plan is declared first and is therefore destroyed last.
    EXPECT_EQ(t->sourceProduct, &product);
    EXPECT_EQ(Utf8(t->name), Utf8(product.FormatName(false)));
    CGroupArray& g = *t->GetGeometry();
    const int n = product.GetSize();
    // The least possible count is two contours, n section lines and the axis. Markers come on top
    // of that and may be absent, so the bound is open upwards; it also guards the fixed indices
    // used below.
    ASSERT_GE(g.GetSize(), 2 + n + 1);
    // Upper contour, its mirrored copy (same ident), the section lines, markers, axis last.
    EXPECT_EQ(g.GetAt(0)->GetIdent(), 9);
    EXPECT_EQ(g.GetAt(1)->GetIdent(), 9);
    EXPECT_NEAR(g.GetAt(1)->GetStartPoint().y, -g.GetAt(0)->GetStartPoint().y, 1e-12);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "section line " << i);
        CGeo* line = g.GetAt(2 + i);
        ASSERT_TRUE(line->IsEdge());
        const double x = product.GetAt(i)->GetParams().product_position;
        EXPECT_NEAR(line->GetStartPoint().x, x, 1e-6);
        EXPECT_NEAR(line->GetEndPoint().x, x, 1e-6);
        EXPECT_NEAR(line->GetStartPoint().y, -line->GetEndPoint().y, 1e-12);
        EXPECT_GT(line->GetEndPoint().y, 0.0);
        EXPECT_EQ(line->GetColor(), 0x1000018u);
        EXPECT_EQ(line->GetDrawAttachment()->GetLineType(), 4);
    }
    // Whatever lies between the last section line and the axis must be a marker. The condition i +
    // 1 < size leaves the axis out, and without markers the loop does not run.
    for (int i = 2 + n; i + 1 < g.GetSize(); ++i) {
        SCOPED_TRACE(testing::Message() << "marker " << i);
        CGeo* marker = g.GetAt(i);
        EXPECT_TRUE(marker->IsComposite());
        EXPECT_EQ(marker->GetColor(), 0xff9cfau);
        // Through the lower point, the axis and the upper point, symmetric on a plain product.
        EXPECT_NEAR(marker->GetStartPoint().y, -marker->GetEndPoint().y, 1e-9);
    }
    CGeo* axis = g.GetAt(g.GetSize() - 1);
    const double L = product.TotalLength();
    // The axis overshoots the product at both ends by 2 % of its length but at least 5. A length
    // of 100 gives 5, so the axis runs from -5 to 105; a length of 1000 gives 20. The two rules
    // meet at 250.
    const double m = std::max(0.02 * L, 5.0);
    EXPECT_NEAR(axis->GetStartPoint().x, -m, 1e-9);
    EXPECT_NEAR(axis->GetEndPoint().x, L + m, 1e-9);
    EXPECT_EQ(axis->GetColor(), 0xff0000u);
    EXPECT_EQ(axis->GetDrawAttachment()->GetLineType(), 2);
}

TEST(ProductTemplate, DistancesRunningDistancesAndHeights)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzprodukt& product = *plan->GetProduct(1);
    auto t = Build(product);
    const int n = product.GetSize();
    const auto& dims = t->GetDimensions();
    ASSERT_FALSE(dims.empty());
    const auto* title = dynamic_cast<const CBemText*>(dims[0].get());
    ASSERT_NE(title, nullptr);
    // The title sits below the largest section by 4 % of that height but at least 10: with H = 50
    // its anchor is at y = -60, with H = 500 at y = -520.
    const double H = std::fabs(product.MaxSectionValue());
    ExpectXY(title->anchor, t->GetGeometry()->GetBoundingBox().xmin, -H - std::max(0.04 * H, 10.0));

    const auto x = [&product](int i) { return product.GetAt(i)->GetParams().product_position; };
    const auto distances = DimensionsOf<CBemHorz>(*t);
    // There is one distance between each pair of neighbours, in position order, so entry i - 1
    // spans positions i - 1 and i. Positions at 0, 50 and 120 would give 50 and 70.
    ASSERT_EQ(static_cast<int>(distances.size()), n - 1);
    for (int i = 1; i < n; ++i) {
        EXPECT_NEAR(distances[static_cast<std::size_t>(i - 1)]->GetValue(), x(i) - x(i - 1), 1e-9);
        EXPECT_EQ(distances[static_cast<std::size_t>(i - 1)]->Style().flags, 64);
    }
    const auto running = DimensionsOf<CBemRising>(*t);
    ASSERT_EQ(static_cast<int>(running.size()), n - 1);
    // Running distances are measured from the first position instead of from the neighbour, so the
    // last one spans from the first position to the last: 120 for positions at 0, 50 and 120.
    EXPECT_NEAR(running.back()->GetValue(), x(n - 1) - x(0), 1e-9);

    // Positions 0 and 1 carry the stock's round section: one diameter between them, then a
    // single height for every position not in a constant stretch.
    const auto heights = DimensionsOf<CBemVert>(*t);
    ASSERT_FALSE(heights.empty());
    // 24 is 8 and 16 together, the bits that the pass tests find singly on the upper and the lower
    // height.
    EXPECT_EQ(heights[0]->Style().flags, 24 | 4096);
    EXPECT_NEAR(heights[0]->points[0].x, (x(0) + x(1)) / 2, 1e-9);
    // The section's dimension is taken from the axis, so the diameter is twice its value.
    const double l0 = product.GetAt(0)->GetQuerschnitt()->GetDimension(5);
    EXPECT_NEAR(heights[0]->GetValue(), 2 * l0, 1e-6);
    for (const CBemVert* v : heights) {
        EXPECT_GT(v->GetValue(), 0.0);
        // Never at the first position by itself: it is dimensioned with the second or not at all.
        if (v->Style().flags == 0) {
            EXPECT_GT(v->points[0].x, x(0) + 1e-9);
        }
    }
}

TEST(ProductTemplate, RadiusNotesByArcOrientation)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzprodukt& product = *plan->GetProduct(1);
    auto built = Build(product);
    CSchablone& t = *built;

    // Rows with noted set to false are skipped when the notes are compared, so their parameter and
    // flags are only fillers.
    struct Case {
        const char* why;
        double a0, a1, radius;
        bool noted;
        double parameter;
        std::int32_t flags;
    };
    // The first four arcs cover one quadrant each. Arcs whose middle lies above the centre carry
    // flag 128 and those below do not, while the parameter changes between 0.7 and 0.3 from
    // quadrant to quadrant. The last three each break one limit; the short sweep of 0.0001 rad is
    // about 0.0057 degrees.
    const Case cases[] = {
        {"middle above right", 0.0, kPi / 2, 5.0, true, 0.7, 128},
        {"middle above left", kPi / 2, kPi, 5.0, true, 0.3, 128},
        {"middle below right", 1.5 * kPi, 2 * kPi, 5.0, true, 0.3, 0},
        {"middle below left", kPi, 1.5 * kPi, 5.0, true, 0.7, 0},
        {"radius below 0.1", 0.0, kPi / 2, 0.05, false, 0, 0},
        {"radius above 2000", 0.0, kPi / 2, 2500.0, false, 0, 0},
        {"sweep below a hundredth of a degree", 0.0, 0.0001, 5.0, false, 0, 0},
    };
    // The leading arc has a radius and sweep that would earn a note anywhere else in the contour,
    // so its absence can only come from its place as first member.
    auto upper = std::make_unique<CComposite>();
    // The first member never gets a note.
    upper->Add(std::make_unique<CCircle>(CVertex(0, 0, 0), 5.0, 0.0, kPi / 2));
    for (const Case& c : cases)
        upper->Add(std::make_unique<CCircle>(CVertex(100, 0, 0), c.radius, c.a0, c.a1));
    // The built template gives its upper contour ident 9, so the handmade one needs the same ident
    // to stand in for it.
    upper->SetIdent(9);
    t.SetGeometry(std::make_unique<CGroupArray>());
    t.AddGeometry(std::move(upper));
    // Positions still come from the unchanged product; only the arcs to be noted come from the new
    // geometry.
    t.BuildProductDimensions(product, ProductLayout());

    const auto notes = DimensionsOf<CBemRadius>(t);
    std::size_t k = 0;
    for (const Case& c : cases) {
        if (!c.noted)
            continue;
        SCOPED_TRACE(c.why);
        ASSERT_LT(k, notes.size());
        const CCircle arc(CVertex(100, 0, 0), c.radius, c.a0, c.a1);
        // Notes follow the order of the contour's members, so k moves on only for arcs that are
        // expected to have one.
        const CBemRadius& note = *notes[k++];
        const CVertex p = arc.GetPoint(c.parameter);
        ExpectXY(note.points[0], p.x, p.y);
        // The radius prefix is masked out because the note sets that bit on itself, whatever style
        // it was given.
        EXPECT_EQ(note.Style().flags & ~bem_flags::kRadiusPrefix, c.flags);
        EXPECT_EQ(note.Style().lineOffsetFactor, 2.0);
    }
    // Catches surplus notes: one for the first member, one for an arc outside the limits, or one
    // left over from the earlier build.
    EXPECT_EQ(k, notes.size());
}

TEST(ProductTemplate, OnePositionGivesTheTitleAndTheRadii)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    CWalzprodukt& product = *plan->GetProduct(1);
    // Only position 0 stays, so there is no neighbour to measure a distance to and no second
    // position to pair a height with.
    product.RemovePositions(1, product.GetSize() - 1);
    auto t = Build(product);
    for (const auto& bem : t->GetDimensions())
        EXPECT_TRUE(dynamic_cast<const CBemText*>(bem.get()) || dynamic_cast<const CBemRadius*>(bem.get()));
    // With a single position the notes use the offset factor 0.5 instead of the 2.0 expected
    // above.
    for (const CBemRadius* r : DimensionsOf<CBemRadius>(*t))
        EXPECT_EQ(r->Style().lineOffsetFactor, 0.5);
}

TEST(ProductTemplate, InstalledBuilderOnFourThreadsEqualsTheSerialBuild)
{
    // The builder is global state: it is installed here and taken out again at the end so that
    // later tests do not inherit it.
    InstallDrawingBuilder();
    auto plan = testsupport::RoundOvalRoundPlan();
    std::vector<CWalzprodukt*> products;
    plan->ForEachPass([&products](CWalzprodukt* p) {
        // The contours are updated serially, before any worker starts, because updating changes
        // the product while the build is meant only to read it.
        p->UpdateGeometry();
        products.push_back(p);
    });
    const STemplateLayout layout = ProductLayout();
    const auto buildAll = [&](int threads) {
        // The result has its full size before the loop starts and each task writes only its own
        // slot, so no lock is needed and the order in which tasks finish does not show.
        std::vector<std::vector<std::uint8_t>> out(products.size());
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        platform::ParallelFor(
            static_cast<std::int64_t>(out.size()), platform::ParallelSchedule::kDynamic,
            [&](std::int64_t i, int) {
                const auto k = static_cast<std::size_t>(i);
                auto drawing = builder->BuildProductDrawing(*products[k], layout);
                // Comparing the stored bytes covers everything Serialize writes, not just selected
                // fields. Each task has its own archive.
                CArchive ar(CArchive::store);
                static_cast<CSchablone&>(*drawing).Serialize(ar);
                out[k] = ar.GetData();
            },
            threads);
        return out;
    };
    const auto serial = buildAll(1);
    EXPECT_EQ(buildAll(4), serial);
    SetDrawingBuilder(nullptr);
}
