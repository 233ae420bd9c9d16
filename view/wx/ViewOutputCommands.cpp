#include "view/wx/ViewOutputCommands.h"

#include "foundation/Clipboard.h"
#include "foundation/StringTable.h"
#include "foundation/settings/GlobalSettings.h"
#include "view/CADViewEx.h"
#include "view/ViewImage.h"
#include "view/ViewOutput.h"
#include "view/ViewPrint.h"
#include "view/wx/CadCanvas.h"
#include "view/wx/FirstShowSize.h"
#include "view/wx/PageSetup.h"
#include "view/wx/ViewPrintout.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/wupdlock.h>

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

std::function<void(const wxString&)>& MessageHook()
{
    static std::function<void(const wxString&)> hook;
    return hook;
}

void Tell(wxWindow* owner, const wxString& text, long icon = wxICON_ERROR)
{
    if (MessageHook())
        MessageHook()(text);
    else
        wxMessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK | icon, owner);
}

wxString Res(std::uint32_t id)
{
    return wxString::FromUTF8(LoadResString(id).ToUtf8());
}

// The configured image of the view, or null after telling why not.
gfx2d::SurfacePtr MakeImage(wxWindow* owner, CCadCanvas& canvas, IViewOutput& output)
{
    const SImageExportSettings settings = GetImageExportSettings();
    const SSize2 size{settings.width, settings.height};
    const bool scene = output.GetOutputPage() == EOutputPage::Scene3D;
    const std::string problem =
        ImageSizeProblem(size, scene ? output.OutputView().GetMaxImageSize(canvas.Target()) : SPoint2{});
    if (!problem.empty()) {
        Tell(owner, wxString::FromUTF8(problem));
        return nullptr;
    }
    gfx2d::SurfacePtr image = RenderViewImage(output, canvas.Target(), size);
    if (!image)
        Tell(owner, Res(IDS_ERROR));
    return image;
}

void CopyImage(wxWindow* owner, CCadCanvas& canvas, IViewOutput& output, sarvo::IClipboard* clipboard)
{
    if (!clipboard)
        return;
    const gfx2d::SurfacePtr image = MakeImage(owner, canvas, output);
    if (!image)
        return;
    try {
        CopyImageToClipboard(*clipboard, &canvas, image.get());
    } catch (const sarvo::CClipboardException& e) {
        Tell(owner, Res(ClipboardFailureMessage(e.Kind())));
    }
}

void ExportImage(wxWindow* owner, CCadCanvas& canvas, IViewOutput& output)
{
    // Beside the project, or in the user's documents folder for a project not saved yet (not
    // wherever the program was started from).
    wxString folder = wxString::FromUTF8(DocumentFolder(output.GetDocumentPath()));
    if (folder.empty())
        folder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Documents);
    wxFileDialog dialog(owner, Res(IDS_EXPORT_IMAGE_TITLE), folder, wxString(),
                        wxString::FromUTF8(FilterToWildcard(LoadResString(IDS_EXPORT_IMAGE_FILTER).ToUtf8())),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxFileName name(dialog.GetPath());
    if (!name.HasExt()) {
        // The default extension; the dialog asked about the name without it only.
        name.SetExt("bmp");
        if (name.FileExists() &&
            wxMessageBox(wxString::Format(_("%s already exists.\nDo you want to replace it?"), name.GetFullName()),
                         Res(IDS_EXPORT_IMAGE_TITLE), wxYES_NO | wxICON_WARNING, owner) != wxYES)
            return;
    }
    const gfx2d::SurfacePtr image = MakeImage(owner, canvas, output);
    if (!image)
        return;
    if (!SaveViewImage(image.get(), name.GetFullPath().utf8_string()))
        Tell(owner, Res(IDS_ERROR));
}

