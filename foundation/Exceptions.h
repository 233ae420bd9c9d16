#pragma once
// Two kinds of failure, never mixed:
// - Refused data: the input is bad (a damaged or hostile file, a record out of its stored
//   form, a value the user typed that the model cannot take). It is expected, it is the
//   input's fault, and the user is told: a typed exception of the family below, or of
//   CArchiveException, CFileException, the STEP and surface kinds, with a message that says
//   what was refused and where (file, record, position); readers and writers may log it as a
//   numbered message instead. The command that met it is abandoned; nothing loaded half-way
//   survives, nothing already held is lost, and an object that exists is always valid
//   (constructors and loaders check what they take).
// - Program error: our own code broke its contract (an index out of range, a broken
//   invariant, exhausted memory, a failing system call that cannot fail by its documentation).
//   It is std::out_of_range (ThrowSubscript), CInvalidArgException, std::bad_alloc,
//   std::logic_error, std::system_error: never caught and turned into "bad data", never
//   swallowed by a reader's catch-all. It reaches the command-level handler, which reports it
//   as an internal error, or the crash reporter.
// So a reader catches the refused-data kinds it knows and lets everything else pass, and a
// catch (...) is allowed only where the failure is handed on unchanged (a worker thread handing
// its exception to the caller, a destructor that must not throw).
//
// How failures travel, and where each kind is caught:
// - The exception family (CExceptionBase, platform/ExceptionBase.h, the one root of every kind
//   named here but the program errors, and its derived classes below): failures of our own
//   code. Raised where the work fails and caught near the command that started it, which shows
//   DescribeException's text in a message box or on the output pane. Work on worker threads
//   (tessellation, rebuilds) catches in the task and hands the text to ReportDiagnostic
//   (foundation/Diagnostics.h); no exception leaves a thread. The settings files' member,
//   CArchive2Exception, is caught by the settings loaders and savers themselves, which report
//   it (log, output pane) and go on with the values held.
// - CArchiveException and CFileException (platform/ArchiveException.h, members of the family):
//   damaged project data and failing files while a project is read or written. Caught around
//   the whole load or save, which is abandoned: a failed save leaves the target file untouched.
// - CInvalidArgException (platform/InvalidArgException.h) and the std::out_of_range of
//   ThrowSubscript (platform/SubscriptError.h): a caller broke a precondition (an index
//   outside an array, an argument a routine cannot work with). They reach the same command-level
//   handlers as every std exception; other std exceptions (bad_alloc, system_error of a mutex,
//   invalid_argument of constructors) end there too.
// - Result codes, not exceptions: setters of the technology model return 0 changed, 1 unchanged,
//   any other value rejected.
// - The CAD message log, not exceptions: readers and writers of CAD files record numbered
//   messages (file, code, line) and go on where they can; codes that count as errors fail the
//   operation; all messages are shown together after it.
// Every exception of the family carries a message, a code, the source line and the source file,
// and its what() is never empty: an exception raised without a message gets its class's text.
// A catch of CExceptionBase takes every kind of refused data, whatever its layer.
// Kinds raised by a higher layer move beside its code once that layer exists (the surface
// failure is in geometry/surfaces/GeoException.h, the STEP one in exchange/step/STEPException.h,
// the mass-distribution one in massdist/MassDisException.h).

#include "platform/CString.h"
#include "platform/ExceptionBase.h"

#include <cstdint>
#include <exception>
#include <string>

// Raised by the settings archive; the message is the text of the kind.
class CArchive2Exception : public CExceptionBase {
public:
    CArchive2Exception(std::int32_t kind, std::int32_t line = -1, std::string message = {});
    std::string GetErrorMessage() const override;
    std::int32_t Kind() const { return m_kind; }
    // The text that the settings archive gives for a kind.
    static std::string KindText(std::int32_t kind);

private:
    std::int32_t m_kind;
};

// Raised by the fixed index pool when no index is free.
class CMemoryAllocateException : public CExceptionBase {
public:
    explicit CMemoryAllocateException(std::string message = {}, std::int32_t line = 13);
};

namespace sarvo {
// Clipboard failures: 1 could not open, 2 could not empty, 3 could not set the data.
class CClipboardException : public CExceptionBase {
public:
    explicit CClipboardException(std::int32_t kind, std::int32_t line = -1);
    std::int32_t Kind() const { return m_kind; }

private:
    std::int32_t m_kind;
};
} // namespace sarvo

// The text the user sees for a caught exception: the family's GetErrorMessage (for an archive or
// file failure its cause and file), what() of any other std exception ("Not enough memory."
// for bad_alloc, "Unexpected error." when what() is empty).
CString DescribeException(const std::exception& e);
