#include "inspector/CadUI.h"

#include "foundation/ChangeStamp.h"
#include "foundation/events/CEventManager.h"

#include <utility>

void CCadUI::OnDocumentDataChanged(std::int32_t hint)
{
    if (!m_selected)
        return;
    // The document's update thread reads the stamp while we write it.
    if (std::atomic<std::int64_t>* stamp = m_selected->GetDocumentChangeStamp())
        stamp->exchange(ChangeStampNow());
    if (hint != 0)
        UpdateAllDocumentViews(hint);
}

void CCadUI::OnPropertySelectionChanged(CPropertyItem* newItem, CPropertyItem* oldItem)
{
    if (m_selected && newItem != oldItem && m_selected->OnSelectedRowChanged(newItem, oldItem))
        UpdateAllDocumentViews(HINT_REPAINT);
}

bool CCadUI::SetSelectedObject(std::unique_ptr<CSelectedObject> object)
{
    // The previous page is deleted on return, after the event: no handler sees it half gone.
    std::unique_ptr<CSelectedObject> previous = std::exchange(m_selected, std::move(object));
    CSelectionEvent event(m_selected.get(), m_selected.get());
    CEventManager::SendEvent(event);
    return true;
}

bool CCadUI::PreTranslateKeyDown(std::int32_t keyCode, std::uint32_t flags)
{
    return m_selected && m_selected->PreTranslateKeyDown(keyCode, flags);
}
