/*
 * Lays out the rows of one 3D export profile in five groups and writes an edited row back into the
 * record. Rows 97 to 116 link AddRows to ApplyRow. Combo boxes are filled by list index but read
 * back by option key, so the order of an option table may change while its keys may not. AfterPost
 * keeps the distance row in step with the displacement mode once that mode has been edited.
 */
#include "inspector/SelectedExportSettings.h"

#include <limits>

IMPLEMENT_DYNAMIC(CSelectedExportSettings, CSelectedTolmirObject)

namespace {

// lowest() is the most negative double. min() would be the smallest positive one and would shut
// out zero and negative distances.
constexpr double kOpenLower = std::numeric_limits<double>::lowest();
constexpr double kOpenUpper = std::numeric_limits<double>::max();

constexpr SPropertyOption kElements[] = {
    {31178, -1, 0, 1, 0}, {31176, -1, 0, 2, 0}, {31177, -1, 0, 3, 0},
    {31173, -1, 0, 4, 0}, {31174, -1, 0, 5, 0}, {31175, -1, 0, 6, 0},
};
// Here the keys are the row ids of the two radio buttons, whereas the keys of the three combo
// tables around it are the values kept in the record.
constexpr SPropertyOption kSolid[] = {{31204, -1, 0, 99, 30326}, {31193, -1, 0, 100, 30315}};
// The list order differs from the stored values: mode 0 stands at index 1, so the index must not
// be stored in place of the key.
constexpr SPropertyOption kDisplacement[] = {{31163, -1, 0, 1, 0}, {31165, -1, 0, 0, 0}, {31164, -1, 0, 2, 0}};
constexpr SPropertyOption kStlFormat[] = {{30053, -1, 0, 1, 0}, {30055, -1, 0, 0, 0}};

// Finds the list index of a stored value, for example 1 for displacement mode 0. A value not in
// the table gives 0, so the first option is shown while the record keeps its own value until the
// row is edited.
std::int32_t IndexOfKey(std::span<const SPropertyOption> options, std::uint64_t key)
{
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].key == key)
            return static_cast<std::int32_t>(i);
    return 0;
}

} // namespace

void CSelectedExportSettings::AddRows(CPropertyItem*, const S3DExportSettingsTolmir& p)
{
    auto common = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(31010, nullptr));
    CPropertyGrid::AddComboBox(31172, 30294, kElements, IndexOfKey(kElements, static_cast<std::uint64_t>(p.elements)),
                               97, 0, 0, common.get());
    AddSettingCheckbox(31187, 30309, p.new_file, 98, common.get());
    m_pGrid->AddProperty(std::move(common));

    auto geometry = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(31057, nullptr));
    // The buttons are made without a parent, so their group is reached through the returned button
    // and handed over to the geometry group, which owns it from then on.
    CRadioButtonProperty* last = CPropertyGrid::AddRadioButtons(31192, 30314, kSolid, 0, nullptr);
    geometry->AddSubItem(std::unique_ptr<CPropertyItem>(last->GetParent()));
    CPropertyGrid::SyncRadioGroup(last, p.export_solid == 1 ? 100 : 99);
    // The options and the selected index have to come from the same symmetry table, or the box
    // would show a different choice from the stored one.
    const std::vector<SPropertyOption> symmetry = SymmetryRowOptions(ExportSymmetryOptions());
    CPropertyGrid::AddComboBox(31194, 30316, symmetry, SymmetryOptionIndex(ExportSymmetryOptions(), p.symmetry), 101, 995, 25, geometry.get());
    m_pGrid->AddProperty(std::move(geometry));

    auto alignment = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(31161, nullptr));
    CPropertyGrid::AddComboBox(31162, 30284, kDisplacement, IndexOfKey(kDisplacement, p.segment_displacement), 102, 0,
                               0, alignment.get());
    CNumberWithUnitProp* distance = CPropertyGrid::AddNumberWithUnit(31164, 30286, p.displacement, 31339, 103,
                                                                     alignment.get(), kOpenLower, kOpenUpper, 0);
    // Sets the state for the first display; AfterPost repeats the same test after an edit of row
    // 102.
    distance->Enable(p.segment_displacement == 2);
    CPropertyGrid::AddHeader(31169, 30291, alignment.get());
    AddSettingCheckbox(31170, 30292, p.rotation_axis, 104, alignment.get());
    AddSettingCheckbox(31171, 30293, p.minus_d2, 105, alignment.get());
    CPropertyGrid::AddHeader(31166, 30288, alignment.get());
    AddSettingCheckbox(31168, 30290, p.rotate_contact, 106, alignment.get());
    AddSettingCheckbox(31167, 30289, p.translate_contact, 107, alignment.get());
    m_pGrid->AddProperty(std::move(alignment));

    auto tools = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(31205, nullptr));
    AddSettingCheckbox(31208, 30330, p.delete_front_face, 108, tools.get());
    AddSettingCheckbox(31206, 30328, p.delete_flash_area, 109, tools.get());
    AddSettingCheckbox(31207, 30329, p.flat_tool, 110, tools.get());
    AddSettingCheckbox(31033, 30165, p.use_data_reduce, 111, tools.get());
    m_pGrid->AddProperty(std::move(tools));

    auto file = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(31180, nullptr));
    CPropertyGrid::AddHeader(31184, 30306, file.get());
    AddSettingCheckbox(31185, 30307, p.export_nurbs, 112, file.get());
    AddSettingCheckbox(31186, 30308, p.export_3d_boundary, 113, file.get());
    CPropertyGrid::AddHeader(31188, 30310, file.get());
    // The ASCII format stands at index 0 with key 1, so a true flag selects index 0, and ApplyRow
    // turns key 1 back into true.
    CPropertyGrid::AddComboBox(31189, 30311, kStlFormat, p.stl_export_ascii ? 0 : 1, 114, 0, 0, file.get());
    CPropertyGrid::AddNumberWithUnit(31190, 30312, p.stl_sektol, 31339, 115, file.get(), 0.01, 1.0, 0);
    CPropertyGrid::AddNumberWithUnit(31191, 30313, p.stl_trisize, 31339, 116, file.get(), 1.0, 1000.0, 0);
    m_pGrid->AddProperty(std::move(file));
}

