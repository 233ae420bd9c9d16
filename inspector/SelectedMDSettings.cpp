/*
 * Shows one settings record as four groups of rows and writes an edited row back into such a
 * record. AddRows gives the rows their data ids and ApplyRow switches on the same numbers, so an
 * id must be changed in both places. ApplyRow returns true when it took the row as its own, and
 * false for an unknown id or for some combo rows without a chosen option.
 */
#include "inspector/SelectedMDSettings.h"

#include <limits>

IMPLEMENT_DYNAMIC(CSelectedMDSettings, CSelectedTolmirObject)

namespace {

constexpr SPropertyOption kSpineModes[] = {{30781, -1, 0, 0, 0}, {30785, -1, 0, 1, 0}, {30786, -1, 0, 2, 0}};
constexpr SPropertyOption kAxes[] = {{30767, -1, 0, 1, 0}, {30768, -1, 0, 2, 0}, {30769, -1, 0, 3, 0}};
// These options become radio rows, so their fourth number is the data id that ApplyRow switches
// on, whereas in the two tables above it is the stored value itself.
constexpr SPropertyOption kConvert[] = {{30803, -1, 0, 182, 0}, {30805, -1, 0, 183, 0}, {30804, -1, 0, 184, 0}};

// Turns a stored axis, counted from 1, into a position in kAxes: 2 gives 1. A number outside 1 to
// 3 gives -1, which is no position in the table.
std::int32_t AxisIndex(std::int32_t axis)
{
    return axis >= 1 && axis <= 3 ? axis - 1 : -1;
}

// The ids do not follow the stored numbers: 1 is 182, 2 is 183, and 0 or an unknown number is 184.
// The last three radio cases of ApplyRow are the inverse and must stay in step.
std::uint64_t ConvertRow(std::uint8_t convert)
{
    return convert == 1 ? 182 : convert == 2 ? 183 : 184;
}

} // namespace

void CSelectedMDSettings::AddRows(CPropertyItem*, const SMDdesc& p)
{
    // The group is owned here while rows are added through get(). AddProperty takes it over and
    // leaves the pointer empty, so new rows belong before that call.
    auto derive = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30795, nullptr));
    CPropertyGrid::AddHeader(31146, 30279, derive.get());
    CPropertyGrid::AddNumberWithUnit(31132, 30265, p.def_corner_radius, 31339, 163, derive.get(), 1.0, 1000.0, 0);
    CPropertyGrid::AddHeader(31129, 30262, derive.get());
    const std::vector<SPropertyOption> symmetry = SymmetryRowOptions(MassSymmetryOptions());
    CPropertyGrid::AddComboBox(30788, 30734, symmetry, SymmetryOptionIndex(MassSymmetryOptions(), p.symmetry), 101, 995, 25, derive.get());
    // The keys of kSpineModes equal their positions, so the mode doubles as the index; an unknown
    // mode is shown as 0.
    CPropertyGrid::AddComboBox(30787, 30733, kSpineModes, p.mode == 1 || p.mode == 2 ? p.mode : 0, 164, 0, 0,
                               derive.get());
    CPropertyGrid::AddComboBox(30777, 30725, kAxes, AxisIndex(p.main_direction), 165, 0, 0, derive.get());
    CPropertyGrid::AddComboBox(30773, 30721, kAxes, AxisIndex(p.forge_direction), 166, 0, 0, derive.get());
    AddSettingCheckbox(31127, 30260, p.auto_direction, 167, derive.get());
    m_pGrid->AddProperty(std::move(derive));

    auto post = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30542, nullptr));
    CPropertyGrid::AddHeader(31142, 30275, post.get());
    AddSettingCheckbox(31133, 30266, p.filter_2, 168, post.get());
    AddSettingCheckbox(31134, 30267, p.filter_4, 169, post.get());
    AddSettingCheckbox(31139, 30272, p.shift_zero, 170, post.get());
    AddSettingCheckbox(31128, 30261, p.auto_color, 171, post.get());
    m_pGrid->AddProperty(std::move(post));

    auto scan = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30543, nullptr));
    CPropertyGrid::AddHeader(31145, 30278, scan.get());
    AddSettingCheckbox(31138, 30271, p.scan_subfolder, 175, scan.get());
    CNumberWithUnitProp* files = CPropertyGrid::AddNumberWithUnit(
        31141, 30274, p.scan_files, 8619, 176, scan.get(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::max(), 0);
    files->m_integerOnly = 1;
    files->m_step = 1.0;
    files->m_decimals = 0;
    AddSettingCheckbox(31140, 30273, p.scan_label, 178, scan.get());
    AddSettingCheckbox(31137, 30270, p.scan_fullpath, 179, scan.get());
    CPropertyGrid::AddNumberWithUnit(31144, 30277, p.scan_smin, 31339, 180, scan.get(), 0.0, 1000.0, 0);
    CPropertyGrid::AddNumberWithUnit(31143, 30276, p.scan_smax, 31339, 181, scan.get(), 0.0, 1000.0, 0);
    CRadioButtonProperty* last = CPropertyGrid::AddRadioButtons(31131, 30264, kConvert, 0, nullptr);
    scan->AddSubItem(std::unique_ptr<CPropertyItem>(last->GetParent()));
    CPropertyGrid::SyncRadioGroup(last, ConvertRow(p.scan_convert));
    m_pGrid->AddProperty(std::move(scan));

    auto part = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30802, nullptr));
    CPropertyGrid::AddHeader(31136, 30269, part.get());
    AddCrossSectionTypeProperty(p.cs_type, part.get());
    CPropertyGrid::AddNumberWithUnit(31135, 30268, p.first_radius, 31339, 54, part.get(), 1.0, 1000.0, 0);
    CPropertyGrid::AddNumberWithUnit(30764, 30716, p.other_radius, 31339, 55, part.get(), 1.0, 1000.0, 0);
    m_pGrid->AddProperty(std::move(part));
}

