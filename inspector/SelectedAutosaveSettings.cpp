/*
 * Shows one number row in minutes for a setting that is held in seconds. FillPropertyGrid divides
 * by 60 when it builds the row, and OnPropertyChanged multiplies by 60 before storing, so both
 * directions must use the same factor.
 */
#include "inspector/SelectedAutosaveSettings.h"

#include "foundation/StringTable.h"
#include "foundation/settings/AutosaveInterval.h"
#include "inspector/InspectorStrings.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SettingsRules.h"

#include <cmath>

IMPLEMENT_DYNCREATE(CSelectedAutosaveSettings, CSelectedObject)

namespace {
// Explorer entries make this page by its class name.
const bool registeredCSelectedAutosaveSettings =
    (CRuntimeClass::Register(RUNTIME_CLASS(CSelectedAutosaveSettings)), true);

constexpr double kSecondsPerMinute = 60.0;
} // namespace

void CSelectedAutosaveSettings::GetName(CString& caption)
{
    RegisterInspectorStrings();
    caption = LoadResString(32770);
}

void CSelectedAutosaveSettings::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    RegisterInspectorStrings();
    // The group owns itself through this pointer until AddProperty takes it over; interval is a
    // bare pointer into it, so it is set up before the move.
    auto group = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(32771, nullptr));
    group->Expand();
    CNumberWithUnitProp* interval = CPropertyGrid::AddNumberWithUnit(
        32772, 32773, GetAutosaveInterval() / kSecondsPerMinute, 32774, ROW_INTERVAL, group.get(), 0.0,
        kAutosaveMaxSeconds / kSecondsPerMinute, 0);
    interval->m_step = 1.0;
    interval->m_decimals = 1;
    interval->m_refusal = LoadResString(32775);
    m_pGrid->AddProperty(std::move(group));
}

std::uint32_t CSelectedAutosaveSettings::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || row->GetData() != ROW_INTERVAL)
        return 0;
    // Minutes may be fractional: 1.5 becomes 90 seconds, and one decimal step of 0.1 is 6 seconds.
    const double minutes = RowNumber(*row, -1.0);
    // The row's limits refuse what lies outside; the setting checks again.
    SetAutosaveInterval(RoundToInt(minutes * kSecondsPerMinute));
    return 0;
}
