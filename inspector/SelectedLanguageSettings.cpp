/*
 * Fills one group with a radio row per interface language and turns a ticked row back into the
 * stored number. The row's data id carries the choice both ways: filling selects ID_FIRST plus the
 * language, and a change subtracts ID_FIRST again, then updates the global settings before saving
 * them.
 */
#include "inspector/SelectedLanguageSettings.h"

#include "foundation/StringTable.h"
#include "foundation/settings/GlobalSettings.h"
#include "inspector/PropertyGrid.h"

IMPLEMENT_DYNCREATE(CSelectedLanguageSettings, CSelectedObject)

namespace {
// Explorer entries make this page by its class name.
const bool registeredCSelectedLanguageSettings = (CRuntimeClass::Register(RUNTIME_CLASS(CSelectedLanguageSettings)), true);
} // namespace

namespace {

constexpr SPropertyOption kLanguages[] = {
    {30836, -1, 0, 353, 30253}, {30831, -1, 0, 354, 30248}, {30833, -1, 0, 355, 30250}, {30837, -1, 0, 356, 30254},
    {30832, -1, 0, 357, 30249}, {30835, -1, 0, 358, 30252}, {30834, -1, 0, 359, 30251}, {30830, -1, 0, 360, 30247},
};

} // namespace

void CSelectedLanguageSettings::GetName(CString& caption)
{
    caption = LoadResString(30936);
}

void CSelectedLanguageSettings::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    auto group = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30541, nullptr));
    group->Expand();
    CRadioButtonProperty* last = CPropertyGrid::AddRadioButtons(31121, 0, kLanguages, 0, nullptr);
    // AddRadioButtons got no parent group, so the row that holds the buttons is handed to the
    // group here.
    group->AddSubItem(std::unique_ptr<CPropertyItem>(last->GetParent()));
    m_pGrid->AddProperty(std::move(group));
    const std::int32_t language = GetGlobalSettings().language;
    // A number outside 1 to 7 selects the system's language.
    CPropertyGrid::SyncRadioGroup(last, language >= 1 && language <= 7 ? ID_FIRST + language : ID_FIRST);
}

std::uint32_t CSelectedLanguageSettings::OnPropertyChanged(CPropertyItem* row)
{
    // The range check keeps the subtraction below within 0 to 7; ticking the row with data 356
    // stores language 3.
    if (!row || row->GetData() < ID_FIRST || row->GetData() > ID_LAST)
        return 0;
    const auto language = static_cast<std::int32_t>(row->GetData() - ID_FIRST);
    UpdateGlobalSettings([language](SGlobalSettings& s) { s.language = language; });
    SaveGlobalSettings();
    return 0;
}
