/*
 * Shows a mass distribution's spine points and corner radii as grid rows and writes edits straight
 * back into the two parallel lists. A row's data id packs the point index with the kind of value,
 * so FillPropertyGrid, OnPropertyChanged and SelectedPoint agree on a point without keeping row
 * pointers. Edits and list commands work under the document lock and end in BuildSpineCurve, which
 * brings the curve in line with the changed lists. Commands that change the number of points also
 * refill the grid, because the indices in the old row ids no longer fit.
 */
#include "inspector/SelectedSpineLine.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "inspector/ActiveView.h"
#include "inspector/CadUI.h"
#include "inspector/PageRegistry.h"
#include "inspector/PlanPageStrings.h"
#include "inspector/PropertyGrid.h"
#include "massdist/MDSettings.h"
#include "massdist/Massenverteilung.h"

#include <cfloat>
#include <memory>

IMPLEMENT_PAGE_DYNCREATE(CSelectedSpineLine, CSelectedTolmirObject)

namespace {

// The radius list as long as the point list: missing radii take the default.
void MatchRadii(CMassenverteilung& md)
{
    // Only grows the list: with 5 points and 3 radii, two defaults are added; surplus radii stay
    // where they are.
    const auto count = static_cast<std::size_t>(md.SpinePoints().GetSize());
    std::vector<double>& radii = md.CornerRadii();
    if (radii.size() < count)
        radii.resize(count, CSelectedSpineLine::DefaultRadius());
}

} // namespace

double CSelectedSpineLine::DefaultRadius()
{
    return GetCurrentMDSettings().def_corner_radius;
}

void CSelectedSpineLine::GetName(CString& caption)
{
    RegisterPlanPageStrings();
    caption = LoadResString(30945);
}

CMassenverteilung* CSelectedSpineLine::GetMassDist() const
{
    return m_pDoc ? m_pDoc->GetMassenverteilung() : nullptr;
}

void CSelectedSpineLine::FillPropertyGrid()
{
    if (!m_pGrid || !m_pDoc)
        return;
    RegisterPlanPageStrings();
    // Emptied before the mass distribution is looked up, so without one the page is left blank
    // rather than showing old points.
    m_pGrid->RemoveAll();
    CCPOwnerLock lock(m_pDoc);
    CMassenverteilung* md = GetMassDist();
    if (!md)
        return;
    const auto& points = md->SpinePoints().Points();
    const std::vector<double>& radii = md->CornerRadii();
    const double fallback = DefaultRadius();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // Captions count from 1, ids from 0. Kind 0 marks the group itself, which
        // OnPropertyChanged takes for neither a point nor a radius.
        auto group = std::make_unique<CPropertyItem>(FillArgs(30948, {Num(index + 1)}), MakeRowId(index, 0));
        const CVertex& p = points[i];
        group->AddSubItem(std::make_unique<CVertexProperty>(LoadResString(30949), SPropertyVertex{p.x, p.y, p.z},
                                                            LoadResString(30946), MakeRowId(index, ROW_POINT)));
        // Reading falls back to the default for a missing radius; the stored list is not grown
        // just by showing it.
        CPropertyGrid::AddNumberWithUnit(30950, 30947, i < radii.size() ? radii[i] : fallback, IDS_UNIT_MM,
                                         MakeRowId(index, ROW_RADIUS), group.get(), -DBL_MAX, DBL_MAX, 0);
        m_pGrid->AddProperty(std::move(group));
    }
}

std::uint32_t CSelectedSpineLine::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || !m_pDoc)
        return 0;
    CCPOwnerLock lock(m_pDoc);
    CMassenverteilung* md = GetMassDist();
    const std::optional<std::int32_t> index = RowIndex(row->GetData());
    // The index comes from the row, so it is checked against the present point count before it is
    // used on the lists.
    if (!md || !index || *index >= md->SpinePoints().GetSize())
        return 0;
    const auto i = static_cast<std::size_t>(*index);
    switch (RowKind(row->GetData())) {
    case ROW_POINT: {
        const auto* vertex = std::get_if<SPropertyVertex>(&row->GetValue());
        if (!vertex)
            return 0;
        md->SpinePoints().Points()[i] = CVertex(vertex->x, vertex->y, vertex->z);
        break;
    }
    case ROW_RADIUS: {
        const auto* radius = std::get_if<double>(&row->GetValue());
        if (!radius)
            return 0;
        // The list may still be shorter than the point list, and writing at i needs the element to
        // exist.
        MatchRadii(*md);
        md->CornerRadii()[i] = *radius;
        break;
    }
    default:
        return 0;
    }
    md->BuildSpineCurve();
    return HINT_REPAINT;
}

