#include "drawing/widgets/TemplateContainer.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/sheet/SheetElements.h"
#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateBuilder.h"
#include "drawing/widgets/SheetFill.h"
#include "gfx2d/Surfaces.h"
#include "platform/ParallelFor.h"
#include "rolling/DrawingBuilder.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include "drawing/SheetFixtures.h"
#include "gfx2d/ImageHelpers.h"
#include "gfx2d/PinnedFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sheet_test::AddBox;
using sheet_test::Box;
using sheet_test::CRecordingOwner;
using sheet_test::SOutputCapture;
using tolmir_test::InkBox;

// The default record: A1 landscape (841 x 594), double border, so the frame F is
// (10, 831) x (10, 584); margins of scalable templates 6 mm; the title block T is
// (706.46, 836) x (550.93, 589).
namespace {

constexpr double kM = 6.0; // margin on an A1 sheet

struct Sheet {
    gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(841, 594);
    gfx2d::CGraphics g{surface.get()};
    C2DTemplateContainer c;
    explicit Sheet(int layoutType, CCPOwner* owner = nullptr) : c(owner)
    {
        STemplateLayout layout = c.GetLayout();
        layout.layoutType = layoutType;
        c.ApplyLayout(layout);
        c.BeginGroup();
    }
    void Draw() { c.DrawAt(g, {}); }
};

void ExpectAt(const C2DWidget* w, double x, double y, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(w->GetPosition().x, x, 1e-9);
    EXPECT_NEAR(w->GetPosition().y, y, 1e-9);
}

} // namespace

TEST(SheetLayout, MarginFollowsTheLargerSheetSide)
{
    struct Case {
        double side, margin;
    } cases[] = {{1189, 6}, {841, 6}, {800, 5}, {601, 5}, {594, 4}, {501, 4},
                 {420, 3}, {400, 2}, {301, 2}, {300, 1}, {297, 1}, {0, 1}};
    for (const Case& k : cases)
        EXPECT_EQ(C2DTemplateContainer::MarginForSheet(k.side), k.margin) << k.side;

    Sheet s(3);
    C2DTemplate* product = AddBox(s.c, 15, 100, 100);
    C2DTemplate* frame = AddBox(s.c, 5, 100, 100);
    s.Draw();
    EXPECT_EQ(product->GetLeft(), kM);
    EXPECT_EQ(product->GetTop(), kM);
    EXPECT_EQ(frame->GetLeft(), 0) << "sheet elements get no margins";
}

