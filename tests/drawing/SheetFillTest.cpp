/*
 * Checks how FillTemplateContainer turns a rolling plan into the widgets of a drawing sheet, and
 * what it reuses when the sheet is filled a second time. A stub builder, installed globally,
 * supplies plain rectangles, so the expected counts and sizes can be worked out by hand. The tests
 * fill a container, draw it to trigger layout and measuring, notify the plan of a change, then
 * fill and draw again. Reuse is judged by builder calls, measuring runs and wireframe addresses,
 * the result by comparing layouts and painted pixels.
 */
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

#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>

using sheet_test::Box;

namespace {

// Boxes for every drawing: pass templates 20 x 20, product drawings 200 x h, tool drawings and
// front views none. Counts its calls.
struct CBoxBuilder : CDrawingBuilder {
    // Atomic, so the count stays exact if drawings are requested from several threads at once.
    std::atomic<int> calls{0};
    double productHeight = 20;
    std::unique_ptr<CCachedDrawing> BuildPositionTemplate(CWalzposition&, int kind, const STemplateLayout&) override
    {
        ++calls;
        // The kind argument is not the template's kind: 1 yields a template of kind 11, any other
        // value one of kind 12.
        return Box(kind == 1 ? 11 : 12, 20, 20);
    }
    std::unique_ptr<CCachedDrawing> BuildProductDrawing(CWalzprodukt&, const STemplateLayout&) override
    {
        ++calls;
        // The height is read at the moment of building. A test that changes productHeight between
        // two fills therefore affects only the drawings built afterwards.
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

// One plan, its container and the installed stub builder. The builder is global state that the
// constructor sets and the destructor clears, so two of these must not overlap in time. Member
// order matters: the container points to the owner and the graphics to the surface, and each is
// declared after what it uses, so it is destroyed first.
struct Fill {
    std::shared_ptr<CBoxBuilder> builder = std::make_shared<CBoxBuilder>();
    sheet_test::CRecordingOwner owner{testsupport::RoundOvalRoundPlan()}; // P = 2, N = 5
    CKaliberplan* plan = owner.plan.get();
    // Outline from (10, 10) to (831, 584). The sources receive only a raw pointer to it, so it has
    // to live as long as they are used.
    std::unique_ptr<CSchablone> frame = Box(5, 821, 574, 10, 10);
    SSheetSources sources;
    C2DTemplateContainer c{&owner};
    // Drawing here serves only to run the layout; no test looks at these pixels, so a tiny surface
    // is enough.
    gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(8, 8);
    gfx2d::CGraphics g{surface.get()};
    explicit Fill(int type)
    {
        SetDrawingBuilder(builder);
        sources.frame = frame.get();
        // Starts from the container's current layout, so that everything except the type keeps its
        // value.
        STemplateLayout layout = c.GetLayout();
        layout.layoutType = type;
        c.ApplyLayout(layout);
    }
    ~Fill() { SetDrawingBuilder(nullptr); }
    std::map<const C2DWidget*, int> ExtentRuns() const
    {
        std::map<const C2DWidget*, int> runs;
        // Keyed by widget address, so a kept widget can be recognised after a second fill. The
        // cast relies on each child being a C2DTemplate.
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
        // The order of the groups counts, the order of widgets within a group does not.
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
            // Added before the entries are read, so a group without widgets would appear as an
            // empty map and fail the comparison.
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
    // One frame, 3 product drawings and 1 + 2 x 5 = 11 pass templates. Each is a rectangle of four
    // edges, hence 15 x 4 wireframes. The builder is called only 14 times because the frame comes
    // from the sources.
    EXPECT_EQ(full.made, 15);
    EXPECT_EQ(full.kept, 0);
    EXPECT_EQ(full.wireframes, 15 * 4);
    EXPECT_EQ(f.builder->calls, 14);
    f.c.DrawAt(f.g, {});
    // The measuring check below needs full size: a sheet that shrinks scales its templates and
    // measures them again, which would blur the count.
    ASSERT_EQ(f.c.GetScaleFactor(), 1.0);
    const auto extentsBefore = f.ExtentRuns();

    const int callsBefore = f.builder->calls;
    f.plan->NotifyChange(CP_POSITION_PRODUCT_SIDE, 1, 2);
    const SSheetFillCounts edit = FillTemplateContainer(f.c, *f.plan, f.sources);
    const int rebuilt = f.builder->calls - callsBefore;
    // Which drawings depend on the edited side is left open; the test only demands that some, but
    // not all 14, are built again.
    EXPECT_GT(rebuilt, 0);
    EXPECT_LT(rebuilt, 14);
    EXPECT_EQ(edit.made, rebuilt) << "a widget for each drawing built anew";
    EXPECT_EQ(edit.kept, 15 - rebuilt);
    EXPECT_EQ(edit.wireframes, rebuilt * 4);
    f.c.DrawAt(f.g, {});
    int measured = 0;
    for (const auto& [widget, runs] : f.ExtentRuns()) {
        const auto before = extentsBefore.find(widget);
        // A widget counts as measured if it was not there before the edit or if its run count has
        // moved since.
        if (before == extentsBefore.end() || before->second != runs)
            ++measured;
    }
    EXPECT_EQ(measured, rebuilt) << "only the new widgets are measured";
}

namespace {

// What the layout decided for a sheet and what its pages paint.
struct SSheetState {
    struct SWidget {
        int kind;
        CVertex position, offset;
        SBox2D bounds;
        // Compares the doubles exactly, without tolerance: a refilled sheet must match a fresh one
        // to the last bit.
        bool operator==(const SWidget&) const = default;
    };
    double scale = 0;
    std::vector<std::vector<SWidget>> pages;
    std::vector<std::vector<unsigned char>> images;

    // Expects a container that is already laid out. Painting switches its current page, so the
    // first page is selected again at the end.
    explicit SSheetState(C2DTemplateContainer& c)
    {
        scale = c.GetScaleFactor();
        for (int p = 0; p < c.GetPageCount(); ++p) {
            auto& page = pages.emplace_back();
            for (const C2DWidget* w : c.GetPages()[std::size_t(p)]) {
                const auto& t = static_cast<const C2DTemplate&>(*w);
                page.push_back({t.GetKind(), t.GetPosition(), t.GetTemplate().sheetOffset, t.GetBounds()});
            }
            gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(420, 300);
            {
                gfx2d::CGraphics g(surface.get());
                // At half size the 420 x 300 pixels cover 840 x 600 units, practically the whole
                // default sheet of 841 x 594.
                g.ScaleTransform(0.5f, 0.5f);
                c.SetCurrentPage(unsigned(p));
                c.DrawAt(g, {});
            }
            // Cairo requires a flush before the pixels are read directly. The inner block has
            // already ended the graphics object by then.
            cairo_surface_flush(surface.get());
            const unsigned char* data = cairo_image_surface_get_data(surface.get());
            // Stride times 300 rows is the whole buffer. It is copied because the surface goes
            // away with this iteration.
            images.emplace_back(data, data + cairo_image_surface_get_stride(surface.get()) * 300);
        }
        c.SetCurrentPage(0);
    }
};

// The wireframes of a widget's geometry, to tell whether they were made again.
std::vector<const void*> Wireframes(const C2DTemplate& w)
{
    std::vector<const void*> out;
    const CGroupArray* members = w.GetTemplate().GetGeometry();
    // A template without geometry gives an empty list. The addresses are only compared, never
    // followed.
    for (std::int32_t m = 0; members && m < members->GetSize(); ++m)
        out.push_back(members->GetAt(m)->GetWireframeEntity());
    return out;
}

} // namespace

TEST(SheetFill, AShrunkSheetFilledAgainLaysOutAsNewCopiesWould)
{
    // Three product drawings 412 mm high with their margins: the sheet shrinks. Then pass 1 is
    // edited and its drawings are built again at a height that keeps the shrink or changes it.
    struct Case {
        double editedHeight;
        // Also decides whether kept widgets are checked for being untouched, since a new scale
        // means scaling and measuring them again.
        bool sameScale;
        const char* why;
    } cases[] = {
        {400, true, "same sizes: the kept copies are neither scaled nor measured again"},
        {600, false, "a taller drawing: the sheet shrinks further"},
        {20, false, "a lower drawing: the sheet shrinks less"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // The same steps twice: the sheet filled again over its widgets, then emptied first.
        auto run = [&](bool keep, SSheetFillCounts* counts, int* rebuilt) {
            // Each run starts from its own plan and goes through the same history, so emptying the
            // container is the only difference between them.
            Fill f(7);
            f.builder->productHeight = 400;
            FillTemplateContainer(f.c, *f.plan, f.sources);
            f.c.DrawAt(f.g, {});
            const double first = f.c.GetScaleFactor();
            EXPECT_LT(first, 1.0);
            std::map<const C2DTemplate*, std::pair<int, std::vector<const void*>>> before;
            for (const auto& child : f.c.GetChildren()) {
                const auto* t = static_cast<const C2DTemplate*>(child.widget.get());
                before[t] = {t->GetExtentRuns(), Wireframes(*t)};
            }
            // Has to be set before the second fill, which is when the builder reads it.
            f.builder->productHeight = k.editedHeight;
            const int calls = f.builder->calls;
            f.plan->NotifyChange(CP_PRODUCT_SIDES, 1, 0);
            if (!keep)
                f.c.RemoveAllChildren();
            *counts = FillTemplateContainer(f.c, *f.plan, f.sources);
            *rebuilt = f.builder->calls - calls;
            f.c.DrawAt(f.g, {});
            EXPECT_EQ(f.c.GetScaleFactor() == first, k.sameScale);
            if (keep && k.sameScale)
                for (const auto& child : f.c.GetChildren()) {
                    const auto* t = static_cast<const C2DTemplate*>(child.widget.get());
                    // Widgets made by the second fill are not in the map and are skipped; only
                    // kept ones must be unchanged.
                    if (const auto it = before.find(t); it != before.end()) {
                        EXPECT_EQ(t->GetExtentRuns(), it->second.first) << "kind " << t->GetKind();
                        EXPECT_EQ(Wireframes(*t), it->second.second) << "kind " << t->GetKind();
                    }
                }
            for (const auto& child : f.c.GetChildren())
                EXPECT_EQ(static_cast<C2DTemplate&>(*child.widget).BuildWireframes(), 0) << "all built";
            // The state holds copies only, so it outlives the sheet destroyed on return.
            return SSheetState(f.c);
        };
        SSheetFillCounts kept, fresh;
        int rebuiltKept = 0, rebuiltFresh = 0;
        // The runs follow one another, so the first has removed its global builder before the
        // second installs its own.
        const SSheetState a = run(true, &kept, &rebuiltKept);
        const SSheetState b = run(false, &fresh, &rebuiltFresh);
        // Without a rebuilt drawing, the comparison would say nothing about mixing kept and new
        // widgets.
        ASSERT_GT(rebuiltKept, 0);
        EXPECT_EQ(kept.made, rebuiltKept) << "a widget for each drawing built anew";
        EXPECT_EQ(kept.kept, 15 - rebuiltKept);
        EXPECT_EQ(fresh.made, 15);
        EXPECT_EQ(a.scale, b.scale);
        EXPECT_EQ(a.pages, b.pages) << "kinds, positions, offsets and bounds";
        EXPECT_EQ(a.images, b.images) << "painted alike";
    }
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
            // The three contour edges join the rectangle's own four, so a tool template has seven
            // members.
            auto t = Box(12, 20, 20);
            for (int ident = 0; ident < 3; ++ident) {
                auto edge = std::make_unique<CEdge>(CVertex(0, ident, 0), CVertex(10, ident, 0));
                edge->SetIdent(ident);
                t->AddGeometry(std::move(edge));
            }
            return t;
        }
    };
    // Exactly one flag is set each time, so ignoring the flags or swapping them would fail.
    for (const auto& [product, previous] : {std::pair{false, true}, std::pair{true, false}}) {
        Fill f(0); // layout type 0 shows the tool templates
        f.builder = std::make_shared<CContourBuilder>();
        // The constructor has already installed the plain box builder; this replaces it before
        // anything is filled.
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
                    // With product false and previous true, ident 0 must be hidden and 1 visible;
                    // any other ident is visible in both cases.
                    const bool expected = g->GetIdent() == 0 ? product : g->GetIdent() == 1 ? previous : true;
                    EXPECT_EQ(g->IsVisible(), expected) << "ident " << g->GetIdent();
                    ++checked;
                }
            }
        // Keeps the test from passing with no tool templates on the sheet, when the loops above
        // would check nothing.
        EXPECT_GE(checked, 3 * 5);
    }
}
