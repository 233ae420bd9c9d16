#pragma once
// Failures of computations that run on worker threads as well as on the UI thread
// (tessellation, background rebuilds), where no dialog may be opened: the text goes to the log
// and, through the UI task queue, to the "Application" output tab.

#include "platform/CString.h"

// Any thread. Logs the text as a warning and queues it for output channel 12.
void ReportDiagnostic(const CString& text);
