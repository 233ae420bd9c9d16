/*
 * Builds the grid rows of one 2D export profile and turns an edited row back into a field of its
 * record. AddRows and ApplyRow are tied together by the row ids 280 to 296, so an id has to be
 * changed on both sides. ApplyRow changes just the record it is handed; saving and telling the
 * open documents are left to AfterStore and AfterPost.
 */
#include "inspector/SelectedDrawingExport.h"

#include "foundation/settings/GlobalSettings.h"

IMPLEMENT_DYNAMIC(CSelectedDrawingExport, CSelectedTolmirObject)

namespace {

// The member pointer lets one table serve both directions: AddRows reads the colour through it and
// ApplyRow writes through it, so a new colour row needs one new entry.
struct SExportColorRow {
    std::uint64_t id;
    std::uint32_t name;
    std::uint32_t description;
    std::int32_t S2DexportSettings::*field;
};

using D = S2DexportSettings;
constexpr SExportColorRow kColorRows[] = {
    {280, 31078, 30208, &D::color_contour},   {281, 31082, 30212, &D::color_helpline},
    {282, 31079, 30209, &D::color_dashed},    {283, 31077, 30207, &D::color_centerline},
    {284, 31075, 30205, &D::color_annotation}, {285, 31080, 30210, &D::color_dimtext},
    {286, 31083, 30213, &D::color_text},      {287, 31081, 30211, &D::color_hatch},
    {288, 31076, 30206, &D::color_arcpoint},
};

// The fourth value is the row id of the radio button. The "0" choice has to stand first, because
// AddRows uses the flag as the index: bem_in_part 1 picks entry 1 and so row 293.
constexpr SPropertyOption kDimensioning[] = {{31073, -1, 0, 292, 30203}, {31074, -1, 0, 293, 30204}};
constexpr SPropertyOption kHatching[] = {{31084, -1, 0, 294, 30214}, {31086, -1, 0, 295, 30216}};

} // namespace

void CSelectedDrawingExport::AddRows(CPropertyItem*, const S2DexportSettings& p)
{
    auto colors = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30529, nullptr));
    // The record holds an IGES colour number, so it is converted to RGB for display.
    for (const SExportColorRow& c : kColorRows)
        CPropertyGrid::AddColor(c.name, c.description, SGridRgb{IgesColorRgb(p.*c.field)}, c.id, colors.get());
    m_pGrid->AddProperty(std::move(colors));

    auto look = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30530, nullptr));
    CPropertyGrid::AddCheckbox(31029, 30161, 0, p.show_previous_contour != 0 ? 1 : 0, 289, look.get());
    CPropertyGrid::AddCheckbox(31030, 30162, 0, p.show_product_contour != 0 ? 1 : 0, 290, look.get());
    m_pGrid->AddProperty(std::move(look));

    auto iges = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30532, nullptr));
    CPropertyGrid::AddCheckbox(31087, 30217, 12901, p.use_drawing != 0 ? 1 : 0, 291, iges.get());
    CPropertyGrid::SyncRadioGroup(CPropertyGrid::AddRadioGroup(31073, 30203, kDimensioning, iges.get()),
                                  kDimensioning[p.bem_in_part != 0 ? 1 : 0].key);
    CPropertyGrid::AddCheckbox(31072, 30202, 12901, p.arcpoint != 0 ? 1 : 0, 296, iges.get());
    CPropertyGrid::SyncRadioGroup(CPropertyGrid::AddRadioGroup(31085, 30215, kHatching, iges.get()),
                                  kHatching[p.entity_230 != 0 ? 1 : 0].key);
    m_pGrid->AddProperty(std::move(iges));
}

// Returns true when a field was set. An unknown row, or a colour row whose value is not an RGB
// colour, returns false and leaves the record as it was.
bool CSelectedDrawingExport::ApplyRow(CPropertyItem& row, S2DexportSettings& p, std::uint32_t& hint)
{
    const std::uint64_t id = row.GetData();
    for (const SExportColorRow& c : kColorRows)
        if (c.id == id) {
            const auto* rgb = std::get_if<SGridRgb>(&row.GetValue());
            if (!rgb)
                return false;
            // The picked colour is reduced to the nearest IGES number, so the stored colour can
            // differ from the one chosen.
            p.*c.field = NearestIgesColor(rgb->rgb);
            return true;
        }
    // The radio rows 292 to 295 do not use this: there the row id itself names the choice.
    const std::int32_t on = RowTicked(row) ? 1 : 0;
    switch (id) {
    case 289:
        p.show_previous_contour = on;
        hint = HINT_REPAINT;
        return true;
    case 290:
        p.show_product_contour = on;
        hint = HINT_REPAINT;
        return true;
    case 291: p.use_drawing = on; return true;
    case 292: p.bem_in_part = 0; return true;
    case 293: p.bem_in_part = 1; return true;
    case 294: p.entity_230 = 0; return true;
    case 295: p.entity_230 = 1; return true;
    case 296: p.arcpoint = on; return true;
    default:
        return false;
    }
}

void CSelectedDrawingExport::AfterStore()
{
    SaveGlobalSettings();
}

void CSelectedDrawingExport::AfterPost(CPropertyItem& row)
{
    // Just the two contour switches concern the templates; the other rows end here.
    if ((row.GetData() != 289 && row.GetData() != 290) || !m_pCadUI)
        return;
    // Sent at once, so that the sheet pages refresh and the drawings are rebuilt before the repaint.
    for (CTolmirDoc* doc : m_pCadUI->GetAllDocuments()) {
        CTemplateChangedEvent event(doc);
        CEventManager::SendEvent(event);
    }
}