TEST(SheetLayout, ShrinksScalableTemplatesUntilThePageFits)
{
    // Strategy B puts the product drawing at the frame's top left: it fits while its height
    // plus both margins stays within the frame's 574 mm.
    struct Case {
        double height;
        double scale;
        std::vector<std::string> messages;
        const char* why;
    } cases[] = {
        {100, 1.0, {"Current scale factor is: 1.000000"}, "fits at once"},
        {750,
         0.7,
         {"The templates were automatically scaled down to fit into the frame.", "Current scale factor is: 0.700000"},
         "fits after three steps (0.9, 0.8, 0.7)"},
        {100000,
         0.1,
         {"The templates were automatically scaled down to fit into the frame.", "Current scale factor is: 0.100000"},
         "never fits: nine tries, then once more to 0.1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        SOutputCapture output;
        Sheet s(3);
        C2DTemplate* frame = AddBox(s.c, 5, 821, 574);
        C2DTemplate* title = AddBox(s.c, 8, 129.54, 38.07);
        C2DTemplate* product = AddBox(s.c, 15, 100, k.height);
        // Small enough to fit below the product at 0.7 (33 of the 37 mm left there).
        C2DTemplate* pass = AddBox(s.c, 11, 30, 30);
        s.Draw();
        EXPECT_NEAR(s.c.GetScaleFactor(), k.scale, 1e-12);
        EXPECT_EQ(output.lines, k.messages);
        EXPECT_NEAR(product->GetExtents().ymax, k.height * k.scale, 1e-9 * k.height);
        EXPECT_NEAR(pass->GetExtents().xmax, 30 * k.scale, 1e-9);
        EXPECT_EQ(frame->GetExtents().xmax, 821) << "sheet elements keep their size";
        EXPECT_EQ(title->GetExtents().ymax, 38.07);
        // The export places each template where it is drawn: from its position and its
        // final bounds, also when the last shrink came after the last try.
        for (const C2DTemplate* w : {product, pass, title}) {
            const SBox2D b = w->GetBounds();
            const CVertex& off = w->GetTemplate().sheetOffset;
            EXPECT_NEAR(off.x, w->GetPosition().x - b.xmin, 1e-9);
            EXPECT_NEAR(off.y, -w->GetPosition().y - b.ymax, 1e-9);
        }
        ExpectAt(product, 10, 10, "product at the frame's top left");
    }
}

TEST(SheetLayout, SheetElementsAndTypesWithoutStrategy)
{
    for (int type : {2, 99}) {
        SCOPED_TRACE(type);
        SOutputCapture output;
        Sheet s(type);
        C2DTemplate* border = AddBox(s.c, 6, 841, 594);
        auto frameSource = Box(5, 821, 574, 10, 10);
        auto* frame = static_cast<C2DTemplate*>(s.c.AddChild(std::make_unique<C2DTemplate>(*frameSource, 1.0), 5));
        C2DTemplate* marks = AddBox(s.c, 7, 841, 594);
        C2DTemplate* staples = AddBox(s.c, 22, 4, 30);
        C2DTemplate* title = AddBox(s.c, 8, 129.54, 38.07);
        C2DTemplate* huge = AddBox(s.c, 0, 5000, 5000);
        s.Draw();
        ExpectAt(border, 0, 0, "page border");
        ExpectAt(frame, 10, 10, "frame at its own bounds' corner");
        ExpectAt(marks, 0, 0, "cut and bend marks");
        ExpectAt(staples, 10, 584 - 30, "staple markers at the frame's lower left");
        ExpectAt(title, 841 - 5 - 129.54, 594 - 5 - 38.07, "title block 5 mm from the right and bottom edges");
        EXPECT_EQ(title->GetTemplate().sheetOffset.x, title->GetPosition().x);
        if (type == 99) {
            EXPECT_EQ(s.c.GetScaleFactor(), 1.0) << "no strategy: nothing can fail, nothing shrinks";
            ExpectAt(huge, 0, 0, "not placed");
            EXPECT_EQ(output.lines, std::vector<std::string>{"Current scale factor is: 1.000000"});
        } else {
            EXPECT_LT(s.c.GetScaleFactor(), 1.0) << "the oversized tool drawing shrinks";
            EXPECT_EQ(frame->GetExtents().xmax, 831) << "sheet elements keep their size";
        }
    }
}

TEST(SheetLayout, StrategyAHeaderProductAndToolSideTemplates)
{
    // Tool drawing d (bounds 112 x 62) and front view c (92 x 42) side by side at the frame's
    // top, the product p below the taller one. The tool-side templates (212 x 312) would go
    // right of d and c, but p (312 wide) reaches under that area: the area ends with the
    // header, too low for them, and all three go in one row below p.
    for (bool sameScale : {true, false}) {
        SCOPED_TRACE(sameScale ? "equal scales: one row range" : "different scales");
        Sheet s(2);
        STemplateLayout layout = s.c.GetLayout();
        layout.toolFrontViewScale = sameScale ? layout.toolCenterSectionScale : 0.5;
        s.c.ApplyLayout(layout);
        C2DTemplate* p = AddBox(s.c, 15, 300, 40);
        C2DTemplate* d = AddBox(s.c, 0, 100, 50);
        C2DTemplate* c = AddBox(s.c, 14, 80, 30);
        std::vector<C2DTemplate*> t;
        for (int i = 0; i < 3; ++i)
            t.push_back(AddBox(s.c, 12, 200, 300));
        s.Draw();
        EXPECT_EQ(s.c.GetScaleFactor(), 1.0);
        ExpectAt(d, 10, 10, "tool drawing");
        // Equal rows put both template origins on one line: c's box (ymax 36) hangs from
        // d's (ymax 56), 20 mm lower.
        ExpectAt(c, 10 + 112, sameScale ? 30 : 10, "front view");
        ExpectAt(p, 10, 10 + 62, "product below the taller of the two");
        for (int i = 0; i < 3; ++i)
            ExpectAt(t[std::size_t(i)], 10 + 212.0 * i, 10 + 62 + 52, "below the product, not beside it over it");
    }
    {
        SCOPED_TRACE("a product no wider than the header");
        Sheet s(2);
        C2DTemplate* p = AddBox(s.c, 15, 150, 40);
        AddBox(s.c, 0, 100, 50);
        AddBox(s.c, 14, 80, 30);
        std::vector<C2DTemplate*> t;
        for (int i = 0; i < 2; ++i)
            t.push_back(AddBox(s.c, 12, 200, 300));
        s.Draw();
        EXPECT_EQ(s.c.GetScaleFactor(), 1.0);
        ExpectAt(p, 10, 10 + 62, "product below the header");
        ExpectAt(t[0], 10 + 112 + 92, 10, "first area, right of the header, above and beside the product");
        ExpectAt(t[1], 10 + 112 + 92 + 212, 10, "first area");
    }
    {
        SCOPED_TRACE("an equal row taller than either drawing");
        // One row range from c's lowest (-46, margins included) to d's highest (56): d's box
        // spans y 10 to 72, c's 40 to 112. Below the taller drawing (72 high) p would lie on
        // c; it goes below the row, at 112.
        Sheet s(2);
        C2DTemplate* p = AddBox(s.c, 15, 100, 40);
        AddBox(s.c, 0, 100, 50);
        auto front = Box(14, 80, 60, 0, -40);
        s.c.AddChild(std::make_unique<C2DTemplate>(*front, 1.0), 14);
        s.Draw();
        EXPECT_EQ(s.c.GetScaleFactor(), 1.0);
        ExpectAt(p, 10, 112, "below the lower of the two boxes");
    }
}

TEST(SheetLayout, StrategyBBelowTheProductOrAroundIt)
{
    {
        SCOPED_TRACE("below the product");
        Sheet s(5);
        C2DTemplate* p = AddBox(s.c, 15, 300, 100);
        std::vector<C2DTemplate*> t;
        for (int i = 0; i < 3; ++i)
            t.push_back(AddBox(s.c, 11, 100, 100));
        s.Draw();
        ExpectAt(p, 10, 10, "product");
        for (int i = 0; i < 3; ++i)
            ExpectAt(t[std::size_t(i)], 10 + 112.0 * i, 10 + 112, "one row below the product");
        // Drawn where laid out: the product's outline from its content box (margins 6).
        const auto ink = InkBox(s.surface.get(), 0, 0, 840, 120, 0);
        ASSERT_FALSE(ink.Empty());
        EXPECT_NEAR(ink.x0, 16, 1);
        EXPECT_NEAR(ink.y0, 16, 1);
        EXPECT_NEAR(ink.x1, 316, 1);
    }
    {
        SCOPED_TRACE("around the product");
        // A tall product leaves 162 mm below it, too little for templates of 212 mm: the
        // second try lays them out in the whole frame with the product drawing and the title
        // block as obstacles. (The grid gives a column that only empty blocks hold no width,
        // so the flow around the drawing ends at the frame's left edge again, on it.)
        Sheet s(5);
        C2DTemplate* p = AddBox(s.c, 15, 300, 400);
        ExpectAt(p, 0, 0, "not placed before the layout");
        std::vector<C2DTemplate*> t;
        for (int i = 0; i < 6; ++i)
            t.push_back(AddBox(s.c, 11, 100, 200));
        s.Draw();
        // The grid's flow leaves a template on the product drawing at full size: the page
        // shrinks until the templates lie clear of it and inside the frame.
        EXPECT_LT(s.c.GetScaleFactor(), 1.0);
        const SBox2D pb = p->GetBounds();
        const double px1 = p->GetPosition().x + pb.xmax - pb.xmin, py1 = p->GetPosition().y + pb.ymax - pb.ymin;
        for (const C2DTemplate* w : t) {
            const SBox2D b = w->GetBounds();
            const double x1 = w->GetPosition().x + b.xmax - b.xmin, y1 = w->GetPosition().y + b.ymax - b.ymin;
            EXPECT_GE(w->GetPosition().x, 10);
            EXPECT_LE(y1, 584 + 1e-9);
            EXPECT_FALSE(w->GetPosition().x < px1 && p->GetPosition().x < x1 && w->GetPosition().y < py1 &&
                         p->GetPosition().y < y1)
                << "on the product drawing";
        }
    }
}

namespace {

// Strategy C reads the pass count P and the positions N of the plan's last product.
struct PassRows {
    CRecordingOwner owner{testsupport::RoundOvalRoundPlan()};
    Sheet s{7, &owner};
    std::vector<C2DTemplate*> A, B;
    PassRows()
    {
        EXPECT_EQ(owner.plan->GetPassCount(), 2);
        EXPECT_EQ(owner.plan->GetLastProduct()->GetSize(), 5);
    }
    void Products(std::initializer_list<double> heights)
    {
        for (double h : heights)
            A.push_back(AddBox(s.c, 15, 200, h));
    }
    void Templates(int n, double size)
    {
        for (int i = 0; i < n; ++i)
            B.push_back(AddBox(s.c, 11, size, size));
    }
};

} // namespace

TEST(SheetLayout, StrategyCOneRowPerPass)
{
    // Drawings of 212 x 32 and templates of 32 x 32 (margins included): pass 0's row holds one
    // template below its drawing, every other row N = 5.
    PassRows r;
    r.Products({20, 20, 20});
    r.Templates(11, 20);
    const int locksBefore = r.owner.locks;
    r.s.Draw();
    EXPECT_EQ(r.s.c.GetScaleFactor(), 1.0);
    EXPECT_EQ(r.owner.locks - locksBefore, 1) << "P and N read under the lock";
    EXPECT_EQ(r.owner.depth, 0);
    for (int k = 0; k < 3; ++k)
        ExpectAt(r.A[std::size_t(k)], 10, 10 + 64.0 * k, "product drawing of the pass");
    ExpectAt(r.B[0], 10, 42, "pass 0: one template");
    for (int i = 0; i < 5; ++i) {
        ExpectAt(r.B[std::size_t(1 + i)], 10 + 32.0 * i, 106, "pass 1");
        ExpectAt(r.B[std::size_t(6 + i)], 10 + 32.0 * i, 170, "pass 2");
    }
}

TEST(SheetLayout, StrategyCPlacesTheWidgetsThatExist)
{
    // P = 2 and N = 5 ask for three drawings and eleven templates; the page holds two and
    // three. The rows stop where the drawings end and take the templates there are.
    PassRows r;
    r.Products({20, 20});
    r.Templates(3, 20);
    r.s.Draw();
    EXPECT_EQ(r.s.c.GetScaleFactor(), 1.0) << "the try succeeds";
    ExpectAt(r.A[0], 10, 10, "pass 0");
    ExpectAt(r.B[0], 10, 42, "pass 0's template");
    ExpectAt(r.A[1], 10, 74, "pass 1");
    ExpectAt(r.B[1], 10, 106, "pass 1's templates");
    ExpectAt(r.B[2], 42, 106, "pass 1's templates");
}

TEST(SheetLayout, StrategyCSecondTrySetsTheTemplateBesideItsDrawing)
{
    // A drawing 472 mm high leaves no room below it for a 112 mm template: the second try
    // sets it beside the drawing, and the next pass's drawing starts below the tall one.
    PassRows r;
    r.Products({460, 60});
    r.Templates(1, 100);
    r.s.Draw();
    EXPECT_EQ(r.s.c.GetScaleFactor(), 1.0);
    ExpectAt(r.A[0], 10, 10, "pass 0");
    ExpectAt(r.B[0], 10 + 212, 10, "beside the drawing");
    ExpectAt(r.A[1], 10, 10 + 472, "below the tall drawing, not beside its template");
}

TEST(SheetLayout, EveryPageIsLaidOutAndTheFirstShown)
{
    Sheet s(5);
    C2DTemplate* first = AddBox(s.c, 15, 100, 50);
    s.c.BeginGroup();
    s.c.BeginGroup(); // no widget: no page
    AddBox(s.c, 8, 129.54, 38.07);
    C2DTemplate* second = AddBox(s.c, 15, 100, 80);
    s.c.SetCurrentPage(1);
    s.Draw();
    EXPECT_EQ(s.c.GetPageCount(), 2);
    EXPECT_EQ(s.c.GetCurrentPage(), 0u) << "every layout shows the first page";
    ExpectAt(first, 10, 10, "page 1");
    ExpectAt(second, 10, 10, "page 2");
    EXPECT_EQ(second->GetTemplate().sheetOffset, CVertex(10 + kM, -10 - (80 + kM), 0));
    const auto ink = InkBox(s.surface.get(), 0, 0, 840, 593, 0);
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR(ink.y1, 10 + kM + 50, 1) << "only page 1 is drawn";
}

namespace {

// A real sheet: the three-pass plan's templates from the installed template builder on an
// A3 landscape sheet of layout type 7 with frame and title block, small enough to need shrinking.
struct RealSheet {
    struct SBuilder {
        SBuilder() { SetDrawingBuilder(std::make_shared<CTemplateBuilder>()); }
        ~SBuilder() { SetDrawingBuilder(nullptr); }
    } builder;
    std::unique_ptr<CSchablone> frame, title;
    SSheetSources sources;
    CRecordingOwner owner{testsupport::RoundOvalRoundPlan()};
    C2DTemplateContainer c{&owner};
    gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(8, 8);
    gfx2d::CGraphics g{surface.get()};
    RealSheet()
    {
        owner.plan->ForEachPass([](CWalzprodukt* product) {
            for (int j = 0; j < product->GetSize(); ++j) {
                product->GetAt(j)->GetQuerschnitt()->UpdateProductContour();
                product->GetAt(j)->GetQuerschnitt()->UpdateToolContour();
            }
        });
        STemplateLayout layout = c.GetLayout();
        layout.layoutType = 7;
        layout.SetPaperSize(420, 297); // A3 landscape
        c.ApplyLayout(layout);
        frame = BuildFrameTemplate(layout);
        title = BuildTitleBlockTemplate(layout, 0);
        sources.frame = frame.get();
        sources.titleBlock = [this](int) { return title.get(); };
        FillTemplateContainer(c, *owner.plan, sources);
        for (const auto& child : c.GetChildren())
            child.widget->Layout(g, {}); // the extents at scale 1, as drawing the sheet takes them
    }

    // Everything the accepted layout decides: the scale, and per widget its position, extents
    // and export offset and the boxes of its dimensions' display elements.
    std::vector<double> Outcome(double scale) const
    {
        std::vector<double> v{scale};
        for (const auto& child : c.GetChildren()) {
            const auto& w = static_cast<const C2DTemplate&>(*child.widget);
            const SBox2D e = w.GetExtents();
            const CVertex& o = w.GetTemplate().sheetOffset;
            v.insert(v.end(), {w.GetPosition().x, w.GetPosition().y, e.xmin, e.xmax, e.ymin, e.ymax, o.x, o.y});
            for (const auto& bem : w.GetTemplate().GetDimensions())
                for (const auto& element : bem->Elements()) {
                    const SBox3D& b = element->GetGroupBox();
                    if (!b.IsEmpty())
                        v.insert(v.end(), {b.xmin, b.xmax, b.ymin, b.ymax});
                }
        }
        return v;
    }
};

// The layout as it is defined: before every further try each scalable template is scaled and
// its dimensions rebuilt at once. Returns the scale.
double LayOutScalingEveryTry(C2DTemplateContainer& c)
{
    for (const auto& child : c.GetChildren())
        child.widget->InvalidateLayout();
    double s = 1.0;
    for (int n = 9; n >= 1; --n) {
        if (c.SolveLayout())
            return s;
        const double next = n * 0.1;
        for (const auto& group : c.GetGroups())
            for (const auto& entry : group)
                if (!C2DTemplateContainer::IsSheetElement(entry.kind)) {
                    auto& t = static_cast<C2DTemplate&>(*entry.widget);
                    t.GetTemplate().Scale(next / s, 0);
                    t.ResetLayout();
                }
        s = next;
    }
    return s;
}

} // namespace

// The sheet layout scales a template only when a try measures it and the rest once the scale
// is settled (in parallel): scale, positions, extents, offsets and display elements must be
// those of scaling everything before every try, bit for bit, on one thread or several.
TEST(SheetLayout, DeferredScalingGivesTheLayoutOfScalingEveryTry)
{
    SOutputCapture output;
    RealSheet reference;
    const std::vector<double> expected = reference.Outcome(LayOutScalingEveryTry(reference.c));
    ASSERT_GT(expected.size(), 200u);
    ASSERT_LT(expected.front(), 0.75) << "the sheet needs several tries";
    ASSERT_GT(expected.front(), 0.15) << "and a try that fits";
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        platform::SetParallelThreadCount(threads);
        RealSheet fast;
        fast.c.UpdateLayout(fast.g, {});
        EXPECT_EQ(fast.Outcome(fast.c.GetScaleFactor()), expected);
    }
    platform::SetParallelThreadCount(0);
}

