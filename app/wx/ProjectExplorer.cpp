#include "app/wx/ProjectExplorer.h"

#include "app/core/ExplorerIcons.h"
#include "app/core/ExplorerRowLayout.h"
#include "app/wx/WxText.h"
#include "foundation/Clipboard.h"
#include "inspector/explorer/DocumentEntries.h"
#include "inspector/explorer/GeoEntry.h"
#include "inspector/explorer/SettingsEntries.h"

#include <wx/bmpbndl.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <map>

namespace {

constexpr int kExplorerIconSize = 25;
constexpr std::uint32_t kExplorerNoColor = 0xFFFFFF; // what an entry without a colour band answers

class CExplorerItemData : public wxTreeItemData {
public:
    explicit CExplorerItemData(CProjectExplorerEntry* entry) : entry(entry) {}
    CProjectExplorerEntry* entry;
};

wxColour FromColorRef(std::uint32_t color)
{
    return wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

class CTreeSink : public IExplorerTree {
public:
    explicit CTreeSink(CProjectExplorerTreeCtrl& tree) : m_tree(tree) {}
    ExplorerItem InsertItem(ExplorerItem parent, const CString& text, CProjectExplorerEntry* entry) override
    {
        return m_tree.EntryInsert(parent, text, entry);
    }
    void DeleteItem(ExplorerItem item) override { m_tree.EntryDelete(item); }
    void SetItemText(ExplorerItem item, const CString& text) override { m_tree.EntryText(item, text); }
    void SetItemImage(ExplorerItem item, std::int32_t image) override { m_tree.EntryImage(item, image); }
    void SetRedraw(bool on) override { m_tree.SetRedraw(on); }
    void Invalidate(bool erase) override { m_tree.InvalidateRows(erase); }
    void RedrawNow() override { m_tree.RedrawNow(); }
    std::int32_t AddImage(std::int32_t iconId) override { return m_tree.AddIcon(iconId); }
    ExplorerItem GetCaret() const override { return m_tree.GetCaret(); }
    void SetCaret(ExplorerItem item) override { m_tree.SetCaret(item); }

private:
    CProjectExplorerTreeCtrl& m_tree;
};

} // namespace

wxBitmap ExplorerIconBitmap(std::int32_t iconId)
{
    // Made once per id for the process; UI thread only.
    static std::map<std::int32_t, wxBitmap> cache;
    auto it = cache.find(iconId);
    if (it == cache.end()) {
        const std::string svg = ExplorerIconSvg(iconId);
        wxBitmap bitmap;
        if (!svg.empty())
            bitmap = wxBitmapBundle::FromSVG(svg.c_str(), wxSize(kExplorerIconSize, kExplorerIconSize)).GetBitmap(wxSize(kExplorerIconSize, kExplorerIconSize));
        it = cache.emplace(iconId, bitmap).first;
    }
    return it->second;
}

CProjectExplorerTreeCtrl::CProjectExplorerTreeCtrl(wxWindow* parent, CProjectExplorerEx& explorer)
    : wxGenericTreeCtrl(parent, kExplorerTreeId, wxDefaultPosition, wxDefaultSize,
                        wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_MULTIPLE | wxTR_HIDE_ROOT),
      m_explorer(explorer), m_sink(std::make_unique<CTreeSink>(*this))
{
    SetImageList(&m_images);
    m_root = AddRoot(wxString());
    Bind(wxEVT_PAINT, &CProjectExplorerTreeCtrl::OnPaintOver, this);
    Bind(wxEVT_LEFT_DOWN, &CProjectExplorerTreeCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CProjectExplorerTreeCtrl::OnLeftDouble, this);
    Bind(wxEVT_RIGHT_DOWN, &CProjectExplorerTreeCtrl::OnRightDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CProjectExplorerTreeCtrl::OnContextMenu, this);
    Bind(wxEVT_KEY_DOWN, &CProjectExplorerTreeCtrl::OnKeys, this);
    // An edit starts only as the platform's trees start one: F2, or a second, slow click on the
    // entry that already had the caret. The click that selects never opens the edit box (the
    // control would, because the entries move its caret before it sees the click).
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& event) {
        const bool asked = event.GetItem().IsOk() &&
                           (event.GetItem() == m_editByKey || event.GetItem() == m_editBySecondClick);
        m_editByKey = m_editBySecondClick = wxTreeItemId();
        if (!asked)
            event.Veto();
    });
    // Edit > Copy and Paste with the focus here: the geometry commands of the caret entry.
    for (const auto& pair : {std::pair{int(wxID_COPY), ID_GEO_COPY}, std::pair{int(wxID_PASTE), ID_GEO_PASTE}}) {
        const int toolkitId = pair.first;
        const std::uint32_t command = pair.second;
        Bind(wxEVT_MENU, [this, command](wxCommandEvent&) {
            m_explorer.OnCommand(command);
            SyncLater();
        }, toolkitId);
        Bind(wxEVT_UPDATE_UI, [this, command](wxUpdateUIEvent& event) {
            SExplorerCommandState state{command, true, std::nullopt};
            event.Enable(m_explorer.OnUpdateCommand(state) && state.enabled);
        }, toolkitId);
    }
    // Labels can be edited, but no edit is kept: the label returns to the entry's text.
    Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& event) {
        const auto* data = static_cast<CExplorerItemData*>(GetItemData(event.GetItem()));
        if (!data || !m_explorer.AcceptLabelEdit(data->entry, FromWx(event.GetLabel())))
            event.Veto();
    });
    Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        if (!m_syncing)
            SyncLater();
        event.Skip();
    });
    // Rows are painted again at the new width, so the band always spans the right half.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh(true);
        event.Skip();
    });
}

