// The document view's CAD kind with the iso display, as a user meets it: a real key part
// imported through the document, the isolines button pressed, the frame read back through EGL,
// and a palette chosen on the settings page.
#include "view/render/EglFixture.h"

#include "document/TolmirDoc.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/IsoColorSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "inspector/CadUI.h"
#include "tests/exchange/CadDataFolder.h"
#include "testsupport/view/QuietDoc.h"
#include "view/TolmirView.h"
#include "view/render/IsoStore.h"
#include "view/render/Renderer.h"
#include "testsupport/geometry/SurfacesOf.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// Stands in for the window around the view: a fixed 400 by 300 client area, no-op scrolling,
// tooltips and messages, and a queue for deferred work. Nothing queued through RunLater runs until
// the test calls RunTasks, so the test decides when it happens relative to frames and events.
class CIsoHost final : public CViewHost {
public:
    void Invalidate() override {}
    SPoint2 GetClientSize() const override { return {400, 300}; }
    void SetScrollStyle(bool, bool) override {}
    void DeactivateTooltip() override {}
    void ShowTooltip(const std::string&) override {}
    bool TrackMouseLeave() override { return true; }
    void ShowMessage(const CString&) override {}
    void RunLater(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void RunTasks()
    {
        // Each task leaves the queue before it runs, so it may call RunLater itself; what it adds
        // runs in this same call. A task that always requeues itself would keep the loop from
        // ending.
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    std::deque<std::function<void()>> tasks;
};

class CNoFrameUI final : public CCadUI {
public:
    CPropertiesPane* GetPropertiesWnd() override { return nullptr; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    CActiveDocumentView* GetActiveDocumentView() override { return nullptr; }

protected:
    void UpdateAllDocumentViews(std::int32_t) override {}
};

class DocumentViewIso : public RendererSuite {
protected:
    void SetUp() override
    {
        RendererSuite::SetUp();
        // The iso settings outlive a single test and the test below changes them, so each run
        // starts from the start values.
        SetIsoColorSettings(SIsoColorSettings::StartValues());
        InstallGLIsoStore();
        ASSERT_TRUE(doc.OnNewDocument());
        doc.FinishPendingRebuild();
        // Events left over from creating the document are delivered here, before the test builds
        // its view.
        CEventManager::ProcessEvents();
    }
    void TearDown() override
    {
        // The queue is drained while the fixture's document and host still exist; they are
        // destroyed only after TearDown.
        CEventManager::ProcessEvents();
        SetIsoTextureMap(nullptr);
        SetGLIsoUpload(nullptr);
    }
    static std::array<std::uint8_t, 3> PixelOf(CTolmirView& view, int x, int glRow)
    {
        return FramebufferPixel(view.GetRenderer()->GetFramebufferName(), x, glRow);
    }
    CQuietDoc doc;
    CIsoHost host;
    CNoFrameUI ui;
};

} // namespace

TEST_F(DocumentViewIso, ImportedPartShowsItsColoursInTheCadKind)
{
    const auto path = cad_data::File("step", "trj8_k1-ug-214.stp");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    ASSERT_TRUE(doc.ImportCADFile(CString(path.string()), 0, true));
    CTolmirView view(host, doc, &ui);
    ASSERT_TRUE(view.OnCreate(s_target));
    view.SetViewMode(CTolmirView::DescriptorForKind(1));
    CEventManager::ProcessEvents();
    view.OnSize();
    view.OnCommand(ID_VIEW_VIEWPOINT_FIRST + 10);
    ASSERT_TRUE(view.Render(s_target));
    // Baseline frame before the isolines: 400 samples, x from 10 to 390 and GL rows from 8 to 293,
    // all inside the 400 by 300 frame.
    std::array<std::uint8_t, 3> shaded[20][20];
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i)
            shaded[j][i] = PixelOf(view, 10 + 20 * i, 8 + 15 * j);

    view.OnCommand(ID_VIEW_ISOLINES);
    CEventManager::ProcessEvents();
    // Each round draws, runs what was deferred to the host, then delivers the events posted so
    // far, so work that triggers further work can settle before the measured frame.
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(view.Render(s_target));
        host.RunTasks();
        CEventManager::ProcessEvents();
    }
    ASSERT_TRUE(view.Render(s_target));
    std::vector<CGeo*> faces;
    testsupport::CollectSurfaces(*doc.GetGeometry(), faces);
    int meshed = 0, stamped = 0;
    for (CGeo* face : faces)
        if (const CTrirep* mesh = face->GetTrirep<CTrirep>(); mesh && mesh->GetTriangleCount() > 0) {
            ++meshed;
            stamped += mesh->GetIsoStamp() == GetIsoLineMode();
        }
    // Without this lower bound, the equality below would also hold with no meshed faces at all.
    EXPECT_GT(meshed, 10);
    EXPECT_EQ(stamped, meshed);
    int covered = 0, coloured = 0;
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) {
            const int x = 10 + 20 * i, row = 8 + 15 * j;
            // Pixels are read by rows counted from the bottom, picking counts from the top: row 8
            // becomes y 291. Samples that hit no surface are left out.
            if (view.GetRenderer()->PickSurface(x, 300 - 1 - row) == nullptr)
                continue;
            ++covered;
            coloured += PixelOf(view, x, row) != shaded[j][i];
        }
    EXPECT_GT(covered, 40);
    // A strict majority is enough, as a sample may keep its shade: with 41 covered, at least 21
    // must differ.
    EXPECT_GT(coloured, covered / 2);

    // A palette chosen on the settings page (four discrete levels) reaches the CAD kind's
    // legend: five colours between the two reserved ends.
    ASSERT_EQ(GetGLIsoStore()->GetPalette().size(), 129u);
    UpdateIsoColorSettings([](SIsoColorSettings& s) {
        s.gradient = 1;
        s.color_level = 4;
    });
    // Posting only queues the event; ProcessEvents delivers it. The palette is then checked
    // without drawing another frame.
    CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
    CEventManager::ProcessEvents();
    EXPECT_EQ(GetGLIsoStore()->GetPalette().size(), 6u);
    view.OnDestroy(s_target);
}
