#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemRising.h"
#include "drawing/dimensions/BemText.h"
#include "drawing/sheet/TemplateLayout.h"
#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateBuilder.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/surfaces/BezSurf.h"
#include "platform/Archive.h"
#include "platform/ParallelFor.h"
#include "rolling/PlanFixtures.h"
#include "rolling/DrawingBuilder.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include "drawing/TemplateInspect.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

using template_test::Draw;


// A stand-in impression: three patch rows along the segment (x 0 to 150), across it from the
// flash line (y 183.5, the first patch column) down to the groove bottom (y 170).
std::unique_ptr<CBezSurf> ToolSurface()
{
    // Four points in a row give three straight spans. The surface then sweeps this profile by (0,
    // -13.5, -10), from y 183.5 to 170 and from z 10 to 0.
    CPointGrid grid(4, 1);
    grid.Cells() = {CVertex(0, 183.5, 10), CVertex(50, 183.5, 10), CVertex(100, 183.5, 10), CVertex(150, 183.5, 10)};
    const CCseg profile(grid, 3, 1);
    auto s = std::make_unique<CBezSurf>(profile, CVektor(0, -13.5, -10), CString("tool"));
    // The three spans must run along V. The parameters are swapped only if the constructor has put
    // them along U.
    if (s->GetKnotsV().GetSpans() != 3)
        s->SwapUV();
    return s;
}

STemplateLayout ToolLayout()
{
    STemplateLayout layout;
    layout.textHeight = 2.5;
    layout.arrowLength = 3.0;
    return layout;
}

// Pass 2 of a plan (segment entry 1) with a stand-in tool surface for both variants.
struct SPlanFixture {
    // The product pointer below is read from the plan and owned by it, so the plan has to be
    // declared first.
    std::unique_ptr<CKaliberplan> plan = plantest::BuildPlan(3, plantest::ThreeRounds());
    CWalzprodukt* product = plan->GetProduct(2);

    explicit SPlanFixture(double cornerRadius = 3.0)
    {
        plan->SetPrePassCount(0);
        // The data is a copy, so the changed radius has no effect until it is written back. Entry
        // 1 belongs to pass 2, since the entries count from 0.
        STDData d = plan->GetRollDimensions()->GetData();
        d.front_corner_radius[1] = cornerRadius;
        plan->GetRollDimensions()->SetDataDirect(d);
        product->SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
        product->SetCachedGeometry(CACHE_UPPER_DEVELOPED, ToolSurface());
    }
};

// The predicate gets the base class and usually tests for a derived one by dynamic_cast, so
// dimensions of the other classes simply don't count.
int CountIf(const std::vector<std::unique_ptr<CBem>>& dims, auto pred)
{
    int n = 0;
    for (const auto& d : dims)
        n += pred(*d) ? 1 : 0;
    return n;
}

} // namespace

TEST(ToolDrawing, GuardsGiveNoDrawing)
{
    const STemplateLayout layout = ToolLayout();
    // Each product here passes the guards before the one under test. This one has a surface, so
    // the missing plan is what stops it.
    CWalzprodukt loose;
    loose.SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
    EXPECT_EQ(CSchablone::ConstructToolDrawing(loose, CACHE_UPPER_GROOVE, layout), nullptr) << "no plan";
    SPlanFixture f;
    CWalzprodukt stray;
    // The product knows the plan, but the plan doesn't list it, so its pass index is -1 and no
    // roll data can be looked up for it.
    stray.SetPlan(f.plan.get());
    stray.SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
    EXPECT_EQ(CSchablone::ConstructToolDrawing(stray, CACHE_UPPER_GROOVE, layout), nullptr) << "pass -1";
    EXPECT_EQ(CSchablone::ConstructToolDrawing(*f.product, CACHE_LOWER_GROOVE, layout), nullptr) << "no surface";
    f.product->SetCachedGeometry(CACHE_LOWER_GROOVE, plantest::StandInSurface());
    EXPECT_EQ(CSchablone::ConstructToolDrawing(*f.product, CACHE_LOWER_GROOVE, layout), nullptr) << "not a Bezier surface";
    CTemplateBuilder builder;
    // The builder has to pass the missing drawing on as null and must not try to add dimensions to
    // it.
    EXPECT_EQ(builder.BuildToolDrawing(*f.product, CACHE_LOWER_GROOVE, layout), nullptr);
}

