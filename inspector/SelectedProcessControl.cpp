/*
 * Shows settings of the rolling plan and writes edits straight into it, holding the document lock
 * in both directions. Filling turns the plan's values into a selected combo option or radio
 * button. An edit is dispatched by row id: a combo row supplies its value through the chosen
 * option's key, while a radio row's id is itself the choice.
 */
#include "inspector/SelectedProcessControl.h"

#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "inspector/PageRegistry.h"
#include "inspector/PlanPageStrings.h"
#include "inspector/PropertyGrid.h"
#include "rolling/Kaliberplan.h"

#include <memory>

IMPLEMENT_PAGE_DYNCREATE(CSelectedProcessControl, CSelectedTolmirObject)

namespace {

const SPropertyOption kStrategies[] = {{31158, -1, 0, 0, 0}, {31155, -1, 0, 2, 0}, {31156, -1, 0, 3, 0}};
// Key 0 means no fixed count; 1 to 5 are the counts themselves.
const SPropertyOption kPassCounts[] = {{31154, -1, 0, 0, 0}, {31149, -1, 0, 1, 0}, {31150, -1, 0, 2, 0},
                                       {31151, -1, 0, 3, 0}, {31152, -1, 0, 4, 0}, {31153, -1, 0, 5, 0}};
const SPropertyOption kDatabases[] = {{30838, -1, 0, CSelectedProcessControl::ROW_NEW_DATABASE, 0},
                                      {30839, -1, 0, CSelectedProcessControl::ROW_OLD_DATABASE, 0}};

// Gives -1 for a row that is no combo box or has no matching option, so callers test for key >= 0;
// 0 is a real choice.
std::int64_t ChosenKey(const CPropertyItem* row)
{
    const auto* combo = dynamic_cast<const CComboBoxExProp*>(row);
    const std::int32_t option = combo ? combo->FindOptionIndex() : -1;
    return option < 0 ? -1 : static_cast<std::int64_t>(combo->GetKey(option));
}

} // namespace

void CSelectedProcessControl::GetName(CString& caption)
{
    RegisterPlanPageStrings();
    caption = LoadResString(30890);
}

void CSelectedProcessControl::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    RegisterPlanPageStrings();
    CCPOwnerLock lock(m_pDoc);
    const CKaliberplan* plan = lock.GetPlan();
    if (!plan)
        return;
    CPropertyItem* strategy = m_pGrid->AddProperty(
        CPropertyGrid::AddComboBox(31159, 30282, kStrategies, -1, ROW_STRATEGY, 0, 0, nullptr));
    CPropertyGrid::SelectOptionByData(strategy, plan->GetPrePassCount());
    CPropertyItem* passes = m_pGrid->AddProperty(
        CPropertyGrid::AddComboBox(31148, 30281, kPassCounts, -1, ROW_PASSES, 0, 0, nullptr));
    // With the flag off, option 0 is selected whatever count is stored. A negative count also
    // becomes 0, since the unsigned cast would make it huge.
    const std::int32_t fixed = plan->GetFixedPassCountFlag() ? plan->GetFixedPassCount() : 0;
    CPropertyGrid::SelectOptionByData(passes, static_cast<std::uint64_t>(fixed < 0 ? 0 : fixed));
    auto database = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30544, nullptr));
    CRadioButtonProperty* last = CPropertyGrid::AddRadioButtons(31147, 30280, kDatabases, 154, database.get());
    CPropertyGrid::SyncRadioGroup(last, plan->GetDatabase() ? ROW_NEW_DATABASE : ROW_OLD_DATABASE);
    m_pGrid->AddProperty(std::move(database));
}

std::uint32_t CSelectedProcessControl::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || !m_pDoc)
        return 0;
    CCPOwnerLock lock(m_pDoc);
    CKaliberplan* plan = lock.GetPlan();
    if (!plan)
        return 0;
    switch (row->GetData()) {
    case ROW_STRATEGY: {
        const std::int64_t key = ChosenKey(row);
        // Picking the stored strategy again keeps the products: with 2 stored, key 2 does nothing,
        // while key 3 drops them, zeroes the pass count and stores 3.
        if (key >= 0 && key != plan->GetPrePassCount()) {
            // Another strategy designs the passes anew.
            plan->DeleteProducts();
            plan->SetPassCount(0);
            plan->SetPrePassCount(static_cast<std::uint16_t>(key));
        }
        break;
    }
    case ROW_PASSES: {
        const std::int64_t key = ChosenKey(row);
        if (key >= 0) {
            // Key 4 sets the flag and count 4; key 0 clears both.
            plan->SetFixedPassCountFlag(key != 0 ? 1 : 0);
            plan->SetFixedPassCount(static_cast<std::int32_t>(key));
        }
        break;
    }
    case ROW_NEW_DATABASE:
        plan->SetDatabase(1);
        break;
    case ROW_OLD_DATABASE:
        plan->SetDatabase(0);
        break;
    default:
        break;
    }
    // Posted events are delivered in a later idle pass, after this lock is released.
    CEventManager::PostEvent(std::make_unique<CCPChangedEvent>(m_pDoc, -1, -1, CCPChangedEvent::KIND_EDITED));
    return 0;
}
