#include "exchange/CadImport.h"
#include "exchange/CadExport.h"
#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/StlMeshCheck.h"
#include "exchange/edx/EdxFile.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesWriter.h"
#include "exchange/stl/STLFile.h"
#include "exchange/step/STEPExport.h"
#include "exchange/step/STEPReader.h"
#include "exchange/vdafs/VDAFile.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "platform/WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <numbers>

namespace {

struct SHooks {
    std::mutex mutex;
    CadImportWaitHook wait;
    CadImportReportHook report;
    std::map<std::int32_t, CadReaderOverride> readers;
};

SHooks& Hooks()
{
    static SHooks hooks;
    return hooks;
}

// Held while an import or export runs; a second operation is refused, not queued, because
// the only way one can start meanwhile is re-entry from the same thread (the wait hook).
std::atomic<bool> g_busy{false};

class CBusyGuard {
public:
    CBusyGuard() : m_owned(!g_busy.exchange(true)) {}
    ~CBusyGuard()
    {
        if (m_owned)
            g_busy.store(false);
    }
    CBusyGuard(const CBusyGuard&) = delete;
    CBusyGuard& operator=(const CBusyGuard&) = delete;
    bool Owned() const { return m_owned; }

private:
    bool m_owned;
};

std::unique_ptr<CGeo> ReadStep(CCadJob& job)
{
    CSTEPReader reader{job.NativePath(), job.StopToken()};
    std::unique_ptr<CGroupArray> group;
    try {
        ReadStepFile(reader, group);
        auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(std::min<std::int64_t>(v, INT32_MAX)); };
        for (const SP21Notice& notice : reader.notices)
            job.Log().Append({CString(notice.keyword), notice.kind, notice.line, clamp(notice.count), clamp(notice.total)});
    } catch (const CSTEPException& e) {
        if (job.Stopped())
            return nullptr;
        job.SetFailureText(CString(e.GetErrorMessage()));
        return nullptr;
    }
    return group;
}

void ImportCadFileThread(CCadJob& job, std::int32_t type, std::unique_ptr<CGeo>& result)
{
    CadReaderOverride reader;
    {
        std::lock_guard lock(Hooks().mutex);
        if (auto it = Hooks().readers.find(type); it != Hooks().readers.end())
            reader = it->second;
    }
    try {
        if (reader)
            result = reader(job);
        else if (type == FILETYPE_STEP)
            result = ReadStep(job);
        else if (type == FILETYPE_STL)
            result = ReadStlFile(job);
        else if (type == FILETYPE_VDA)
            result = ReadVdaFile(job);
        else if (type == FILETYPE_IGES)
            result = ReadIgesFile(job);
        else if (type == FILETYPE_EDX)
            result = ReadEdxFile(job);
    } catch (const std::bad_alloc&) {
        // Memory the data could not back ends the import, not the process.
        result.reset();
        job.Report(CADMSG_FAILED);
    } catch (const CExceptionBase&) {
        // Refused data that a reader did not turn into messages of its own.
        result.reset();
        job.Report(CADMSG_FAILED);
    }
}

CString ExtensionOf(const CString& path)
{
    const int dot = path.ReverseFind(u'.');
    return dot < 0 ? CString() : path.Mid(dot + 1);
}

} // namespace

void SetCadImportHooks(CadImportWaitHook wait, CadImportReportHook report)
{
    std::lock_guard lock(Hooks().mutex);
    Hooks().wait = std::move(wait);
    Hooks().report = std::move(report);
}

void SetCadReaderOverride(std::int32_t type, CadReaderOverride reader)
{
    std::lock_guard lock(Hooks().mutex);
    if (reader)
        Hooks().readers[type] = std::move(reader);
    else
        Hooks().readers.erase(type);
}

bool ImportCadFile(const CString& path, std::int32_t type, std::unique_ptr<CGeo>& result, CCadMessageLog& log)
{
    result.reset();
    log.Clear();
    const CBusyGuard busy;
    if (!busy.Owned()) {
        log.Append({path, CADMSG_BUSY, -1});
        return false;
    }
    if (type == FILETYPE_UNKNOWN) {
        type = GetFileType(ExtensionOf(path));
        if (type == FILETYPE_UNKNOWN) {
            log.Append({path, CADMSG_AMBIGUOUS_FORMAT, -1});
            return false;
        }
    }

    CadImportWaitHook wait;
    CadImportReportHook report;
    {
        std::lock_guard lock(Hooks().mutex);
        wait = Hooks().wait;
        report = Hooks().report;
    }
    // The job is made on the worker, with the worker's stop token; it is read here after the join.
    std::unique_ptr<CGeo> geometry;
    std::unique_ptr<CCadJob> job;
    platform::CWorkerThread worker([&](std::stop_token stop) {
        job = std::make_unique<CCadJob>(path, std::move(stop));
        ImportCadFileThread(*job, type, geometry);
    });
    // Between rounds of the hook the processor is given up until the worker finishes or the
    // hook is due; a quit request stops the read, and the worker is still joined.
    while (!worker.Finished()) {
        if (wait && wait()) {
            worker.RequestStop();
            break;
        }
        worker.WaitFor(std::chrono::milliseconds(wait ? 10 : 1000));
    }
    worker.Join();

    if (job->StopRequested()) {
        job->Stopped();
        geometry.reset();
    }
    const CString failure = job->FailureText();
    log.TakeFrom(job->Log());
    if (!failure.IsEmpty() && report)
        report(failure);
    if (log.HasError() || !geometry)
        return false;
    if (geometry->Count(GEO_SPLINE_SURFACE) + geometry->Count(GEO_TRIREP) + geometry->Count(GEO_SPLINE) == 0) {
        log.Append({path, CADMSG_NO_SURFACE, -1});
        return false;
    }
    result = std::move(geometry);
    return true;
}