CProjectExplorerTreeCtrl::~CProjectExplorerTreeCtrl()
{
    SetImageList(nullptr);
}

ExplorerItem CProjectExplorerTreeCtrl::EntryInsert(ExplorerItem parent, const CString& text, CProjectExplorerEntry* entry)
{
    // An item that never gets an image of its own shows the first one.
    const wxTreeItemId under = parent ? wxTreeItemId(parent) : m_root;
    return AppendItem(under, ToWx(text), 0, 0, new CExplorerItemData(entry)).GetID();
}

void CProjectExplorerTreeCtrl::EntryDelete(ExplorerItem item)
{
    m_highlighted.erase(item);
    Delete(wxTreeItemId(item));
}

void CProjectExplorerTreeCtrl::EntryText(ExplorerItem item, const CString& text)
{
    wxGenericTreeCtrl::SetItemText(wxTreeItemId(item), ToWx(text));
}

void CProjectExplorerTreeCtrl::EntryImage(ExplorerItem item, std::int32_t image)
{
    wxGenericTreeCtrl::SetItemImage(wxTreeItemId(item), image, wxTreeItemIcon_Normal);
    wxGenericTreeCtrl::SetItemImage(wxTreeItemId(item), image, wxTreeItemIcon_Selected);
}

void CProjectExplorerTreeCtrl::SetRedraw(bool on)
{
    if (!on) {
        Freeze();
        ++m_frozen;
    } else if (m_frozen > 0) {
        --m_frozen;
        Thaw();
    }
}

void CProjectExplorerTreeCtrl::InvalidateRows(bool erase)
{
    Refresh(erase);
    SyncLater();
}

void CProjectExplorerTreeCtrl::RedrawNow()
{
    // No synchronous Update(): it would paint other windows too (GTK), possibly in the middle of
    // their own event handling; the repaint follows in the same pass of the event loop.
    SyncSelection();
    Refresh(true);
}

