/*
 * Builds the grid rows for the selected geometries of a scene and writes the user's edits back to
 * them. Filling and editing each look the scene up by its id and collect the selection anew, so no
 * geometry pointer is kept between calls. An edit changes the geometries first and posts its
 * CGeoChangedEvent afterwards. An empty selection adds no rows and queues the clearing of the pane
 * instead.
 */
#include "inspector/SelectedGeos.h"

#include "foundation/entity/Entity.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "inspector/CadUI.h"
#include "inspector/PropertyGrid.h"

#include <memory>

namespace {

// Null stands both for an id that finds no entity and for an entity that is not a CGeo, since
// dynamic_cast passes null through.
CGeo* FindScene(std::int64_t id)
{
    return dynamic_cast<CGeo*>(CEntity::FromId(id));
}

void Collect(CGeo* geo, std::vector<CGeo*>& out)
{
    if (!geo)
        return;
    // The group test comes first, so a group's own selected flag is not consulted and the group
    // itself is not added, only what its members yield.
    if (auto* group = dynamic_cast<CGroupArray*>(geo)) {
        for (std::int32_t i = 0; i < group->GetSize(); ++i)
            Collect(group->GetAt(i), out);
    } else if (geo->IsSelected()) {
        out.push_back(geo);
    }
}

void Post(std::int64_t id, CGeoChangedEvent::EKind kind)
{
    CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(id, kind));
}

} // namespace

CSelectedGeos::CSelectedGeos(std::int64_t sceneId) : m_sceneId(sceneId)
{
    m_bViewBound = 1;
}

std::vector<CGeo*> CSelectedGeos::CollectSelection(CGeo* scene)
{
    std::vector<CGeo*> out;
    Collect(scene, out);
    return out;
}

void CSelectedGeos::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    const std::vector<CGeo*> selection = CollectSelection(FindScene(m_sceneId));
    if (selection.empty()) {
        // Not from inside the switch that is showing this page: the pane is cleared once the
        // current dispatch has returned, and only if this showing of the page is still current.
        if (m_pCadUI) {
            // The task captures the weak token and not this page, which may be gone by the time
            // the task runs.
            std::weak_ptr<CCadUI*> token = m_pCadUI->CurrentPageToken();
            RunOnMainThread([token] {
                if (std::shared_ptr<CCadUI*> alive = token.lock())
                    (*alive)->SetSelectedObject(nullptr);
            });
        }
        return;
    }

    auto info = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30593, nullptr));
    if (selection.size() == 1)
        CPropertyGrid::AddValue(31245, 30366, selection.front()->GetName(), ID_NAME, info.get());
    m_pGrid->AddProperty(std::move(info));

    // 0 means no own colour, 1 one own colour shared by all, 2 mixed. The loop stops at the first
    // difference and prefers an own colour for the colour row: default then red gives state 2 and
    // red, and red then default gives the same.
    std::int32_t customState = selection.front()->GetColor() != GEO_COLOR_DEFAULT ? 1 : 0;
    std::uint32_t color = selection.front()->GetColor();
    for (std::size_t i = 1; i < selection.size(); ++i) {
        const std::uint32_t c = selection[i]->GetColor();
        if (c != color) {
            customState = 2;
            if (c != GEO_COLOR_DEFAULT)
                color = c;
            break;
        }
    }
    // Only the lowest bit of the visibility is compared; 2 again stands for a mixed selection.
    std::int32_t visibleState = selection.front()->GetVisible() & 1;
    for (std::size_t i = 1; i < selection.size(); ++i)
        if ((selection[i]->GetVisible() & 1) != visibleState) {
            visibleState = 2;
            break;
        }

    auto display = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30047, nullptr));
    CPropertyGrid::AddCheckbox(31244, 30365, 12901, customState, ID_CUSTOM_COLOR, display.get());
    CPropertyGrid::AddColor(31243, 30364, SGridRgb{color}, ID_COLOR, display.get());
    CPropertyGrid::AddCheckbox(31246, 30367, 0, visibleState, ID_VISIBLE, display.get());
    m_pGrid->AddProperty(std::move(display));
}

std::uint32_t CSelectedGeos::OnPropertyChanged(CPropertyItem* row)
{
    CGeo* scene = FindScene(m_sceneId);
    if (!scene || !row)
        return 0;
    const std::vector<CGeo*> selection = CollectSelection(scene);
    const PropertyValue& value = row->GetValue();
    switch (row->GetData()) {
    case ID_NAME:
        // The selection can be empty here, and front() must not be called then.
        if (selection.empty())
            break;
        if (selection.size() == 1)
            if (const auto* text = std::get_if<CString>(&value))
                selection.front()->SetName(*text);
        // The name event carries the geometry's own id, while the colour and visibility events
        // carry the scene's.
        Post(selection.front()->GetId(), CGeoChangedEvent::KIND_NAME);
        break;
    case ID_COLOR:
        if (const auto* rgb = std::get_if<SGridRgb>(&value))
            for (CGeo* geo : selection)
                geo->SetColor(rgb->rgb);
        Post(scene->GetId(), CGeoChangedEvent::KIND_COLOR);
        break;
    case ID_VISIBLE: {
        const auto* state = std::get_if<std::int32_t>(&value);
        // Any positive state counts as ticked, so the mixed state 2 shows every selected geometry.
        const std::uint32_t visible = state && *state > 0 ? 1u : 0u;
        for (CGeo* geo : selection)
            geo->SetVisible(visible);
        Post(scene->GetId(), CGeoChangedEvent::KIND_VISIBILITY);
        break;
    }
    case ID_CUSTOM_COLOR: {
        const auto* state = std::get_if<std::int32_t>(&value);
        const bool ticked = state && *state > 0;
        CPropertyItem* colorRow = m_pGrid ? m_pGrid->FindItemByData(ID_COLOR) : nullptr;
        if (colorRow)
            colorRow->Enable(ticked);
        const SGridRgb* rgb = colorRow ? std::get_if<SGridRgb>(&colorRow->GetValue()) : nullptr;
        // The colour row may still hold GEO_COLOR_DEFAULT from a selection without an own colour.
        // Its bits are cleared so that a ticked box does not write the default marker back;
        // unticking writes exactly that marker.
        const std::uint32_t own = ticked && rgb ? (rgb->rgb & ~GEO_COLOR_DEFAULT) : GEO_COLOR_DEFAULT;
        for (CGeo* geo : selection)
            geo->SetColor(own);
        Post(scene->GetId(), CGeoChangedEvent::KIND_COLOR);
        break;
    }
    default:
        break;
    }
    return 0;
}
