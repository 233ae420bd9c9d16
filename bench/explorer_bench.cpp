// The project explorer over a generated assembly of 10,000 geometries in nested groups: building
// the entries (the tree calls cost nothing here), the selected entries, and a cut-paste and a
// delete of every leaf through the geometry commands.

#include "document/CADDocEx.h"
#include "foundation/Clipboard.h"
#include "foundation/events/CEventManager.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "inspector/CadUI.h"
#include "inspector/explorer/GeoEntry.h"
#include "inspector/explorer/ProjectExplorer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Does no drawing and stores only the caret and a handle counter, so the benchmarks time the
// explorer's own work on its entries.
class CNullTree : public IExplorerTree {
public:
    ExplorerItem InsertItem(ExplorerItem, const CString&, CProjectExplorerEntry*) override
    {
        // Counting up before the cast makes the first handle 1, so no item equals the null that
        // stands for no caret. The handles are plain numbers and must not be dereferenced.
        return reinterpret_cast<ExplorerItem>(++m_next);
    }
    void DeleteItem(ExplorerItem) override {}
    void SetItemText(ExplorerItem, const CString&) override {}
    void SetItemImage(ExplorerItem, std::int32_t) override {}
    void SetRedraw(bool) override {}
    void Invalidate(bool) override {}
    void RedrawNow() override {}
    std::int32_t AddImage(std::int32_t) override { return 0; }
    ExplorerItem GetCaret() const override { return caret; }
    void SetCaret(ExplorerItem item) override { caret = item; }
    ExplorerItem caret = nullptr;

private:
    std::uintptr_t m_next = 0;
};

class CNullFrame : public CCadUI {
public:
    CPropertiesPane* GetPropertiesWnd() override { return nullptr; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }

protected:
    void UpdateAllDocumentViews(std::int32_t) override {}
};

// Keeps the private block in memory, so a paste parses the same bytes that the cut before it
// wrote, without the system clipboard.
class CMemoryClipboard : public sarvo::IClipboard {
public:
    bool DataToClipboard(const std::vector<std::uint64_t>& ids, std::uint8_t kind) override
    {
        block = sarvo::MakePrivateClipboardBlock(ids, kind);
        return true;
    }
    void ImageToClipboard(void*, const sarvo::SClipboardImage&) override {}
    std::optional<sarvo::SPrivateClipboardData> ReadPrivateData() override
    {
        return sarvo::ReadPrivateClipboardBlock(block.data(), block.size());
    }
    std::vector<std::uint8_t> block;
};

// 10 x 10 x 10 groups of 10 points: 10,000 leaves, 1,111 groups, four levels deep; plus an
// empty group "target" at the end.
std::unique_ptr<CGroupArray> Assembly()
{
    auto root = std::make_unique<CGroupArray>(CString("assembly"));
    for (int a = 0; a < 10; ++a) {
        auto ga = std::make_unique<CGroupArray>(CString("a"));
        for (int b = 0; b < 10; ++b) {
            auto gb = std::make_unique<CGroupArray>(CString("b"));
            for (int c = 0; c < 10; ++c) {
                auto gc = std::make_unique<CGroupArray>(CString("c"));
                // The steps of 0.1 stay below the next c, so no two points coincide: a=3, b=4,
                // c=5, d=6 gives (3, 4, 5.6), and d=9 ends at 5.9.
                for (int d = 0; d < 10; ++d)
                    gc->Add(std::make_unique<CGeoVertex>(CVertex(a, b, c + 0.1 * d)));
                gb->Add(std::move(gc));
            }
            ga->Add(std::move(gb));
        }
        root->Add(std::move(ga));
    }
    // Must stay the last child of the root: the cut-paste benchmark finds its target as the last
    // child entry.
    root->Add(std::make_unique<CGroupArray>(CString("target")));
    return root;
}

// A complete explorer over a fresh assembly. The explorer is declared after the document, frame,
// tree and clipboard it uses, so it is destroyed before them.
struct SScene {
    SScene()
    {
        doc.SetGeometry(Assembly());
        explorer.AttachTree(&tree);
        explorer.SetClipboard(&clipboard);
        CGroupArray* root = doc.GetGeometry();
        top = static_cast<CProjectExplorerEntryGeo*>(explorer.AddRoot(CProjectExplorerEntryGeo::Build(root, root, &doc)));
        // Handles the events posted during setup here, so that they don't fall into a timed
        // section.
        CEventManager::ProcessEvents();
    }
    ~SScene()
    {
        // The destructor body runs before any member is destroyed, so the entries are removed
        // while tree and document still exist. The loop ends only because Remove takes the entry
        // out of the roots.
        while (!explorer.GetRoots().empty())
            explorer.GetRoots().back()->Remove();
        CEventManager::ProcessEvents();
    }
    CCADDocEx doc;
    CNullFrame frame;
    CNullTree tree;
    CMemoryClipboard clipboard;
    CProjectExplorerEx explorer{frame};
    CProjectExplorerEntryGeo* top = nullptr;
};

void BM_ExplorerGeometryEntries10k(benchmark::State& state)
{
    CCADDocEx doc;
    doc.SetGeometry(Assembly());
    CNullFrame frame;
    CNullTree tree;
    CGroupArray* root = doc.GetGeometry();
    for (auto _ : state) {
        // A new explorer per iteration, so its destruction is part of the measured time as well as
        // the building.
        CProjectExplorerEx explorer(frame);
        explorer.AttachTree(&tree);
        benchmark::DoNotOptimize(explorer.AddRoot(CProjectExplorerEntryGeo::Build(root, root, &doc)));
    }
    CEventManager::ProcessEvents();
}
BENCHMARK(BM_ExplorerGeometryEntries10k)->Unit(benchmark::kMillisecond);

void BM_ExplorerSelectedEntries10k(benchmark::State& state)
{
    SScene scene;
    scene.doc.GetGeometry()->SetSelected(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.explorer.GetSelectedEntries());
}
BENCHMARK(BM_ExplorerSelectedEntries10k)->Unit(benchmark::kMillisecond);

// Every leaf selected: a cut into the target group, then a delete of all of them.
void BM_ExplorerCutPasteDelete10k(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<SScene>();
        CGroupArray* root = scene->doc.GetGeometry();
        root->SetSelected(false);
        // Selection is cleared first and then set on the leaves alone, so neither the groups nor
        // the empty target are cut or deleted.
        root->Select(geo_predicate::IsNotGroup())->SetSelected(true);
        CProjectExplorerEntry* target = scene->top->GetChildren().back().get();
        scene->tree.caret = target->GetTreeItem();
        state.ResumeTiming();
        // The order matters: the cut fills the clipboard that the paste reads, and the delete
        // comes last.
        scene->explorer.OnCommand(ID_GEO_CUT);
        scene->explorer.OnCommand(ID_GEO_PASTE);
        scene->explorer.OnCommand(ID_GEO_DELETE);
        state.PauseTiming();
        // 10 x 10 x 10 x 10 leaves; any other count marks the run as failed instead of reporting a
        // time for less work.
        if (scene->doc.DeletedGeometryCount() != 10000)
            state.SkipWithError("not every leaf was deleted");
        // Freed while the timer is paused, so tearing down the scene isn't measured.
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExplorerCutPasteDelete10k)->Unit(benchmark::kMillisecond);

} // namespace
