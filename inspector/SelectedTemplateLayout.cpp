/*
 * Edits the project's sheet layout through a grid whose rows are tied to layout fields by numeric
 * data ids. FillPropertyGrid builds the rows with placeholder values and then has UpdateValues
 * load the stored layout into them. In the other direction the base class hands ApplyRow a copy of
 * the layout, and commits that copy if the row named a field. Switch and NumberField map an id to
 * its field for both directions, so a plain check box or number needs one table entry and one row;
 * paper, orientation, layout type and border have cases of their own.
 */
#include "inspector/SelectedTemplateLayout.h"

#include "drawing/sheet/TemplateLayout.h"
#include "foundation/StringTable.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SettingsRules.h"

#include <limits>
#include <vector>

IMPLEMENT_DYNCREATE(CSelectedTemplateLayout, CSelectedSheetSettings)

namespace {

// Explorer entries make this page by its class name.
const bool registered = (CRuntimeClass::Register(RUNTIME_CLASS(CSelectedTemplateLayout)), true);

constexpr double kMax = std::numeric_limits<double>::max();
// lowest() is the most negative double; min() would be the smallest positive one and would shut
// out zero and negative input.
constexpr double kLowest = std::numeric_limits<double>::lowest();

using L = STemplateLayout;

// A switch row and the byte it stands for.
struct SSwitchRow {
    std::uint64_t id;
    // A pointer to member, so the same table serves whichever layout is passed in, the stored
    // values' copy or the one being edited.
    std::uint8_t L::*field;
};
// The order is free, since Switch searches by id, but an id must occur once only: the first match
// wins.
constexpr SSwitchRow kSwitches[] = {
    {229, &L::showTitleBlock}, {230, &L::showFrame},         {232, &L::showPageBorder},
    {245, &L::markArcCenters}, {252, &L::showStapleMarkers}, {231, &L::showCutAndBendMarks},
    {253, &L::gridMarkTop},    {254, &L::gridMarkBottom},    {255, &L::gridMarkLeft},
    {256, &L::gridMarkRight},
};

// A number row and the double it stands for.
struct SNumberRow {
    std::uint64_t id;
    double L::*field;
};
constexpr SNumberRow kNumbers[] = {
    {235, &L::productSideViewScale}, {236, &L::productSectionScale}, {233, &L::toolCenterSectionScale},
    {234, &L::toolFrontViewScale},   {237, &L::toolSideViewScale},   {238, &L::toolSectionScale},
    {239, &L::solidLineWidth},       {240, &L::helpLineWidth},       {241, &L::centerLineWidth},
    {242, &L::annotationLineWidth},  {243, &L::textHeight},          {244, &L::arrowLength},
};

constexpr SPropertyOption kOrientation[] = {{30841, -1, 0, 0, 0}, {30840, -1, 0, 1, 0}};
// The fourth value of an option is its key, stored unchanged as layoutType; the list order is only
// the order of display.
constexpr SPropertyOption kLayouts[] = {
    {30852, 0, 0, 0, 0}, {30850, 1, 0, 1, 0}, {30851, 2, 0, 2, 0}, {30847, 3, 0, 3, 0}, {30846, 4, 0, 4, 0},
    {30849, 5, 0, 5, 0}, {30848, 6, 0, 6, 0}, {30845, 7, 0, 7, 0}, {30844, 8, 0, 8, 0},
};
constexpr SPropertyOption kBorder[] = {{30813, -1, 0, 0, 0}, {30812, -1, 0, 1, 0}};

// Returns the address of the byte inside the given layout, so callers can read or write it; null
// if the id is no switch.
std::uint8_t* Switch(L& layout, std::uint64_t id)
{
    for (const SSwitchRow& s : kSwitches)
        if (s.id == id)
            return &(layout.*s.field);
    // Two runs of ids map to arrays by offset: 213 gives passShown[0] and 217 passShown[4];
    // likewise 246 to 250 give reverseHatch[0] to [4]. The range tests keep the index within 0 to
    // 4.
    if (id >= 213 && id <= 217)
        return &layout.passShown[id - 213];
    if (id >= 246 && id <= 250)
        return &layout.reverseHatch[id - 246];
    return nullptr;
}

double* NumberField(L& layout, std::uint64_t id)
{
    for (const SNumberRow& n : kNumbers)
        if (n.id == id)
            return &(layout.*n.field);
    return nullptr;
}

CNumberWithUnitProp* AddScale(std::uint32_t name, std::uint32_t description, std::uint64_t id, CPropertyItem* parent)
{
    // The 0 is a placeholder below the lower limit of 0.1; UpdateValues replaces it with the
    // stored scale.
    CNumberWithUnitProp* row = CPropertyGrid::AddNumberWithUnit(name, description, 0, 8619, id, parent, 0.1, kMax, 0);
    row->m_decimals = 2;
    return row;
}

void AddMillimetres(std::uint32_t name, std::uint32_t description, std::uint64_t id, double lower, double upper,
                    CPropertyItem* parent)
{
    CPropertyGrid::AddNumberWithUnit(name, description, 0, 31339, id, parent, lower, upper, 0);
}

CPropertyItem* SubGroup(std::uint32_t name, CPropertyItem* parent, bool expand)
{
    CPropertyItem* group = CPropertyGrid::AddGroup(name, parent);
    group->Expand(expand);
    return group;
}

} // namespace