SWriterNumbers ExportNumbers(std::int32_t type, std::uint8_t precision, bool decimalPoint)
{
    const int n = precision;
    SWriterNumbers numbers;
    numbers.decimalPoint = decimalPoint;
    switch (type) {
    case FILETYPE_EDX:
    case FILETYPE_IGES:
        numbers.digits = n;
        numbers.integerTolerance = n == 0 ? kFormatIntegerToleranceEdxIges : 1.0 / TenTo(n);
        break;
    case FILETYPE_VDA:
        numbers.digits = std::min(n, 16);
        numbers.integerTolerance = n == 0 ? kFormatIntegerToleranceVda : 1.0 / TenTo(numbers.digits);
        break;
    case FILETYPE_STL:
        numbers.digits = n;
        numbers.integerTolerance = 1.0 / TenTo(n);
        numbers.exactAtZeroDigits = true;
        break;
    default:
        break;
    }
    return numbers;
}

CTridesign StlExportDesign(const S3DExportSettingsTolmir& settings)
{
    return CTridesign(std::max(settings.stl_sektol, CTridesign::kMinSektol),
                      std::max(settings.stl_trisize, CTridesign::kMinTrisize), std::numbers::pi / 6, 1,
                      TRIDESIGN_DEFAULT);
}

namespace {

// The meshes below a geometry that a writer of surfaces and curves leaves out (the VDA-FS writer
// skips hidden members and all below them; the STEP writer looks at every member).
std::int64_t MeshesBelow(const CGeo& geo, bool visibleOnly)
{
    if (visibleOnly && !geo.IsVisible())
        return 0;
    if (geo.IsTrirep())
        return 1;
    std::int64_t n = 0;
    if (const auto* group = dynamic_cast<const CGroupArray*>(&geo))
        for (std::int32_t i = 0; i < group->GetSize(); ++i)
            if (const CGeo* member = group->GetAt(i))
                n += MeshesBelow(*member, visibleOnly);
    return n;
}

// STEP and VDA-FS files as written here hold no meshes: an exported mesh (an imported STL) is
// named in the log, not dropped without a word.
void ReportMeshesLeftOut(CCadJob& job, const CGroupArray& group, std::int32_t type)
{
    if (type != FILETYPE_STEP && type != FILETYPE_VDA)
        return;
    const std::int64_t meshes = MeshesBelow(group, type == FILETYPE_VDA);
    if (meshes == 0)
        return;
    SCadMessage m;
    m.file = CString(type == FILETYPE_STEP ? "STEP" : "VDA-FS");
    m.code = CADMSG_MESH_NOT_WRITTEN;
    m.count = static_cast<std::int32_t>(std::min<std::int64_t>(meshes, INT32_MAX));
    job.Log().Append(m);
}

// Faces the merged mesh lost (narrower than the weld, not meshed) and triangles it holds away
// from every face (a gap closed wrongly) are named in the log: the file is written all the same.
void ReportStlMeshOff(CCadJob& job, const SStlMeshCheck& check)
{
    if (check.facesOff > 0)
        job.Log().Append({CString("faces in the STL mesh"), CADMSG_DROPPED, -1, check.facesOff, check.faces});
    if (check.trianglesOff > 0)
        job.Log().Append(
            {CString("STL triangles off the faces"), CADMSG_DROPPED, -1, check.trianglesOff, check.triangles});
}

} // namespace

void ExportCadFile(CGroupArray* group, const CString& path, std::int32_t type, const S3DExportSettingsTolmir& settings,
                   CCadMessageLog& log, std::stop_token stop)
{
    log.Clear();
    const CBusyGuard busy;
    if (!busy.Owned()) {
        log.Append({path, CADMSG_BUSY, -1});
        return;
    }
    if (!group)
        return;
    CCadJob job(path, std::move(stop));
    const SWriterNumbers numbers = ExportNumbers(type, settings.precision, settings.decimal_point);
    ReportMeshesLeftOut(job, *group, type);
    try {
        if (type == FILETYPE_STL) {
            // Meshed as a copy: the export's meshes (of its design) stay off the user's surfaces,
            // and the meshes they carry stay as they are, so an export changes nothing it exports.
            CGroupArray copy(*group);
            std::unique_ptr<CTrirep> mesh = MergeTrireps(copy, StlExportDesign(settings));
            // A mesh the weld left without triangles (a part narrower than the weld) is named
            // as lost faces, and the writer reports the empty geometry: no file, not silence.
            if (mesh) {
                ReportStlMeshOff(job, CheckStlMesh(copy, *mesh));
                WriteStlFile(job, *mesh, settings.stl_export_ascii, numbers);
            }
        } else if (type == FILETYPE_VDA) {
            WriteVdaFile(job, *group, numbers);
        } else if (type == FILETYPE_IGES) {
            SIgesWriteOptions options;
            options.digits = numbers.digits;
            options.integerTolerance = numbers.integerTolerance;
            options.exportNurbs = settings.export_nurbs;
            options.export3dBoundary = settings.export_3d_boundary;
            WriteIgesFile(job, *group, options);
        } else if (type == FILETYPE_EDX) {
            WriteEdxFile(job, *group, numbers);
        } else if (type == FILETYPE_STEP) {
            const CSTEPReader reader(job.NativePath(), job.StopToken());
            WriteStepFile(reader, *group, job); // a STEP failure is logged as code 10 below
        }
    } catch (const std::bad_alloc&) {
        job.Report(CADMSG_FAILED);
    } catch (const CExceptionBase&) {
        job.Report(CADMSG_FAILED);
    }
    log.TakeFrom(job.Log());
}
