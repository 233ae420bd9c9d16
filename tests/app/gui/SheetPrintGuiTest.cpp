// A project's drawing sheet and information page printed through the printout the print
// commands use, onto a PDF as the toolkit's "Print to File" printer writes it, with the page
// setup the print dialog starts from, and the PDF read back with poppler: the paper is the sheet's, every sheet page
// is a printed page with its frame and title block on it, and the information page prints on as
// many pages as it fills, each with its own part of the report. Also what the page setup starts
// from and what Print Setup opens.

#include "GuiFixture.h"
#include "PlanProject.h"
#include "WindowCapture.h"

#include "app/wx/DocumentTabs.h"
#include "document/TolmirDoc.h"
#include "drawing/sheet/TemplateLayout.h"
#include "drawing/widgets/TemplateContainer.h"
#include "foundation/settings/GlobalSettings.h"
#include "gfx2d/Surfaces.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "view/wx/CadCanvas.h"
#include "view/wx/DocumentView.h"
#include "view/wx/PageSetup.h"
#include "view/wx/ViewOutputCommands.h"
#include "view/wx/ViewPrintout.h"

#include "testsupport/TechnologyPlan.h"
#include "testsupport/view/QuietDoc.h"

#include <wx/cmndata.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/printdlg.h>
#include <wx/prntbase.h>
#include <wx/stdpaths.h>

#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

struct SPdfPage {
    double widthMm = 0, heightMm = 0;
    std::string text;
    gfx2d::SurfacePtr image; // white paper, kPixelsPerMm
};

constexpr double kPixelsPerMm = 2.0;

std::vector<SPdfPage> ReadPdf(const std::filesystem::path& path)
{
    std::vector<SPdfPage> pages;
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!doc) {
        ADD_FAILURE() << (error ? error->message : "no PDF");
        if (error)
            g_error_free(error);
        return pages;
    }
    for (int i = 0; i < poppler_document_get_n_pages(doc); ++i) {
        PopplerPage* page = poppler_document_get_page(doc, i);
        SPdfPage& out = pages.emplace_back();
        double w = 0, h = 0;
        poppler_page_get_size(page, &w, &h);
        out.widthMm = w / kPointsPerMm;
        out.heightMm = h / kPointsPerMm;
        gchar* text = poppler_page_get_text(page);
        out.text = text ? text : "";
        g_free(text);
        out.image.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(out.widthMm * kPixelsPerMm) + 1,
                                                   int(out.heightMm * kPixelsPerMm) + 1));
        cairo_t* cr = cairo_create(out.image.get());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, kPixelsPerMm / kPointsPerMm, kPixelsPerMm / kPointsPerMm);
        poppler_page_render_for_printing(page, cr);
        cairo_destroy(cr);
        cairo_surface_flush(out.image.get());
        g_object_unref(page);
    }
    g_object_unref(doc);
    return pages;
}

// Dark pixels of the rendered page inside the box (millimetres, y down).
int InkIn(const SPdfPage& page, double x0, double y0, double x1, double y1)
{
    cairo_surface_t* s = page.image.get();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int ink = 0;
    for (int y = std::max(0, int(y0 * kPixelsPerMm)); y <= std::min(h - 1, int(y1 * kPixelsPerMm)); ++y)
        for (int x = std::max(0, int(x0 * kPixelsPerMm)); x <= std::min(w - 1, int(x1 * kPixelsPerMm)); ++x) {
            const auto* p = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
            const std::uint32_t v = *p & 0xFFFFFFu;
            ink += ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) < 3 * 235; // thin lines too
        }
    return ink;
}

struct SPlanCase {
    const char* name;
    std::function<std::unique_ptr<CKaliberplan>()> make; // null: a new project's plan
};

const SPlanCase kPlans[] = {
    {"new_project", nullptr},
    {"round_oval_round", testsupport::RoundOvalRoundPlan},
    {"flat", testsupport::FlatPlan},
    {"fifteen_passes", testsupport::FifteenPassPlan},
};