TEST(ToolDrawing, WoundElementsAndHatch)
{
    SPlanFixture f;
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed hatch" : "plain hatch");
        STemplateLayout layout = ToolLayout();
        layout.reverseHatch[0] = reverse;
        std::unique_ptr<CSchablone> t = CSchablone::ConstructToolDrawing(*f.product, CACHE_UPPER_GROOVE, layout);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, 0);
        EXPECT_EQ(t->scaledCopy, 0);
        EXPECT_EQ(t->name, f.product->FormatName(false));
        const CGroupArray& g = *t->GetGeometry();
        // Axes, roll line, R1 arc, corner iso curve, (sections), body, start outline.
        ASSERT_GE(g.GetSize(), 7);
        // The first four elements have fixed places, with the arc at index 3. The same line type
        // and colour mark them as one family.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Draw(g.GetAt(i)).GetLineType(), 2) << i;
            EXPECT_EQ(g.GetAt(i)->GetColor(), 0xff0000u) << i;
        }
        const auto* arc = dynamic_cast<const CCircle*>(g.GetAt(3));
        ASSERT_NE(arc, nullptr);
        // The sign of a circle's radius may carry its direction, so the size alone is compared
        // with the roll's outer radius of 185.
        EXPECT_NEAR(std::fabs(arc->GetRadius()), 185.0, tol::kConfusion);
        EXPECT_EQ(g.GetAt(4)->GetColor(), 0xff9cfau);
        // The body and the start outline are found from the end of the group, because the number
        // of section curves before them varies.
        const CGeo* body = g.GetAt(g.GetSize() - 2);
        const CGeo* start = g.GetAt(g.GetSize() - 1);
        EXPECT_EQ(Draw(body).GetLineType(), 4);
        // Reversing the hatch mirrors its angle from 45 to -45 degrees; the outline itself stays
        // as it is.
        EXPECT_NEAR(Draw(body).GetHatch().angle, reverse ? -kPi / 4 : kPi / 4, tol::kConfusion);
        EXPECT_EQ(Draw(start).GetLineType(), 4);
        // The start outline runs along the first boundary curve, then straight to the end of the
        // other one (the flash line's end at x 150).
        EXPECT_NEAR(start->GetEndPoint().x, 150.0, tol::kConfusion);
        EXPECT_NEAR(start->GetEndPoint().z, 0.0, tol::kConfusion);
    }
}

TEST(ToolDrawing, VariantsAndCornerRadius)
{
    struct Case {
        const char* what;
        unsigned flags;
        double cornerRadius;
        bool arc, iso;
    };
    // Unwound, the roll's outer line is no longer an arc, so index 3 holds no circle. A corner
    // radius of 0.1 is small enough to be treated as sharp, and then the iso curve along the
    // corner is left out.
    for (const Case& c : {Case{"wound", CACHE_UPPER_GROOVE, 3.0, true, true}, Case{"unwound", CACHE_UPPER_DEVELOPED, 3.0, false, true},
                          Case{"sharp corner", CACHE_UPPER_GROOVE, 0.1, true, false}}) {
        SCOPED_TRACE(c.what);
        SPlanFixture f(c.cornerRadius);
        std::unique_ptr<CSchablone> t = CSchablone::ConstructToolDrawing(*f.product, c.flags, ToolLayout());
        ASSERT_NE(t, nullptr);
        const CGroupArray& g = *t->GetGeometry();
        EXPECT_EQ(dynamic_cast<const CCircle*>(g.GetAt(3)) != nullptr, c.arc);
        // The curve is looked for by its colour in the whole group, since the elements in front of
        // it differ between the variants.
        bool iso = false;
        for (std::int32_t i = 0; i < g.GetSize(); ++i)
            iso = iso || g.GetAt(i)->GetColor() == 0xff9cfau;
        EXPECT_EQ(iso, c.iso);
    }
}

