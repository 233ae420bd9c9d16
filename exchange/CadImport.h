#pragma once
// Reading one CAD file into new geometry. The format's reader runs on a worker thread
// (platform/WorkerThread.h) while the calling thread keeps serving its wait hook (the shell
// pumps its window messages there); the messages of the import are in the CAD message log
// afterwards. So far only STEP (file type 5, or type 0 with a .stp / .step extension) has a
// reader; other types read nothing.

#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <memory>

class CGeo;

// Called round by round while an import waits for its worker; answers true when the
// application is quitting, which ends the wait (the worker is still joined).
using CadImportWaitHook = std::function<bool()>;
// Shows the text of a failed STEP read to the user (a message box in the shell). Called on the
// worker thread; the import ends after it returns.
using CadImportReportHook = std::function<void(const CString&)>;

// Process-wide; empty ones remove them. Install before any import runs.
void SetCadImportHooks(CadImportWaitHook wait, CadImportReportHook report);

// type: a file type code (StringHelpers.h); 0 picks it from the path's extension (code 5 in
// the log when that names no format). True with geometry that holds a surface, a mesh or a
// spline curve; otherwise false, result null, and an error entry in the log except where the
// reader produced nothing without one (a failed STEP read goes to the report hook instead).
bool ImportCadFile(const CString& path, std::int32_t type, std::unique_ptr<CGeo>& result);
