#include "inspector/PropertiesPane.h"

#include "foundation/StringTable.h"
#include "inspector/CadUI.h"
#include "inspector/InspectorStrings.h"

CPropertiesPane::CPropertiesPane(CCadUI& cadUI) : m_cadUI(cadUI)
{
    RegisterInspectorStrings();
    m_caption = LoadResString(IDS_PROPERTIES);
    m_grid.SetChangeHandler([this](CPropertyItem* row) { OnPropertyChanged(row); });
    m_grid.SetSelectionHandler(
        [this](CPropertyItem* now, CPropertyItem* old) { m_cadUI.OnPropertySelectionChanged(now, old); });
}

CPropertiesPane::~CPropertiesPane() = default;

void CPropertiesPane::OnPropertyChanged(CPropertyItem* row)
{
    CSelectedObject* page = m_cadUI.GetSelectedObject();
    if (!page || !row)
        return;
    m_refusal = CString(); // a refusal speaks of the edit that was refused, not of this one
    const std::uint32_t hint = page->OnPropertyChanged(row);
    m_cadUI.OnDocumentDataChanged(static_cast<std::int32_t>(hint));
}

void CPropertiesPane::OnPageCommand(std::uint32_t id)
{
    CSelectedObject* page = m_cadUI.GetSelectedObject();
    if (!page || id > 0xFFFFu)
        return;
    // Commands that change what the views show answer with a hint; without this the views
    // would wait for an event that not every command posts.
    if (const std::int64_t hint = page->OnCommand(id); hint != 0)
        m_cadUI.OnDocumentDataChanged(static_cast<std::int32_t>(hint));
}

void CPropertiesPane::OnUpdatePageCommand(SCommandState& state)
{
    if (CSelectedObject* page = m_cadUI.GetSelectedObject(); page && state.id <= 0xFFFFu)
        page->OnUpdateCommandUI(state);
}
