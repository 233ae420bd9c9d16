// Printing a view through the toolkit's print preview: the printout's page count and the pages
// it hands to the view, in the printer's pixels, whatever the preview's zoom.
#include "GuiFixture.h"

#include "foundation/settings/GlobalSettings.h"
#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"
#include "view/CADViewEx.h"
#include "view/ViewOutput.h"
#include "view/wx/ViewPrintout.h"

#include "testsupport/view/NullViewHost.h"

#include <gtest/gtest.h>

#include <wx/print.h>

#include <vector>

namespace {

// A sheet of three pages that records the pages it is asked to draw.
class CSheetView final : public CCADViewEx, public IViewOutput {
public:
    explicit CSheetView(CViewHost& host) : CCADViewEx(host) {}
    CCADViewEx& OutputView() override { return *this; }
    EOutputPage GetOutputPage() override { return EOutputPage::Sheet; }
    std::int32_t GetSheetPageCount() override { return 3; }
    double MeasureInformationPage(const SDrawTarget&) override { return 0; }
    void DrawPage(const SDrawTarget& target) override
    {
        pages.push_back(target);
        target.graphics->FillRectangle(gfx2d::GetCachedBrush(0xFF000000u), {0.0f, 0.0f, 100.0f, 100.0f});
    }
    SCamera2D Get2DCamera() override { return {}; }
    void Set2DCamera(const SCamera2D&) override {}
    std::string GetDocumentPath() override { return {}; }
    std::string GetDocumentTitle() override { return "Sheet"; }
    SSheetPaper GetSheetPaper() override { return {180, 260}; } // fits A4 less the margins
    std::vector<SDrawTarget> pages;
};

} // namespace

TEST(ViewPrintGui, ThreePageSheetPreviewsThreePages)
{
    SetPrintSettings({10, 10, 10, 10});
    std::vector<wxString> messages;
    CViewPrintout::SetMessageHook([&](const wxString& text) { messages.push_back(text); });
    testsupport::CNullViewHost host{SPoint2{300, 200}};
    CSheetView view(host);
    auto* preview = new wxPrintPreview(new CViewPrintout(view, nullptr, "sheet"), nullptr);
    ASSERT_TRUE(preview->IsOk());
    auto* frame = new wxPreviewFrame(preview, nullptr, "Print Preview", wxDefaultPosition, wxSize(600, 800));
    frame->Initialize();
    frame->Show();
    PumpToolkit(100);
    // A page is rendered when the preview paints it.
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(preview->SetCurrentPage(page)) << page;
        PumpToolkit(100);
    }
    EXPECT_EQ(preview->GetMinPage(), 1);
    EXPECT_EQ(preview->GetMaxPage(), 3);
    ASSERT_GE(view.pages.size(), 3u);
    std::vector<int> drawn;
    for (const SDrawTarget& t : view.pages) {
        drawn.push_back(t.printPage);
        // The printer's page, not the preview's bitmap: A4 at the preview's resolution.
        EXPECT_GT(t.width, 1000);
        EXPECT_GT(t.widthMm, 200);
        EXPECT_GT(t.marginLeft, 0);
    }
    for (int page = 1; page <= 3; ++page)
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), page), drawn.end()) << page;
    EXPECT_TRUE(messages.empty());
    frame->Close(true); // closing, not destroying, also ends the frame's window disabler
    PumpToolkit(50);
    CViewPrintout::SetMessageHook(nullptr);
    SetPrintSettings({});
}
