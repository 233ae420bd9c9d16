#include "document/Change.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/StringTable.h"
#include "foundation/events/CEventManager.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"

CString CChange::GetText() const
{
    if (m_saved.IsEmpty())
        return m_description;
    return m_description + LoadResString(docstr::kSaved);
}

void CCPChange::Apply()
{
    {
        CCPOwnerLock lock(m_pDoc);
        CKaliberplan* plan = lock.GetPlan();
        if (!plan)
            return;
        plan->TakeSnapshot();
        SCPSnapshot current = plan->GetSnapshot();
        plan->RestoreSnapshot(m_snapshot);
        // Kept only once the plan took the stored state: a failed restore keeps the record whole.
        m_snapshot = std::move(current);
    }
    CEventManager::PostEvent(std::make_unique<CCPChangedEvent>(m_pDoc, -1, -1, CCPChangedEvent::KIND_EDITED));
    CEventManager::PostEvent(std::make_unique<CFPChangedEvent>(m_pDoc, CFPChangedEvent::KIND_REPLACED, -1));
}

void CTPChange::Apply()
{
    // The container itself, not a sheet built only to be emptied: taking a new layout empties
    // the sheet anyway (hint 28), and the next GetTemplateDrawing builds it for the layout.
    C2DTemplateContainer& sheet = *m_pDoc->GetSheetContainer();
    if (sheet.GetLayout() == m_layout)
        return;
    STemplateLayout current = sheet.GetLayout();
    sheet.ApplyLayout(m_layout);
    m_layout = std::move(current);
    CTemplateChangedEvent event(m_pDoc);
    CEventManager::SendEvent(event);
}

CMDCurveChange::CMDCurveChange(CString description, CTolmirDoc* doc, const CMasListItem& before, EPoints points)
    : CDocChange(std::move(description), doc), m_id(before.GetId()), m_props(before.GetProperties()),
      m_filters(before.GetFilters()), m_marks(before.GetMarks())
{
    if (points == EPoints::Restored)
        m_points.emplace(before.GetPoints());
}

void CMDCurveChange::Apply()
{
    CMassenverteilung* md = m_pDoc->GetMassenverteilung();
    {
        // The rebuild thread reads the curves under the lock: the swap happens under it too.
        CCPOwnerLock lock(m_pDoc);
        CMasListItem* curve = md ? md->Curves().FindById(m_id) : nullptr;
        if (!curve)
            return;
        SMDCurveProps props = curve->GetProperties();
        CFilterArray filters = curve->GetFilters();
        std::vector<std::int32_t> marks = curve->GetMarks();
        curve->SetProperties(m_props);
        curve->SetFilters(m_filters);
        curve->InvalidateCache();
        curve->SetMarks(m_marks, m_props.nGroup);
        curve->InvalidateCache();
        if (m_points) {
            CUpdateProxy update = curve->GetPointsUpdate();
            update->Points().swap(m_points->Points());
        }
        m_props = std::move(props);
        m_filters = std::move(filters);
        m_marks = std::move(marks);
    }
    CEventManager::PostEvent(
        std::make_unique<CMDCurveChangedEvent>(md, std::vector<std::int32_t> {m_id}, CMDCurveChangedEvent::KIND_DATA));
}