bool CSelectedExportSettings::ApplyRow(CPropertyItem& row, S3DExportSettingsTolmir& p, std::uint32_t&)
{
    const std::uint64_t id = row.GetData();
    const bool on = RowTicked(row);
    // Has a value just when the row yields an option key. The combo cases 97, 101, 102 and 114
    // return false without one, so the record is not overwritten with a made-up choice.
    const std::optional<std::uint64_t> key = RowOptionKey(row);
    switch (id) {
    case 97:
        if (!key)
            return false;
        p.elements = static_cast<std::int64_t>(*key);
        return true;
    case 98: p.new_file = on; return true;
    // The two radio rows set the value by their id, without looking at the tick.
    case 99: p.export_solid = 0; return true;
    case 100: p.export_solid = 1; return true;
    case 101:
        if (!key)
            return false;
        p.symmetry = static_cast<std::int32_t>(*key);
        return true;
    case 102:
        if (!key)
            return false;
        // The keys of this table are 0 to 2, so the narrowing to eight bits loses nothing.
        p.segment_displacement = static_cast<std::uint8_t>(*key);
        return true;
    case 103: p.displacement = RowNumber(row, p.displacement); return true;
    case 104: p.rotation_axis = on; return true;
    case 105: p.minus_d2 = on; return true;
    case 106: p.rotate_contact = on; return true;
    case 107: p.translate_contact = on; return true;
    case 108: p.delete_front_face = on; return true;
    case 109: p.delete_flash_area = on; return true;
    case 110: p.flat_tool = on; return true;
    case 111: p.use_data_reduce = on; return true;
    case 112: p.export_nurbs = on; return true;
    case 113: p.export_3d_boundary = on; return true;
    case 114:
        if (!key)
            return false;
        p.stl_export_ascii = *key == 1;
        return true;
    case 115: p.stl_sektol = RowNumber(row, p.stl_sektol); return true;
    case 116: p.stl_trisize = RowNumber(row, p.stl_trisize); return true;
    default:
        return false;
    }
}

// Reads the mode from the profile list and not from the row, so the edited record must already be
// back in the list when this runs.
void CSelectedExportSettings::AfterPost(CPropertyItem& row)
{
    if (row.GetData() != 102 || !m_pGrid)
        return;
    if (CPropertyItem* distance = m_pGrid->FindItemByData(103))
        distance->Enable(List().Profiles()[GetIndex()].segment_displacement == 2);
}