TEST(ToolDrawing, DimensionsOfBothVariants)
{
    SPlanFixture f;
    STemplateLayout layout = ToolLayout();
    // With the arc centres switched off, the radius notes must carry no centre cross, which the
    // flags below depend on.
    layout.markArcCenters = 0;
    const double th = layout.textHeight;
    for (const unsigned flags : {CACHE_UPPER_GROOVE, CACHE_UPPER_DEVELOPED}) {
        SCOPED_TRACE(flags);
        std::unique_ptr<CSchablone> t = CSchablone::ConstructToolDrawing(*f.product, flags, layout);
        ASSERT_NE(t, nullptr);
        // The dimensions must be built with the same flags as the geometry, as the flags decide
        // between wound and unwound positions.
        t->BuildToolDimensions(*f.product, flags, layout);
        const auto& dims = t->GetDimensions();
        ASSERT_GE(dims.size(), 3u);
        EXPECT_NE(dynamic_cast<const CBemText*>(dims[0].get()), nullptr);
        // The heading is larger than the other texts: 1.666 x 2.5 = 4.165.
        EXPECT_NEAR(dims[0]->Style().textHeight, 1.666 * th, tol::kConfusion);
        // Outer and shaft radius, shown doubled without centre cross.
        for (int i : {1, 2}) {
            const auto* r = dynamic_cast<const CBemRadius*>(dims[static_cast<std::size_t>(i)].get());
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->Style().flags & ~1024, 36864) << "the note adds its own R prefix bit";
            // The value stays the radius, 185 for the roll and 120 for the shaft, even though the
            // note shows it doubled.
            EXPECT_NEAR(r->GetValue(), i == 1 ? 185.0 : 120.0, tol::kConfusion);
        }
        const double phi = f.plan->GetRollDimensions()->GetData().segment_angle[1];
        const auto* outer = static_cast<const CBemRadius*>(dims[1].get());
        // Bit 0x100 marks the unwound variant. There the arc becomes a length, so the segment ends
        // at x = phi x 185, and the note stands two text heights (5) beyond it.
        if (flags & 0x100) {
            EXPECT_NEAR(outer->points[0].x, phi * 185.0 + 2 * th, tol::kConfusion);
            EXPECT_NEAR(outer->points[2].y, 0.0, tol::kConfusion);
        } else {
            // 5 degrees before the segment end, clockwise from +y.
            const double a = phi - 0.0872664626;
            // The angle starts at +y and runs clockwise, so x takes the sine and y the cosine:
            // angle 0 would be the point (0, 185).
            EXPECT_NEAR(outer->points[0].x, 185.0 * std::sin(a), tol::kConfusion);
            EXPECT_NEAR(outer->points[0].y, 185.0 * std::cos(a), tol::kConfusion);
        }
        // Running dimensions: the first keeps its arc, each later one has kNoArc.
        const int risings = CountIf(dims, [](const CBem& b) { return dynamic_cast<const CBemRising*>(&b) != nullptr; });
        EXPECT_GE(risings, 1);
        bool first = true;
        for (const auto& d : dims) {
            if (!dynamic_cast<const CBemRising*>(d.get()))
                continue;
            EXPECT_EQ((d->Style().flags & 16384) != 0, !first);
            // Apart from the arc bit 16384, all running dimensions of a variant share one style.
            // The wound value 75784 is the unwound 8 plus 2048, 8192 and 65536.
            EXPECT_EQ(d->Style().flags & ~16384, (flags & 0x100) ? 8 : 75784);
            first = false;
        }
        const int distances = CountIf(dims, [](const CBem& b) { return dynamic_cast<const CBemHorz*>(&b) != nullptr; });
        // Distances are drawn in the unwound variant alone, two fewer than the product has
        // positions: three positions give one distance.
        EXPECT_EQ(distances, (flags & 0x100) ? f.product->GetSize() - 2 : 0);
    }
}

TEST(ToolDrawing, InstalledBuilderGivesTheDimensionedDrawing)
{
    SPlanFixture f;
    CTemplateBuilder builder;
    // The builder returns the base class for cached drawings, so the cast also proves which class
    // it made.
    std::unique_ptr<CCachedDrawing> d = builder.BuildToolDrawing(*f.product, CACHE_UPPER_GROOVE, ToolLayout());
    const auto* t = dynamic_cast<const CSchablone*>(d.get());
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->GetDimensions().empty());
}

