#include "drawing/widgets/SheetFill.h"

#include "drawing/templates/Schablone.h"
#include "drawing/widgets/TemplateContainer.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Edge.h"
#include "gfx2d/Surfaces.h"
#include "rolling/DrawingBuilder.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include "drawing/SheetFixtures.h"
#include "gfx2d/PinnedFonts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using sheet_test::Box;

namespace {

// Boxes for every drawing: pass templates 20 x 20, product drawings 200 x h, tool drawings and
// front views none. Counts its calls.
struct CBoxBuilder : CDrawingBuilder {
    std::atomic<int> calls{0};
    double productHeight = 20;
    std::unique_ptr<CCachedDrawing> BuildPositionTemplate(CWalzposition&, int kind, const STemplateLayout&) override
    {
        ++calls;
        return Box(kind == 1 ? 11 : 12, 20, 20);
    }
    std::unique_ptr<CCachedDrawing> BuildProductDrawing(CWalzprodukt&, const STemplateLayout&) override
    {
        ++calls;
        return Box(15, 200, productHeight);
    }
    std::unique_ptr<CCachedDrawing> BuildToolDrawing(CWalzprodukt&, unsigned, const STemplateLayout&) override
    {
        return nullptr;
    }
    std::unique_ptr<CCachedDrawing> BuildFrontView(CWalzprodukt&, unsigned, const STemplateLayout&) override
    {
        return nullptr;
    }
};

struct Fill {
    std::shared_ptr<CBoxBuilder> builder = std::make_shared<CBoxBuilder>();
    sheet_test::CRecordingOwner owner{testsupport::RoundOvalRoundPlan()}; // P = 2, N = 5
    CKaliberplan* plan = owner.plan.get();
    std::unique_ptr<CSchablone> frame = Box(5, 821, 574, 10, 10);
    SSheetSources sources;
    C2DTemplateContainer c{&owner};
    gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(8, 8);
    gfx2d::CGraphics g{surface.get()};
    explicit Fill(int type)
    {
        SetDrawingBuilder(builder);
        sources.frame = frame.get();
        STemplateLayout layout = c.GetLayout();
        layout.layoutType = type;
        c.ApplyLayout(layout);
    }
    ~Fill() { SetDrawingBuilder(nullptr); }
    std::map<const C2DWidget*, int> ExtentRuns() const
    {
        std::map<const C2DWidget*, int> runs;
        for (const auto& child : c.GetChildren())
            runs[child.widget.get()] = static_cast<const C2DTemplate&>(*child.widget).GetExtentRuns();
        return runs;
    }
};

} // namespace

