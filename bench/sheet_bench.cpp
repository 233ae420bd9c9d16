// The drawing sheet of the fifteen-pass plan under layout type 7 ("Calibration plan warm": one
// page, a row per pass): laying it out and painting it into a PDF stream, the templates built
// and copied beforehand; and filling it again after one position edit, against filling it
// after every drawing was dropped, with what each did counted.
//
// The templates come from the installed template builder, as in the application; the
// positions' contours are brought up to date before the first fill, as the rebuild does.
// The frame, page border and title block are the sheet's own builders.

#include "drawing/sheet/SheetElements.h"
#include "drawing/templates/Schablone.h"
#include "drawing/templates/TemplateBuilder.h"
#include "drawing/widgets/SheetFill.h"
#include "drawing/widgets/TemplateContainer.h"
#include "foundation/Output.h"
#include "gfx2d/Surfaces.h"
#include "rolling/CPOwner.h"
#include "rolling/DrawingBuilder.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

// The installed template builder, counting its calls.
struct CCountingBuilder : CTemplateBuilder {
    std::atomic<int> calls{0};

    std::unique_ptr<CCachedDrawing> BuildPositionTemplate(CWalzposition& position, int kind,
                                                          const STemplateLayout& layout) override
    {
        ++calls;
        return CTemplateBuilder::BuildPositionTemplate(position, kind, layout);
    }
    std::unique_ptr<CCachedDrawing> BuildProductDrawing(CWalzprodukt& product, const STemplateLayout& layout) override
    {
        ++calls;
        return CTemplateBuilder::BuildProductDrawing(product, layout);
    }
    std::unique_ptr<CCachedDrawing> BuildToolDrawing(CWalzprodukt& product, unsigned flags,
                                                     const STemplateLayout& layout) override
    {
        ++calls;
        return CTemplateBuilder::BuildToolDrawing(product, flags, layout);
    }
    std::unique_ptr<CCachedDrawing> BuildFrontView(CWalzprodukt& product, unsigned flags,
                                                   const STemplateLayout& layout) override
    {
        ++calls;
        return CTemplateBuilder::BuildFrontView(product, flags, layout);
    }
};

struct CPlanOwner : CCPOwner {
    std::unique_ptr<CKaliberplan> plan = testsupport::FifteenPassPlan();
    CPlanOwner()
    {
        plan->SetOwner(this);
        plan->ForEachPass([](CWalzprodukt* product) {
            for (int j = 0; j < product->GetSize(); ++j) {
                product->GetAt(j)->GetQuerschnitt()->UpdateProductContour();
                product->GetAt(j)->GetQuerschnitt()->UpdateToolContour();
            }
        });
    }
    C2DTemplateContainer* GetTemplateDrawing() override { return nullptr; }
    CMassenverteilung* GetMassenverteilung() override { return nullptr; }
    CKaliberplan* GetKaliberplan() override { return plan.get(); }
    void Lock() override {}
    void Unlock() override {}
    void OnPlanChanged(CPChangeHint, int, int) override {}
};

// The sheet with its elements and the template builder installed; the paper row of the
// layout record (4 A1, 6 ISO 2A) and the scale of pass templates and product drawings.
struct SSheet {
    std::shared_ptr<CCountingBuilder> builder = std::make_shared<CCountingBuilder>();
    CPlanOwner owner;
    C2DTemplateContainer container{&owner};
    std::unique_ptr<CSchablone> frame, border, title;
    SSheetSources sources;

    SSheet(int paperRow, double scale)
    {
        SetDrawingBuilder(builder);
        SetOutputCallback([](std::int32_t, const CString&) {}); // the scale messages
        STemplateLayout layout = container.GetLayout();
        layout.layoutType = 7;
        layout.SetPaperRow(paperRow);
        layout.landscape = 1;
        layout.productSectionScale = scale;
        layout.productSideViewScale = scale;
        container.ApplyLayout(layout);
        frame = BuildFrameTemplate(layout);
        title = BuildTitleBlockTemplate(layout, 0);
        sources.frame = frame.get();
        sources.titleBlock = [this](int) { return title.get(); };
    }
    ~SSheet()
    {
        SetDrawingBuilder(nullptr);
        SetOutputCallback({});
    }
    double WidthPt() const { return container.GetLayout().GetExtentX() * 72.0 / 25.4; }
    double HeightPt() const { return container.GetLayout().GetExtentY() * 72.0 / 25.4; }