std::int32_t CProjectExplorerTreeCtrl::AddIcon(std::int32_t iconId)
{
    const wxBitmap picture = iconId > 0 ? ExplorerIconBitmap(iconId) : wxNullBitmap;
    if (!picture.IsOk())
        return -1;
    return m_images.Add(picture);
}

ExplorerItem CProjectExplorerTreeCtrl::GetCaret() const
{
    return GetFocusedItem().GetID();
}

void CProjectExplorerTreeCtrl::SetCaret(ExplorerItem item)
{
    if (item)
        SetFocusedItem(wxTreeItemId(item));
    else
        ClearFocusedItem();
}

CProjectExplorerEntry* CProjectExplorerTreeCtrl::EntryAt(const wxPoint& point) const
{
    int flags = 0;
    const wxTreeItemId item = HitTest(point, flags);
    constexpr int kOnRow = wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMSTATEICON |
                           wxTREE_HITTEST_ONITEMRIGHT;
    if (!item.IsOk() || (flags & kOnRow) == 0)
        return nullptr;
    const auto* data = static_cast<CExplorerItemData*>(GetItemData(item));
    return data ? data->entry : nullptr;
}

bool CProjectExplorerTreeCtrl::RowOf(const CProjectExplorerEntry* entry, wxRect& label, int& rowRight,
                                     int& rowBottom) const
{
    if (!entry || !entry->GetTreeItem())
        return false;
    if (!GetBoundingRect(wxTreeItemId(entry->GetTreeItem()), label, true))
        return false;
    rowRight = GetClientSize().x;
    rowBottom = label.y + label.height;
    return true;
}

void CProjectExplorerTreeCtrl::SyncLater()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    CallAfter([this] {
        m_syncQueued = false;
        SyncSelection();
    });
}

void CProjectExplorerTreeCtrl::SyncSelection()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const wxColour orange(0xFF, 0xA0, 0x20);
    for (CProjectExplorerEntry* entry : m_explorer.GetAllEntries()) {
        ExplorerItem item = entry->GetTreeItem();
        if (!item)
            continue;
        const wxTreeItemId id(item);
        const bool shown = entry->IsShown();
        if (IsSelected(id) != shown)
            SelectItem(id, shown);
        const bool highlighted = !shown && entry->IsHighlighted();
        if (highlighted != m_highlighted.contains(item)) {
            SetItemBackgroundColour(id, highlighted ? orange : wxNullColour);
            SetItemTextColour(id, highlighted ? *wxBLACK : wxNullColour);
            if (highlighted)
                m_highlighted.insert(item);
            else
                m_highlighted.erase(item);
        }
    }
    m_syncing = false;
}

void CProjectExplorerTreeCtrl::OnPaintOver(wxPaintEvent& event)
{
    wxGenericTreeCtrl::OnPaint(event);
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc)
        return;
    const wxSize client = GetClientSize();
    const auto hasPicture = [](std::int32_t id) { return id > 0 && ExplorerIconBitmap(id).IsOk(); };
    for (CProjectExplorerEntry* entry : m_explorer.GetAllEntries()) {
        wxRect label;
        int rowRight = 0, rowBottom = 0;
        if (!entry->GetTreeItem() || !IsVisible(wxTreeItemId(entry->GetTreeItem())) ||
            !RowOf(entry, label, rowRight, rowBottom))
            continue;
        if (rowBottom < 0 || label.y > client.y)
            continue;
        const SRowOverlay overlay = LayoutExplorerRow(SRowRect{label.x, label.y, label.width, label.height}, rowRight,
                                                      rowBottom, entry->GetColor(), entry->GetStateIcons(), hasPicture);
        // An entry without a colour has no band: it would only wash out the row's own colours.
        if (entry->GetColor() != kExplorerNoColor) {
            const wxColour band = FromColorRef(overlay.bandColor);
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(gc->CreateLinearGradientBrush(overlay.gradientFrom, 0, overlay.gradientTo, 0,
                                                       wxColour(255, 255, 255, 0), band));
            gc->DrawRectangle(overlay.band.x, overlay.band.y, overlay.band.width, overlay.band.height);
            gc->Flush();
            // The label stays readable: the part of it under the band is written again on top.
            const wxTreeItemId id(entry->GetTreeItem());
            const bool selected = IsSelected(id);
            const bool highlighted = m_highlighted.contains(entry->GetTreeItem());
            const wxColour ink = selected      ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                 : highlighted ? *wxBLACK
                                               : GetForegroundColour();
            const wxString text = GetItemText(id);
            dc.SetFont(GetFont());
            const wxSize extent = dc.GetTextExtent(text);
            dc.SetClippingRegion(wxRect(overlay.band.x, overlay.band.y, overlay.band.width, overlay.band.height));
            dc.SetTextForeground(ink);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.DrawText(text, label.x, label.y + std::max(0, (label.height - extent.y) / 2));
            dc.DestroyClippingRegion();
        }
        for (const SRowOverlay::SIcon& icon : overlay.icons)
            gc->DrawBitmap(ExplorerIconBitmap(icon.id), icon.rect.x, icon.rect.y, icon.rect.width, icon.rect.height);
    }
}

