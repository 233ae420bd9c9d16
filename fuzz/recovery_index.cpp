// The index of the recovery copies, read from the user's state folder at start-up: any text
// gives the lines it can read, never a crash or a hang, and what it gives is written and read
// back unchanged.
#include "FuzzTarget.h"

#include "foundation/RecoveryStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

TOLMIR_FUZZ_TARGET(recovery_index)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto lines = CRecoveryStore::ParseIndex(text);
    const auto again = CRecoveryStore::ParseIndex(CRecoveryStore::FormatIndex(lines));
    if (again.size() != lines.size())
        std::abort();
    for (const auto& [slot, line] : lines) {
        const auto other = again.find(slot);
        if (other == again.end() || other->second.savedAt != line.savedAt || other->second.title != line.title ||
            other->second.original != line.original || other->second.copy != line.copy)
            std::abort();
    }
    return 0;
}