bool CSelectedMDSettings::ApplyRow(CPropertyItem& row, SMDdesc& p, std::uint32_t&)
{
    const bool on = RowTicked(row);
    const std::optional<std::uint64_t> key = RowOptionKey(row);
    switch (row.GetData()) {
    case 163: p.def_corner_radius = RowNumber(row, p.def_corner_radius); return true;
    case 54: p.first_radius = RowNumber(row, p.first_radius); return true;
    case 55: p.other_radius = RowNumber(row, p.other_radius); return true;
    case 101:
        if (!key)
            return false;
        p.symmetry = static_cast<std::int32_t>(*key);
        return true;
    case 164:
        // A missing or unknown option falls back to mode 0 and still counts as an edit, unlike the
        // symmetry and axis rows, which refuse a row without an option.
        p.mode = key && (*key == 1 || *key == 2) ? static_cast<std::int32_t>(*key) : 0;
        return true;
    case 165:
    case 166: {
        if (!key)
            return false;
        const auto axis = static_cast<std::int32_t>(*key);
        const bool main = row.GetData() == 165;
        std::int32_t& field = main ? p.main_direction : p.forge_direction;
        const std::int32_t other = main ? p.forge_direction : p.main_direction;
        // With main direction 1 and forging direction 3, choosing 3 for the main direction leaves
        // the field at 1 and sets the combo box back. SelectOptionByData takes the option's key,
        // so the stored axis is passed as it is and not through AxisIndex.
        if (axis == other) {
            if (m_pCadUI)
                m_pCadUI->Beep();
            CPropertyGrid::SelectOptionByData(&row, static_cast<std::uint64_t>(field));
        } else {
            field = axis;
        }
        return true;
    }
    case 167: p.auto_direction = on; return true;
    case 168: p.filter_2 = on; return true;
    case 169: p.filter_4 = on; return true;
    case 170: p.shift_zero = on; return true;
    case 171: p.auto_color = on; return true;
    case 175: p.scan_subfolder = on; return true;
    case 176: p.scan_files = RoundToInt(RowNumber(row, p.scan_files)); return true;
    case 178: p.scan_label = on; return true;
    case 179: p.scan_fullpath = on; return true;
    case 180: p.scan_smin = RowNumber(row, p.scan_smin); return true;
    case 181: p.scan_smax = RowNumber(row, p.scan_smax); return true;
    // For the radio rows the id alone tells the choice; the row's value is not read.
    case 182: p.scan_convert = 1; return true;
    case 183: p.scan_convert = 2; return true;
    case 184: p.scan_convert = 0; return true;
    case CCrossSectionProperty::kDataId:
        if (!key)
            return false;
        p.cs_type = static_cast<std::uint8_t>(*key);
        return true;
    default:
        return false;
    }
}
