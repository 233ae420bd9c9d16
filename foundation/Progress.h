#pragma once
// The two process-wide progress callbacks: long work on a worker thread (a CAD import) reports
// a range, a position and two text lines; the shell installs callbacks that show them. Without
// an installed callback a report does nothing, so the layers below the shell and the tests run
// without any display.

#include "platform/CString.h"

#include <cstdint>
#include <functional>

enum ProgressMsg : std::int32_t {
    PROGRESS_CLOSE = 1,         // close the display (value 0)
    PROGRESS_SET_RANGE = 4,     // range 0..value
    PROGRESS_SET_POS = 5,       // position
    PROGRESS_TEXT_MAIN = 8,     // first text line
    PROGRESS_TEXT_DETAIL = 9,   // second text line
    PROGRESS_OPEN_CAD_LOAD = 13 // open the CAD-loading display with range 0..value
};

using ProgressValueCallback = std::function<int(ProgressMsg, int)>;
using ProgressTextCallback = std::function<void(ProgressMsg, const CString&)>;

// Installs or (with an empty function) removes a callback; safe against reports on other threads.
void SetProgressValueCallback(ProgressValueCallback callback);
void SetProgressTextCallback(ProgressTextCallback callback);

// The installed value callback's result, or 0 when none is installed.
int ReportProgress(ProgressMsg msg, int value);
void ReportProgressText(ProgressMsg msg, const CString& text);
