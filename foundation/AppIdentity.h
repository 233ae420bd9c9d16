#pragma once
// The application's identity as other programs see it (the originating system of exported
// files): product name and version text. Set once at start-up, read-only afterwards.

#include "platform/CString.h"

struct SAppIdentity {
    CString productName = CString("Tolmir");
    CString versionText = CString("4.30");
};

const SAppIdentity& GetAppIdentity();
// Start-up only: no reader may run at the same time.
void SetAppIdentity(const SAppIdentity& identity);
