/*
 * Builds the property page of one color setup and carries edits back. The page keeps only the
 * setup's id and looks the setup up again for each operation, so a setup that has gone is met as
 * null. Row ids link the two directions: FillPropertyGrid gives them to the rows, UpdateValues
 * finds rows by them, and OnPropertyChanged chooses by them what to store. Name, usage, font and
 * colors belong to the setup, while light and the view values are global and shared by all setups.
 * Edits are announced by events as well as saved, and the page listens to those events itself to
 * notice the removal of its own setup.
 */
#include "inspector/SelectedColorSettings.h"

#include "foundation/StringTable.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/GlobalSettings.h"
#include "foundation/settings/Tridesign.h"
#include "inspector/CadUI.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SettingsRules.h"

#include <cmath>

IMPLEMENT_DYNAMIC(CSelectedColorSettings, CSelectedObject)

namespace {

// Ties a grid row to a color of the setup. The two numbers are independent: row 131 edits color
// 30, for instance, so neither can be computed from the other.
struct SColorRow {
    std::uint64_t id;
    std::uint32_t name;
    std::uint32_t description;
    // Must not be 0, since ColorIdOfRow returns 0 for a row that is not a color.
    std::uint16_t colorId;
};

constexpr SColorRow kGeometry[] = {
    {130, 30994, 30129, 1}, {131, 31020, 30152, 30}, {132, 31006, 30141, 3}, {133, 31001, 30136, 4},
    {134, 31000, 30135, 5}, {136, 31009, 30144, 7},  {137, 31003, 30138, 8}, {138, 31007, 30142, 9},
    {139, 31002, 30137, 10},
};
constexpr SColorRow kAnnotation[] = {{143, 30991, 30126, 22}, {144, 30989, 30124, 23}, {145, 30990, 30125, 24},
                                     {146, 30992, 30127, 25}};
constexpr SColorRow kDiagram[] = {{140, 30998, 30133, 13}, {141, 30999, 30134, 14}, {142, 30997, 30132, 15},
                                  {147, 30996, 30131, 26}};

constexpr std::uint64_t ID_SEKTOL = 150;
constexpr std::uint64_t ID_TRISIZE = 151;
constexpr std::uint64_t ID_SUBMIN = 159;

// Font heights: the setup keeps pixels at 96 per inch (negative: character height), the row points.
SPropertyFont ToRowFont(const SFontDesc& font)
{
    // A height of -16 gives 16 * 72 / 96 = 12 points; the sign is dropped because the row shows a
    // plain size. Weights from 700 up count as bold.
    return SPropertyFont{font.face, static_cast<std::int32_t>(std::lround(std::abs(font.height) * 72.0 / 96.0)),
                         font.weight >= 700, font.italic};
}

// Takes the current font by value and overwrites only what the row can express, so its other
// fields pass through unchanged. Sizes round to whole pixels: 12 points give -16, and 10 points
// give -13, which ToRowFont shows as 10 again.
SFontDesc FromRowFont(const SPropertyFont& row, SFontDesc font)
{
    font.face = row.face;
    font.height = -static_cast<std::int32_t>(std::lround(row.pointSize * 96.0 / 72.0));
    // The row knows only bold or not, so a weight such as 300 comes back as 400.
    font.weight = row.bold ? 700 : 400;
    font.italic = row.italic;
    return font;
}

void Post(std::int64_t id, CColorSetupsChangedEvent::EKind kind, CString name = {})
{
    CEventManager::PostEvent(std::make_unique<CColorSetupsChangedEvent>(id, std::move(name), kind));
}

void AddColors(std::span<const SColorRow> rows, CPropertyItem* parent)
{
    // The color given here is a placeholder; UpdateValues puts in the real one once the rows are
    // in the grid.
    for (const SColorRow& c : rows)
        CPropertyGrid::AddColor(c.name, c.description, SGridRgb{0x0000FF}, c.id, parent);
}

} // namespace

CSelectedColorSettings::CSelectedColorSettings(std::int64_t setupId)
    : m_setupId(setupId),
      m_token(CEventManager::AddHandler(&CSelectedColorSettings::OnColorSetupsChanged, this))
{
}

// Finding the entity by id is not enough: it must also be a color setup and still stand in the
// list of setups. Callers have to expect null.
CColorSetup* CSelectedColorSettings::FindSetup() const
{
    auto* setup = dynamic_cast<CColorSetup*>(CEntity::FromId(m_setupId));
    return setup && FindColorSetup(*setup) >= 0 ? setup : nullptr;
}

std::uint16_t CSelectedColorSettings::ColorIdOfRow(std::uint64_t rowId)
{
    for (std::span<const SColorRow> rows : {std::span<const SColorRow>(kGeometry), std::span<const SColorRow>(kAnnotation), std::span<const SColorRow>(kDiagram)})
        for (const SColorRow& c : rows)
            if (c.id == rowId)
                return c.colorId;
    return 0;
}

void CSelectedColorSettings::GetName(CString& caption)
{
    caption = LoadResString(30975);
}

