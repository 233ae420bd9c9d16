/*
 * Builds and services the property page for the title block fields of a sheet layout.
 * FillPropertyGrid creates three groups of rows and ends in UpdateValues, which loads the stored
 * layout into them; ApplyRow goes the other way and writes one edited row into the layout it is
 * given. The numeric row id links both directions: the text tables map it to an index in
 * titleTexts, while the cell size, check box and language rows have their own cases. A new text
 * row therefore needs a table entry and an id inside the range that UpdateValues walks.
 */
#include "inspector/SelectedTitleblock.h"

#include "drawing/sheet/TemplateLayout.h"
#include "foundation/StringTable.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SettingsRules.h"

#include <ctime>
#include <string_view>

IMPLEMENT_DYNCREATE(CSelectedTitleblock, CSelectedSheetSettings)

namespace {

// Explorer entries make this page by its class name.
const bool registered = (CRuntimeClass::Register(RUNTIME_CLASS(CSelectedTitleblock)), true);

// One text row: its data id, the string ids of its name and description, and the index in
// titleTexts that it edits. The index is stored because it does not follow the id order: row 264
// edits text 5, row 266 edits text 0.
struct STextRow {
    std::uint64_t id;
    std::uint32_t name;
    std::uint32_t description;
    int text;
};
// Id 265 is absent here because the date row has its own button and is built separately.
constexpr STextRow kMainTexts[] = {
    {262, 31263, 30384, 1}, {263, 31264, 30385, 2}, {264, 31253, 30374, 5}, {266, 31251, 30372, 0},
};
// After the date row.
constexpr STextRow kMoreTexts[] = {
    {267, 31248, 30369, 3}, {268, 31249, 30370, 4}, {269, 31259, 30380, 7}, {270, 31262, 30383, 8},
    {271, 31261, 30382, 9},
};
// These ids, 272 to 279, are the rows that UpdateValues enables or greys with
// titleDescriptionFields.
constexpr STextRow kExtraTexts[] = {
    {272, 31266, 30387, 10}, {273, 31265, 30386, 11}, {274, 31256, 30377, 12}, {275, 31260, 30381, 13},
    {276, 31267, 30388, 14}, {277, 31258, 30379, 15}, {278, 31247, 30368, 16}, {279, 31252, 30373, 17},
};

// The fourth value is the option's row id: 260 stands for titleCellSize 0 and 261 for 1, as
// ApplyRow stores them.
constexpr SPropertyOption kCellSize[] = {{30972, -1, 0, 260, 30966}, {30973, -1, 0, 261, 30967}};
constexpr SPropertyOption kLanguages[] = {{30655, -1, 0, 2, 0}, {30652, -1, 0, 1, 0}, {30654, -1, 0, 4, 0},
                                          {30650, -1, 0, 7, 0}};

// Rows start empty; the stored texts arrive with UpdateValues once the groups are in the grid.
void AddTexts(std::span<const STextRow> rows, CPropertyItem* parent)
{
    for (const STextRow& r : rows)
        CPropertyGrid::AddValue(r.name, r.description, CString(), r.id, parent);
}

} // namespace

void CSelectedTitleblock::GetName(CString& caption)
{
    caption = LoadResString(30984);
}

CString CSelectedTitleblock::Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Without a local time the result is an empty string, and the "Today" button then writes that
    // empty text.
    if (!localtime_r(&now, &local))
        return {};
    char buffer[129];
    // strftime returns 0 when the text and its terminator do not fit into the 129 bytes, so an
    // overlong date also gives an empty string, not a cut one.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%x", &local);
    return CString(std::string_view(buffer, n));
}

// The date row is answered first since no table lists it. Row 267 gives 3; a row that edits no
// title text, such as 257, gives -1.
int CSelectedTitleblock::TitleTextOfRow(std::uint64_t id)
{
    if (id == ID_DATE)
        return STemplateLayout::kDateText;
    for (std::span<const STextRow> rows : {std::span<const STextRow>(kMainTexts), std::span<const STextRow>(kMoreTexts),
                                           std::span<const STextRow>(kExtraTexts)})
        for (const STextRow& r : rows)
            if (r.id == id)
                return r.text;
    return -1;
}