TEST(ToolDrawing, BuildersOnFourThreadsEqualTheSerialBuild)
{
    auto plan = testsupport::RoundOvalRoundPlan();
    std::vector<CWalzprodukt*> products;
    // The geometry is brought up to date here, on one thread, before any builder runs. The surface
    // is put in afterwards so that it is the one the builders find. The pass at index 0 is left
    // out.
    plan->ForEachPass([&products](CWalzprodukt* p) {
        p->UpdateGeometry();
        if (p->GetPlan()->GetPassIndex(p) > 0) {
            p->SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
            products.push_back(p);
        }
    });
    ASSERT_FALSE(products.empty());
    const STemplateLayout layout = ToolLayout();
    CTemplateBuilder builder;
    const auto buildAll = [&](int threads) {
        // Two results per product, with the slots made in advance. Each task writes to its own
        // slot, so the threads need no lock.
        std::vector<std::vector<std::uint8_t>> out(2 * products.size());
        platform::ParallelFor(
            static_cast<std::int64_t>(out.size()), platform::ParallelSchedule::kDynamic,
            [&](std::int64_t i, int) {
                const auto k = static_cast<std::size_t>(i);
                // Neighbouring tasks share a product: 4 is the tool drawing of product 2 and 5 its
                // front view. Two threads can therefore read the same product at the same time,
                // which is the case of interest.
                CWalzprodukt& product = *products[k / 2];
                auto drawing = k % 2 ? builder.BuildFrontView(product, CACHE_UPPER_GROOVE, layout)
                                     : builder.BuildToolDrawing(product, CACHE_UPPER_GROOVE, layout);
                // A failed build leaves its slot empty, and the check on the serial run reports
                // it. Without that check, two runs that both failed would compare as equal.
                if (!drawing)
                    return;
                // The serialized bytes stand for the whole drawing, so one comparison covers
                // geometry, dimensions and styles.
                CArchive ar(CArchive::store);
                static_cast<CSchablone&>(*drawing).Serialize(ar);
                out[k] = ar.GetData();
            },
            threads);
        return out;
    };
    const auto serial = buildAll(1);
    for (const auto& bytes : serial)
        EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(buildAll(4), serial);
}

namespace {

int CountIso(const CSchablone& t)
{
    // The corner iso curve and the knot lines share this colour, so the count includes both.
    int n = 0;
    const CGroupArray& g = *t.GetGeometry();
    for (std::int32_t i = 0; i < g.GetSize(); ++i)
        n += g.GetAt(i)->GetColor() == 0xff9cfau ? 1 : 0;
    return n;
}

void BuildContours(CWalzprodukt& product)
{
    // Building the contours can drop the product's cached tool surfaces, so a test has to put its
    // surface in after this call.
    for (int i = 0; i < product.GetSize(); ++i)
        product.GetAt(i)->GetQuerschnitt()->UpdateToolContour();
}

} // namespace

