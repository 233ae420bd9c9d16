/*
 * Shows the global iso colour settings and writes each edit straight back to them. The rows are
 * built with neutral values, and UpdateValues then sets them from the settings. OnPropertyChanged
 * turns the id of the edited row or radio option into a settings change, posts an event for most
 * changes and saves. OnGlobalSettingChanged answers such events with UpdateValues, so rows that
 * depend on the edited one, such as limits and units after a change of quantity, follow. The range
 * of the shown data comes from a callback shared by all pages of this class.
 */
#include "inspector/SelectedIsoColorSettings.h"

#include "foundation/StringTable.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/IsoColorSettings.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SettingsRules.h"

#include <cmath>
#include <limits>
#include <vector>

IMPLEMENT_DYNCREATE(CSelectedIsoColorSettings, CSelectedObject)

namespace {
// Explorer entries make this page by its class name.
const bool registeredCSelectedIsoColorSettings = (CRuntimeClass::Register(RUNTIME_CLASS(CSelectedIsoColorSettings)), true);
} // namespace

namespace {

constexpr double kOpenLower = std::numeric_limits<double>::lowest();
constexpr double kOpenUpper = std::numeric_limits<double>::max();
constexpr std::uint32_t kUnknownUnit = 30581; // "NN"

// The fourth member is the data id by which an option is found and reported. The ids of a radio
// group must stay consecutive and in the order of the stored values, because the edit handler
// subtracts the group's first id: 342 - 340 stores 2.
constexpr SPropertyOption kRadius[] = {{31093, -1, 0, 340, 30240}, {31096, -1, 0, 341, 0}, {31094, -1, 0, 342, 0}};
constexpr SPropertyOption kColorMap[] = {{31115, -1, 0, 350, 30242}, {31100, -1, 0, 351, 30227}};
constexpr SPropertyOption kGraduation[] = {{31095, -1, 0, 343, 30223}, {31098, -1, 0, 344, 30225}};
constexpr SPropertyOption kAboveLimit[] = {{31090, -1, 0, 346, 30220}, {31116, -1, 0, 347, 30243}, {31089, -1, 0, 348, 30219}};
// The legend keys belong to a combo box and are the stored placement plus 1, so placement 0 has
// key 1.
constexpr SPropertyOption kLegend[] = {{30660, -1, 0, 1, 0}, {30927, -1, 0, 2, 0}, {30056, -1, 0, 3, 0}, {31332, -1, 0, 4, 0}};

CSelectedIsoColorSettings::DataRangeSource& Source()
{
    // A function-local static is constructed on first use, so the source can be set or read at any
    // point of program start. There is one for the whole program.
    static CSelectedIsoColorSettings::DataRangeSource source;
    return source;
}

std::optional<SIsoDataRange> DataRange()
{
    // No range is reported while no source is set; callers treat that like a source without data.
    return Source() ? Source()() : std::nullopt;
}

// Decides whether a change of the options 340 to 342 is announced at once or only saved.
bool IsRadiusQuantity(std::int32_t number)
{
    return number == 4 || number == 5 || number == 6 || number == 13;
}

void Post(CGlobalSettingChangedEvent::ESetting setting)
{
    CEventManager::PostGlobalSettingChanged(setting);
}

} // namespace

void CSelectedIsoColorSettings::SetDataRangeSource(DataRangeSource source)
{
    // Replaces the source for all pages but refreshes none; an open page shows the new range at
    // its next UpdateValues.
    Source() = std::move(source);
}

void CSelectedIsoColorSettings::SetObject(void* object)
{
    CSelectedObject::SetObject(object);
    m_token = CEventHandlerToken(
        CEventManager::AddHandler(&CSelectedIsoColorSettings::OnGlobalSettingChanged, this));
}

void CSelectedIsoColorSettings::GetName(CString& caption)
{
    caption = LoadResString(30980);
}