class PrintGui : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ResetPrintSetup();
        CViewPrintout::SetMessageHook([this](const wxString& text) { m_told.push_back(text.utf8_string()); });
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->Destroy();
        m_frame = nullptr;
        Pump(20);
        if (m_open)
            m_doc.OnCloseDocument();
        CViewPrintout::SetMessageHook(nullptr);
        ResetPrintSetup();
        GuiTest::TearDown();
    }

    CDocumentViewWindow& Open(const std::function<std::unique_ptr<CKaliberplan>()>& make)
    {
        EXPECT_TRUE(m_doc.OnNewDocument());
        m_open = true;
        if (make) {
            std::unique_ptr<CKaliberplan> plan = make();
            plan->TakeSnapshot();
            CCPOwnerLock lock(&m_doc);
            lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
        }
        m_frame = new wxFrame(nullptr, wxID_ANY, "print", wxDefaultPosition, wxSize(900, 700));
        m_window = new CDocumentViewWindow(m_frame, m_doc, nullptr);
        m_frame->Show();
        Pump();
        return *m_window;
    }

    // Prints what the view shows as the toolkit's printer does, onto a PDF file as its "Print
    // to File" printer makes it: the paper of the page setup the print dialog starts from, the
    // printer's pixels at 600 dpi scaled to points, one PDF page per printed page, the printout
    // asked for its pages, then drawing each. (The toolkit finds no "Print to File" printer
    // without its dialog, so the dialog's part is left out.)
    std::vector<SPdfPage> PrintToPdf()
    {
        const std::filesystem::path pdf = m_folders->Root() / "printed.pdf";
        wxPrintDialogData& setup = PrintSetupFor(PrintSourceOf(m_window->View()));
        const SSheetPaper paper = PaperOf(setup.GetPrintData());
        EXPECT_GT(paper.widthMm, 0.0);
        constexpr int kDpi = 600;
        const int width = int(std::lround(paper.widthMm / 25.4 * kDpi));
        const int height = int(std::lround(paper.heightMm / 25.4 * kDpi));
        cairo_surface_t* surface =
            cairo_pdf_surface_create(pdf.c_str(), paper.widthMm * kPointsPerMm, paper.heightMm * kPointsPerMm);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
        {
            wxGCDC dc(wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr));
            CViewPrintout printout(m_window->View(), &m_window->Canvas().Target(), "print");
            printout.SetDC(&dc);
            printout.SetPPIPrinter(kDpi, kDpi);
            printout.SetPageSizePixels(width, height);
            printout.SetPaperRectPixels(wxRect(0, 0, width, height));
            printout.SetPageSizeMM(int(std::lround(paper.widthMm)), int(std::lround(paper.heightMm)));
            printout.OnPreparePrinting();
            int minPage = 0, maxPage = 0, from = 0, to = 0;
            printout.GetPageInfo(&minPage, &maxPage, &from, &to);
            printout.OnBeginPrinting();
            EXPECT_TRUE(printout.OnBeginDocument(from, to));
            for (int page = from; page <= to && printout.HasPage(page); ++page) {
                cairo_save(cr);
                EXPECT_TRUE(printout.OnPrintPage(page)) << page;
                cairo_restore(cr);
                cairo_show_page(cr);
            }
            printout.OnEndDocument();
            printout.OnEndPrinting();
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
        return ReadPdf(pdf);
    }

    CQuietDoc m_doc;
    bool m_open = false;
    wxFrame* m_frame = nullptr;
    CDocumentViewWindow* m_window = nullptr;
    std::vector<std::string> m_told;
};

class SheetPrintGui : public PrintGui, public testing::WithParamInterface<SPlanCase> {};

} // namespace