void CProjectExplorerTreeCtrl::OnLeftDown(wxMouseEvent& event)
{
    // Before the control moves its caret: a Shift-click's range starts at the old caret.
    m_editBySecondClick = wxTreeItemId();
    if (CProjectExplorerEntry* entry = EntryAt(event.GetPosition())) {
        const wxTreeItemId item(entry->GetTreeItem());
        if (!event.HasAnyModifiers() && item.IsOk() && GetFocusedItem() == item)
            m_editBySecondClick = item;
        m_explorer.OnClick(entry, event.ShiftDown(), event.ControlDown());
    }
    event.Skip();
    SyncLater();
}

void CProjectExplorerTreeCtrl::OnLeftDouble(wxMouseEvent& event)
{
    m_editBySecondClick = wxTreeItemId();
    if (CProjectExplorerEntry* entry = EntryAt(event.GetPosition()))
        m_explorer.OnDoubleClick(entry);
    event.Skip();
    SyncLater();
}

void CProjectExplorerTreeCtrl::OnRightDown(wxMouseEvent& event)
{
    m_explorer.OnRightClick(EntryAt(event.GetPosition()));
    SyncLater();
}

namespace {
void FillMenu(wxMenu& menu, const SExplorerMenuItem& popup)
{
    for (const SExplorerMenuItem& item : popup.children) {
        if (!item.children.empty()) {
            auto* sub = new wxMenu;
            FillMenu(*sub, item);
            menu.AppendSubMenu(sub, ToWx(item.text));
        } else if (item.id == 0) {
            menu.AppendSeparator();
        } else if (item.check != 0) {
            wxMenuItem* added = menu.AppendCheckItem(static_cast<int>(item.id), ToWx(item.text));
            added->Check(item.check == 1);
            added->Enable(item.enabled);
        } else {
            menu.Append(static_cast<int>(item.id), ToWx(item.text))->Enable(item.enabled);
        }
    }
}
} // namespace

void CProjectExplorerTreeCtrl::OnContextMenu(wxContextMenuEvent& event)
{
    const wxPoint point = event.GetPosition() == wxDefaultPosition ? ScreenToClient(wxGetMousePosition())
                                                                    : ScreenToClient(event.GetPosition());
    SExplorerMenuItem popup;
    if (!m_explorer.BuildContextMenu(EntryAt(point), popup))
        return;
    wxMenu menu;
    FillMenu(menu, popup);
    // The choice is taken here rather than as a menu event: the frame's own commands pass the
    // focused window first, and they are not the entries' business.
    const int chosen = GetPopupMenuSelectionFromUser(menu, point);
    if (chosen != wxID_NONE)
        m_explorer.OnCommand(static_cast<std::uint32_t>(chosen));
    SyncLater();
}