    // Lays the sheet out and paints every page into a PDF stream at 1 mm = 72/25.4 pt. The
    // PDF surface records what is painted and writes a page out when it ends: the seconds that
    // takes (cairo's PDF writer, not ours) are added to `writeSeconds`.
    std::size_t PaintToPdf(double* writeSeconds = nullptr)
    {
        std::string pdf;
        double writing = 0.0;
        auto timed = [&writing](auto&& write) {
            const auto start = std::chrono::steady_clock::now();
            write();
            writing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        {
            auto surface = gfx2d::MakePdfSurface(WidthPt(), HeightPt(), &pdf);
            gfx2d::CGraphics g(surface.get());
            g.SetPrinting(true);
            g.ScaleTransform(float(72.0 / 25.4), float(72.0 / 25.4));
            container.DrawAt(g, {});
            for (int page = 1; page < container.GetPageCount(); ++page) {
                timed([&g] { g.ShowPage(); });
                container.SetCurrentPage(unsigned(page));
                container.DrawAt(g, {});
            }
            container.SetCurrentPage(0);
            timed([&surface] { gfx2d::FinishSurface(surface.get()); });
        }
        if (writeSeconds)
            *writeSeconds += writing;
        return pdf.size();
    }
};

// Layout and painting of the whole sheet; the widgets are copied anew (untimed) before each
// round, as the document does after a change, so every round shrinks from the start. Of the
// time per round, pdf_write_ms is cairo writing the recorded pages out as PDF.
void BM_SheetLayoutAndPaint(benchmark::State& state)
{
    SSheet sheet(int(state.range(0)), double(state.range(1)) / 100.0);
    FillTemplateContainer(sheet.container, *sheet.owner.plan, sheet.sources); // templates built
    std::size_t bytes = 0;
    double writeSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        sheet.container.RemoveAllChildren();
        FillTemplateContainer(sheet.container, *sheet.owner.plan, sheet.sources);
        state.ResumeTiming();
        bytes = sheet.PaintToPdf(&writeSeconds);
    }
    state.counters["pdf_write_ms"] = benchmark::Counter(writeSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["widgets"] = double(sheet.container.GetChildren().size());
    state.counters["pages"] = sheet.container.GetPageCount();
    state.counters["scale"] = sheet.container.GetScaleFactor();
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_SheetLayoutAndPaint)->Args({4, 100})->Args({6, 100})->Args({6, 25})->Unit(benchmark::kMillisecond);

// What a refill after a change costs: with every drawing dropped (a full rebuild) or after one
// position edit. Counted per round: builder calls, widgets copied, wireframes, extents.
void SheetRefill(benchmark::State& state, bool onePosition)
{
    SSheet sheet(int(state.range(0)), double(state.range(1)) / 100.0);
    CKaliberplan& plan = *sheet.owner.plan;
    FillTemplateContainer(sheet.container, plan, sheet.sources);
    sheet.PaintToPdf();
    double calls = 0, made = 0, wireframes = 0, extents = 0;
    auto extentRuns = [&] {
        long runs = 0;
        for (const auto& c : sheet.container.GetChildren())
            runs += static_cast<const C2DTemplate&>(*c.widget).GetExtentRuns();
        return runs;
    };
    for (auto _ : state) {
        if (onePosition)
            plan.NotifyChange(CP_POSITION_PRODUCT_SIDE, 7, 10);
        else
            plan.NotifyChange(CP_DRAWING_SCALES, -1, -1);
        const int before = sheet.builder->calls;
        const SSheetFillCounts counts = FillTemplateContainer(sheet.container, plan, sheet.sources);
        const long runsAfterFill = extentRuns(); // new widgets have none yet, kept ones keep theirs
        sheet.PaintToPdf();
        calls += sheet.builder->calls - before;
        made += counts.made;
        wireframes += counts.wireframes;
        extents += double(extentRuns() - runsAfterFill);
    }
    state.counters["builder_calls"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
    state.counters["widgets_made"] = benchmark::Counter(made, benchmark::Counter::kAvgIterations);
    state.counters["wireframes"] = benchmark::Counter(wireframes, benchmark::Counter::kAvgIterations);
    state.counters["extents"] = benchmark::Counter(extents, benchmark::Counter::kAvgIterations);
    state.counters["widgets"] = double(sheet.container.GetChildren().size());
    state.counters["scale"] = sheet.container.GetScaleFactor();
}

void BM_SheetFullRebuild(benchmark::State& state) { SheetRefill(state, false); }
void BM_SheetPositionEdit(benchmark::State& state) { SheetRefill(state, true); }
BENCHMARK(BM_SheetFullRebuild)->Args({4, 100})->Args({6, 25})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetPositionEdit)->Args({4, 100})->Args({6, 25})->Unit(benchmark::kMillisecond);

} // namespace
