#include "inspector/SelectedSheetSettings.h"

#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "inspector/CadUI.h"
#include "inspector/PropertyItem.h"
#include "inspector/SettingsRules.h"

IMPLEMENT_DYNAMIC(CSelectedSheetSettings, CSelectedTolmirObject)

CSelectedSheetSettings::CSelectedSheetSettings()
{
    KeepHandler(CEventManager::AddHandler(&CSelectedSheetSettings::OnTemplateChanged, this));
}

const STemplateLayout* CSelectedSheetSettings::StoredLayout() const
{
    // The container as it is: the layout record is there whether or not the sheet was built.
    return m_pDoc ? &m_pDoc->GetSheetContainer()->GetLayout() : nullptr;
}

void CSelectedSheetSettings::OnTemplateChanged(CTemplateChangedEvent*)
{
    UpdateValues();
}

std::uint32_t CSelectedSheetSettings::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || !m_pDoc)
        return 0;
    C2DTemplateContainer& sheet = *m_pDoc->GetSheetContainer();
    const STemplateLayout old = sheet.GetLayout();
    STemplateLayout layout = old;
    if (!ApplyRow(*row, layout))
        return 0;
    // True: equal to the stored layout, nothing taken.
    if (sheet.ApplyLayout(layout))
        return 0;
    // A radio item after the first has no name of its own: its group's names it.
    CString name = row->GetName();
    if (name.IsEmpty() && dynamic_cast<CRadioButtonExProp*>(row->GetParent()))
        name = row->GetParent()->GetName();
    m_pDoc->RecordChange(std::make_unique<CTPChange>(FormatResourceText(DescriptionId(), name), m_pDoc, old));
    CTemplateChangedEvent event(m_pDoc);
    CEventManager::SendEvent(event);
    return HINT_REPAINT;
}