void CSelectedTemplateLayout::GetName(CString& caption)
{
    caption = LoadResString(30985);
}

// Goes by the sides alone and ignores paperId, so a layout marked as user defined still shows a
// standard size if its sides match one. The comparison is exact; any deviation gives row 0, the
// user-defined entry, which is why the search starts at 1.
int CSelectedTemplateLayout::ShownPaperRow(const STemplateLayout& layout)
{
    for (std::size_t i = 1; i < kPaperSizes.size(); ++i)
        if (kPaperSizes[i].shortSide == layout.paperWidth && kPaperSizes[i].longSide == layout.paperHeight)
            return static_cast<int>(i);
    return 0;
}

void CSelectedTemplateLayout::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    auto paper = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30560, nullptr));
    paper->Expand();
    std::vector<SPropertyOption> sizes;
    // The key is the index into kPaperSizes; ShownPaperRow yields the same index and ApplyRow
    // checks it against the table's size.
    for (std::size_t i = 0; i < kPaperSizes.size(); ++i)
        sizes.push_back(SPropertyOption{kPaperSizes[i].id, -1, 0, i, 0});
    CPropertyGrid::AddComboBox(31297, 30414, sizes, 0, ID_PAPER, 0, 0, paper.get());
    AddMillimetres(31298, 30415, ID_WIDTH, 1.0, kMax, paper.get());
    AddMillimetres(31295, 30412, ID_HEIGHT, 1.0, kMax, paper.get());
    CPropertyGrid::AddComboBox(31296, 30413, kOrientation, 0, ID_ORIENTATION, 0, 0, paper.get());
    // The group moves into the grid only once its rows are in place, since paper.get() is null
    // afterwards. The groups below follow the same order.
    m_pGrid->AddProperty(std::move(paper));

    auto elements = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30555, nullptr));
    elements->Expand();
    CPropertyItem* passes = SubGroup(30561, elements.get(), false);
    // Passes count from 1, so 212 + pass gives ids 213 to 217: pass 3 has id 215, which Switch
    // maps to passShown[2].
    for (std::int32_t pass = 1; pass <= 5; ++pass)
        CPropertyGrid::AddCheckboxStr(FormatResourceString(31299, pass), LoadResString(30416), CString(), 0,
                                      212u + static_cast<std::uint64_t>(pass), passes);
    CPropertyGrid::AddComboBox(31289, 30406, kLayouts, 0, 218, 489, 71, elements.get());
    CPropertyItem* parts = SubGroup(30557, elements.get(), true);
    CPropertyGrid::AddCheckbox(31308, 30425, 12901, 0, 229, parts);
    CPropertyGrid::AddCheckbox(31279, 30400, 12901, 0, 230, parts);
    CPropertyGrid::AddCheckbox(31294, 30411, 12901, 0, 232, parts);
    m_pGrid->AddProperty(std::move(elements));

    auto scale = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30562, nullptr));
    scale->Expand();
    CPropertyItem* product = SubGroup(30564, scale.get(), true);
    AddScale(31306, 30423, 235, product);
    AddScale(31305, 30422, 236, product);
    CPropertyItem* impression = SubGroup(30563, scale.get(), true);
    AddScale(31303, 30420, 233, impression);
    AddScale(31302, 30419, 234, impression);
    AddScale(31304, 30421, 237, impression);
    AddScale(31301, 30418, 238, impression);
    m_pGrid->AddProperty(std::move(scale));

    auto lines = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30559, nullptr));
    lines->Expand();
    AddMillimetres(31293, 30410, 239, kLowest, kMax, lines.get());
    AddMillimetres(31292, 30409, 240, kLowest, kMax, lines.get());
    AddMillimetres(31290, 30407, 241, kLowest, kMax, lines.get());
    AddMillimetres(31291, 30408, 242, kLowest, kMax, lines.get());
    m_pGrid->AddProperty(std::move(lines));

    auto style = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30554, nullptr));
    style->Expand();
    AddMillimetres(31307, 30424, 243, 0.1, 10.0, style.get());
    AddMillimetres(31278, 30399, 244, 0.1, 10.0, style.get());
    CPropertyGrid::AddCheckbox(31277, 30398, 12901, 0, 245, style.get());
    m_pGrid->AddProperty(std::move(style));

    auto hatch = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30558, nullptr));
    // The position pairs a name with id 246 + i and so with reverseHatch[i]; sorting these ids
    // would put names on the wrong fields.
    constexpr std::uint32_t kHatchNames[] = {31285, 31287, 31288, 31286, 31284};
    for (std::uint64_t i = 0; i < 5; ++i)
        CPropertyGrid::AddCheckbox(kHatchNames[i], 30405, 30078, 0, 246 + i, hatch.get());
    m_pGrid->AddProperty(std::move(hatch));

    auto frame = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30556, nullptr));
    CPropertyGrid::AddComboBox(31280, 30401, kBorder, 0, 251, 0, 0, frame.get());
    CPropertyGrid::AddCheckbox(31283, 30404, 12901, 0, 252, frame.get());
    CPropertyGrid::AddCheckbox(31281, 30402, 12901, 0, 231, frame.get());
    CPropertyGrid::AddCheckbox(31282, 30403, 30077, 0, 253, frame.get());
    CPropertyGrid::AddCheckbox(12901, 12901, 30074, 0, 254, frame.get());
    CPropertyGrid::AddCheckbox(12901, 12901, 30075, 0, 255, frame.get());
    CPropertyGrid::AddCheckbox(12901, 12901, 30076, 0, 256, frame.get());
    m_pGrid->AddProperty(std::move(frame));
    // Has to come last, because it finds the rows in the grid by their ids.
    UpdateValues();
}

