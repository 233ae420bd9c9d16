#pragma once
// The program's version record, filled from the build's project version.

#include "platform/CString.h"

// The value of a key of the version record ("ProductVersion", "FileVersion", "ProductName",
// "CompanyName", "FileDescription"); the empty text for any other key.
CString GetVersionString(const CString& key);

// "ProductVersion" with every "," replaced by "."; computed once.
const CString& GetProductVersion();
