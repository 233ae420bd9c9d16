#include "view/wx/PageSetup.h"

#include "document/TolmirDoc.h"
#include "drawing/sheet/TemplateLayout.h"
#include "view/PrintLayout.h"

#include <wx/cmndata.h>
#include <wx/filename.h>
#include <wx/paper.h>
#include <wx/printdlg.h>
#include <wx/stdpaths.h>
#include <wx/uri.h>

#if defined(__WXGTK__) && wxUSE_GTKPRINT
#include <wx/gtk/print.h>

#include <gtk/gtk.h>
#define TOLMIR_GTK_PRINT_SETTINGS 1
#endif

#include <cmath>
#include <filesystem>

namespace {

// Sheet papers closer than this are the same paper (a property page round trip).
constexpr double kSamePaper = STemplateLayout::kPaperTolerance;

bool SamePaper(const SSheetPaper& a, const SSheetPaper& b)
{
    return std::fabs(a.widthMm - b.widthMm) <= kSamePaper && std::fabs(a.heightMm - b.heightMm) <= kSamePaper;
}

struct SStore {
    wxPrintDialogData data;
    bool made = false;
    SSheetPaper sheet;    // the sheet paper the data's paper was last taken from
    std::string fileKey;  // the document the data's print file was last offered for
};

SStore& Store()
{
    static SStore store;
    return store;
}

#ifdef TOLMIR_GTK_PRINT_SETTINGS
// The toolkit keeps the print file in its own print settings, which wx's print data does not
// reach: they are read and written through the toolkit's settings interface.
GtkPrintSettings* NativeSettings(const wxPrintData& data)
{
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    return native ? native->GetPrintConfig() : nullptr;
}

void SetNative(const wxPrintData& data, const char* key, const char* value)
{
    if (GtkPrintSettings* settings = NativeSettings(data))
        gtk_print_settings_set(settings, key, value);
}

std::string GetNative(const wxPrintData& data, const char* key)
{
    GtkPrintSettings* settings = NativeSettings(data);
    const char* value = settings ? gtk_print_settings_get(settings, key) : nullptr;
    return value ? value : "";
}
#else
void SetNative(const wxPrintData&, const char*, const char*) {}
std::string GetNative(const wxPrintData&, const char*) { return {}; }
#endif

void SetPrintFile(wxPrintData& data, const SPrintFile& file)
{
    // A file chosen for another project is not offered again.
    SetNative(data, "output-uri", nullptr);
    SetNative(data, "output-dir", file.folder.c_str());
    SetNative(data, "output-basename", file.baseName.c_str());
    SetNative(data, "output-file-format", "pdf");
}

std::string FileKey(const SPrintSource& source)
{
    return source.documentPath.empty() ? "\n" + source.documentTitle : source.documentPath;
}

} // namespace

SPrintSource PrintSourceOf(IViewOutput& output)
{
    return {output.GetSheetPaper(), output.GetDocumentPath(), output.GetDocumentTitle()};
}

SPrintSource PrintSourceOf(CTolmirDoc* document)
{
    if (!document)
        return {SheetPaperOf(STemplateLayout{}), {}, {}};
    return {SheetPaperOf(document->GetSheetContainer()->GetLayout()), document->GetPathName().string(),
            document->GetTitle().ToUtf8()};
}

SPrintFile DefaultPrintFile(const SPrintSource& source)
{
    if (!source.documentPath.empty()) {
        // Paths are UTF-8 on this system, as the document keeps them.
        const std::filesystem::path path(source.documentPath);
        return {path.parent_path().string(), path.stem().string()};
    }
    std::string name = source.documentTitle;
    // A title is a name, not a path: nothing in it may lead out of the folder.
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    if (const std::size_t dot = name.rfind(".prj"); dot != std::string::npos && dot + 4 == name.size())
        name.erase(dot);
    if (name.empty() || name == "." || name == "..")
        name = "Tolmir";
    const wxString documents = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Documents);
    return {documents.utf8_string(), name};
}

SSheetPaper PaperOf(const wxPrintData& data)
{
    if (data.GetPaperId() != wxPAPER_NONE) {
        const wxPrintPaperType* paper =
            wxThePrintPaperDatabase ? wxThePrintPaperDatabase->FindPaperType(data.GetPaperId()) : nullptr;
        if (!paper)
            return {};
        const wxSize tenths = paper->GetSize();
        const double w = tenths.x / 10.0, h = tenths.y / 10.0;
        return data.GetOrientation() == wxLANDSCAPE ? SSheetPaper{h, w} : SSheetPaper{w, h};
    }
    const wxSize mm = data.GetPaperSize();
    if (mm.x <= 0 || mm.y <= 0)
        return {};
    return data.GetOrientation() == wxLANDSCAPE ? SSheetPaper{double(mm.y), double(mm.x)}
                                                : SSheetPaper{double(mm.x), double(mm.y)};
}

void SetPaperToSheet(wxPrintData& data, const SSheetPaper& sheet)
{
    const double shortSide = std::min(sheet.widthMm, sheet.heightMm);
    const double longSide = std::max(sheet.widthMm, sheet.heightMm);
    const wxPaperSize id = wxThePrintPaperDatabase
                               ? wxThePrintPaperDatabase->GetSize(wxSize(int(std::lround(shortSide * 10)),
                                                                         int(std::lround(longSide * 10))))
                               : wxPAPER_NONE;
    data.SetPaperId(id);
    if (id == wxPAPER_NONE)
        data.SetPaperSize(wxSize(int(std::lround(shortSide)), int(std::lround(longSide))));
    data.SetOrientation(sheet.IsLandscape() ? wxLANDSCAPE : wxPORTRAIT);
    data.SetOrientationReversed(false);
}

std::string PrintFileOf(const wxPrintData& data)
{
    const std::string uri = GetNative(data, "output-uri");
    if (!uri.empty())
        return wxFileName::URLToFileName(wxString::FromUTF8(uri)).GetFullPath().utf8_string();
    const std::string folder = GetNative(data, "output-dir");
    const std::string name = GetNative(data, "output-basename");
    if (name.empty())
        return {};
    return (std::filesystem::path(folder) / (name + ".pdf")).string();
}

wxPrintDialogData& PrintSetupFor(const SPrintSource& source)
{
    SStore& store = Store();
    const bool first = !store.made;
    store.made = true;
    if (first || !SamePaper(store.sheet, source.sheet)) {
        SetPaperToSheet(store.data.GetPrintData(), source.sheet);
        store.sheet = source.sheet;
    }
    if (const std::string key = FileKey(source); first || key != store.fileKey) {
        SetPrintFile(store.data.GetPrintData(), DefaultPrintFile(source));
        store.fileKey = key;
    }
    return store.data;
}

void KeepPrintSetup(const wxPrintData& data)
{
    SStore& store = Store();
    wxPrintData kept = data;
    kept.ConvertFromNative();
    store.data.SetPrintData(kept);
}

bool RunPrintSetupDialog(wxWindow* owner, const SPrintSource& source)
{
    wxPageSetupDialogData setup(PrintSetupFor(source).GetPrintData());
    // The margins are the print settings' (global settings): the dialog chooses the paper.
    setup.EnableMargins(false);
    wxPageSetupDialog dialog(owner, &setup);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    Store().data.SetPrintData(dialog.GetPageSetupDialogData().GetPrintData());
    return true;
}

void ResetPrintSetup()
{
    Store() = SStore{};
}