void CProjectExplorerTreeCtrl::OnKeys(wxKeyEvent& event)
{
    // The geometry commands on the tree's keys, for the entry with the caret.
    std::uint32_t command = 0;
    if (event.GetModifiers() == wxMOD_CONTROL) {
        switch (event.GetKeyCode()) {
        case 'C': command = ID_GEO_COPY; break;
        case 'X': command = ID_GEO_CUT; break;
        case 'V': command = ID_GEO_PASTE; break;
        default: break;
        }
    } else if (event.GetModifiers() == wxMOD_NONE && event.GetKeyCode() == WXK_DELETE) {
        command = ID_GEO_DELETE;
    } else if (event.GetModifiers() == wxMOD_NONE && event.GetKeyCode() == WXK_F2) {
        if (GetFocusedItem().IsOk()) {
            m_editByKey = GetFocusedItem();
            EditLabel(m_editByKey);
        }
        return;
    }
    if (command != 0) {
        m_explorer.OnCommand(command);
        SyncLater();
        return;
    }
    event.Skip();
    SyncLater();
}

// --- the pane ---

CProjectExplorerWnd::CProjectExplorerWnd(wxWindow* parent, wxWindowID id, CCadUI& frame, sarvo::IClipboard* clipboard)
    : wxPanel(parent, id)
{
    RegisterExplorerStrings();
    m_explorer = std::make_unique<CTolmirProjectExplorer>(frame, &MakeDocumentEntry, &MakeSettingsRoots);
    m_explorer->SetClipboard(clipboard);
    m_tree = new CProjectExplorerTreeCtrl(this, *m_explorer);
    m_explorer->AttachTree(&m_tree->Sink());
    // The tree's notifications end here: the frame has no use for them, and a document closing
    // while the frame handles an event would otherwise hand the frame events nested in its own.
    for (const wxEventTypeTag<wxTreeEvent>& type :
         {wxEVT_TREE_DELETE_ITEM, wxEVT_TREE_SEL_CHANGED, wxEVT_TREE_SEL_CHANGING, wxEVT_TREE_ITEM_EXPANDING,
          wxEVT_TREE_ITEM_EXPANDED, wxEVT_TREE_ITEM_COLLAPSING, wxEVT_TREE_ITEM_COLLAPSED,
          wxEVT_TREE_ITEM_ACTIVATED, wxEVT_TREE_BEGIN_LABEL_EDIT, wxEVT_TREE_END_LABEL_EDIT, wxEVT_TREE_ITEM_MENU,
          wxEVT_TREE_ITEM_RIGHT_CLICK, wxEVT_TREE_ITEM_MIDDLE_CLICK, wxEVT_TREE_BEGIN_DRAG, wxEVT_TREE_BEGIN_RDRAG,
          wxEVT_TREE_END_DRAG, wxEVT_TREE_ITEM_GETTOOLTIP, wxEVT_TREE_STATE_IMAGE_CLICK})
        Bind(type, [](wxTreeEvent&) {});
    // A key the tree does not use stays unhandled, so the frame's accelerators and the menu
    // bar's keys still get it; it goes no further up than here.
    Bind(wxEVT_TREE_KEY_DOWN, [](wxTreeEvent& event) {
        event.Skip();
        event.StopPropagation();
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tree, 1, wxEXPAND | wxALL, 1);
    SetSizer(sizer);
    // A one-pixel frame just outside the tree.
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        const wxRect tree = m_tree->GetRect().Inflate(1);
        dc.DrawRectangle(tree);
    });
    m_explorer->OnCreate();
}

CProjectExplorerWnd::~CProjectExplorerWnd()
{
    // The tree goes first, detached, so that neither outlives what it refers to.
    m_explorer->AttachTree(nullptr);
    delete m_tree;
    m_tree = nullptr;
    m_explorer.reset();
}