void CSelectedTitleblock::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    auto layout = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30551, nullptr));
    layout->Expand();
    // The buttons are built without a parent, so the group must take over the row that holds them,
    // reached here through the returned button's parent.
    CRadioButtonProperty* last = CPropertyGrid::AddRadioButtons(30971, 30965, kCellSize, 0, nullptr);
    layout->AddSubItem(std::unique_ptr<CPropertyItem>(last->GetParent()));
    CPropertyGrid::AddCheckbox(31254, 30375, 12901, 0, ID_DESCRIPTION_FIELDS, layout.get());
    CPropertyGrid::AddCheckbox(31255, 30376, 12901, 0, 258, layout.get());
    CPropertyGrid::AddComboBox(31257, 30378, kLanguages, 1, 259, 0, 0, layout.get());
    m_pGrid->AddProperty(std::move(layout));

    auto main = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30552, nullptr));
    main->Expand();
    AddTexts(kMainTexts, main.get());
    // The rows go with the page: the grid is emptied before the page is replaced.
    auto today = std::make_unique<CSingleButtonProperty>(
        LoadResString(31250), CString(), LoadResString(30060),
        [this](SGridPoint) {
            if (!m_pGrid)
                return;
            if (CPropertyItem* row = m_pGrid->FindItemByData(ID_DATE)) {
                row->SetValue(Today());
                // As an edit of the row: the pane commits it and hands the hint to the frame.
                m_pGrid->OnPropertyChanged(row);
            }
        },
        LoadResString(30371), ID_DATE);
    // The date row goes in between the two tables, which is why the texts of this group are split.
    main->AddSubItem(std::move(today));
    AddTexts(kMoreTexts, main.get());
    m_pGrid->AddProperty(std::move(main));

    auto extra = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30550, nullptr));
    extra->Expand();
    AddTexts(kExtraTexts, extra.get());
    m_pGrid->AddProperty(std::move(extra));
    UpdateValues();
}

void CSelectedTitleblock::UpdateValues()
{
    const STemplateLayout* stored = StoredLayout();
    if (!m_pGrid || !stored)
        return;
    CPropertyGrid& g = *m_pGrid;
    CPropertyGrid::SyncRadioGroup(g.FindItemByData(260), stored->titleCellSize ? 261 : 260);
    if (CPropertyItem* row = g.FindItemByData(ID_DESCRIPTION_FIELDS))
        row->SetValue(std::int32_t{stored->titleDescriptionFields ? 1 : 0});
    if (CPropertyItem* row = g.FindItemByData(258))
        row->SetValue(std::int32_t{stored->titleRevisionFields ? 1 : 0});
    CPropertyGrid::SelectOptionByData(g.FindItemByData(259), static_cast<std::uint64_t>(stored->titleLanguage));
    // The range covers the 18 text rows, with the date row 265 inside it. Ids without a text or a
    // row are skipped.
    for (std::uint64_t id = 262; id <= 279; ++id) {
        const int text = TitleTextOfRow(id);
        CPropertyItem* row = g.FindItemByData(id);
        if (text < 0 || !row)
            continue;
        row->SetValue(stored->titleTexts[text]);
        // Greying affects the row alone; the text stays stored and is still shown.
        if (id >= 272)
            row->Enable(stored->titleDescriptionFields != 0);
    }
}

bool CSelectedTitleblock::ApplyRow(CPropertyItem& row, STemplateLayout& layout)
{
    const std::uint64_t id = row.GetData();
    switch (id) {
    case 260:
        layout.titleCellSize = 0;
        return true;
    case 261:
        layout.titleCellSize = 1;
        return true;
    case ID_DESCRIPTION_FIELDS:
        layout.titleDescriptionFields = RowTicked(row) ? 1 : 0;
        return true;
    case 258:
        layout.titleRevisionFields = RowTicked(row) ? 1 : 0;
        return true;
    case 259: {
        // Without a chosen option the edit is refused and the stored language stays as it was.
        const std::optional<std::uint64_t> key = RowOptionKey(row);
        if (!key)
            return false;
        layout.titleLanguage = static_cast<std::int32_t>(*key);
        return true;
    }
    default:
        break;
    }
    // What remains can be a text row; an id that maps to no text returns false with the layout
    // untouched.
    const int text = TitleTextOfRow(id);
    if (text < 0)
        return false;
    layout.titleTexts[text] = RowText(row);
    return true;
}
