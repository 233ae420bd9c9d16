#pragma once
// Progress of long operations (CAD import, mass-distribution derivation, project scans). The
// shell installs two callbacks that drive its progress window; without them every report is
// answered "not handled" and does nothing. Any thread may report.

#include "platform/CString.h"

#include <cstdint>
#include <functional>

// The messages, as the progress window reads them.
enum ProgressMsg : std::int32_t {
    PROGRESS_END = 1,          // close the window
    PROGRESS_SHOW = 2,
    PROGRESS_HIDE = 3,
    PROGRESS_SET_UPPER = 4,    // value: the range's upper bound (the lower one stays)
    PROGRESS_SET_POS = 5,      // value: the position
    PROGRESS_POS_TO_UPPER = 6,
    PROGRESS_TITLE = 7,        // text
    PROGRESS_DESCRIPTION = 8,  // text
    PROGRESS_LABEL2 = 9,       // text
    PROGRESS_MASS_DISTRIBUTION = 10, // preset title and description (value: 0 position 0, > 0 upper bound)
    PROGRESS_SCAN_PROJECTS = 12,
    PROGRESS_LOAD_CAD = 13,
    PROGRESS_SURFACES = 14,
    PROGRESS_WIREFRAME = 15,
};

// Each answers nonzero when it handled the message.
using ProgressValueCallback = std::function<int(ProgressMsg, std::int32_t)>;
using ProgressTextCallback = std::function<int(ProgressMsg, const CString&)>;

// Installs both (empty ones remove them).
void SetProgressCallbacks(ProgressValueCallback value, ProgressTextCallback text);

// Calls the installed callback; 0 without one.
int ReportProgress(ProgressMsg msg, std::int32_t value);
int ReportProgressText(ProgressMsg msg, const CString& text);