void Print(wxWindow* owner, CCadCanvas& canvas, IViewOutput& output, bool prompt)
{
    wxPrinter printer(&PrintSetupFor(PrintSourceOf(output)));
    CViewPrintout printout(output, &canvas.Target(), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Tolmir"));
    if (printer.Print(owner, &printout, prompt))
        KeepPrintSetup(printer.GetPrintDialogData().GetPrintData());
    else if (wxPrinter::GetLastError() == wxPRINTER_ERROR)
        Tell(owner, Res(IDS_ERROR));
}

void Preview(wxWindow* owner, CCadCanvas& canvas, IViewOutput& output)
{
    const wxString title = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Tolmir");
    auto* preview = new wxPrintPreview(new CViewPrintout(output, &canvas.Target(), title),
                                       new CViewPrintout(output, &canvas.Target(), title),
                                       &PrintSetupFor(PrintSourceOf(output)));
    if (!preview->IsOk()) {
        delete preview;
        Tell(owner, Res(IDS_ERROR));
        return;
    }
    auto* frame = new wxPreviewFrame(preview, owner, _("Print Preview"), wxDefaultPosition, wxSize(800, 900));
    // The printouts hold the view: nothing may close it while the preview is open.
    frame->InitializeWithModality(wxPreviewFrame_AppModal);
    // Laid out at its own size from the first show, not at the placeholder a window manager's
    // frame extents are waited for with (the buttons of its bar squeezed below their minimum).
    AllocateBeforeFirstShow(*frame);
    frame->Show();
}

} // namespace

void CViewPrintout::SetMessageHook(std::function<void(const wxString&)> hook)
{
    MessageHook() = std::move(hook);
}

bool IsViewOutputCommand(std::uint32_t id)
{
    return id == ID_VIEW_COPYIMAGE || id == ID_VIEW_EXPORTIMAGE || id == ID_VIEW_FILE_PRINT ||
           id == ID_VIEW_FILE_PRINT_DIRECT || id == ID_VIEW_FILE_PRINT_PREVIEW;
}

bool RunViewOutputCommand(std::uint32_t id, wxWindow* owner, CCadCanvas& canvas, IViewOutput& output,
                          sarvo::IClipboard* clipboard)
{
    switch (id) {
    case ID_VIEW_COPYIMAGE:
        CopyImage(owner, canvas, output, clipboard);
        return true;
    case ID_VIEW_EXPORTIMAGE:
        ExportImage(owner, canvas, output);
        return true;
    case ID_VIEW_FILE_PRINT:
    case ID_VIEW_FILE_PRINT_DIRECT:
        Print(owner, canvas, output, id == ID_VIEW_FILE_PRINT);
        return true;
    case ID_VIEW_FILE_PRINT_PREVIEW:
        Preview(owner, canvas, output);
        return true;
    default:
        return false;
    }
}

// ---- the printout

CViewPrintout::CViewPrintout(IViewOutput& output, CGLTarget* target, const wxString& title)
    : wxPrintout(title), m_output(output), m_target(target)
{
}

SPageLayout CViewPrintout::CurrentLayout()
{
    SPrinterMetrics m;
    GetPageSizePixels(&m.horzRes, &m.vertRes);
    GetPageSizeMM(&m.horzSizeMm, &m.vertSizeMm);
    const wxRect paper = GetPaperRectPixels();
    m.physicalWidth = paper.width;
    m.physicalHeight = paper.height;
    m.physicalOffsetX = -paper.x;
    m.physicalOffsetY = -paper.y;
    const SPrintSettings margins = GetPrintSettings();
    return ComputePageLayout(m, {double(margins.left), double(margins.top), double(margins.right), double(margins.bottom)});
}

namespace {

// The DC's cairo context: the printer's own, or the one under a graphics-context DC (preview).
cairo_t* CairoOf(wxDC* dc)
{
    if (!dc)
        return nullptr;
    if (void* native = dc->GetImpl()->GetCairoContext())
        return static_cast<cairo_t*>(native);
    if (wxGraphicsContext* gc = dc->GetGraphicsContext())
        return static_cast<cairo_t*>(gc->GetNativeContext());
    return nullptr;
}

} // namespace

