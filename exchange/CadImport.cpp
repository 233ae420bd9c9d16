#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "exchange/step/STEPReader.h"
#include "foundation/StringHelpers.h"
#include "geometry/core/GroupArray.h"
#include "platform/WorkerThread.h"

#include <chrono>
#include <mutex>

namespace {

struct SHooks {
    std::mutex mutex;
    CadImportWaitHook wait;
    CadImportReportHook report;
};

SHooks& Hooks()
{
    static SHooks hooks;
    return hooks;
}

// What the worker shares with the waiting thread; the result is read after the join.
struct SImportJob {
    std::int32_t type = 0;
    CString path;
    std::unique_ptr<CGeo> result;
};

void Report(const CString& text)
{
    CadImportReportHook report;
    {
        std::lock_guard lock(Hooks().mutex);
        report = Hooks().report;
    }
    if (report)
        report(text);
}

void ImportCadFileThread(SImportJob& job)
{
    try {
        if (job.type == FILETYPE_STEP) {
            CSTEPReader reader{job.path.ToUtf8()};
            std::unique_ptr<CGroupArray> group;
            try {
                ReadStepFile(reader, group);
                job.result = std::move(group);
            } catch (const CSTEPException& e) {
                job.result.reset();
                Report(CString(e.GetErrorMessage()));
            }
        }
    } catch (...) {
        // Whatever else a reader throws must not end the process: the import fails.
        job.result.reset();
        AppendCadMessage({job.path, CADMSG_FAILED, -1});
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

bool ImportCadFile(const CString& path, std::int32_t type, std::unique_ptr<CGeo>& result)
{
    result.reset();
    ClearCadMessages();
    if (type == FILETYPE_UNKNOWN) {
        type = GetFileType(ExtensionOf(path));
        if (type == FILETYPE_UNKNOWN) {
            AppendCadMessage({path, CADMSG_AMBIGUOUS_FORMAT, -1});
            return false;
        }
    }

    SImportJob job;
    job.type = type;
    job.path = path;
    CadImportWaitHook wait;
    {
        std::lock_guard lock(Hooks().mutex);
        wait = Hooks().wait;
    }
    platform::CWorkerThread worker([&job] { ImportCadFileThread(job); });
    // Between rounds of the hook the processor is given up until the worker finishes or the
    // hook is due; a quit request ends the rounds, and the worker is still joined.
    while (!worker.Finished()) {
        if (wait && wait())
            break;
        worker.WaitFor(std::chrono::milliseconds(wait ? 10 : 1000));
    }
    worker.Join();

    std::unique_ptr<CGeo> geometry = std::move(job.result);
    for (const SCadMessage& message : CadMessages())
        if (message.IsError())
            return false;
    if (!geometry)
        return false;
    if (geometry->Count(GEO_SPLINE_SURFACE) + geometry->Count(GEO_TRIREP) + geometry->Count(GEO_SPLINE) == 0) {
        AppendCadMessage({path, CADMSG_NO_SURFACE, -1});
        return false;
    }
    result = std::move(geometry);
    return true;
}
