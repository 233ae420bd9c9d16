/*
 * Shows the stored image export settings as three pixel rows and a checkbox, and writes each edit
 * back. An edit reads the whole settings struct, changes the one field that belongs to the row's
 * id and stores the struct again, so the other fields keep their values. The ids 330 to 333 tie
 * the rows to the cases of the edit handler and must match in both places.
 */
#include "inspector/SelectedImageExport.h"

#include "foundation/StringTable.h"
#include "foundation/settings/GlobalSettings.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SettingsRules.h"

IMPLEMENT_DYNCREATE(CSelectedImageExport, CSelectedObject)

namespace {
// Explorer entries make this page by its class name.
const bool registeredCSelectedImageExport = (CRuntimeClass::Register(RUNTIME_CLASS(CSelectedImageExport)), true);
} // namespace

namespace {

// Each pixel row takes whole numbers in steps of 1 from 500 up to the given upper limit; only that
// limit differs between the rows.
CNumberWithUnitProp* AddPixels(std::uint32_t name, std::uint32_t description, std::int32_t value, std::uint64_t id,
                               double upper, CPropertyItem* parent)
{
    CNumberWithUnitProp* row = CPropertyGrid::AddNumberWithUnit(name, description, value, 0, id, parent, 500.0, upper, 0);
    row->m_integerOnly = 1;
    row->m_step = 1.0;
    row->m_decimals = 0;
    return row;
}

} // namespace

void CSelectedImageExport::GetName(CString& caption)
{
    caption = LoadResString(30979);
}

void CSelectedImageExport::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    const SImageExportSettings s = GetImageExportSettings();
    auto resolution = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30538, nullptr));
    resolution->Expand();
    AddPixels(31071, 30201, s.width, 330, 3840.0, resolution.get());
    AddPixels(31070, 30200, s.height, 331, 2160.0, resolution.get());
    CPropertyGrid::AddCheckbox(31068, 30198, 12901, s.fitcontent != 0 ? 1 : 0, 332, resolution.get());
    AddPixels(31069, 30199, s.maxsize, 333, 3840.0, resolution.get());
    m_pGrid->AddProperty(std::move(resolution));
    m_pGrid->AddProperty(std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30537, nullptr)));
}

std::uint32_t CSelectedImageExport::OnPropertyChanged(CPropertyItem* row)
{
    if (!row)
        return 0;
    SImageExportSettings s = GetImageExportSettings();
    switch (row->GetData()) {
    case 330: s.width = TruncateToInt(RowNumber(*row, s.width)); break;
    case 331: s.height = TruncateToInt(RowNumber(*row, s.height)); break;
    case 332: s.fitcontent = RowTicked(*row) ? 1 : 0; break;
    case 333: s.maxsize = TruncateToInt(RowNumber(*row, s.maxsize)); break;
    // A row of another id leaves before the store, so the settings file is not rewritten for it.
    default:
        return 0;
    }
    // The settings are stored before the save, so that the file gets the new value.
    SetImageExportSettings(s);
    SaveGlobalSettings();
    return 0;
}
