// The properties pane's row model at the size of a long pass plan: 1,000 groups of a vertex
// and a number row (3,000 rows). Filling, finding rows by data id, rewriting every value, and
// the whole page switch without a window.

#include "inspector/CadUI.h"
#include "inspector/PropertiesPane.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

// Fill, the two id functions and the loops over ids share this count, so every id looked up has a
// row. One group makes three rows: its own, the vertex and the number.
constexpr std::int32_t kGroups = 1000;

std::uint64_t NumberId(std::int32_t i)
{
    // The group index sits above the low 16 bits, which tell the two rows of a group apart. Group
    // 3 gives 3 x 65,536 + 1 = 196,609 here and 196,610 in VertexId, so no two rows share an id.
    // The index must not be negative.
    return (static_cast<std::uint64_t>(i) << 16) | 1u;
}

std::uint64_t VertexId(std::int32_t i)
{
    return (static_cast<std::uint64_t>(i) << 16) | 2u;
}

void Fill(CPropertyGrid& grid)
{
    for (std::int32_t i = 0; i < kGroups; ++i) {
        CPropertyItem* group = grid.AddProperty(CPropertyGrid::AddValueNamed(CString(u"Pass"), nullptr, 0));
        group->AddSubItem(std::make_unique<CVertexProperty>(CString(u"Point"), SPropertyVertex{1.0 * i, 2, 3},
                                                            CString(), VertexId(i)));
        // The group is passed as the parent, so the number row goes beneath it. The lower limit is
        // lowest(), since min() of a double is the smallest positive normal value and would shut
        // out 0, the value of the first group.
        CPropertyGrid::AddNumberWithUnit(31245, 0, 0.5 * i, 31339, NumberId(i), group,
                                         std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max(), 0);
    }
}

void BM_InspectorFill3000Rows(benchmark::State& state)
{
    for (auto _ : state) {
        // The grid is made and destroyed inside the loop, so the time covers freeing the rows as
        // well as adding them.
        CPropertyGrid grid;
        Fill(grid);
        benchmark::DoNotOptimize(grid.GetPropertyCount());
    }
}
BENCHMARK(BM_InspectorFill3000Rows)->Unit(benchmark::kMicrosecond);

void BM_InspectorFindItemByData(benchmark::State& state)
{
    CPropertyGrid grid;
    Fill(grid);
    for (auto _ : state)
        for (std::int32_t i = 0; i < kGroups; ++i) {
            benchmark::DoNotOptimize(grid.FindItemByData(NumberId(i)));
            benchmark::DoNotOptimize(grid.FindItemByData(VertexId(i)));
        }
    // Each run makes two lookups per group, 2,000 in all.
    state.SetItemsProcessed(state.iterations() * 2 * kGroups);
}
BENCHMARK(BM_InspectorFindItemByData)->Unit(benchmark::kMicrosecond);

void BM_InspectorRewriteAllValues(benchmark::State& state)
{
    CPropertyGrid grid;
    Fill(grid);
    double v = 0;
    for (auto _ : state) {
        // A new value for each run means that no row is given the number it received in the run
        // before.
        v += 1;
        for (std::int32_t i = 0; i < kGroups; ++i) {
            // The result is used directly, which relies on Fill having made a row for this id. The
            // lookups are timed along with the writes.
            grid.FindItemByData(NumberId(i))->SetValue(v);
            grid.FindItemByData(VertexId(i))->SetValue(SPropertyVertex{v, v, v});
        }
    }
}
BENCHMARK(BM_InspectorRewriteAllValues)->Unit(benchmark::kMicrosecond);

class CBenchPage : public CSelectedObject {
public:
    void FillPropertyGrid() override { Fill(*m_pGrid); }
};

class CBenchFrame : public CCadUI {
public:
    CBenchFrame() : pane(*this) {}
    // The selected object is dropped here while the pane still exists: members are destroyed after
    // this body and the base class after them, when GetPropertiesWnd no longer reaches this
    // override.
    ~CBenchFrame() override { SetSelectedObject(nullptr); }
    CPropertiesPane* GetPropertiesWnd() override { return &pane; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    CPropertiesPane pane;

protected:
    void UpdateAllDocumentViews(std::int32_t) override {}
};

// Replaces a page of 3,000 rows by another: the old rows go, the new ones are made.
void BM_InspectorSetSelectedObject(benchmark::State& state)
{
    CBenchFrame frame;
    // The first page is set before the timing, so every timed switch has a page to replace.
    frame.SetSelectedObject(std::make_unique<CBenchPage>());
    for (auto _ : state)
        frame.SetSelectedObject(std::make_unique<CBenchPage>());
}
BENCHMARK(BM_InspectorSetSelectedObject)->Unit(benchmark::kMicrosecond);

} // namespace
