#pragma once
// The toolkit's critical messages (a widget asked for a negative size, a failed assertion inside
// GTK): collected for the whole run, so that every window test fails on the ones it caused.

#include <string>
#include <vector>

// Installs the collector; call once, before the toolkit starts.
void CollectGtkCriticals();

// The critical messages since the last call, emptying the list.
std::vector<std::string> TakeGtkCriticals();