void CSelectedIsoColorSettings::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    auto group = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30539, nullptr));
    group->Expand();
    CPropertyGrid::AddHeader(31101, 30228, group.get());
    CPropertyGrid::AddNumberWithUnit(31112, 30239, 0, 0, 335, group.get(), kOpenLower, kOpenUpper, 0);
    CPropertyGrid::AddNumberWithUnit(31108, 30235, 0, 0, 336, group.get(), kOpenLower, kOpenUpper, 0);
    CPropertyGrid::AddFullButton(31088, 30218, 31117, 339, group.get());
    // The rows 337 and 338 show the minimum and maximum of the data. They are disabled and have no
    // case in OnPropertyChanged.
    CPropertyGrid::AddNumberWithUnit(31109, 30236, 0, 0, 337, group.get(), kOpenLower, kOpenUpper, 0)->Enable(false);
    CPropertyGrid::AddNumberWithUnit(31105, 30232, 0, 0, 338, group.get(), kOpenLower, kOpenUpper, 0)->Enable(false);

    CPropertyGrid::AddHeader(31120, 30245, group.get());
    // Each option carries the quantity's number as its key, not its place in the list, so the
    // chosen key can be stored as line_mode whatever the order of the list.
    std::vector<SPropertyOption> quantities;
    std::int32_t position = 0;
    for (const SIsoQuantity& q : IsoQuantities())
        quantities.push_back(SPropertyOption{static_cast<std::int32_t>(q.nameId), position++, 0,
                                             static_cast<std::uint64_t>(q.number), 0});
    CPropertyGrid::AddComboBox(31097, 30224, quantities, 2, 334, 493, 25, group.get());
    CPropertyGrid::AddRadioGroup(31113, 0, kRadius, group.get());

    CPropertyGrid::AddHeader(31103, 30230, group.get());
    CPropertyGrid::AddRadioGroup(31092, 0, kColorMap, group.get());
    CPropertyGrid::AddCheckbox(31102, 30229, 12901, 0, 349, group.get());
    CPropertyGrid::AddRadioGroup(31099, 0, kGraduation, group.get());
    // The number of colour steps is a whole number from 1 to 128.
    CNumberWithUnitProp* steps =
        CPropertyGrid::AddNumberWithUnit(31104, 30231, 0, 8619, 345, group.get(), 1.0, 128.0, 0);
    steps->m_integerOnly = 1;
    steps->m_step = 1.0;
    steps->m_decimals = 0;
    CPropertyGrid::AddRadioGroup(31091, 0, kAboveLimit, group.get());
    CPropertyGrid::AddComboBox(31114, 30241, kLegend, 1, 352, 0, 0, group.get());
    m_pGrid->AddProperty(std::move(group));
    // Comes after AddProperty, because UpdateValues looks the rows up in the grid.
    UpdateValues();
}

void CSelectedIsoColorSettings::UpdateValues()
{
    if (!m_pGrid)
        return;
    const SIsoColorSettings s = GetIsoColorSettings();
    const SIsoQuantity* quantity = FindIsoQuantity(s.line_mode);
    const SIsoLimits limits = s.GetLimits();
    const std::optional<SIsoDataRange> range = DataRange();
    // A line_mode that matches no known quantity still shows its limits, with the placeholder
    // unit.
    const std::uint32_t unit = quantity ? quantity->unitId : kUnknownUnit;
    CPropertyGrid& g = *m_pGrid;

    CPropertyGrid::SelectOptionByData(g.FindItemByData(334), static_cast<std::uint64_t>(s.line_mode));
    // The order follows the ids 335 to 338, so a row's value is at id - 335: row 337 takes
    // values[2], the data minimum. Without a data range both data rows show 0.
    const double values[] = {limits.lower, limits.upper, range ? range->minimum : 0.0, range ? range->maximum : 0.0};
    for (std::uint64_t id = 335; id <= 338; ++id)
        if (CPropertyItem* row = g.FindItemByData(id)) {
            row->SetValue(values[id - 335]);
            CPropertyGrid::SetItemLabel(row, unit);
        }
    // The shown option is the group's first id plus the stored value. A stored value outside the
    // group still selects something: the last option here, the first one in the other three
    // groups.
    CPropertyGrid::SyncRadioGroup(g.FindItemByData(340), s.show_convex == 0 ? 340 : s.show_convex == 1 ? 341 : 342);
    CPropertyGrid::SyncRadioGroup(g.FindItemByData(343), s.gradient == 1 ? 344 : 343);
    if (CPropertyItem* steps = g.FindItemByData(345))
        steps->SetValue(static_cast<double>(s.color_level));
    CPropertyGrid::SyncRadioGroup(g.FindItemByData(346), s.color_limit == 1 ? 347 : s.color_limit == 2 ? 348 : 346);
    if (CPropertyItem* invert = g.FindItemByData(349)) {
        // An unknown quantity has no default flag: the stored flag is shown as it is.
        const bool inverted = quantity ? limits.topDown != quantity->defaultTopDown : limits.topDown;
        invert->SetValue(std::int32_t{inverted ? 1 : 0});
    }
    CPropertyGrid::SyncRadioGroup(g.FindItemByData(350), s.color_map == 1 ? 351 : 350);
    // Placements 0 to 2 give the keys 1 to 3; every other value, negative ones included, shows key
    // 4.
    const std::uint64_t legend = s.placement >= 0 && s.placement <= 2 ? static_cast<std::uint64_t>(s.placement) + 1 : 4;
    CPropertyGrid::SelectOptionByData(g.FindItemByData(352), legend);
}

