// The project file (".prj") of CTolmirDoc, in the framework archive's layout of the Windows
// versions (little-endian):
//     u16 magic 0x4D53 ("SM"), u16 document version (282 when written),
//     [263..277] u32 save time | [278..] i64 save time (seconds since 1970 UTC, taken when the
//     write starts), [263..] u16 file kind (2 written; 2 and 3 read),
//     then the objects: the plan (CKaliberplan), [not 0] the mass distribution, [258..] the sheet
//     settings (CSchablonenbau), [260..] the document options (CDocOptions).
// Version 0 files have no header: the plan starts at the first byte. A file of a version above
// ours is read on after a warning, its version in force. Damaged data ends the read in an
// archive exception: the open fails and the document is dropped.

#include "document/DocShell.h"
#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "drawing/sheet/Schablonenbau.h"
#include "foundation/StringTable.h"
#include "foundation/settings/DocOptions.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"
#include "platform/DocumentVersion.h"
#include "rolling/Kaliberplan.h"

#include <ctime>
#include <optional>

namespace {

constexpr std::uint16_t kMagic = 0x4D53;
constexpr std::uint16_t kFileKind = 2;
constexpr std::uint16_t kTimeVersion = 263;     // save time and file kind from here on
constexpr std::uint16_t kLongTimeVersion = 278; // the time as 8 bytes from here on
constexpr std::uint16_t kMassDistVersion = 1;
constexpr std::uint16_t kSheetVersion = 258;
constexpr std::uint16_t kOptionsVersion = 260;

void SetVersion(CArchive& ar, std::uint16_t version)
{
    SetDocumentVersion(version);
    ar.SetDocumentVersion(version);
}

// Skips the save time and reads the file kind; throws for a kind other than 2 or 3 after telling
// the user (the open then fails: a document without a plan is never opened).
void ReadTimeAndKind(CArchive& ar, std::uint16_t version, bool tell)
{
    if (version >= kLongTimeVersion) {
        std::int64_t time = 0;
        ar >> time;
    } else {
        std::uint32_t time = 0;
        ar >> time;
    }
    std::uint16_t kind = 0;
    ar >> kind;
    if (kind != 2 && kind != 3) {
        if (tell)
            if (IDocumentShell* shell = GetDocumentShell())
                shell->ShowMessage(FillArgs(docstr::kUnsupportedKind, {CString(ar.GetFileName()), Num(kind)}), true);
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    }
}

template <class T>
std::unique_ptr<T> ReadRequired(CArchive& ar)
{
    std::unique_ptr<T> object = ar.ReadOwnedObjectAs<T>();
    if (!object)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    return object;
}

// The records whose numbers are all measures, as messages name them. Each is written and read
// under the archive's finite-numbers rule (WriteProject, ReadProject).
constexpr const char* kPlanRecord = "the calibration plan";
constexpr const char* kMassDistRecord = "the mass distribution";
constexpr const char* kSheetRecord = "the sheet";

void WriteFiniteRecord(CArchive& ar, const CObject* record, const char* name)
{
    const CArchive::CFiniteScope finite(ar, name);
    ar.WriteObject(record);
}

template <class T>
std::unique_ptr<T> ReadFiniteRecord(CArchive& ar, const char* name)
{
    const CArchive::CFiniteScope finite(ar, name);
    return ReadRequired<T>(ar);
}

} // namespace

void CTolmirDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        WriteProject(ar);
    else
        ReadProject(ar);
}

void CTolmirDoc::WriteProject(CArchive& ar)
{
    SetVersion(ar, CURRENT_DOCUMENT_VERSION);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    std::lock_guard guard(m_lock);
    if (!m_plan || !m_massDist)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    // A change the rebuild has not reached yet would be written beside the curves of the state
    // before it: the pass runs here first, so the file holds one state.
    FinishPendingRebuild();
    CSchablonenbau sheet;
    sheet.layout = m_sheet.GetLayout();
    sheet.PackLayout();
    ar << kMagic << CURRENT_DOCUMENT_VERSION << now << kFileKind;
    // The numbers of the plan, of the curves and of the sheet are measures: a NaN or an
    // infinity is refused here, as reading refuses it, rather than written into a file that
    // cannot be opened again. The refusal names the value.
    WriteFiniteRecord(ar, m_plan.get(), kPlanRecord);
    WriteFiniteRecord(ar, m_massDist.get(), kMassDistRecord);
    WriteFiniteRecord(ar, &sheet, kSheetRecord);
    CDocOptions options;
    ar.WriteObject(&options);
}

void CTolmirDoc::ReadProject(CArchive& ar)
{
    SetVersion(ar, CURRENT_DOCUMENT_VERSION);
    std::uint16_t word = 0;
    ar >> word;
    std::uint16_t version = 0;
    if (word != kMagic) {
        ar.Unread(2);
    } else {
        ar >> version;
        if (version > CURRENT_DOCUMENT_VERSION)
            if (IDocumentShell* shell = GetDocumentShell())
                shell->ShowMessage(LoadResString(docstr::kNewerVersionHead) + u"\n" +
                                       FillArgs(docstr::kProgramVersion, {Num(version)}) + u"\n" +
                                       LoadResString(docstr::kNewerVersionTail),
                                   false);
    }
    SetVersion(ar, version);
    StopUpdateThread();
    m_massDist.reset();
    if (version >= kTimeVersion)
        ReadTimeAndKind(ar, version, true);
    // A number of the plan, of a curve or of the sheet that is NaN or infinite is damaged
    // data, refused like any other (the same records as WriteProject).
    std::unique_ptr<CKaliberplan> plan = ReadFiniteRecord<CKaliberplan>(ar, kPlanRecord);
    std::lock_guard guard(m_lock);
    m_massDist = version >= kMassDistVersion ? ReadFiniteRecord<CMassenverteilung>(ar, kMassDistRecord)
                                             : std::make_unique<CMassenverteilung>();
    std::unique_ptr<CSchablonenbau> sheet =
        version >= kSheetVersion ? ReadFiniteRecord<CSchablonenbau>(ar, kSheetRecord) : nullptr;
    InstallPlan(std::move(plan));
    EmptySheet();
    if (sheet)
        m_sheet.ApplyLayout(sheet->layout);
    if (version >= kOptionsVersion)
        ReadRequired<CDocOptions>(ar); // read past and dropped: the per-user profiles stay
    if (m_buildOnRead) {
        m_plan->BuildProductsExact();
        m_plan->Build3DProducts();
        m_plan->Build3DToolSegments();
    }
}

bool CTolmirDoc::ReadPlanFromArchive(CTolmirDoc& doc, CArchive& ar)
{
    try {
        SetVersion(ar, CURRENT_DOCUMENT_VERSION);
        std::uint16_t magic = 0, version = 0;
        ar >> magic >> version;
        SetVersion(ar, version);
        if (magic != kMagic || version > CURRENT_DOCUMENT_VERSION)
            return true;
        if (version >= kTimeVersion)
            ReadTimeAndKind(ar, version, false);
        doc.StopUpdateThread();
        doc.m_massDist.reset();
        std::unique_ptr<CKaliberplan> plan;
        plan = ReadFiniteRecord<CKaliberplan>(ar, kPlanRecord);
        std::lock_guard guard(doc.m_lock);
        doc.InstallPlan(std::move(plan));
    } catch (const CArchiveException&) {
        // A file the scan cannot use leaves the document without a plan.
    } catch (const CFileException&) {
    }
    return true;
}
