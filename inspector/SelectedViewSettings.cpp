/*
 * Edits one entry of the global list of view setups through a working copy. The constructor copies
 * the entry at the given index, ApplyRow changes the copy, and OnPropertyChanged compares it with
 * the list, writes it back and saves if anything but the name differs. Renaming and choosing the
 * current setup go through their own list functions. Adding and deleting are queued on the main
 * thread, because they replace or close this page. The page identifies its setup by index, so its
 * entry points check that index first.
 */
#include "inspector/SelectedViewSettings.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/SettingsStrings.h"
#include "inspector/CadUI.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SelectedProfile.h"
#include "inspector/SettingsRules.h"

#include <numbers>

IMPLEMENT_DYNAMIC(CSelectedViewSettings, CSelectedTolmirObject)

namespace {

// The fourth value is the row id that ApplyRow receives: 310 stores ref_number 1 and 311 stores 0,
// so the list order is not the order of the stored values.
constexpr SPropertyOption kAnnotation[] = {{30843, -1, 0, 311, 0}, {30842, -1, 0, 310, 0}};
constexpr SPropertyOption kExtraAngle[] = {{30817, -1, 0, 323, 30192}, {30815, -1, 0, 324, 0}, {30816, -1, 0, 325, 0}};

// Radians in one degree: divide by it to show an angle, multiply by it to store one.
constexpr double kDegree = std::numbers::pi / 180.0;

// Everything the views draw with: the setup without its name.
bool SameDisplay(const SViewSetup& a, const SViewSetup& b)
{
    // Giving the copy the other name takes the name out of the comparison, and fields added to the
    // setup later take part without a change here.
    SViewSetup left = a;
    left.name = b.name;
    return left == b;
}

} // namespace

// An index outside the list leaves the working copy at its defaults; IsValid then answers false
// and the grid stays empty.
CSelectedViewSettings::CSelectedViewSettings(std::uint64_t index) : m_index(index)
{
    const SViewSetupList& list = GetViewSetups();
    if (index < list.setups.size())
        m_setup = list.setups[index];
}

// The starting values of a new setup: product shown solid and with wires, reference distance 50.
// Fields not named here keep the defaults of SViewSetup.
SViewSetup CSelectedViewSettings::NewSetup()
{
    SViewSetup setup;
    setup.name = LoadResString(30810);
    setup.ref_dist = 50.0;
    setup.show_product = true;
    setup.product_solid = true;
    setup.product_wire = true;
    return setup;
}

// Checked against the list as it is now, since setups can be removed after this page was built.
bool CSelectedViewSettings::IsValid() const
{
    return m_index < GetViewSetups().setups.size();
}

void CSelectedViewSettings::GetName(CString& caption)
{
    caption = LoadResString(kCaptionId);
}