void CSelectedIsoColorSettings::OnGlobalSettingChanged(CGlobalSettingChangedEvent* event)
{
    // These are the three kinds that the page's own edits post; other global settings do not touch
    // the rows.
    if (event->m_nSetting == CGlobalSettingChangedEvent::SETTING_DISPLAY ||
        event->m_nSetting == CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY ||
        event->m_nSetting == CGlobalSettingChangedEvent::SETTING_ISO_OTHER)
        UpdateValues();
}

std::uint32_t CSelectedIsoColorSettings::OnPropertyChanged(CPropertyItem* row)
{
    if (!row)
        return 0;
    const std::uint64_t id = row->GetData();
    // A snapshot from before the edit. The quantity, step count and legend cases compare with it
    // and leave early when nothing changed, which avoids a needless event and file write.
    const SIsoColorSettings before = GetIsoColorSettings();
    // Stores the change, then posts and saves; `post` none saves only.
    const auto commit = [](std::optional<CGlobalSettingChangedEvent::ESetting> post) {
        if (post)
            Post(*post);
        SaveGlobalSettings();
    };
    switch (id) {
    case 334: {
        const std::optional<std::uint64_t> key = RowOptionKey(*row);
        if (!key || static_cast<std::int32_t>(*key) == before.line_mode)
            break;
        UpdateIsoColorSettings([&](SIsoColorSettings& s) { s.line_mode = static_cast<std::int32_t>(*key); });
        commit(CGlobalSettingChangedEvent::SETTING_DISPLAY);
        break;
    }
    case 335:
    case 336: {
        // SetIsoLimits takes both limits, so the one not edited is passed on from the snapshot:
        // with limits 2 and 8, entering 10 in row 336 sets 2 and 10.
        const SIsoLimits limits = before.GetLimits();
        const double value = RowNumber(*row);
        SetIsoLimits(id == 335 ? value : limits.lower, id == 336 ? value : limits.upper);
        commit(CGlobalSettingChangedEvent::SETTING_ISO_OTHER);
        break;
    }
    case 339: {
        const std::optional<SIsoDataRange> range = DataRange();
        // Without data the button changes nothing; the limits stay as they are.
        if (!range)
            break;
        // Rounds outwards to whole numbers so that the limits enclose all the data: -1.3 to 7.2
        // becomes -2 to 8.
        SetIsoLimits(std::floor(range->minimum), std::ceil(range->maximum));
        commit(CGlobalSettingChangedEvent::SETTING_ISO_OTHER);
        break;
    }
    case 340:
    case 341:
    case 342:
        UpdateIsoColorSettings([&](SIsoColorSettings& s) { s.show_convex = static_cast<std::int32_t>(id - 340); });
        // Saved always; only the radius quantities show the change at once.
        commit(IsRadiusQuantity(before.line_mode)
                   ? std::optional(CGlobalSettingChangedEvent::SETTING_DISPLAY)
                   : std::nullopt);
        break;
    case 343:
    case 344:
        UpdateIsoColorSettings([&](SIsoColorSettings& s) { s.gradient = static_cast<std::int32_t>(id - 343); });
        commit(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
        break;
    case 345: {
        const std::int32_t steps = TruncateToInt(RowNumber(*row, before.color_level));
        if (steps == before.color_level)
            break;
        UpdateIsoColorSettings([&](SIsoColorSettings& s) { s.color_level = steps; });
        commit(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
        break;
    }
    case 346:
    case 347:
    case 348:
        UpdateIsoColorSettings([&](SIsoColorSettings& s) { s.color_limit = static_cast<std::int32_t>(id - 346); });
        commit(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
        break;
    case 349: {
        const SIsoQuantity* quantity = FindIsoQuantity(before.line_mode);
        const bool defaultFlag = quantity && quantity->defaultTopDown;
        // The reverse of the rule in UpdateValues: ticked with a default of true stores false,
        // which is shown as ticked again. An unknown quantity counts as default false, so the tick
        // is stored as it is.
        SetIsoModeSetting(RowTicked(*row) != defaultFlag);
        commit(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
        break;
    }
    case 350:
    case 351:
        UpdateIsoColorSettings([&](SIsoColorSettings& s) { s.color_map = static_cast<std::int32_t>(id - 350); });
        commit(CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY);
        break;
    case 352: {
        const std::optional<std::uint64_t> key = RowOptionKey(*row);
        // The key is checked while still unsigned and before 1 is subtracted, so only placements 0
        // to 3 can be stored.
        if (!key || *key < 1 || *key > 4)
            break;
        const auto placement = static_cast<std::int32_t>(*key - 1);
        if (placement == before.placement)
            break;
        UpdateIsoColorSettings([&](SIsoColorSettings& s) { s.placement = placement; });
        // A new legend placement is saved without an event, so this edit does not trigger
        // OnGlobalSettingChanged.
        commit(std::nullopt);
        break;
    }
    default:
        break;
    }
    return 0;
}