// Asking a position for its transition zones would build a stale contour, and that frees the
// product's tool surfaces under the builder: the knot lines are drawn only from built contours.
TEST(ToolDrawing, TransitionKnotLinesComeOnlyFromBuiltContours)
{
    SPlanFixture f;
    BuildContours(*f.product);
    // Building the grooves dropped the tool surfaces: the stand-in again.
    f.product->SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
    std::unique_ptr<CSchablone> built = CSchablone::ConstructToolDrawing(*f.product, CACHE_UPPER_GROOVE, ToolLayout());
    ASSERT_NE(built, nullptr);
    // The corner iso curve, then a knot line on each side of the last position's section.
    EXPECT_EQ(CountIso(*built), 3);

    // One position's contour is made stale while the others stay built. The surface is set again
    // afterwards, so the builder starts with a surface in the cache.
    f.product->GetAt(2)->GetQuerschnitt()->InvalidateToolContour();
    f.product->SetCachedGeometry(CACHE_UPPER_GROOVE, ToolSurface());
    // The address is kept to compare later: had the builder rebuilt the contour, this surface
    // would have been freed and the cache would no longer hold it.
    const CGeo* surface = f.product->GetCachedGeometry(CACHE_UPPER_GROOVE);
    std::unique_ptr<CSchablone> stale = CSchablone::ConstructToolDrawing(*f.product, CACHE_UPPER_GROOVE, ToolLayout());
    ASSERT_NE(stale, nullptr);
    // The corner iso curve alone is left; both knot lines of the stale position are gone.
    EXPECT_EQ(CountIso(*stale), 1);
    stale->BuildToolDimensions(*f.product, CACHE_UPPER_GROOVE, ToolLayout());
    EXPECT_EQ(f.product->GetCachedGeometry(CACHE_UPPER_GROOVE), surface) << "the builder wrote nothing";
    // The contour is still marked invalid, so neither the geometry nor the dimensions caused it to
    // be built.
    EXPECT_EQ(f.product->GetAt(2)->GetQuerschnitt()->GetCSdata().groove_valid, 0);
}

// The sheet's rebuild: contours and tool surfaces first, then every selected product's tool
// drawing and tool templates from the loop, the same on one and two threads.
TEST(ToolDrawing, DrawingRebuildGivesKnotLinesAndTransitionRadiiOnAnyThreadCount)
{
    // The plan gets its drawings from the installed builder, so it has to be set before the
    // rebuild below.
    SetDrawingBuilder(std::make_shared<CTemplateBuilder>());
    const STemplateLayout layout = ToolLayout();
    const std::array<bool, 5> all {true, true, true, true, true};
    std::vector<std::vector<std::vector<std::uint8_t>>> runs;
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        platform::SetParallelThreadCount(threads);
        // A new plan for each thread count, so that the second run can't reuse drawings cached by
        // the first.
        std::unique_ptr<CKaliberplan> plan = testsupport::RoundOvalRoundPlan();
        // Fillets between the sections give every position its transition zones.
        plan->ForEachPass([](CWalzprodukt* p) {
            // Starts at 1, so the first position keeps its parameters.
            for (int i = 1; i < p->GetSize(); ++i) {
                SRPParams params = p->GetAt(i)->GetParams();
                params.fillet_radius = params.height_fillet_radius = params.width_fillet_radius = 20.0;
                p->GetAt(i)->SetParams(params);
            }
        });
        plan->BuildDrawingsParallel(0, all, layout);
        std::vector<std::vector<std::uint8_t>> bytes;
        int knotLines = 0, radii = 0;
        for (int p = 1; p <= 2; ++p) {
            CWalzprodukt& product = *plan->GetProduct(p);
            const auto* t = dynamic_cast<const CSchablone*>(product.GetToolDrawing(layout, CACHE_UPPER_GROOVE));
            ASSERT_NE(t, nullptr);
            // One line of this colour is the corner iso curve, so it is taken off to count the
            // knot lines alone.
            knotLines += CountIso(*t) - 1;
            radii += CountIf(t->GetDimensions(), [](const CBem& b) { return dynamic_cast<const CBemRadius*>(&b) != nullptr; });
            for (int i = 0; i < product.GetSize(); ++i)
                EXPECT_NE(product.GetAt(i)->GetToolTemplate(layout), nullptr) << p << " " << i;
            CArchive ar(CArchive::store);
            // Serialize isn't const because the same method also loads. The archive is opened for
            // storing, so the drawing is only read here.
            const_cast<CSchablone*>(t)->Serialize(ar);
            bytes.push_back(ar.GetData());
        }
        EXPECT_GT(knotLines, 0);
        // Two drawings with an outer and a shaft radius each give 2 x 2 = 4. Anything above that
        // must come from the transition zones.
        EXPECT_GT(radii, 4) << "more than the two diameters of each drawing";
        runs.push_back(bytes);
    }
    // The thread count and the builder are set for the whole process, so both are reset for the
    // tests that follow.
    platform::SetParallelThreadCount(0);
    SetDrawingBuilder(nullptr);
    EXPECT_EQ(runs[0], runs[1]);
}
