/*
 * Turns a curve command number into a change of the mass distribution's curve list and then
 * reports that change. RunCurveCommand first asks CurveCommandEnabled, then either hands over to
 * the functions that create, import, export or delete curves, or edits the selected curve itself.
 * Changes follow one order: edit the list under CCPOwnerLock, note the ids of the curves touched,
 * let the lock go, then post or send a CMDCurveChangedEvent. Events name curves by id because an
 * index shifts when the list changes. For files, ImportCurveFiles takes its points from
 * ReadCurveFile, and ExportMassDistribution passes those of ExportPoints to WriteCurveFile.
 */
#include "document/MassDistCommands.h"

#include "document/DocShell.h"
#include "document/DocStrings.h"
#include "document/MassDistStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/Output.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "platform/CLocaleNumbers.h"
#include "platform/RegularFile.h"
#include "platform/SafeWrite.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <cmath>
#include <ctime>
#include <istream>

namespace mdcmd {

namespace {

// A proposed file name longer than the dialogs take is cut.
constexpr int kMaxProposedName = 260;

void PostCurves(CMassenverteilung* md, std::vector<std::int32_t> ids, CMDCurveChangedEvent::EKind kind)
{
    // The event is handed over by unique_ptr, so it outlives this call; SendCurves instead lends a
    // local event that is gone once it returns.
    CEventManager::PostEvent(std::make_unique<CMDCurveChangedEvent>(md, std::move(ids), kind));
}

void SendCurves(CMassenverteilung* md, std::vector<std::int32_t> ids, CMDCurveChangedEvent::EKind kind)
{
    CMDCurveChangedEvent event(md, std::move(ids), kind);
    CEventManager::SendEvent(event);
}

void RedrawAll()
{
    // Without a shell, as in a headless run, there are no views and the call does nothing.
    if (IDocumentShell* shell = GetDocumentShell())
        shell->UpdateAllDocumentViews(kCurveViewHint);
}

void ShowMessage(const CString& text, bool error)
{
    if (IDocumentShell* shell = GetDocumentShell())
        shell->ShowMessage(text, error);
}

std::filesystem::path ToPath(const CString& path)
{
    // The path is built from UTF-8 bytes, so names outside ASCII depend on the file system taking
    // UTF-8.
    return std::filesystem::path(path.ToUtf8());
}

// Sets the shown flag of the curves for which `shown` answers differently from their flag; the
// ids of those changed.
template <class F>
std::vector<std::int32_t> SetShown(CMassenverteilung& md, F shown)
{
    std::vector<std::int32_t> changed;
    CMasListArray& curves = md.Curves();
    for (std::int64_t i = 0; i < curves.GetSize(); ++i) {
        CMasListItem& c = curves[i];
        const std::int32_t want = shown(i) ? 1 : 0;
        // Both sides are compared as yes or no, so a stored flag of any nonzero value counts as
        // shown. A curve already in the wanted state is left out of the result, and an empty
        // result tells the caller that no event is needed.
        if ((c.GetProperties().bVisible != 0) == (want != 0))
            continue;
        SMDCurveProps props = c.GetProperties();
        props.bVisible = want;
        c.SetProperties(props);
        changed.push_back(c.GetId());
    }
    return changed;
}

void SetSelected(CMasListItem& curve, bool selected)
{
    SMDCurveProps props = curve.GetProperties();
    props.bSelected = selected ? 1 : 0;
    curve.SetProperties(props);
}

// The page for the curve now at `index` (0 past the end); none left: the pane is cleared.
void ShowPageAt(CTolmirDoc& doc, CMassenverteilung& md, std::int64_t index)
{
    // The caller holds the document lock, since the list is read and a selection flag is written
    // here.
    IDocumentShell* shell = GetDocumentShell();
    CMasListArray& curves = md.Curves();
    if (curves.GetSize() == 0) {
        if (shell)
            shell->ClearProperties();
        return;
    }
    // After a removal the index names the curve that moved up. With 4 curves, removing index 1
    // shows the former index 2; removing index 3 leaves 3 curves, so 3 >= 3 and the page goes to
    // index 0.
    if (index >= curves.GetSize())
        index = 0;
    SetSelected(curves[index], true);
    if (shell)
        shell->ShowCurvePage(doc, curves[index].GetId());
}

// The points a curve shows: derived with its filters, else without them.
CPoint2DArray ExportPoints(const CMasListItem& curve)
{
    // The derivation runs on a copy, so exporting changes neither the filters nor the derived
    // points of the curve in the list.
    CMasListItem copy(curve);
    copy.UpdateDerived(true);
    // Filters can leave no points at all. They are then dropped from the copy and the points
    // derived again, so the result is empty only if the curve gives none without filters either.
    if (copy.GetDerivedPoints().GetSize() == 0 && !copy.GetFilters().m_filters.empty()) {
        copy.SetFilters(CFilterArray());
        copy.UpdateDerived(true);
    }
    return copy.GetDerivedPoints();
}

} // namespace

bool IsCurveCommand(std::int32_t command)
{
    // The numbers between the two ranges belong to neither: 20600 is refused, as is 20000, which
    // derives curves.
    return (command >= ID_COLD_WARM && command <= ID_DELETE_ALL) ||
           (command >= ID_ONLY_THIS && command <= ID_SHIFT_CURVE);
}

bool CurveCommandEnabled(CTolmirDoc* doc, std::int32_t command)
{
    if (!doc || !IsCurveCommand(command))
        return false;
    CCPOwnerLock lock(doc);
    CMassenverteilung* md = doc->GetMassenverteilung();
    if (!md)
        return false;
    const CMasListArray& curves = md->Curves();
    // IsCurveCommand has already passed, so a number up to 20556 can only be from the first range.
    // Those commands need no selection.
    if (command <= ID_DELETE_ALL) {
        if (command != ID_DELETE_ALL)
            return true;
        // Deleting all is offered once one curve has a type outside the seven values
        // MDTYPE_FINISHED to MDTYPE_FINISHED + 6; an empty list disables it.
        for (std::int64_t i = 0; i < curves.GetSize(); ++i) {
            const std::int32_t type = curves[i].GetProperties().nType;
            if (type < MDTYPE_FINISHED || type > MDTYPE_FINISHED + 6)
                return true;
        }
        return false;
    }
    // The second range acts on the first selected curve, so without a selection all of its
    // commands are disabled.
    const std::int64_t selected = curves.FirstSelected();
    if (selected < 0)
        return false;
    const std::int32_t type = curves[selected].GetProperties().nType;
    if (command == ID_CURVE_DELETE)
        return type != MDTYPE_FINISHED;
    // The envelope is the curve that superimposing produces, so it cannot be superimposed on
    // itself.
    if (command == ID_SUPERIMPOSE)
        return type != MDTYPE_ENVELOPE;
    return true;
}

bool RunCurveCommand(CTolmirDoc& doc, std::int32_t command)
{
    // This also refuses a project without a mass distribution, which is why md is used below
    // without a null test.
    if (!CurveCommandEnabled(&doc, command))
        return false;
    CMassenverteilung* md = doc.GetMassenverteilung();
    switch (command) {
    case ID_COLD_WARM:
        // The cold or warm display is a global switch and no property of a curve, so it is
        // announced as a settings change instead of a curve change.
        SetMassDistColdDisplay(!IsMassDistColdDisplay());
        CEventManager::PostEvent(
            std::make_unique<CProjectSettingsChangedEvent>(&doc, CProjectSettingsChangedEvent::SETTING_DISPLAY));
        return true;
    case ID_SHOW_ALL:
    case ID_HIDE_ALL: {
        std::vector<std::int32_t> changed;
        {
            // The inner block ends the lock before the event is posted and the views are redrawn.
            CCPOwnerLock lock(&doc);
            changed = SetShown(*md, [command](std::int64_t) { return command == ID_SHOW_ALL; });
        }
        if (!changed.empty()) {
            PostCurves(md, std::move(changed), CMDCurveChangedEvent::KIND_DATA);
            RedrawAll();
        }
        return true;
    }
    case ID_MD_NONE:
        return true;
    case ID_NEW_CURVE:
        NewEmptyCurve(doc);
        RedrawAll();
        return true;
    case ID_IMPORT_CURVE:
        ImportMassDistribution(doc);
        RedrawAll();
        return true;
    case ID_DELETE_ALL:
        DeleteAllCurves(doc);
        RedrawAll();
        return true;
    default:
        break;
    }

    // The selected curve's commands.
    CCPOwnerLock lock(&doc);
    CMasListArray& curves = md->Curves();
    const std::int64_t a = curves.FirstSelected();
    // The check at the top gave its lock back, so the selection is looked up and tested again
    // under this one.
    if (a < 0)
        return false;
    // The id is taken now because the index may name another curve after a move or a removal.
    const std::int32_t c = curves[a].GetId();
    switch (command) {
    case ID_ONLY_THIS: {
        std::vector<std::int32_t> changed = SetShown(*md, [a](std::int64_t i) { return i == a; });
        if (changed.empty())
            return true;
        lock.Release();
        PostCurves(md, std::move(changed), CMDCurveChangedEvent::KIND_DATA);
        break;
    }
    case ID_SHOW_HIDE: {
        SMDCurveProps props = curves[a].GetProperties();
        props.bVisible = props.bVisible ? 0 : 1;
        curves[a].SetProperties(props);
        lock.Release();
        PostCurves(md, {c}, CMDCurveChangedEvent::KIND_DATA);
        break;
    }
    case ID_CURVE_UP:
    case ID_CURVE_DOWN:
        md->MoveCurve(a, command == ID_CURVE_UP ? -1 : 1);
        doc.SetModifiedFlag();
        // The lock goes before the event is sent, so that handlers do not run while this function
        // still holds it. The other cases keep the same order.
        lock.Release();
        SendCurves(md, {c}, CMDCurveChangedEvent::KIND_ORDER);
        break;
    case ID_CURVE_COPY: {
        const std::int64_t index = md->DuplicateCurve(a);
        // The selection moves from the original to the copy, so that a following command acts on
        // the copy. This relies on the original still being at index a after the duplication.
        SetSelected(curves[a], false);
        SetSelected(curves[index], true);
        const std::int32_t copy = curves[index].GetId();
        doc.SetModifiedFlag();
        lock.Release();
        SendCurves(md, {copy}, CMDCurveChangedEvent::KIND_ADDED);
        if (IDocumentShell* shell = GetDocumentShell())
            shell->ShowCurvePage(doc, copy);
        break;
    }
    case ID_CURVE_DELETE:
        md->RemoveCurve(a);
        doc.SetModifiedFlag();
        lock.Release();
        SendCurves(md, {c}, CMDCurveChangedEvent::KIND_ORDER);
        {
            // The list is locked again because the page is chosen from it after the event has been
            // sent.
            CCPOwnerLock again(&doc);
            ShowPageAt(doc, *md, a);
        }
        break;
    case ID_DELETE_LABELS:
        curves[a].ClearMeasureLabels();
        doc.SetModifiedFlag();
        lock.Release();
        PostCurves(md, {c}, CMDCurveChangedEvent::KIND_DATA);
        break;
    case ID_EXPORT_CURVE:
        // The export takes the lock itself and opens a dialog; holding the lock here would block
        // the rebuild thread for as long as the dialog is open. Nothing in the list changes, so
        // the redraw is skipped.
        lock.Release();
        ExportMassDistribution(doc, a);
        return true;
    case ID_SUPERIMPOSE: {
        // This must be found out before Superimpose, which may add the envelope. The answer
        // decides whether the event reports an added curve or new data in an existing one.
        bool hullExisted = false;
        for (std::int64_t i = 0; i < curves.GetSize(); ++i)
            hullExisted |= curves[i].GetProperties().nType == MDTYPE_ENVELOPE;
        const std::int64_t hull = md->Superimpose(a);
        // A negative index means there is no envelope to report. The command still counts as run,
        // but sends no event and redraws nothing.
        if (hull < 0)
            return true;
        const std::int32_t hullId = curves[hull].GetId();
        doc.SetModifiedFlag();
        lock.Release();
        SendCurves(md, {hullId}, hullExisted ? CMDCurveChangedEvent::KIND_DATA : CMDCurveChangedEvent::KIND_ADDED);
        break;
    }
    case ID_SHIFT_CURVE:
    default:
        return true;
    }
    // Reached only by the cases that changed something; the others have returned already.
    RedrawAll();
    return true;
}

std::int32_t NewEmptyCurve(CTolmirDoc& doc)
{
    // Stays -1 when there is no mass distribution, which callers can tell from a new curve's id.
    std::int32_t id = -1;
    CMassenverteilung* md = nullptr;
    {
        CCPOwnerLock lock(&doc);
        md = doc.GetMassenverteilung();
        CKaliberplan* plan = doc.GetKaliberplan();
        if (!md)
            return -1;
        // Both values stay 0 without a plan. With a finished length of 800 and a stock area of
        // 5000 the curve runs from (0, 2500) to (800, 2500).
        double length = 0.0;
        double half = 0.0;
        if (plan) {
            if (const CWalzprodukt* last = plan->GetLastProduct())
                length = last->TotalLength();
            if (const CAusgangsmaterial* stock = plan->GetStock())
                half = stock->AreaOfSize(stock->GetSize(0, 0)) / 2.0;
        }
        if (!std::isfinite(length) || !std::isfinite(half))
            length = half = 0.0; // the plan gives no finite line: the curve starts flat at 0
        SMDCurveProps props;
        props.strName = MDText(mdstr::kUnnamed);
        props.nColor = 255;
        props.nTime = static_cast<std::int64_t>(std::time(nullptr));
        const CMasListArray& curves = md->Curves();
        for (std::int64_t i = 0; i < curves.GetSize(); ++i) {
            const CMasListItem& c = curves[i];
            // The new curve takes its start from the first finished-product curve that has points,
            // so the two line up; without one the default start stays.
            if (c.GetProperties().nType == MDTYPE_FINISHED && c.GetPoints().GetSize() > 0) {
                props.dStart = c.GetPoints().Points().front().x;
                break;
            }
        }
        CMasListItem curve(md, props);
        curve.PointsForUpdate().Points() = {CPoint2D(0.0, half), CPoint2D(length, half)};
        id = curve.GetId();
        md->InsertCurve(md->Curves().GetSize(), curve);
        doc.SetModifiedFlag();
    }
    PostCurves(md, {id}, CMDCurveChangedEvent::KIND_ADDED);
    return id;
}

std::string FormatCurveFile(const CPoint2DArray& points)
{
    std::string text;
    // 16 bytes a point is only an estimate to save reallocations: (0.5, 2500) becomes "0.5;2500"
    // and CR LF, 10 bytes. "%g" keeps six significant digits, so 1234.5678 is written as 1234.57
    // and reads back rounded.
    text.reserve(static_cast<std::size_t>(points.GetSize()) * 16);
    // The format's line ends are CR LF, and numbers never take the user's decimal comma.
    for (const CPoint2D& p : points.Points())
        text += platform::FormatC("%g;%g\r\n", p.x, p.y);
    return text;
}

bool WriteCurveFile(const std::filesystem::path& path, const CPoint2DArray& points)
{
    // The reader stops at a point that is not two finite numbers: such a file would not read back.
    if (!AllPointsFinite(points))
        return false;
    const std::string text = FormatCurveFile(points);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The result of WriteFileSafely tests true on failure, hence the negation.
    return !platform::WriteFileSafely(path, bytes, 0644);
}

std::optional<SCurveFile> ReadCurveFile(const std::filesystem::path& path)
{
    // A FIFO or a device named as a curve file is refused before anything waits on it.
    const platform::SRegularFile opened = platform::OpenRegularFile(path.c_str());
    if (opened.fd < 0)
        return std::nullopt;
    platform::CRegularFileStreamBuf buffer(opened.fd);
    std::istream in(&buffer);
    SCurveFile file;
    // A file that opens but holds too few points still gives a result, with its points unset.
    // Callers therefore have two cases to test: no result, and a result without points.
    file.points = CMassenverteilung::ImportCurveFromText(in, kMaxCurveFilePoints, &file.truncated);
    return file;
}

std::vector<std::int32_t> ImportCurveFiles(CTolmirDoc& doc, const std::vector<CString>& paths)
{
    std::vector<std::int32_t> ids;
    CMassenverteilung* md = doc.GetMassenverteilung();
    if (!md)
        return ids;
    for (const CString& path : paths) {
        const std::filesystem::path file = ToPath(path);
        std::optional<SCurveFile> read = ReadCurveFile(file);
        if (!read) {
            ShowMessage(FillArgs(MDText(mdstr::kCannotOpen), {path}), true);
            // A file that fails does not end the import; the remaining ones are still read.
            continue;
        }
        if (read->truncated)
            WriteOutput(OUTPUT_PROJECT, FillArgs(MDText(mdstr::kPointCapReached),
                                                 {Num(static_cast<std::int64_t>(kMaxCurveFilePoints)), path}));
        // A file with too few points is passed over without a message.
        if (!read->points)
            continue;
        SMDCurveProps props;
        props.strName = CString(file.filename().string());
        props.nColor = 255;
        props.nTime = static_cast<std::int64_t>(std::time(nullptr));
        // Read before the points are moved into the curve below. The list cannot be empty here, as
        // points are only set from two upwards.
        props.dStart = read->points->Points().front().x;
        // Locked for one file at a time and only after reading it, so slow file access never holds
        // up the rebuild thread.
        CCPOwnerLock lock(&doc);
        CMasListItem curve(md, props);
        curve.PointsForUpdate() = std::move(*read->points);
        ids.push_back(curve.GetId());
        const std::int64_t index = md->Curves().GetSize();
        md->InsertCurve(index, curve);
        // Works by index, so the curve has to be in the list first.
        md->ApplyProfileToCurve(index);
        doc.SetModifiedFlag();
    }
    // One event covers all the files; none is sent when no curve was added.
    if (!ids.empty())
        SendCurves(md, ids, CMDCurveChangedEvent::KIND_ADDED);
    return ids;
}

bool ImportMassDistribution(CTolmirDoc& doc)
{
    IDocumentShell* shell = GetDocumentShell();
    if (!shell)
        return false;
    SFileDialogSpec spec;
    spec.filter = MDText(mdstr::kCurveFilter);
    spec.title = MDText(mdstr::kImportTitle);
    std::vector<CString> paths;
    if (!shell->OpenFilesDialog(spec, paths))
        return false;
    return !ImportCurveFiles(doc, paths).empty();
}

bool ExportMassDistribution(CTolmirDoc& doc, std::int64_t index)
{
    CPoint2DArray points;
    SFileDialogSpec spec;
    {
        CCPOwnerLock lock(&doc);
        CMassenverteilung* md = doc.GetMassenverteilung();
        // The index comes from outside this lock, so it is checked against the list as it is now.
        if (!md || index < 0 || index >= md->Curves().GetSize())
            return false;
        const CMasListItem& curve = md->Curves()[index];
        spec.name = curve.GetProperties().strName.Left(kMaxProposedName);
        // The points are copied out under the lock, so the dialogs and the writing below need no
        // access to the list.
        points = ExportPoints(curve);
    }
    if (points.GetSize() == 0)
        return false;
    IDocumentShell* shell = GetDocumentShell();
    if (!shell)
        return false;
    // WriteCurveFile refuses such points too, but checking here spares the user the save dialog
    // and names the real cause instead of reporting that the file could not be created.
    if (!AllPointsFinite(points)) {
        const CString text = FillArgs(MDText(mdstr::kNotFinite), {spec.name});
        WriteOutput(OUTPUT_PROJECT, text);
        shell->ShowMessage(text, true);
        return false;
    }
    spec.filter = MDText(mdstr::kCurveFilter);
    spec.title = MDText(mdstr::kExportTitle);
    CString path;
    if (!shell->SaveFileDialog(spec, path))
        return false;
    if (WriteCurveFile(ToPath(path), points))
        return true;
    // A file that cannot be created must not pass for a saved curve.
    const CString text = FillArgs(MDText(mdstr::kCannotCreate), {path});
    WriteOutput(OUTPUT_PROJECT, text);
    shell->ShowMessage(text, true);
    return false;
}

bool DeleteAllCurves(CTolmirDoc& doc)
{
    IDocumentShell* shell = GetDocumentShell();
    // The question comes before the lock is taken, so nothing waits on the user's answer. Without
    // a shell nobody can confirm, and nothing is deleted.
    if (!shell || !shell->AskOkCancel(MDText(mdstr::kDeleteAllAsk)))
        return false;
    std::vector<std::int32_t> removed;
    CMassenverteilung* md = nullptr;
    {
        CCPOwnerLock lock(&doc);
        md = doc.GetMassenverteilung();
        if (!md)
            return false;
        // Going from last to first keeps the indices still to be visited valid after each removal.
        for (std::int64_t i = md->Curves().GetSize() - 1; i >= 0; --i) {
            const CMasListItem& c = md->Curves()[i];
            if (c.GetProperties().nType == MDTYPE_FINISHED)
                continue;
            // The id must be noted before RemoveCurve, since c refers to the entry that is about
            // to go.
            removed.push_back(c.GetId());
            md->RemoveCurve(i);
        }
        if (!removed.empty())
            doc.SetModifiedFlag();
    }
    if (removed.empty())
        return false;
    PostCurves(md, removed, CMDCurveChangedEvent::KIND_DELETED);
    return true;
}

} // namespace mdcmd
