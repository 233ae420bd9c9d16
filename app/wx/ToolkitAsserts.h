#pragma once
// Failed checks of the toolkit (its assertions). Each one is a fault of ours, but never a reason
// to end the program: the toolkit's own handler asks in a dialog whose Escape ends the process
// at once (a trap), and the user's unsaved projects with it. The program's handler writes the
// check to the log file and the output pane's "Application" tab and goes on; the window tests
// put their own in its place, which fails the test that raised the check.

#include <wx/string.h>

// The line written for a failed check: "Toolkit check failed: <condition> in <function>
// (<file>:<line>)", then ": <message>" when the check gives one.
wxString ToolkitAssertLine(const wxString& file, int line, const wxString& function, const wxString& condition,
                           const wxString& message);

// Writes the line to the log (severe) and the output pane. Any thread may call it; a check that
// fails while this one is written on the same thread is dropped, never reported in a loop.
void ReportToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message);

// Makes ReportToolkitAssert the toolkit's handler for the rest of the run.
void InstallToolkitAssertReport();