void CSelectedViewSettings::FillPropertyGrid()
{
    if (!m_pGrid || !IsValid())
        return;
    const SViewSetup& v = m_setup;
    auto general = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30565, nullptr));
    CPropertyGrid::AddValue(31315, 30432, v.name, ID_NAME, general.get());
    CCheckboxProperty* active = CPropertyGrid::AddCheckbox(8609, 30445, 12901, 0, ID_ACTIVE, general.get());
    m_pGrid->AddProperty(std::move(general));

    auto tools = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30566, nullptr));
    CPropertyGrid::AddHeader(31316, 30433, tools.get());
    AddSettingCheckbox(31317, 30434, v.show_ref, 308, tools.get());
    // Any ref_number other than 1 is shown as option 311.
    CPropertyGrid::SyncRadioGroup(CPropertyGrid::AddRadioGroup(31310, 30427, kAnnotation, tools.get()),
                                  v.ref_number == 1 ? 310 : 311);
    CNumberWithUnitProp* distance =
        CPropertyGrid::AddNumberWithUnit(31322, 30439, v.ref_dist, 31339, 309, tools.get(), 0.0, 1000.0, 0);
    distance->m_decimals = 0;
    CPropertyGrid::AddHeader(31326, 30443, tools.get());
    AddSettingCheckbox(31324, 30441, v.tool_solid, 312, tools.get());
    AddSettingCheckbox(31325, 30442, v.tool_wire, 313, tools.get());
    // One option list serves both symmetry rows, for the tool and for the product. The combo box
    // is preset by position in the list, while ApplyRow stores the option's key.
    const std::vector<SPropertyOption> symmetry = SymmetryRowOptions(ExportSymmetryOptions());
    CPropertyGrid::AddComboBox(31194, 30316, symmetry, SymmetryOptionIndex(ExportSymmetryOptions(), v.tool_symmetry), 314, 996, 25, tools.get());
    AddSettingCheckbox(31323, 30440, v.tool_flat, 315, tools.get());
    CPropertyGrid::AddHeader(31318, 30435, tools.get());
    AddSettingCheckbox(31319, 30436, v.show_product, 316, tools.get());
    AddSettingCheckbox(31320, 30437, v.product_solid, 317, tools.get());
    AddSettingCheckbox(31321, 30438, v.product_wire, 318, tools.get());
    CPropertyGrid::AddComboBox(31194, 30316, symmetry, SymmetryOptionIndex(ExportSymmetryOptions(), v.product_symmetry), 319, 995, 25, tools.get());
    CPropertyGrid::AddHeader(31311, 30428, tools.get());
    AddSettingCheckbox(31314, 30431, v.show_ic, 320, tools.get());
    // Stored in radians and shown in degrees: about 0.785 appears as 45, and the row's limits of 0
    // and 90 are degrees as well.
    CNumberWithUnitProp* angle = CPropertyGrid::AddNumberWithUnit(31313, 30430, v.extra_angle / kDegree, 31334, 322,
                                                                  tools.get(), 0.0, 90.0, 0);
    angle->m_step = 1.0;
    // Values 0, 1 and 2 select options 323, 324 and 325; the cap makes any larger stored value
    // select 325 and not an id that belongs to no option.
    CPropertyGrid::SyncRadioGroup(CPropertyGrid::AddRadioGroup(31313, 30430, kExtraAngle, tools.get()),
                                  323u + std::min<std::uint8_t>(v.ic_extra_angle, 2));
    AddSettingCheckbox(31312, 30429, v.ic_same_pos, 321, tools.get());
    m_pGrid->AddProperty(std::move(tools));

    // The tick is not part of the setup; it follows from whether this index is the current one.
    active->SetValue(std::int32_t{GetCurrentViewSetupIndex() == m_index ? 1 : 0});
}

// Changes the working copy alone; the list entry stays untouched until OnPropertyChanged compares
// the two. False means that the row belongs to no display field.
bool CSelectedViewSettings::ApplyRow(CPropertyItem& row)
{
    SViewSetup& v = m_setup;
    const bool on = RowTicked(row);
    const std::optional<std::uint64_t> key = RowOptionKey(row);
    switch (row.GetData()) {
    case 308: v.show_ref = on; return true;
    case 310: v.ref_number = 1; return true;
    case 311: v.ref_number = 0; return true;
    case 309: v.ref_dist = TruncateToInt(RowNumber(row, v.ref_dist)); return true;
    case 312: v.tool_solid = on; return true;
    case 313: v.tool_wire = on; return true;
    // A row without a chosen option keeps the old symmetry and still returns true; the later
    // comparison then finds no difference.
    case 314:
        if (key)
            v.tool_symmetry = static_cast<std::int32_t>(*key);
        return true;
    case 315: v.tool_flat = on; return true;
    case 316: v.show_product = on; return true;
    case 317: v.product_solid = on; return true;
    case 318: v.product_wire = on; return true;
    case 319:
        if (key)
            v.product_symmetry = static_cast<std::int32_t>(*key);
        return true;
    case 320: v.show_ic = on; return true;
    case 321: v.ic_same_pos = on; return true;
    // The present angle, in degrees, is the fallback for the row's number, so both cases are
    // converted back to radians alike.
    case 322: v.extra_angle = RowNumber(row, v.extra_angle / kDegree) * kDegree; return true;
    case 323: v.ic_extra_angle = 0; return true;
    case 324: v.ic_extra_angle = 1; return true;
    case 325: v.ic_extra_angle = 2; return true;
    default:
        return false;
    }
}

