/*
 * Turns recovery copies into display texts in the order given, registering the application's
 * strings first because the fallback texts are loaded from them.
 */
#include "app/core/RecoveryRows.h"

#include "app/core/AppStrings.h"
#include "document/Autosave.h"
#include "platform/InvalidArgException.h"
#include "foundation/TimeFormat.h"

std::vector<SRecoveryRow> RecoveryRows(const std::vector<SRecoveryCopy>& copies)
{
    RegisterAppStrings();
    std::vector<SRecoveryRow> rows;
    rows.reserve(copies.size());
    for (const SRecoveryCopy& copy : copies) {
        SRecoveryRow row;
        row.project = CAutosave::ShownName(copy);
        if (!copy.described)
            row.file = LoadResString(IDS_RECOVERY_UNKNOWN);
        else if (copy.original.empty())
            row.file = LoadResString(IDS_RECOVERY_NOT_SAVED);
        else
            row.file = CString::FromUtf8(copy.original.string());
        // The fallback is set first, so a time of 0 or less, an empty result or the exception
        // below leaves a text in place. A row without a copy skips the formatting and keeps the
        // reopen text.
        row.savedAt = LoadResString(copy.hasCopy ? IDS_RECOVERY_UNKNOWN : IDS_RECOVERY_REOPEN);
        if (copy.hasCopy && copy.savedAt > 0) {
            try {
                const CString shown = FormatTime(copy.savedAt, CString("%Y-%m-%d %H:%M"));
                if (!shown.IsEmpty())
                    row.savedAt = shown;
            } catch (const CInvalidArgException&) {
                // A time without a local form stays unknown.
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