TEST_P(SheetPrintGui, EverySheetPageIsAPageOfTheSheetsPaperWithItsFrameAndTitleBlock)
{
    CDocumentViewWindow& window = Open(GetParam().make);
    ASSERT_TRUE(window.RunCommand(ID_VIEW_DRAWINGS));
    ASSERT_EQ(window.View().GetKind(), 6);
    C2DTemplateContainer* sheet = m_doc.GetTemplateDrawing();
    const STemplateLayout layout = sheet->GetLayout();
    ASSERT_EQ(GetPrintSettings().left, 0); // the print settings' margins as they start

    const std::vector<SPdfPage> pages = PrintToPdf();
    EXPECT_TRUE(m_told.empty()) << (m_told.empty() ? "" : m_told.front());
    ASSERT_GT(sheet->GetPageCount(), 0);
    ASSERT_EQ(int(pages.size()), sheet->GetPageCount());
    const SBox2D F = layout.GetFrameRect();
    const SBox2D T = layout.GetTitleBlockRect();
    constexpr double kNear = 2.0; // mm around a corner
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const SPdfPage& page = pages[i];
        // The sheet's own paper: A1 landscape for a new project.
        EXPECT_NEAR(page.widthMm, layout.GetExtentX(), 1.0);
        EXPECT_NEAR(page.heightMm, layout.GetExtentY(), 1.0);
        for (const double x : {F.xmin, F.xmax})
            for (const double y : {F.ymin, F.ymax}) {
                ASSERT_LT(x + kNear, page.widthMm);
                ASSERT_LT(y + kNear, page.heightMm);
                EXPECT_GT(InkIn(page, x - kNear, y - kNear, x + kNear, y + kNear), 0) << "frame corner " << x << ", " << y;
            }
        ASSERT_LE(T.xmax, page.widthMm);
        ASSERT_LE(T.ymax, page.heightMm);
        // The title block: its outline at its four corners, and its cells and texts.
        for (const double x : {T.xmin, T.xmax})
            for (const double y : {T.ymin, T.ymax})
                EXPECT_GT(InkIn(page, x - 1, y - 1, x + 1, y + 1), 0) << "title block corner " << x << ", " << y;
        EXPECT_GT(InkIn(page, T.xmin, T.ymin, T.xmax, T.ymax), 400);
        // Something of the page's own templates lies inside the frame, away from the title block.
        EXPECT_GT(InkIn(page, F.xmin + 5, F.ymin + 5, T.xmin - 5, F.ymax - 5), 50);
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, SheetPrintGui, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<SPlanCase>& info) { return std::string(info.param.name); });

TEST_F(PrintGui, TheInformationPageOfALongPlanPrintsOnThePagesItFills)
{
    CDocumentViewWindow& window = Open(testsupport::FifteenPassPlan);
    ASSERT_TRUE(window.RunCommand(ID_VIEW_INFORMATION));
    ASSERT_EQ(window.View().GetKind(), 2);
    int positions = 0;
    {
        CCPOwnerLock lock(&m_doc);
        positions = lock.GetPlan()->GetLastProduct()->GetSize();
    }
    ASSERT_EQ(positions, 20);

    const std::vector<SPdfPage> pages = PrintToPdf();
    ASSERT_GE(pages.size(), 2u) << "a report of twenty tables over fifteen passes";
    const auto heading = [](int q) { return "Calibration plan for cross-section no.: " + std::to_string(q) + " "; };
    // Every table heading on exactly one page, in order; every page holds a part of the report.
    int page = 0;
    for (int q = 1; q <= positions; ++q) {
        int found = -1;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].text.find(heading(q)) != std::string::npos) {
                EXPECT_EQ(found, -1) << "table " << q << " on two pages";
                found = int(i);
            }
        ASSERT_GE(found, page) << "table " << q;
        page = found;
    }
    EXPECT_EQ(page, int(pages.size()) - 1) << "the last table is on the last page";
    EXPECT_NE(pages.front().text.find("Rolling process parameters"), std::string::npos);
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_FALSE(pages[i].text.empty()) << "page " << i + 1;
    // The last page ends with the last table's rows.
    EXPECT_NE(pages.back().text.find("Interlock angle"), std::string::npos);
}