void CSelectedTemplateLayout::UpdateValues()
{
    const STemplateLayout* stored = StoredLayout();
    if (!m_pGrid || !stored)
        return;
    // A copy, because Switch and NumberField take a layout they may write to, while the stored one
    // is const here.
    STemplateLayout layout = *stored;
    CPropertyGrid& g = *m_pGrid;
    CPropertyGrid::SelectOptionByData(g.FindItemByData(ID_PAPER), static_cast<std::uint64_t>(ShownPaperRow(layout)));
    // The layout keeps its sides independent of orientation, and the rows show them as the sheet
    // lies: stored 210 by 297 in landscape appears as width 297, height 210.
    if (CPropertyItem* width = g.FindItemByData(ID_WIDTH))
        width->SetValue(layout.landscape ? layout.paperHeight : layout.paperWidth);
    if (CPropertyItem* height = g.FindItemByData(ID_HEIGHT))
        height->SetValue(layout.landscape ? layout.paperWidth : layout.paperHeight);
    CPropertyGrid::SelectOptionByData(g.FindItemByData(ID_ORIENTATION), layout.landscape ? 1 : 0);
    CPropertyGrid::SelectOptionByData(g.FindItemByData(218), static_cast<std::uint64_t>(layout.layoutType));
    CPropertyGrid::SelectOptionByData(g.FindItemByData(251), layout.borderStyle);
    // The range spans all ids of both tables. Ids without a row are skipped, and the combo boxes
    // 218 and 251 are in neither table, so the selections made above stay.
    for (std::uint64_t id = 213; id <= 256; ++id) {
        CPropertyItem* row = g.FindItemByData(id);
        if (!row)
            continue;
        if (const std::uint8_t* on = Switch(layout, id))
            row->SetValue(std::int32_t{*on ? 1 : 0});
        else if (const double* value = NumberField(layout, id))
            row->SetValue(*value);
    }
}

// Changes only the layout passed in. True means that the row named a field, not that the value
// differs; the caller finds out about equality when it applies the layout.
bool CSelectedTemplateLayout::ApplyRow(CPropertyItem& row, STemplateLayout& layout)
{
    const std::uint64_t id = row.GetData();
    // Empty when the row offers no option key; the combo box cases then refuse the edit.
    const std::optional<std::uint64_t> key = RowOptionKey(row);
    switch (id) {
    case ID_PAPER:
        if (!key || *key >= kPaperSizes.size())
            return false;
        if (*key == 0)
            layout.paperId = kUserDefinedPaperId; // the sides stay
        else
            layout.SetPaperRow(static_cast<int>(*key));
        return true;
    case ID_WIDTH:
    case ID_HEIGHT: {
        // SetPaperSize takes both sides at once, so the side that was not edited is read from its
        // row too.
        const CPropertyItem* width = m_pGrid ? m_pGrid->FindItemByData(ID_WIDTH) : nullptr;
        const CPropertyItem* height = m_pGrid ? m_pGrid->FindItemByData(ID_HEIGHT) : nullptr;
        if (!width || !height)
            return false;
        layout.SetPaperSize(RowNumber(*width), RowNumber(*height));
        return true;
    }
    case ID_ORIENTATION:
        if (!key)
            return false;
        layout.landscape = *key != 0 ? 1 : 0;
        return true;
    case 218:
        if (!key)
            return false;
        layout.layoutType = static_cast<std::int32_t>(*key);
        return true;
    case 251:
        if (!key)
            return false;
        layout.borderStyle = static_cast<std::uint8_t>(*key);
        return true;
    default:
        break;
    }
    // The remaining rows are plain switches or numbers; the tables decide which, and an id in
    // neither ends in false, so nothing is committed.
    if (std::uint8_t* on = Switch(layout, id)) {
        *on = RowTicked(row) ? 1 : 0;
        return true;
    }
    if (double* value = NumberField(layout, id)) {
        *value = RowNumber(row, *value);
        return true;
    }
    return false;
}
