#include "app/wx/CustomizeDialog.h"

#include "app/wx/CommandBitmaps.h"
#include "app/wx/Workspace.h"
#include "app/wx/WxText.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int kCommandIconSize = 16;

} // namespace

CDlgCustomizeToolbars::CDlgCustomizeToolbars(wxWindow* parent, const CToolbarCustomization& buttons,
                                             const std::map<std::int32_t, bool>& toolbarsShown)
    : wxDialog(parent, wxID_ANY, _("Customize Toolbars"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, kName),
      m_buttons(buttons),
      m_toolbarsShown(toolbarsShown)
{
    auto* lists = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, _("&Toolbars:")), 0, wxBOTTOM, 4);
    m_toolbarList = new wxCheckListBox(this, wxID_ANY);
    for (const SToolbarDesc& desc : m_buttons.Toolbars())
        m_toolbarList->Append(ResText(desc.captionId));
    left->Add(m_toolbarList, 1, wxEXPAND);
    lists->Add(left, 2, wxEXPAND | wxALL, 8);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, _("&Buttons shown:")), 0, wxBOTTOM, 4);
    m_buttonList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(300, 320)),
                                  wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
    m_buttonList->EnableCheckBoxes();
    m_buttonList->AppendColumn(wxString());
    right->Add(m_buttonList, 1, wxEXPAND);
    auto* resets = new wxBoxSizer(wxHORIZONTAL);
    m_reset = new wxButton(this, wxID_ANY, _("&Reset"));
    m_reset->SetToolTip(_("Show every button of this toolbar again"));
    m_resetAll = new wxButton(this, wxID_ANY, _("Reset &All"));
    m_resetAll->SetToolTip(_("Show every toolbar and every button again"));
    resets->Add(m_reset, 0, wxRIGHT, 8);
    resets->Add(m_resetAll);
    right->Add(resets, 0, wxTOP, 8);
    lists->Add(right, 3, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 8);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(lists, 1, wxEXPAND);
    all->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(all);

    FillToolbarChecks();
    m_toolbarList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { FillButtons(); });
    m_toolbarList->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) {
        const int index = event.GetInt();
        if (index >= 0 && static_cast<size_t>(index) < m_buttons.Toolbars().size())
            m_toolbarsShown[m_buttons.Toolbars()[static_cast<size_t>(index)].windowId] =
                m_toolbarList->IsChecked(static_cast<unsigned>(index));
    });
    m_buttonList->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& event) { OnButtonChecked(event.GetIndex(), true); });
    m_buttonList->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& event) { OnButtonChecked(event.GetIndex(), false); });
    m_reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_buttons.ResetToolbar(SelectedToolbar());
        FillButtons();
    });
    m_resetAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_buttons.ResetAll();
        for (auto& [id, shown] : m_toolbarsShown)
            shown = true;
        FillToolbarChecks();
        FillButtons();
    });
    SelectToolbar(0);
    CentreOnParent();
}

void CDlgCustomizeToolbars::SelectToolbar(int index)
{
    if (index < 0 || static_cast<unsigned>(index) >= m_toolbarList->GetCount())
        return;
    m_toolbarList->SetSelection(index);
    FillButtons();
}

std::int32_t CDlgCustomizeToolbars::SelectedToolbar() const
{
    const int index = m_toolbarList->GetSelection();
    if (index < 0 || static_cast<size_t>(index) >= m_buttons.Toolbars().size())
        return 0;
    return m_buttons.Toolbars()[static_cast<size_t>(index)].windowId;
}

void CDlgCustomizeToolbars::FillToolbarChecks()
{
    const std::span<const SToolbarDesc> bars = m_buttons.Toolbars();
    for (size_t i = 0; i < bars.size(); ++i) {
        const auto it = m_toolbarsShown.find(bars[i].windowId);
        m_toolbarList->Check(static_cast<unsigned>(i), it == m_toolbarsShown.end() || it->second);
    }
}

void CDlgCustomizeToolbars::FillButtons()
{
    m_filling = true;
    m_buttonList->DeleteAllItems();
    const std::int32_t windowId = SelectedToolbar();
    const SToolbarDesc* desc = m_buttons.FindToolbar(windowId);
    const wxSize icon = FromDIP(wxSize(kCommandIconSize, kCommandIconSize));
    auto* images = new wxImageList(icon.x, icon.y, true, desc ? static_cast<int>(desc->buttons.size()) : 0);
    if (desc) {
        for (std::int32_t button : desc->buttons)
            images->Add(CommandBitmap(button, wxSize(kCommandIconSize, kCommandIconSize)).GetBitmap(icon));
    }
    m_buttonList->AssignImageList(images, wxIMAGE_LIST_SMALL);
    if (desc) {
        long row = 0;
        for (std::int32_t button : desc->buttons) {
            // The tooltip text names the button as the toolbar does.
            const long item = m_buttonList->InsertItem(row, ShortText(static_cast<std::uint32_t>(button)), static_cast<int>(row));
            m_buttonList->CheckItem(item, m_buttons.IsShown(windowId, button));
            ++row;
        }
    }
    m_buttonList->SetColumnWidth(0, wxLIST_AUTOSIZE);
    m_reset->Enable(desc && !m_buttons.IsDefault(windowId));
    m_filling = false;
}

void CDlgCustomizeToolbars::OnButtonChecked(long item, bool shown)
{
    if (m_filling)
        return;
    const std::int32_t windowId = SelectedToolbar();
    const SToolbarDesc* desc = m_buttons.FindToolbar(windowId);
    if (!desc || item < 0 || static_cast<size_t>(item) >= desc->buttons.size())
        return;
    m_buttons.SetShown(windowId, desc->buttons[static_cast<size_t>(item)], shown);
    m_reset->Enable(!m_buttons.IsDefault(windowId));
}

CToolbarCustomization LoadToolbarCustomization(const CWorkspace& workspace)
{
    CToolbarCustomization buttons;
    for (const SToolbarDesc& desc : buttons.Toolbars())
        buttons.LoadStoredValue(desc.windowId,
                                std::string(workspace.ReadText(wxString::FromUTF8(HiddenButtonsKey(desc.windowId))).utf8_str()));
    return buttons;
}

void SaveToolbarCustomization(CWorkspace& workspace, const CToolbarCustomization& buttons)
{
    for (const SToolbarDesc& desc : buttons.Toolbars())
        workspace.WriteText(wxString::FromUTF8(HiddenButtonsKey(desc.windowId)), wxString::FromUTF8(buttons.StoredValue(desc.windowId)));
    workspace.Flush();
}
