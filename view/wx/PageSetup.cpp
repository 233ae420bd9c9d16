/*
 * Keeps one print setup for the whole process and decides when a document's values replace the
 * user's choices. PrintSetupFor compares the sheet and file key of the source with those it last
 * applied, and overwrites the paper or the print file only when they differ. KeepPrintSetup and
 * the setup dialog store new data but leave those remembered values alone, which is how a choice
 * lasts until the document side changes. The remaining functions convert between sheet sizes in
 * millimetres and wx's paper ids and orientation.
 */
#include "view/wx/PageSetup.h"

#include "document/TolmirDoc.h"
#include "drawing/sheet/TemplateLayout.h"
#include "view/PrintLayout.h"
#include "view/wx/ToolkitPrintFile.h"

#include <wx/cmndata.h>
#include <wx/paper.h>
#include <wx/printdlg.h>
#include <wx/stdpaths.h>

#include <cmath>
#include <filesystem>

namespace {

// Sheet papers closer than this are the same paper (a property page round trip).
constexpr double kSamePaper = STemplateLayout::kPaperTolerance;

// Width and height are compared separately, so turning a 210 x 297 sheet to 297 x 210 counts as
// another paper.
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
    // Made on first use, so no wx print data is constructed during static initialisation.
    static SStore store;
    return store;
}

std::string FileKey(const SPrintSource& source)
{
    // The leading newline keeps an unsaved title apart from a saved path. Saving a project changes
    // its key, so its print file is then offered afresh.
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
        // "/work/part.prj" gives "/work" and "part"; only the last extension goes, so "a.b.prj"
        // gives "a.b".
        return {path.parent_path().string(), path.stem().string()};
    }
    std::string name = source.documentTitle;
    // A title is a name, not a path: nothing in it may lead out of the folder.
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    // Cuts ".prj" only at the very end: in "part.prj" the dot is at 4, and 4 + 4 is the length. A
    // title of just ".prj" becomes empty and gets the fallback name below.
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
        // The database lists sizes in tenths of a millimetre, upright: A4 is 2100 x 2970, giving
        // 210 x 297, or 297 x 210 in landscape.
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
    // wx keeps the paper upright and the orientation apart, so a 420 x 297 sheet is looked up as
    // 2970 x 4200 and marked landscape. PaperOf swaps the sides back.
    const double shortSide = std::min(sheet.widthMm, sheet.heightMm);
    const double longSide = std::max(sheet.widthMm, sheet.heightMm);
    const wxPaperSize id = wxThePrintPaperDatabase
                               ? wxThePrintPaperDatabase->GetSize(wxSize(int(std::lround(shortSide * 10)),
                                                                         int(std::lround(longSide * 10))))
                               : wxPAPER_NONE;
    data.SetPaperId(id);
    // A paper the database lacks is stored as a custom size in whole millimetres, so fractions are
    // rounded away.
    if (id == wxPAPER_NONE)
        data.SetPaperSize(wxSize(int(std::lround(shortSide)), int(std::lround(longSide))));
    data.SetOrientation(sheet.IsLandscape() ? wxLANDSCAPE : wxPORTRAIT);
    data.SetOrientationReversed(false);
}

std::string PrintFileOf(const wxPrintData& data)
{
    return OfferedPrintFile(data);
}

wxPrintDialogData& PrintSetupFor(const SPrintSource& source)
{
    SStore& store = Store();
    const bool first = !store.made;
    store.made = true;
    // Compared with the sheet last applied, not with the paper now in the data: if the user picks
    // A3 for an A4 sheet, A3 stays until the sheet itself changes.
    if (first || !SamePaper(store.sheet, source.sheet)) {
        SetPaperToSheet(store.data.GetPrintData(), source.sheet);
        store.sheet = source.sheet;
    }
    if (const std::string key = FileKey(source); first || key != store.fileKey) {
        const SPrintFile file = DefaultPrintFile(source);
        OfferPrintFile(store.data.GetPrintData(), file.folder, file.baseName);
        store.fileKey = key;
    }
    return store.data;
}

void KeepPrintSetup(const wxPrintData& data)
{
    SStore& store = Store();
    wxPrintData kept = data;
    // Brings the dialog's choices from the toolkit's native settings into the portable fields,
    // which PaperOf reads.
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
    // The remembered sheet is not updated here, so the next PrintSetupFor with the same sheet
    // keeps the paper chosen.
    Store().data.SetPrintData(dialog.GetPageSetupDialogData().GetPrintData());
    return true;
}

void ResetPrintSetup()
{
    // Assigned in place, so references from PrintSetupFor stay valid; the next call applies both
    // paper and file again.
    Store() = SStore{};
}