// Rows are made group by group, and each group is handed to the grid when complete. UpdateValues
// comes last because it searches the grid for the rows. Font, light and view rows get their values
// here, as UpdateValues does not touch them.
void CSelectedColorSettings::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    CColorSetup* setup = FindSetup();
    if (!setup)
        return;
    auto profiles = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(31160, nullptr));
    profiles->Expand();
    CPropertyGrid::AddCheckbox(31022, 30154, 12901, 0, ID_DISPLAY, profiles.get());
    CPropertyGrid::AddCheckbox(31023, 30155, 12901, 0, ID_PRINTING, profiles.get());
    m_pGrid->AddProperty(std::move(profiles));

    auto edit = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(31012, nullptr));
    edit->Expand();
    CPropertyGrid::AddValue(31021, 30153, CString(), ID_NAME, edit.get());
    CPropertyGrid::AddHeader(31058, 30188, edit.get());
    AddColors(kGeometry, edit.get());
    CPropertyGrid::AddHeader(30987, 30123, edit.get());
    AddColors(kAnnotation, edit.get());
    CPropertyGrid::AddHeader(31130, 30263, edit.get());
    AddColors(kDiagram, edit.get());
    m_pGrid->AddProperty(std::move(edit));

    auto settings = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(31014, nullptr));
    settings->Expand();
    settings->AddSubItem(std::make_unique<CFontProp>(LoadResString(31034), ToRowFont(setup->GetFont()),
                                                     LoadResString(30166), ID_FONT));
    // The slider works in percent: an intensity of 0.3 is shown as 30. OnPropertyChanged
    // multiplies by 0.01 to go back.
    const auto light = static_cast<std::int32_t>(std::lround(GetGlobalSettings().light_intensity * 100.0f));
    settings->AddSubItem(std::make_unique<CSliderProp>(LoadResString(31013), light, LoadResString(30146), ID_LIGHT));
    m_pGrid->AddProperty(std::move(settings));

    const CTridesign design = GetGlobalTridesign();
    auto view = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30988, nullptr));
    view->Expand();
    CNumberWithUnitProp* sektol =
        CPropertyGrid::AddNumberWithUnit(31241, 30362, design.sektol, 31339, ID_SEKTOL, view.get(), 0.01, 10.0, 0);
    sektol->m_step = 0.01;
    sektol->m_decimals = 2;
    CPropertyGrid::AddNumberWithUnit(31309, 30426, design.trisize, 31339, ID_TRISIZE, view.get(), 0.1, 1000.0, 0);
    CNumberWithUnitProp* submin =
        CPropertyGrid::AddNumberWithUnit(31242, 30363, design.submin, 8619, ID_SUBMIN, view.get(), 1.0, 30.0, 0);
    submin->m_step = 1.0;
    submin->m_decimals = 0;
    submin->m_integerOnly = 1;
    m_pGrid->AddProperty(std::move(view));
    UpdateValues();
}

// Copies name, usage and colors from the setup into rows that already exist; a row that is not
// found is skipped.
void CSelectedColorSettings::UpdateValues()
{
    CColorSetup* setup = FindSetup();
    if (!m_pGrid || !setup)
        return;
    if (CPropertyItem* name = m_pGrid->FindItemByData(ID_NAME))
        name->SetValue(setup->GetName());
    if (CPropertyItem* display = m_pGrid->FindItemByData(ID_DISPLAY))
        display->SetValue(std::int32_t{(setup->GetUsage() & COLORSETUP_USAGE_SCREEN) ? 1 : 0});
    if (CPropertyItem* printing = m_pGrid->FindItemByData(ID_PRINTING))
        printing->SetValue(std::int32_t{(setup->GetUsage() & COLORSETUP_USAGE_PRINTER) ? 1 : 0});
    for (std::span<const SColorRow> rows : {std::span<const SColorRow>(kGeometry), std::span<const SColorRow>(kAnnotation), std::span<const SColorRow>(kDiagram)})
        for (const SColorRow& c : rows)
            if (CPropertyItem* row = m_pGrid->FindItemByData(c.id))
                row->SetValue(SGridRgb{setup->GetColor(c.colorId)});
}