TEST_F(PrintGui, ThePageSetupStartsFromTheSheetsPaperAndKeepsAChoiceUntilItChanges)
{
    CDocumentViewWindow& window = Open(nullptr);
    const SPrintSource source = PrintSourceOf(window.View());
    EXPECT_EQ(source.sheet.widthMm, 841.0);
    EXPECT_EQ(source.sheet.heightMm, 594.0);
    wxPrintData& data = PrintSetupFor(source).GetPrintData();
    EXPECT_EQ(data.GetPaperId(), wxPAPER_A1);
    EXPECT_EQ(data.GetOrientation(), wxLANDSCAPE);

    // A choice of the print dialog or Print Setup stays while the sheet keeps its paper.
    wxPrintData chosen = data;
    chosen.SetPaperId(wxPAPER_A3);
    chosen.SetOrientation(wxPORTRAIT);
    chosen.ConvertToNative();
    KeepPrintSetup(chosen);
    const SSheetPaper kept = PaperOf(PrintSetupFor(PrintSourceOf(window.View())).GetPrintData());
    EXPECT_EQ(kept.widthMm, 297.0);
    EXPECT_EQ(kept.heightMm, 420.0);

    // A sheet of other paper starts the setup anew from that paper.
    STemplateLayout layout = m_doc.GetSheetContainer()->GetLayout();
    layout.paperId = 30861;
    layout.paperWidth = 297;
    layout.paperHeight = 420;
    layout.landscape = 0;
    m_doc.GetSheetContainer()->ApplyLayout(layout);
    const wxPrintData& a3 = PrintSetupFor(PrintSourceOf(window.View())).GetPrintData();
    EXPECT_EQ(a3.GetPaperId(), wxPAPER_A3);
    EXPECT_EQ(a3.GetOrientation(), wxPORTRAIT);
    // A user-defined sheet size the toolkit has no name for is a paper of that size.
    layout.paperId = kUserDefinedPaperId;
    layout.paperWidth = 333;
    layout.paperHeight = 555;
    layout.landscape = 1;
    m_doc.GetSheetContainer()->ApplyLayout(layout);
    const SSheetPaper custom = PaperOf(PrintSetupFor(PrintSourceOf(window.View())).GetPrintData());
    EXPECT_EQ(custom.widthMm, 555.0);
    EXPECT_EQ(custom.heightMm, 333.0);
}

TEST_F(PrintGui, PrintToFileOffersTheProjectsNameInTheDocumentsFolderOrBesideTheProject)
{
    // The user's documents folder as the XDG user folders name it.
    const std::filesystem::path documents = m_folders->Root() / "My Documents";
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(m_folders->Root() / "config");
    std::ofstream(m_folders->Root() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n";
    CDocumentViewWindow& window = Open(nullptr);
    const std::string title = m_doc.GetTitle().ToUtf8();
    ASSERT_FALSE(title.empty());
    const wxPrintData& data = PrintSetupFor(PrintSourceOf(window.View())).GetPrintData();
    EXPECT_EQ(PrintFileOf(data), (documents / (title + ".pdf")).string());

    // A saved project: its name beside its file.
    const SPrintSource saved{{841, 594}, (m_folders->Root() / "plans" / "Shaft 12.prj").string(), "Shaft 12.prj"};
    EXPECT_EQ(DefaultPrintFile(saved), (SPrintFile{(m_folders->Root() / "plans").string(), "Shaft 12"}));
    EXPECT_EQ(PrintFileOf(PrintSetupFor(saved).GetPrintData()), (m_folders->Root() / "plans" / "Shaft 12.pdf").string());
    // A title is never a way out of the folder.
    EXPECT_EQ(DefaultPrintFile({{841, 594}, {}, "../x/y"}).baseName, ".._x_y");
}

TEST_F(PrintGui, PrintSetupOpensThePageSetupOfTheActiveProject)
{
    class CHook : public wxModalDialogHook {
    public:
        std::vector<std::string> shown;
        int Enter(wxDialog* dialog) override
        {
            shown.push_back(wxString(dialog->GetClassInfo()->GetClassName()).utf8_string());
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}
    } hook;
    hook.Register();
    SendCommand(ID_FILE_NEW);
    Pump();
    ASSERT_NE(Frame().GetActiveDocument(), nullptr);
    EXPECT_TRUE(Frame().Commands().IsEnabled(ID_FILE_PRINT_SETUP));
    SendCommand(ID_FILE_PRINT_SETUP);
    hook.Unregister();
    ASSERT_EQ(hook.shown.size(), 1u);
    EXPECT_NE(hook.shown[0].find("PageSetupDialog"), std::string::npos) << hook.shown[0];
    // What the dialog opened on: the project's sheet paper.
    EXPECT_EQ(PrintSetupFor(PrintSourceOf(Frame().GetActiveDocument())).GetPrintData().GetPaperId(), wxPAPER_A1);
}

namespace {

// Pixels of the page picture the preview shows that are neither the paper's white nor the
// preview's grey background around the page, and where they lie on average.
struct SInk {
    int count = 0;
    double x = 0, y = 0;
};
SInk ColouredPixels(const wxImage& image)
{
    SInk ink;
    const unsigned char* p = image.GetData();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x, p += 3)
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40) {
                ++ink.count;
                ink.x += x;
                ink.y += y;
            }
    if (ink.count) {
        ink.x /= ink.count;
        ink.y /= ink.count;
    }
    return ink;
}

} // namespace

