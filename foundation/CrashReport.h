#pragma once
// The crash handler: on a fatal signal it writes a text report with a backtrace to the per-user
// state folder and then lets the signal take its default action (the process ends, a core dump is
// written where the system is set up for it).

#include <cstddef>
#include <cstdint>
#include <ctime>

// The report name "crash_<year>-<month>-<day>_<hour>-<minute>-<second>.txt" (month and hour not
// zero-padded, the others two digits, the year four) as a terminated text in `out`; false when
// it does not fit. Signal-safe.
bool FormatCrashReportName(const std::tm& time, char* out, std::size_t size);

// The calendar fields (year, month, day, hour, minute, second) of `seconds` since 1970 counted as
// UTC; weekday, day of the year and the daylight flag are left alone. Signal-safe, unlike localtime.
void CivilTime(std::int64_t seconds, std::tm& out);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS (every
// signal that ends the process for a fault; SIGQUIT, SIGTERM and SIGINT are requests, and
// SIGKILL cannot be caught) on the process and an
// alternate signal stack on the calling thread (so that a stack overflow still gets its report).
// False, and nothing installed, when the state folder cannot be prepared.
bool InstallCrashHandler();
// Restores the handlers and the signal stack that were there before.
void RemoveCrashHandler();