std::int32_t CSelectedSpineLine::SelectedPoint() const
{
    const CPropertyItem* row = m_pGrid ? m_pGrid->GetCurSel() : nullptr;
    if (!row)
        return -1;
    const std::optional<std::int32_t> index = RowIndex(row->GetData());
    return index ? *index : -1;
}

// OnCommand relies on this test: true implies that m_pCadUI and its active view are not null.
bool CSelectedSpineLine::CanDigitize() const
{
    CActiveDocumentView* view = m_pCadUI ? m_pCadUI->GetActiveDocumentView() : nullptr;
    return view && view->GetViewKind() == EDocViewKind::CadImport;
}

std::int64_t CSelectedSpineLine::OnCommand(std::uint32_t id)
{
    if (!m_pDoc || id < CMD_DIGITIZE || id > CMD_IMPORT)
        return 0;
    if (id == CMD_DIGITIZE) {
        if (CanDigitize())
            m_pCadUI->GetActiveDocumentView()->StartSpineDigitizing();
        return 0;
    }
    if (id == CMD_IMPORT) {
        m_pDoc->ImportSpineLine(); // asks for the file and takes the document lock itself
        return 0;
    }
    {
        // The block releases the lock before FillPropertyGrid below takes its own.
        CCPOwnerLock lock(m_pDoc);
        CMassenverteilung* md = GetMassDist();
        if (!md)
            return 0;
        // Every command below changes both lists at the same position, which needs a radius for
        // each point first.
        MatchRadii(*md);
        auto& points = md->SpinePoints().Points();
        std::vector<double>& radii = md->CornerRadii();
        const std::int32_t selected = SelectedPoint();
        const bool hasSelected = selected >= 0 && static_cast<std::size_t>(selected) < points.size();
        switch (id) {
        case CMD_APPEND:
            if (points.empty()) {
                points.emplace_back(0.0, 0.0, 0.0);
                radii.assign(1, DefaultRadius());
            } else {
                points.push_back(points.back());
                // Cuts off surplus radii so the new one lands beside the new point: 3 points
                // become 4, the radii are cut to 3, and a copy of the last makes 4.
                radii.resize(points.size() - 1);
                radii.push_back(radii.back());
            }
            break;
        case CMD_DELETE:
            if (!hasSelected)
                return 0;
            points.erase(points.begin() + selected);
            radii.erase(radii.begin() + selected);
            break;
        case CMD_INSERT:
            if (!hasSelected)
                return 0;
            // The copy goes in front of the selected point, so both coincide until one is edited;
            // the selected point moves up by one index.
            points.insert(points.begin() + selected, points[static_cast<std::size_t>(selected)]);
            radii.insert(radii.begin() + selected, radii[static_cast<std::size_t>(selected)]);
            break;
        case CMD_DELETE_ALL:
            points.clear();
            radii.clear();
            break;
        default:
            return 0;
        }
        md->BuildSpineCurve();
    }
    // Reached only after a change; the early returns leave grid and curve as they were.
    FillPropertyGrid();
    return HINT_REPAINT;
}

void CSelectedSpineLine::OnUpdateCommandUI(SCommandState& state)
{
    switch (state.id) {
    case CMD_DIGITIZE:
        state.enabled = CanDigitize();
        break;
    // A selected row is enough here; OnCommand checks again that it names an existing point.
    case CMD_DELETE:
    case CMD_INSERT:
        state.enabled = m_pGrid && m_pGrid->GetCurSel();
        break;
    case CMD_DELETE_ALL: {
        CCPOwnerLock lock(m_pDoc);
        CMassenverteilung* md = GetMassDist();
        state.enabled = md && md->SpinePoints().GetSize() > 0;
        break;
    }
    case CMD_IMPORT:
        state.enabled = m_pDoc != nullptr;
        break;
    default:
        break;
    }
}