// The print preview of the 3D products, opened from the frame's menu as users open it, shows
// them on its page, as the printed page does: at the zoom it opens with and zoomed in. (The
// page's picture takes seconds and shows its progress meanwhile.)
TEST_F(PrintGui, ThePreviewOfThe3DViewShowsTheProductsOnItsPage)
{
    for (const SPlanCase& plan : kPlans) {
        if (!plan.make)
            continue; // a new project's plan shows no products
        SCOPED_TRACE(plan.name);
        CTolmirDoc* made = NewPlanProject(plan.make);
        ASSERT_NE(made, nullptr);
        CTolmirDoc& doc = *made;
        ASSERT_EQ(Frame().Documents()->GetViewWindow(doc)->View().GetKind(), 3);
        SendCommand(ID_VIEW_FILE_PRINT_PREVIEW);
        wxPreviewFrame* frame = OpenPreviewFrame();
        ASSERT_NE(frame, nullptr);
        wxPrintPreviewBase* preview = PreviewOf(*frame);
        ASSERT_NE(preview, nullptr);
        wxWindow* canvas = preview->GetCanvas();
        ASSERT_NE(canvas, nullptr);
        // The whole page, then zoomed in where the products lie on it.
        double fx = 0.5, fy = 0.5;
        for (const int zoom : {20, 150}) {
            SCOPED_TRACE("zoom " + std::to_string(zoom));
            preview->SetZoom(zoom);
            auto* scrolled = static_cast<wxScrolledWindow*>(canvas);
            const wxSize client = canvas->GetClientSize(), all = canvas->GetVirtualSize();
            if (zoom != 20)
                scrolled->Scroll(std::max(0, int(fx * all.x - client.x / 2) / 10),
                                 std::max(0, int(fy * all.y - client.y / 2) / 10));
            // The page is rendered when the preview is idle and shown by the paint after it.
            SInk ink;
            PumpUntil(
                [&] {
                    canvas->Refresh();
                    canvas->Update();
                    ink = ColouredPixels(CaptureClientArea(*canvas));
                    return ink.count > 2000;
                },
                30000);
            EXPECT_GT(ink.count, 2000) << "the products' colours on the page";
            if (zoom == 20 && ink.count > 0) {
                fx = ink.x / all.x;
                fy = ink.y / all.y;
            }
        }
        frame->Close(true);
        Pump(100);
        Frame().Documents()->CloseDocument(doc, false);
        Pump();
    }
    EXPECT_TRUE(m_told.empty()) << (m_told.empty() ? "" : m_told.front());
}
