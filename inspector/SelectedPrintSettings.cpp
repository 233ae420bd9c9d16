/*
 * Shows the print margins as number rows and stores an edited one in the global print settings.
 * One table ties a row id to its texts and its settings field, and both filling and editing walk
 * that table, so a row is written to the same field it was read from.
 */
#include "inspector/SelectedPrintSettings.h"

#include "foundation/StringTable.h"
#include "foundation/settings/GlobalSettings.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SettingsRules.h"

#include <limits>

IMPLEMENT_DYNCREATE(CSelectedPrintSettings, CSelectedObject)

namespace {
// Explorer entries make this page by its class name.
const bool registeredCSelectedPrintSettings = (CRuntimeClass::Register(RUNTIME_CLASS(CSelectedPrintSettings)), true);
} // namespace

namespace {

// The member pointer lets one loop reach a different field per entry; ids must stay distinct,
// because an edit is matched by id.
struct SMarginRow {
    std::uint64_t id;
    std::uint32_t name;
    std::uint32_t description;
    std::int32_t SPrintSettings::*field;
};

constexpr SMarginRow kMargins[] = {
    {326, 31212, 30334, &SPrintSettings::top},
    {327, 31211, 30333, &SPrintSettings::right},
    {328, 31209, 30331, &SPrintSettings::bottom},
    {329, 31210, 30332, &SPrintSettings::left},
};

} // namespace

void CSelectedPrintSettings::GetName(CString& caption)
{
    caption = LoadResString(30982);
}

void CSelectedPrintSettings::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    const SPrintSettings settings = GetPrintSettings();
    auto group = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30545, nullptr));
    group->Expand();
    for (const SMarginRow& m : kMargins)
        CPropertyGrid::AddNumberWithUnit(m.name, m.description, settings.*m.field, 31339, m.id, group.get(), 0.0,
                                         std::numeric_limits<double>::max(), 0);
    m_pGrid->AddProperty(std::move(group));
}

std::uint32_t CSelectedPrintSettings::OnPropertyChanged(CPropertyItem* row)
{
    if (row)
        for (const SMarginRow& m : kMargins)
            if (m.id == row->GetData()) {
                // Settings are read again at the edit, so the other margins keep their present
                // values, not those from when the rows were filled.
                SPrintSettings settings = GetPrintSettings();
                settings.*m.field = TruncateToInt(RowNumber(*row, settings.*m.field));
                SetPrintSettings(settings);
            }
    // Written for any row, as before.
    SavePrintSettings();
    return 0;
}