TEST(SheetFill, PagesFollowTheLayoutType)
{
    struct Case {
        int type;
        std::vector<std::map<int, int>> pages; // kind -> count, per group
        const char* why;
    } cases[] = {
        {7, {{{5, 1}, {15, 3}, {11, 11}}}, "one page: every pass's product drawing, 1 + 2 x 5 templates"},
        {3, {{{5, 1}, {11, 5}, {15, 1}}}, "one page for the last product"},
        {5, {{{5, 1}, {15, 1}, {11, 1}}, {{5, 1}, {15, 1}, {11, 5}}, {{5, 1}, {15, 1}, {11, 5}}}, "a page per pass"},
        {9, {{{5, 1}}, {{5, 1}}, {{5, 1}}}, "a page per pass, no layout for the templates"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        Fill f(k.type);
        FillTemplateContainer(f.c, *f.plan, f.sources);
        std::vector<std::map<int, int>> pages;
        for (const auto& group : f.c.GetGroups()) {
            auto& page = pages.emplace_back();
            for (const auto& entry : group)
                ++page[entry.kind];
        }
        EXPECT_EQ(pages, k.pages);
    }
}

TEST(SheetFill, AnEditCopiesMeasuresAndWiresOnlyTheRebuiltDrawings)
{
    Fill f(7);
    const SSheetFillCounts full = FillTemplateContainer(f.c, *f.plan, f.sources);
    EXPECT_EQ(full.made, 15);
    EXPECT_EQ(full.kept, 0);
    EXPECT_EQ(full.wireframes, 15 * 4);
    EXPECT_EQ(f.builder->calls, 14);
    f.c.DrawAt(f.g, {});
    ASSERT_EQ(f.c.GetScaleFactor(), 1.0);
    const auto extentsBefore = f.ExtentRuns();

    const int callsBefore = f.builder->calls;
    f.plan->NotifyChange(CP_POSITION_PRODUCT_SIDE, 1, 2);
    const SSheetFillCounts edit = FillTemplateContainer(f.c, *f.plan, f.sources);
    const int rebuilt = f.builder->calls - callsBefore;
    EXPECT_GT(rebuilt, 0);
    EXPECT_LT(rebuilt, 14);
    EXPECT_EQ(edit.made, rebuilt) << "a widget for each drawing built anew";
    EXPECT_EQ(edit.kept, 15 - rebuilt);
    EXPECT_EQ(edit.wireframes, rebuilt * 4);
    f.c.DrawAt(f.g, {});
    int measured = 0;
    for (const auto& [widget, runs] : f.ExtentRuns()) {
        const auto before = extentsBefore.find(widget);
        if (before == extentsBefore.end() || before->second != runs)
            ++measured;
    }
    EXPECT_EQ(measured, rebuilt) << "only the new widgets are measured";
}

TEST(SheetFill, AShrunkSheetIsMadeAnew)
{
    Fill f(7);
    f.builder->productHeight = 400; // three rows of 412 mm: the sheet shrinks
    FillTemplateContainer(f.c, *f.plan, f.sources);
    f.c.DrawAt(f.g, {});
    ASSERT_LT(f.c.GetScaleFactor(), 1.0);
    const SSheetFillCounts again = FillTemplateContainer(f.c, *f.plan, f.sources);
    EXPECT_EQ(again.kept, 0);
    EXPECT_EQ(again.made, 15);
}

TEST(SheetFill, ToolTemplatesShowTheContoursTheExportProfileAsksFor)
{
    // Tool templates with the product contour (ident 0), the previous pass's contour (1) and
    // the groove (2).
    struct CContourBuilder : CBoxBuilder {
        std::unique_ptr<CCachedDrawing> BuildPositionTemplate(CWalzposition& p, int kind,
                                                              const STemplateLayout& l) override
        {
            if (kind != 2)
                return CBoxBuilder::BuildPositionTemplate(p, kind, l);
            auto t = Box(12, 20, 20);
            for (int ident = 0; ident < 3; ++ident) {
                auto edge = std::make_unique<CEdge>(CVertex(0, ident, 0), CVertex(10, ident, 0));
                edge->SetIdent(ident);
                t->AddGeometry(std::move(edge));
            }
            return t;
        }
    };
    for (const auto& [product, previous] : {std::pair{false, true}, std::pair{true, false}}) {
        Fill f(0); // layout type 0 shows the tool templates
        f.builder = std::make_shared<CContourBuilder>();
        SetDrawingBuilder(f.builder);
        f.sources.showProductContour = product;
        f.sources.showPreviousContour = previous;
        FillTemplateContainer(f.c, *f.plan, f.sources);
        int checked = 0;
        for (const auto& group : f.c.GetGroups())
            for (const auto& entry : group) {
                if (entry.kind != 12)
                    continue;
                const CGroupArray* members = static_cast<C2DTemplate*>(entry.widget)->GetTemplate().GetGeometry();
                ASSERT_NE(members, nullptr);
                for (std::int32_t m = 0; m < members->GetSize(); ++m) {
                    const CGeo* g = members->GetAt(m);
                    const bool expected = g->GetIdent() == 0 ? product : g->GetIdent() == 1 ? previous : true;
                    EXPECT_EQ(g->IsVisible(), expected) << "ident " << g->GetIdent();
                    ++checked;
                }
            }
        EXPECT_GE(checked, 3 * 5);
    }
}