std::uint32_t CSelectedViewSettings::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || !IsValid())
        return 0;
    SViewSetupList& list = GetViewSetups();
    switch (row->GetData()) {
    case ID_NAME:
        // Kind 3 only; the name is kept distinct from the other setups' names.
        RenameViewSetup(m_index, RowText(*row));
        // Read back from the list because the stored name can differ from the typed one when
        // another setup already uses it; the row then shows the final name.
        m_setup.name = list.setups[m_index].name;
        row->SetValue(m_setup.name);
        break;
    case ID_ACTIVE:
        // Selecting is skipped when this setup is already the current one. Clearing the tick
        // deselects nothing, and the end of this method sets it again.
        if (GetCurrentViewSetupIndex() != m_index)
            SelectViewSetup(m_index);
        break;
    default:
        if (!ApplyRow(*row))
            return 0;
        break;
    }
    // Must be worked out before the entry is overwritten below, or the two would always be equal
    // and nothing would be saved.
    const bool changed = !SameDisplay(m_setup, list.setups[m_index]);
    if (changed)
        CEventManager::PostEvent(
            std::make_unique<CViewSetupsChangedEvent>(m_index, CViewSetupsChangedEvent::KIND_MODIFIED));
    list.setups[m_index] = m_setup;
    if (changed) {
        SaveViewSetups();
        // Documents are redrawn only for the current setup; editing another one changes nothing
        // they draw with.
        if (GetCurrentViewSetupIndex() == m_index && m_pCadUI)
            m_pCadUI->RefreshAllDocuments();
    }
    if (m_pGrid)
        if (CPropertyItem* active = m_pGrid->FindItemByData(ID_ACTIVE))
            active->SetValue(std::int32_t{GetCurrentViewSetupIndex() == m_index ? 1 : 0});
    return 0;
}

std::int64_t CSelectedViewSettings::OnCommand(std::uint32_t id)
{
    if (!IsValid())
        return 0;
    switch (id) {
    case ID_PROFILE_NEW:
        QueueAdd(false);
        break;
    case ID_PROFILE_COPY:
        QueueAdd(true);
        break;
    case ID_PROFILE_DELETE: {
        // The current setup cannot be deleted. OnUpdateCommandUI greys the command by the same
        // test, and this one holds if the command arrives anyway.
        if (GetCurrentViewSetupIndex() == m_index)
            break;
        // A local copy for the queued task, because the page and its members are gone once the
        // pane has been cleared.
        const std::uint64_t index = m_index;
        // Removes, then posts kind 1; the current setup stays current.
        RunOnMainThread([index] { RemoveViewSetup(static_cast<std::size_t>(index)); });
        // Last step: this page is deleted here.
        if (m_pCadUI)
            m_pCadUI->SetSelectedObject(nullptr);
        break;
    }
    default:
        break;
    }
    return 0;
}

void CSelectedViewSettings::OnUpdateCommandUI(SCommandState& state)
{
    // The other commands keep the state they came with.
    if (state.id == ID_PROFILE_DELETE)
        state.enabled = IsValid() && GetCurrentViewSetupIndex() != m_index;
}

void CSelectedViewSettings::QueueAdd(bool copy)
{
    // Without a frame the token is empty: the setup is still added, but no page is opened for it.
    std::weak_ptr<CCadUI*> token = m_pCadUI ? m_pCadUI->CurrentPageToken() : std::weak_ptr<CCadUI*>();
    SViewSetup setup = NewSetup();
    if (copy) {
        // The copy is taken from the working copy and gets a new name and identifier 0, so that it
        // does not carry the identifier of its source.
        setup = m_setup;
        setup.name = FillPattern(LoadResString(IDS_COPY_OF), m_setup.name);
        setup.identifier = 0;
    }
    // Captures values and not the page, which may be gone by then. The setup is added in any case;
    // its page opens only if the showing that asked for it is still current.
    RunOnMainThread([token, setup] {
        const std::size_t index = AddViewSetup(setup);
        if (std::shared_ptr<CCadUI*> alive = token.lock())
            (*alive)->SetSelectedObject(std::make_unique<CSelectedViewSettings>(index));
    });
}