namespace {

// The preview that shows the printout. The toolkit hands its own preview (a wxPrintPreviewBase
// of the platform, not a wxPrintPreview) to the printout under the wxPrintPreview type; it is
// reached as what it is.
wxPrintPreviewBase* PreviewOf(const wxPrintout& printout)
{
    return reinterpret_cast<wxPrintPreviewBase*>(printout.GetPreview());
}

} // namespace

void CViewPrintout::OnPreparePrinting()
{
    const SPageLayout layout = CurrentLayout();
    if (!layout.HasPrintableArea()) {
        m_pages = 1;
        return;
    }
    m_pages = CountPrintPages(m_output, layout, CairoOf(GetDC()));
    if (m_output.GetOutputPage() == EOutputPage::Sheet) {
        // The sheet prints at 1:1: on smaller paper its edges, frame and title block are lost.
        int widthMm = 0, heightMm = 0;
        GetPageSizeMM(&widthMm, &heightMm);
        const SPrintSettings m = GetPrintSettings();
        const std::string problem =
            SheetFitProblem(m_output.GetSheetPaper(), widthMm, heightMm,
                            {double(m.left), double(m.top), double(m.right), double(m.bottom)});
        if (!problem.empty())
            Tell(nullptr, wxString::FromUTF8(problem), wxICON_WARNING);
    }
}

void CViewPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo)
{
    *minPage = 1;
    *maxPage = m_pages;
    *pageFrom = 1;
    *pageTo = m_pages;
}

bool CViewPrintout::HasPage(int page)
{
    return page >= 1 && page <= m_pages;
}

bool CViewPrintout::OnPrintPage(int page)
{
    const SPageLayout layout = CurrentLayout();
    if (!layout.HasPrintableArea()) {
        if (!m_told) {
            m_told = true;
            Tell(nullptr, _("The page margins of the print settings leave no printable area: nothing is printed."));
        }
        return true;
    }
    cairo_t* cr = CairoOf(GetDC());
    if (!cr)
        return false;
    // The preview draws into a bitmap smaller than the printer's page.
    int dcWidth = 0, dcHeight = 0;
    GetDC()->GetSize(&dcWidth, &dcHeight);
    cairo_save(cr);
    // A DC that tells no size of its own draws in the printer's pixels.
    if (layout.width > 0 && layout.height > 0 && dcWidth > 0 && dcHeight > 0)
        cairo_scale(cr, double(dcWidth) / layout.width, double(dcHeight) / layout.height);
    // The preview of a 3D page shows how far its picture is and lets the user stop it; a
    // printer has its own progress and abort box. The progress box lets the toolkit paint
    // meanwhile: the preview's page must not be painted then, as painting takes the page's
    // bitmap, which this page is being drawn into, away from it (the page would stay blank).
    std::optional<wxWindowUpdateLocker> noPaint;
    if (wxPrintPreviewBase* preview = IsPreview() ? PreviewOf(*this) : nullptr; preview && preview->GetCanvas())
        noPaint.emplace(preview->GetCanvas());
    std::unique_ptr<wxProgressDialog> progress;
    bool cancelled = false;
    PrintProgress tell;
    if (IsPreview() && m_output.GetOutputPage() == EOutputPage::Scene3D)
        tell = [&](std::int32_t step, std::int32_t steps) {
            if (!progress)
                progress = std::make_unique<wxProgressDialog>(
                    _("Print Preview"), _("Rendering the 3D view for the page..."), steps, nullptr,
                    wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
            cancelled = !progress->Update(std::min(step, steps));
            return !cancelled;
        };
    const bool printed = PrintViewPage(m_output, m_target, cr, layout, page, tell);
    cairo_restore(cr);
    progress.reset();
    if (cancelled) {
        // Stopped by the user: the page stays blank and the preview closes.
        if (wxPrintPreviewBase* preview = PreviewOf(*this))
            if (wxFrame* frame = preview->GetFrame())
                frame->CallAfter([frame] { frame->Close(); });
        return true;
    }
    return printed;
}
