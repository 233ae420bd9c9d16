// The settings pages at the sizes a user reaches: a profile list grown by a thousand copies of
// one profile (each copy's name searched with UniqueName, "Copy of X (k)"), and the sheet-layout
// page of a project built and given one paper edit through the sheet's ApplyLayout.

#include "document/TolmirDoc.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/CadExportSettings.h"
#include "inspector/CadUI.h"
#include "inspector/PropertiesPane.h"
#include "inspector/SelectedTemplateLayout.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int kCopies = 1000;

// 1,000 copies of the first profile: every name search finds "Copy of X" .. "Copy of X (k-1)"
// taken and the list k + 1 long.
void BM_SettingsProfileThousandCopies(benchmark::State& state)
{
    CCadExportProfiles& list = GetCadExportProfiles();
    for (auto _ : state) {
        state.PauseTiming();
        list.Reset();
        CEventManager::ProcessEvents();
        state.ResumeTiming();
        const S3DExportSettingsTolmir source = list.Profiles()[0];
        for (int i = 0; i < kCopies; ++i)
            AddCadExportProfile(&source);
        benchmark::DoNotOptimize(list.Profiles().back().name);
        state.PauseTiming();
        CEventManager::ProcessEvents(); // the posted "added" events
        state.ResumeTiming();
    }
    list.Reset();
}
BENCHMARK(BM_SettingsProfileThousandCopies)->Unit(benchmark::kMillisecond);

class CBenchFrame : public CCadUI {
public:
    CBenchFrame() : pane(*this) {}
    ~CBenchFrame() override { SetSelectedObject(nullptr); }
    CPropertiesPane* GetPropertiesWnd() override { return &pane; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    CPropertiesPane pane;

protected:
    void UpdateAllDocumentViews(std::int32_t) override {}
};

// The page filled for a new project, then "Paper size" set to the other of two table entries:
// one commit (ApplyLayout, the undo step, the template event to the page's rows).
void BM_SettingsSheetLayoutPageAndPaperEdit(benchmark::State& state)
{
    CTolmirDoc doc;
    doc.OnNewDocument();
    CEventManager::ProcessEvents();
    CBenchFrame frame;
    int paper = 1;
    for (auto _ : state) {
        frame.SetSelectedObject(std::make_unique<CSelectedTemplateLayout>(), &doc);
        auto* row = dynamic_cast<CComboBoxExProp*>(frame.pane.GetGrid().FindItemByData(CSelectedTemplateLayout::ID_PAPER));
        paper = paper == 1 ? 2 : 1;
        row->ChooseOption(paper);
        benchmark::DoNotOptimize(doc.GetSheetContainer()->GetLayout().paperId);
    }
    frame.SetSelectedObject(nullptr);
    doc.StopUpdateThread();
    CEventManager::ProcessEvents();
}
BENCHMARK(BM_SettingsSheetLayoutPageAndPaperEdit)->Unit(benchmark::kMicrosecond);

} // namespace
