/*
 * Switches the property page and passes edits, row selections and keys between the page, the grid
 * and the views. SetSelectedObject retires the old page, installs and fills the new one, then
 * announces the change, while the other handlers act on whichever page m_selected holds at that
 * moment. This is why the pending edit has to end before the pages are exchanged.
 */
#include "inspector/CadUI.h"

#include "foundation/ChangeStamp.h"
#include "foundation/StringTable.h"
#include "foundation/events/CEventManager.h"
#include "inspector/InspectorStrings.h"
#include "inspector/PropertiesPane.h"

#include <utility>

void CCadUI::OnDocumentDataChanged(std::int32_t hint)
{
    if (!m_selected)
        return;
    // The document's update thread reads the stamp while we write it.
    if (std::atomic<std::int64_t>* stamp = m_selected->GetDocumentChangeStamp())
        TouchChangeStamp(*stamp);
    if (hint != 0)
        UpdateAllDocumentViews(hint);
}

void CCadUI::OnPropertySelectionChanged(CPropertyItem* newItem, CPropertyItem* oldItem)
{
    if (m_selected && newItem != oldItem && m_selected->OnSelectedRowChanged(newItem, oldItem))
        UpdateAllDocumentViews(HINT_REPAINT);
}

bool CCadUI::SetSelectedObject(std::unique_ptr<CSelectedObject>& holder, void* object)
{
    CPropertiesPane* pane = GetPropertiesWnd();
    CPropertyGrid* grid = pane ? &pane->GetGrid() : nullptr;
    const bool refresh = &holder == &m_selected;

    if (m_selected) {
        // An open in-place edit still belongs to the old page.
        if (grid)
            grid->EndEditItem(true);
        // Ending the edit can run handlers, so the page is tested again before it is used.
        if (m_selected)
            m_selected->OnDeactivate(refresh ? m_selected.get() : holder.get());
    }

    // The old page is deleted on return, after the event: no handler sees it half gone.
    std::unique_ptr<CSelectedObject> previous;
    // On a refresh the holder is m_selected itself, and exchanging it with its own moved-from
    // value would leave it null and delete the page.
    if (!refresh)
        previous = std::exchange(m_selected, std::move(holder));

    // Replacing the shared token expires the weak copies taken for the earlier showing, even when
    // the same page is only refreshed.
    m_pageToken = std::make_shared<CCadUI*>(this);

    if (grid) {
        grid->SetRedraw(false);
        grid->ClearHotRow();
        grid->RemoveAll();
    }
    RegisterInspectorStrings();
    CString caption = LoadResString(IDS_PROPERTIES);

    if (m_selected) {
        // The page has its object, frame and grid before OnActivate and FillPropertyGrid run; the
        // grid pointer is null when the frame has no pane.
        m_selected->SetObject(object);
        m_selected->m_pCadUI = this;
        m_selected->m_pGrid = grid;
        m_selected->OnActivate();
        m_selected->GetName(caption);
        if (grid)
            m_selected->FillPropertyGrid();
    }

    if (grid) {
        grid->SetRedraw(true);
        pane->RedrawGrid();
        pane->SetCaption(caption);
    }
    // A cleared pane keeps its toolbar id and layout.
    if (m_selected && pane) {
        pane->SetToolbarID(m_selected->GetToolbarID());
        pane->AdjustLayout();
    }

    CSelectionEvent event(m_selected.get(), m_selected.get());
    CEventManager::SendEvent(event);
    return true;
}

bool CCadUI::PreTranslateKeyDown(std::int32_t keyCode, std::uint32_t flags)
{
    return m_selected && m_selected->PreTranslateKeyDown(keyCode, flags);
}
