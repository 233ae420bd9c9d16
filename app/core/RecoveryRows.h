#pragma once
// The rows of the recovery dialog at start-up, one per recovery copy an earlier run left, in the
// order CAutosave gives them (newest first): the project's title, its file (a text of its own
// for a project that was never saved, and for a copy the index does not describe) and the local
// time of the copy ("%Y-%m-%d %H:%M"; unknown when the index does not tell it). A saved project
// to open again from its file says so in place of the time.

#include "foundation/RecoveryStore.h"
#include "platform/CString.h"

#include <vector>

struct SRecoveryRow {
    CString project;
    CString file;
    CString savedAt;
};

std::vector<SRecoveryRow> RecoveryRows(const std::vector<SRecoveryCopy>& copies);
