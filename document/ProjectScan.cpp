/*
 * Gathers finished mass distribution curves from the project files of a folder into an open
 * document. The chosen folder goes to a loop that hands its files on one at a time; a reader loads
 * the plan into a temporary document, filters it by stock size and rescales the points. The
 * current profile supplies the file limit, filter, conversion and label. A file that yields no
 * curve is reported and the loop goes on.
 */
#include "document/MassDistCommands.h"

#include "document/DocShell.h"
#include "document/DocStrings.h"
#include "document/MassDistStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/Exceptions.h"
#include "foundation/Output.h"
#include "foundation/Progress.h"
#include "foundation/ScanFiles.h"
#include "foundation/events/CEventManager.h"
#include "massdist/MDSettings.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <cerrno>
#include <ctime>

namespace mdcmd {

namespace {

// The stock-size filter is off over the whole range (mm).
constexpr double kFilterOffMin = 0.0;
constexpr double kFilterOffMax = 1000.0;
constexpr std::uint32_t kColdColor = 0xFF7878;
constexpr std::uint32_t kWarmColor = 0x7878FF;

struct SScannedCurve {
    CPoint2DArray points;
    bool cold = false;
};

// The finished curve of a project file's plan, converted as the profile asks; none when the
// file cannot be read, has no plan, is filtered out or gives fewer than two points. The
// temporary document is never shown and runs no rebuild.
std::optional<SScannedCurve> ReadScannedCurve(const std::filesystem::path& file, const SMDdesc& profile)
{
    CTolmirDoc scanned;
    try {
        CArchive ar(file, CArchive::load);
        // The result is not needed: an unusable file leaves no plan, which the null check below
        // catches.
        CTolmirDoc::ReadPlanFromArchive(scanned, ar);
    } catch (const CExceptionBase&) {
        // Refused data, of the archive or of a record inside the plan: this file fails, the
        // scan goes on.
        return std::nullopt;
    }
    // Declared after the temporary document, so it is destroyed first and unlocks a document that
    // still exists.
    CCPOwnerLock lock(&scanned);
    CKaliberplan* plan = lock.GetPlan();
    if (!plan || !plan->GetStock())
        return std::nullopt;
    const SRMData& stock = plan->GetStock()->GetData();
    // Narrowing one bound switches both on, and both are inclusive. With 0 to 1000 a stock of 1200
    // passes; with 50 to 1000 it is rejected.
    const bool filter = profile.scan_smin > kFilterOffMin || profile.scan_smax < kFilterOffMax;
    if (filter && (stock.size < profile.scan_smin || stock.size > profile.scan_smax))
        return std::nullopt;
    CWalzprodukt* last = plan->GetLastProduct();
    if (!last)
        return std::nullopt;
    const std::unique_ptr<CVertexArray> points = last->MassDistributionPoints();
    if (!points || points->GetSize() < 2)
        return std::nullopt;
    SScannedCurve curve;
    // The plan's own state, which the conversion below leaves alone: label and colour tell what
    // the curve was read from.
    curve.cold = plan->GetColdDimensions() != 0;
    curve.points = CPoint2DArray(*points);
    // Expansion 0.03 and shrinkage 0.01 give 1.02. Mode 1 divides a warm curve by it, so x 51
    // becomes 50 and y, scaled by the square, goes from 104.04 to 100. Mode 2 multiplies a cold
    // curve instead; other combinations keep factor 1.
    const double m = 1.0 + stock.thermal_expansion - stock.thermal_shrinkage;
    double factor = 1.0;
    if (profile.scan_convert == 1 && !curve.cold && m != 0.0)
        factor = 1.0 / m;
    else if (profile.scan_convert == 2 && curve.cold)
        factor = m;
    // A zero, negative or NaN factor leaves the points as read.
    if (factor > 0.0 && factor != 1.0)
        for (CPoint2D& p : curve.points.Points()) {
            p.x *= factor;
            p.y *= factor * factor;
        }
    if (!AllPointsFinite(curve.points))
        return std::nullopt; // a plan whose numbers give no finite curve adds none
    return curve;
}

} // namespace

std::optional<std::int32_t> ScanProjectFile(CTolmirDoc& target, const std::filesystem::path& file)
{
    const SMDdesc& profile = GetCurrentMDSettings();
    // Read before the target is locked, so a slow file does not hold up the target's rebuild
    // thread.
    std::optional<SScannedCurve> scanned = ReadScannedCurve(file, profile);
    if (!scanned)
        return std::nullopt;
    SMDCurveProps props;
    std::string name = profile.scan_fullpath ? file.string() : file.filename().string();
    props.strName = CString(name);
    if (profile.scan_label)
        props.strName += MDText(scanned->cold ? mdstr::kColdLabel : mdstr::kWarmLabel);
    props.nColor = scanned->cold ? kColdColor : kWarmColor;
    props.nTime = static_cast<std::int64_t>(std::time(nullptr));
    std::int32_t id = -1;
    CMassenverteilung* md = nullptr;
    {
        CCPOwnerLock lock(&target);
        md = target.GetMassenverteilung();
        if (!md)
            return std::nullopt;
        CMasListItem curve(md, props);
        curve.PointsForUpdate() = std::move(scanned->points);
        id = curve.GetId();
        md->InsertCurve(md->Curves().GetSize(), curve);
        target.SetModifiedFlag();
    }
    // The id names the one curve added, where the rebuild pass sends -1.
    CEventManager::PostEvent(
        std::make_unique<CMDCurveChangedEvent>(md, std::vector<std::int32_t> {id}, CMDCurveChangedEvent::KIND_ADDED));
    return id;
}

SScanResult ScanProjects(CTolmirDoc& doc, const std::filesystem::path& folder)
{
    const SMDdesc& profile = GetCurrentMDSettings();
    SScanResult result;
    std::vector<std::filesystem::path> files;
    int error = 0;
    try {
        files = ScanProjectFiles(folder, ".prj", profile.scan_subfolder);
    } catch (const std::filesystem::filesystem_error& e) {
        // An unreadable folder ends the scan with its code; it must not end the program.
        error = e.code().value();
        files.clear();
    }
    // A folder without matching files and an unreadable one share this message; the code is 0 when
    // the search itself succeeded.
    if (files.empty()) {
        WriteOutput(OUTPUT_PROJECT, FillArgs(MDText(mdstr::kScanError), {Num(error)}));
        return result;
    }
    result.files = static_cast<int>(files.size());
    const CString folderText(folder.string());
    WriteOutput(OUTPUT_PROJECT, FillArgs(MDText(mdstr::kStartScanning), {Num(result.files), folderText}));
    ReportProgress(PROGRESS_SCAN_PROJECTS, result.files);
    // A negative limit counts as 0. With 12 files found and a limit of 5, the loop stops after 5,
    // while result.files and the progress range stay 12.
    const int count = std::min(result.files, std::max(profile.scan_files, 0));
    for (int i = 1; i <= count; ++i) {
        const std::filesystem::path& file = files[static_cast<std::size_t>(i - 1)];
        const CString name(file.filename().string());
        WriteOutput(OUTPUT_PROJECT, FillArgs(MDText(mdstr::kScanStart), {Num(i), name}));
        ReportProgressText(PROGRESS_DESCRIPTION, FillArgs(MDText(mdstr::kProjectFile), {name}));
        ReportProgressText(PROGRESS_LABEL2, FillArgs(MDText(mdstr::kScanningFile), {Num(i), Num(result.files)}));
        ReportProgress(PROGRESS_SET_POS, i);
        ++result.scanned;
        // Tests whether an id came back, not its value, so an id of 0 still counts as added.
        if (ScanProjectFile(doc, file)) {
            ++result.added;
            WriteOutput(OUTPUT_PROJECT, FillArgs(MDText(mdstr::kScanDone), {Num(i)}));
        } else {
            WriteOutput(OUTPUT_PROJECT, FillArgs(MDText(mdstr::kScanFailed), {Num(i)}));
        }
    }
    ReportProgress(PROGRESS_END, 0);
    WriteOutput(OUTPUT_PROJECT, FillArgs(MDText(mdstr::kNewCurves), {Num(result.added)}));
    return result;
}

// Without a shell, or when the folder dialog returns false, no scan starts and the result is a
// default one.
SScanResult OnScanProjects(CTolmirDoc& doc)
{
    IDocumentShell* shell = GetDocumentShell();
    if (!shell)
        return {};
    CString folder;
    if (!shell->PickFolder(MDText(mdstr::kScanTitle), CString(doc.GetPathName().parent_path().string()), folder))
        return {};
    return ScanProjects(doc, std::filesystem::path(folder.ToUtf8()));
}

} // namespace mdcmd
