/*
 * Logs on the calling thread, then queues a task that holds its own copy of the text.
 */
#include "foundation/Diagnostics.h"

#include "foundation/Log.h"
#include "foundation/Output.h"
#include "foundation/events/UITaskQueue.h"

void ReportDiagnostic(const CString& text)
{
    LogMessage(LOG_WARNING, text.ToUtf8());
    RunOnMainThread([text] { WriteOutput(OUTPUT_APPLICATION, text); });
}