// Returns 1 for a color row and 0 otherwise. Values are read from the row after the edit, so the
// setup still holds the old state on entry.
std::uint32_t CSelectedColorSettings::OnPropertyChanged(CPropertyItem* row)
{
    CColorSetup* setup = FindSetup();
    if (!row || !setup)
        return 0;
    const std::uint64_t id = row->GetData();
    switch (id) {
    case ID_DISPLAY:
    case ID_PRINTING: {
        const std::int32_t usage = id == ID_DISPLAY ? COLORSETUP_USAGE_SCREEN : COLORSETUP_USAGE_PRINTER;
        // Moves the use to this setup; unticking the setup that has it changes nothing, and the
        // box shows that again.
        SetColorSetupUsage(*setup, usage);
        row->SetValue(std::int32_t{1});
        Post(m_setupId, CColorSetupsChangedEvent::KIND_USAGE);
        SaveColorSettingsFile();
        return 0;
    }
    case ID_NAME: {
        const CString text = RowText(*row);
        // Unchanged text ends here, without an event or a save.
        if (text == setup->GetName())
            return 0;
        // Copied before SetName, because the rename event carries the former name.
        const CString old = setup->GetName();
        setup->SetName(sarvo::UniqueColorSetupName(text));
        // The stored name can differ from the typed one after being made unique, so the row is set
        // to what was stored.
        row->SetValue(setup->GetName());
        Post(m_setupId, CColorSetupsChangedEvent::KIND_RENAMED, old);
        SaveColorSettingsFile();
        return 0;
    }
    case ID_FONT:
        if (const auto* font = std::get_if<SPropertyFont>(&row->GetValue()))
            setup->SetFont(FromRowFont(*font, setup->GetFont()));
        Post(m_setupId, CColorSetupsChangedEvent::KIND_MODIFIED);
        SaveColorSettingsFile();
        return 0;
    case ID_LIGHT: {
        const auto value = static_cast<float>(RowNumber(*row, 30.0) * 0.01);
        UpdateGlobalSettings([value](SGlobalSettings& s) { s.light_intensity = value; });
        Post(m_setupId, CColorSetupsChangedEvent::KIND_LIGHT);
        SaveGlobalSettings();
        return 0;
    }
    case ID_SEKTOL:
    case ID_TRISIZE:
    case ID_SUBMIN: {
        // Changes one field in a copy of the whole design and writes it back, which leaves the
        // other two values as they were.
        CTridesign design = GetGlobalTridesign();
        const double value = RowNumber(*row);
        if (id == ID_SEKTOL)
            design.sektol = value;
        else if (id == ID_TRISIZE)
            design.trisize = value;
        else
            design.submin = TruncateToInt(value);
        SetGlobalTridesign(design);
        CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_TESSELLATION);
        SaveGlobalSettings();
        return 0;
    }
    default:
        break;
    }
    if (const std::uint16_t colorId = ColorIdOfRow(id)) {
        if (const auto* rgb = std::get_if<SGridRgb>(&row->GetValue()))
            setup->SetColor(colorId, rgb->rgb);
        SaveColorSettingsFile();
        Post(m_setupId, CColorSetupsChangedEvent::KIND_MODIFIED);
        return 1;
    }
    Post(m_setupId, CColorSetupsChangedEvent::KIND_USAGE);
    SaveColorSettingsFile();
    return 0;
}

std::int64_t CSelectedColorSettings::OnCommand(std::uint32_t id)
{
    switch (id) {
    case ID_NEW:
        NewColorSetup(nullptr);
        break;
    case ID_COPY:
        if (const CColorSetup* setup = FindSetup())
            NewColorSetup(setup);
        break;
    case ID_DELETE: {
        CColorSetup* setup = FindSetup();
        // Usage 0 means the setup serves neither screen nor printer; one in use is kept.
        // OnUpdateCommandUI applies the same condition to the command's state, so change both
        // together.
        if (!setup || setup->GetUsage() != 0)
            break;
        // Posted while the setup is still in the list, and before its index is looked up for the
        // removal. FindSetup has already required an index of at least 0, which the cast to an
        // unsigned type relies on.
        Post(m_setupId, CColorSetupsChangedEvent::KIND_REMOVING);
        RemoveColorSetup(static_cast<std::size_t>(FindColorSetup(*setup)));
        SaveColorSettingsFile();
        break;
    }
    default:
        break;
    }
    return 0;
}

void CSelectedColorSettings::OnUpdateCommandUI(SCommandState& state)
{
    if (state.id == ID_DELETE) {
        const CColorSetup* setup = FindSetup();
        state.enabled = setup && setup->GetUsage() == 0;
    }
}

// Adds a setup, based on source if one is given, and turns this same page over to it. The id has
// to change before the refill, since FillPropertyGrid finds its setup through it, and the grid is
// emptied first so that the old rows do not stay beside the new ones.
void CSelectedColorSettings::NewColorSetup(const CColorSetup* source)
{
    CColorSetup& added = AddColorSetup(source);
    m_setupId = added.GetId();
    SaveColorSettingsFile();
    if (m_pGrid) {
        m_pGrid->RemoveAll();
        FillPropertyGrid();
    }
}

// Reacts only to the coming removal of the setup shown here; other setups and other kinds of
// change leave the page as it is.
void CSelectedColorSettings::OnColorSetupsChanged(CColorSetupsChangedEvent* event)
{
    if (event->m_nEntityId != m_setupId || event->m_nKind != CColorSetupsChangedEvent::KIND_REMOVING || !m_pCadUI)
        return;
    // Not from inside the delivery: the pane is cleared once it has returned, and only while
    // this showing of the page is still current.
    std::weak_ptr<CCadUI*> token = m_pCadUI->CurrentPageToken();
    // The task holds the weak token and not this, because the page may be gone when it runs. If
    // the token has expired, lock gives null and nothing is cleared, so a page selected meanwhile
    // stays.
    RunOnMainThread([token] {
        if (std::shared_ptr<CCadUI*> alive = token.lock())
            (*alive)->SetSelectedObject(nullptr);
    });
}