// Every try sorts the page's widgets by kind; that must not scale the templates the try never
// measures, or each try would rebuild every template's dimensions.
TEST(SheetLayout, ATryScalesOnlyTheTemplatesItMeasures)
{
    // Strategy B: the product drawing fits at 0.7; the tries at 1.0, 0.9 and 0.8 stop at it
    // and never measure the pass template below it.
    SOutputCapture output;
    Sheet s(3);
    AddBox(s.c, 5, 821, 574);
    AddBox(s.c, 8, 129.54, 38.07);
    C2DTemplate* product = AddBox(s.c, 15, 100, 750);
    C2DTemplate* pass = AddBox(s.c, 11, 30, 30);
    for (const auto& child : s.c.GetChildren())
        child.widget->Layout(s.g, {}); // the extents at scale 1, as drawing the sheet takes them
    const int productRuns = product->GetExtentRuns(), passRuns = pass->GetExtentRuns();
    s.c.UpdateLayout(s.g, {});
    ASSERT_NEAR(s.c.GetScaleFactor(), 0.7, 1e-12);
    EXPECT_EQ(product->GetExtentRuns() - productRuns, 3) << "measured at 0.9, 0.8 and 0.7";
    EXPECT_EQ(pass->GetExtentRuns() - passRuns, 1) << "scaled once, by 0.7, when the scale is settled";
}

// The layout builds the wireframes its scaling dropped, so painting finds them made.
TEST(SheetLayout, ScaledTemplatesHaveTheirWireframesBeforePainting)
{
    SOutputCapture output;
    RealSheet sheet;
    sheet.c.UpdateLayout(sheet.g, {});
    ASSERT_LT(sheet.c.GetScaleFactor(), 1.0);
    for (const auto& child : sheet.c.GetChildren()) {
        auto& w = static_cast<C2DTemplate&>(*child.widget);
        // The count holds the objects that make no wireframe: a second call meets them again.
        const int made = w.BuildWireframes();
        EXPECT_EQ(w.BuildWireframes(), made) << "nothing was left for painting to build";
    }
}
