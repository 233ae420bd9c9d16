// The property pages of a project: the rolling-position page's refresh and one recorded edit on
// a fifteen-pass plan of twelve positions (counter rows_added: rows the grid added during the
// edits, 0 when values are rewritten in place), the curve page's fill by point count and its
// composite rows by finished-product position count (both expected linear; allocs/point counts
// the blocks a fill and the teardown of the page before make per point), and the same fill with
// its point rows read.

#include "AllocationCounter.h"
#include "document/TolmirDoc.h"
#include "drawing/sheet/Schablonenbau.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/DocOptions.h"
#include "inspector/CadUI.h"
#include "inspector/PropertiesPane.h"
#include "inspector/SelectedMassDissCurve.h"
#include "inspector/SelectedRP.h"
#include "massdist/MasListItem.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Grenzabnahme.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzprodukt.h"
#include "testsupport/TechnologyPlan.h"

#include <benchmark/benchmark.h>

namespace {

class CBenchUI : public CCadUI {
public:
    CBenchUI() : pane(*this) {}
    CPropertiesPane* GetPropertiesWnd() override { return &pane; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    void UpdateAllDocumentViews(std::int32_t) override {}
    CPropertiesPane pane;
};

struct SRowCounter : IPropertyGridListener {
    std::int64_t added = 0;
    void OnRowAdded(CPropertyItem&) override { ++added; }
    void OnRowRemoving(CPropertyItem&) override {}
    void OnRowChanged(CPropertyItem&) override {}
    void OnRedraw(bool) override {}
    void CommitPendingEdit(bool) override {}
};

// A project holding the plan, opened without its rebuild thread.
std::unique_ptr<CTolmirDoc> OpenProject(const CKaliberplan& plan)
{
    CMassenverteilung md;
    CSchablonenbau sheet;
    sheet.PackLayout();
    CDocOptions options;
    CArchive out(CArchive::store);
    out.SetDocumentVersion(CURRENT_DOCUMENT_VERSION);
    out << std::uint16_t{0x4D53} << CURRENT_DOCUMENT_VERSION << std::int64_t{0} << std::uint16_t{2};
    out.WriteObject(&plan);
    out.WriteObject(&md);
    out.WriteObject(&sheet);
    out.WriteObject(&options);
    out.Flush();
    auto doc = std::make_unique<CTolmirDoc>();
    doc->SetBuildOnRead(false);
    CArchive in(out.GetData());
    doc->Serialize(in);
    return doc;
}

// Fifteen passes of twelve positions.
std::unique_ptr<CKaliberplan> FifteenByTwelve()
{
    std::vector<std::uint32_t> shapes;
    for (int i = 1; i <= 15; ++i)
        shapes.push_back(i % 2 == 0 && i < 15 ? SECTION_OVAL : SECTION_ROUND);
    std::vector<testsupport::STechColumn> columns{{0.0, 0.0}, {0.0, 30.0}};
    for (int k = 0; k < 10; ++k)
        columns.push_back({1500.0 - 80.0 * k, 25.0});
    return testsupport::BuildTechnologyPlan(SECTION_ROUND, shapes, columns);
}

// A plan whose finished product has n positions, and nothing else to build.
std::unique_ptr<CKaliberplan> WidePlan(int n)
{
    auto plan = std::make_unique<CKaliberplan>();
    auto stock = std::make_unique<CAusgangsmaterial>();
    stock->LoadDefaults();
    plan->SetStock(std::move(stock));
    plan->SetLimits(std::make_unique<CGrenzabnahme>());
    plan->SetRollDimensions(std::make_unique<CWalzenabmessung>());
    SCSData data;
    CQuerschnitt::InitSectionData(data);
    data.type = SECTION_ROUND;
    data.area = data.target_area = 400.0;
    SRPParams params;
    params.length = 10.0;
    plan->ReplaceFinishedProduct(0, CWalzprodukt::CWalzproduktWithPositions(n, params, data));
    plan->LinkChildren();
    return plan;
}

void ShowRP(CBenchUI& ui, CTolmirDoc& doc)
{
    {
        CCPOwnerLock lock(&doc);
        lock.GetPlan()->SetSelectedPosition(8, 6);
    }
    ui.SetSelectedObject(std::make_unique<CSelectedRP>(), &doc);
}

void BM_RPUpdateValues(benchmark::State& state)
{
    auto doc = OpenProject(*FifteenByTwelve());
    CBenchUI ui;
    ShowRP(ui, *doc);
    auto* page = static_cast<CSelectedRP*>(ui.GetSelectedObject());
    for (auto _ : state)
        page->UpdateValues(false);
    ui.SetSelectedObject(nullptr);
}
BENCHMARK(BM_RPUpdateValues)->Unit(benchmark::kMicrosecond);

// One edit of the length correction: lock, snapshot, setter, undo record, posted event, and the
// page's own refresh when the event is delivered.
void BM_RPLengthCorrectionEdit(benchmark::State& state)
{
    auto doc = OpenProject(*FifteenByTwelve());
    CBenchUI ui;
    ShowRP(ui, *doc);
    SRowCounter counter;
    ui.pane.GetGrid().SetListener(&counter);
    CPropertyItem* row = ui.pane.GetGrid().FindItemByData(CSelectedRP::ROW_LENGTH_CORRECTION);
    double value = 1.0;
    for (auto _ : state) {
        value = value == 1.0 ? 2.0 : 1.0;
        row->SetValue(value);
        ui.pane.OnPropertyChanged(row);
        CEventManager::ProcessEvents();
    }
    state.counters["rows_added"] = static_cast<double>(counter.added);
    state.counters["undo_records"] = static_cast<double>(doc->GetUndoList().size());
    ui.pane.GetGrid().SetListener(nullptr);
    ui.SetSelectedObject(nullptr);
}
// Each record holds a snapshot of the plan: the iterations are bounded so the list stays small.
BENCHMARK(BM_RPLengthCorrectionEdit)->Unit(benchmark::kMicrosecond)->Iterations(400);

std::int32_t AddCurve(CTolmirDoc& doc, std::int64_t points)
{
    CCPOwnerLock lock(&doc);
    CMassenverteilung& md = *doc.GetMassenverteilung();
    CMasListItem curve(&md);
    std::vector<CPoint2D> p;
    for (std::int64_t i = 0; i < points; ++i)
        p.emplace_back(static_cast<double>(i), 400.0 + static_cast<double>(i % 50));
    *curve.GetPointsUpdate() = CPoint2DArray(std::move(p));
    md.InsertCurve(md.Curves().GetSize(), curve);
    return curve.GetId();
}

void BM_CurvePageFill(benchmark::State& state)
{
    auto doc = OpenProject(*WidePlan(8));
    const std::int32_t id = AddCurve(*doc, state.range(0));
    CBenchUI ui;
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state)
        ui.SetSelectedObject(std::make_unique<CSelectedMassDissCurve>(id), doc.get());
    const std::uint64_t allocations = bench_alloc::Count() - before;
    ui.SetSelectedObject(nullptr);
    RunUITasks();
    state.counters["allocs/point"] = static_cast<double>(allocations) /
                                     (static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CurvePageFill)->Arg(625)->Arg(1024)->Arg(4096)->Arg(10000)->Arg(40000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The fill and then every point row read, as when the point group is opened: the whole cost of
// a point row (made, indexed, torn down with the page before).
void BM_CurvePagePointRows(benchmark::State& state)
{
    auto doc = OpenProject(*WidePlan(8));
    const std::int32_t id = AddCurve(*doc, state.range(0));
    CBenchUI ui;
    CPropertyGrid& grid = ui.pane.GetGrid();
    std::int64_t rows = 0;
    const std::uint64_t before = bench_alloc::Count();
    for (auto _ : state) {
        ui.SetSelectedObject(std::make_unique<CSelectedMassDissCurve>(id), doc.get());
        rows = grid.GetProperty(grid.GetPropertyCount() - 1)->GetSubItemsCount(); // the point group
    }
    const std::uint64_t allocations = bench_alloc::Count() - before;
    ui.SetSelectedObject(nullptr);
    RunUITasks();
    state.counters["allocs/point"] = static_cast<double>(allocations) /
                                     (static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)));
    state.counters["rows/point"] = static_cast<double>(rows) / static_cast<double>(state.range(0)); // 1: all made
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CurvePagePointRows)->Arg(625)->Arg(1024)->Arg(4096)->Arg(10000)->Arg(40000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_CurveComposites(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto doc = OpenProject(*WidePlan(n));
    const std::int32_t id = AddCurve(*doc, 3);
    {
        CCPOwnerLock lock(doc.get());
        CMassenverteilung& md = *doc->GetMassenverteilung();
        std::vector<double> positions;
        for (int i = 0; i < n; ++i)
            positions.push_back(10.0 * i);
        md.SetSectionPositions(positions);
        CMasListItem& curve = *md.Curves().FindById(id);
        // A composite every fourth section.
        for (int i = 2; i + 2 < n; i += 4) {
            curve.MarkSections(i, 1);
            curve.MarkSections(i + 1, 2);
        }
    }
    CBenchUI ui;
    ui.SetSelectedObject(std::make_unique<CSelectedMassDissCurve>(id), doc.get());
    auto* page = static_cast<CSelectedMassDissCurve*>(ui.GetSelectedObject());
    for (auto _ : state)
        page->FillComposites(false);
    ui.SetSelectedObject(nullptr);
    RunUITasks();
    state.SetComplexityN(n);
}
BENCHMARK(BM_CurveComposites)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

} // namespace
