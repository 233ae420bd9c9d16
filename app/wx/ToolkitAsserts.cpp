/*
 * Turns a failed toolkit check into one line of text and sends it first to the log, then to the
 * output pane, and returns normally so that the caller goes on.
 */
#include "app/wx/ToolkitAsserts.h"

#include "app/wx/WxText.h"
#include "foundation/Log.h"
#include "foundation/Output.h"

#include <wx/debug.h>

wxString ToolkitAssertLine(const wxString& file, int line, const wxString& function, const wxString& condition,
                           const wxString& message)
{
    wxString text = wxString::Format("Toolkit check failed: %s in %s (%s:%d)", condition, function, file, line);
    if (!message.empty())
        text << ": " << message;
    return text;
}

void ReportToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message)
{
    // One flag per thread, so a report on one thread doesn't suppress another's; a check failing
    // inside the calls below re-enters here and returns.
    thread_local bool reporting = false;
    if (reporting)
        return;
    reporting = true;
    const CString text = FromWx(ToolkitAssertLine(file, line, function, condition, message));
    LogMessage(LOG_SEVERE, text);
    WriteOutput(OUTPUT_APPLICATION, text);
    reporting = false;
}

void InstallToolkitAssertReport()
{
    wxSetAssertHandler(ReportToolkitAssert);
}
