#pragma once
// The CAD import and export driver: one file read into new geometry, or geometry written as one
// file, each as a job (exchange/CadJob.h) whose messages go to the caller's log.
//
// - Import: the format's reader runs on the platform's worker (platform/WorkerThread.h) while
//   the calling thread keeps serving its wait hook (the shell pumps its window messages there).
//   When the hook reports that the application is quitting, the driver asks the reader to stop
//   and joins it: the read ends at its next progress point with code 8 and yields nothing.
// - Only one import or export runs at a time in the process: a call while one runs (an import
//   started from the wait hook, an export during an import) logs code 27 and returns at once.
//   Readers used directly (ReadStlFile) take their own job and are not limited so.
// - The caller's log is emptied at the start; the job's entries are handed to it at the end.
// - A failed STEP read is shown through the report hook, on the caller's thread after the join.

#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

class CCadJob;
class CCadMessageLog;
class CGeo;
class CGroupArray;
struct S3DExportSettingsTolmir;

// Called round by round while an import waits for its worker; answers true when the
// application is quitting, which stops the read (the worker is still joined).
using CadImportWaitHook = std::function<bool()>;
// Shows the text of a failed STEP read to the user (a message box in the shell); called on the
// importing thread after the worker has ended.
using CadImportReportHook = std::function<void(const CString&)>;

// Process-wide; empty ones remove them. Install before any import runs.
void SetCadImportHooks(CadImportWaitHook wait, CadImportReportHook report);

// A reader in place of the built-in one of a file type, for tests of the driver's own duties
// (waiting, stopping, the one-at-a-time rule); an empty one restores the built-in reader.
using CadReaderOverride = std::function<std::unique_ptr<CGeo>(CCadJob&)>;
void SetCadReaderOverride(std::int32_t type, CadReaderOverride reader);

// type: a file type code (StringHelpers.h); 0 picks it from the path's extension (code 5 when
// that names no format). True with geometry that holds a surface, a mesh or a spline curve;
// otherwise false, result null, and an error entry in the log except where the reader produced
// nothing without one (a failed STEP read goes to the report hook instead).
bool ImportCadFile(const CString& path, std::int32_t type, std::unique_ptr<CGeo>& result, CCadMessageLog& log);

// Writes the group in the format of `type` (1 EDX, 2 IGES, 3 VDA-FS, 4 STL, 5 STEP) with the digits, integer
// tolerance and mesh settings of the profile. Writers replace the target through
// platform::CSafeFile: a failed or stopped export keeps the old file. Results only in the log;
// meshes that STEP and VDA-FS cannot hold are counted there (code 31).
void ExportCadFile(CGroupArray* group, const CString& path, std::int32_t type, const S3DExportSettingsTolmir& settings,
                   CCadMessageLog& log, std::stop_token stop = {});
