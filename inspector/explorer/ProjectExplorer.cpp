/*
 * Keeps the explorer's entries in step with the tree control: it owns the root entries, gives
 * entries their tree rows, and routes clicks, menus and commands to them. Two notions of a current
 * row are kept apart: commands and menu states go to the entry with the caret, while the selected
 * entries are those whose IsShown is true. InsertEntry makes rows only while a tree is attached,
 * so AttachTree comes before the first AddRoot. The derived explorer fills the pane from two
 * factories, one run from the task queue after creation and one run for an opened document.
 */
#include "inspector/explorer/ProjectExplorer.h"

#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/UITaskQueue.h"
#include "inspector/CadUI.h"

#include <algorithm>

CProjectExplorerEx::CProjectExplorerEx(CCadUI& frame)
    : m_frame(frame),
      m_selection(CEventManager::AddHandler<CSelectionEvent>(&CProjectExplorerEx::OnSelectionChanged, this))
{
}

CProjectExplorerEx::~CProjectExplorerEx()
{
    m_selection.Reset();
    // The tree may be on its way out too: the entries leave without touching it.
    m_tree = nullptr;
    // Entries first (their subscriptions end with them), last root first.
    while (!m_roots.empty())
        m_roots.pop_back();
}

void CProjectExplorerEx::AttachTree(IExplorerTree* tree)
{
    m_tree = tree;
    // Image indices belong to one tree, so the cache starts again with each tree.
    m_icons.clear();
    if (m_tree)
        m_icons[kExplorerFirstIcon] = m_tree->AddImage(kExplorerFirstIcon);
}

void CProjectExplorerEx::OnSelectionChanged(CSelectionEvent*)
{
    if (m_tree)
        m_tree->RedrawNow();
}

void CProjectExplorerEx::InsertEntry(CProjectExplorerEntry* entry)
{
    if (!entry || entry->m_pane)
        return;
    // Depth first with an explicit stack: a geometry tree can be deeper than the call stack.
    std::vector<CProjectExplorerEntry*> todo{entry};
    bool inserted = false;
    while (!todo.empty()) {
        CProjectExplorerEntry* current = todo.back();
        todo.pop_back();
        if (current->m_pane)
            continue;
        // Set before the row exists, because UpdateEntryImage below refuses an entry that is not
        // in this pane.
        current->m_pane = this;
        ExplorerItem parentItem = nullptr;
        if (current->m_parent) {
            if (current->m_parent->m_pane != this || !current->m_parent->m_item)
                continue;
            parentItem = current->m_parent->m_item;
        }
        if (!m_tree)
            continue;
        current->m_item = m_tree->InsertItem(parentItem, current->m_text, current);
        inserted = true;
        if (current->m_iconId != 0)
            UpdateEntryImage(current);
        // Pushed last first, so children A, B leave the stack as A, B. They are pushed only after
        // this entry has its item, which each of them needs as its parentItem.
        for (auto it = current->m_children.rbegin(); it != current->m_children.rend(); ++it)
            todo.push_back(it->get());
    }
    if (inserted)
        m_tree->Invalidate(false);
}

void CProjectExplorerEx::UpdateEntryImage(CProjectExplorerEntry* entry)
{
    if (!entry || entry->m_pane != this || !entry->m_item || !m_tree)
        return;
    // An icon id is added to the tree once and its index reused. Id 0 means no icon and sets -1.
    std::int32_t image = -1;
    if (entry->m_iconId != 0) {
        const auto it = m_icons.find(entry->m_iconId);
        if (it != m_icons.end())
            image = it->second;
        else
            image = m_icons[entry->m_iconId] = m_tree->AddImage(entry->m_iconId);
    }
    m_tree->SetItemImage(entry->m_item, image);
}

// Takes ownership even when it refuses, so an entry that already belongs to a pane is destroyed on
// return. The pointer returned does not own the entry; m_roots does.
CProjectExplorerEntry* CProjectExplorerEx::AddRoot(std::unique_ptr<CProjectExplorerEntry> entry)
{
    if (!entry || entry->m_pane)
        return nullptr;
    CProjectExplorerEntry* raw = entry.get();
    m_roots.push_back(std::move(entry));
    InsertEntry(raw);
    return raw;
}

// Pre-order over all roots, whether a row is expanded or not: R1 with children a, b and then R2
// gives R1, a, b, R2. OnClick relies on this order for ranges. The list is built anew on each
// call.
std::vector<CProjectExplorerEntry*> CProjectExplorerEx::GetAllEntries() const
{
    std::vector<CProjectExplorerEntry*> all;
    std::vector<CProjectExplorerEntry*> todo;
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it)
        todo.push_back(it->get());
    while (!todo.empty()) {
        CProjectExplorerEntry* entry = todo.back();
        todo.pop_back();
        all.push_back(entry);
        for (auto it = entry->m_children.rbegin(); it != entry->m_children.rend(); ++it)
            todo.push_back(it->get());
    }
    return all;
}

std::vector<CProjectExplorerEntry*> CProjectExplorerEx::GetSelectedEntries() const
{
    std::vector<CProjectExplorerEntry*> shown = GetAllEntries();
    std::erase_if(shown, [](const CProjectExplorerEntry* entry) { return !entry->IsShown(); });
    return shown;
}

std::int32_t CProjectExplorerEx::ImageIndex(std::int32_t iconId) const
{
    const auto it = m_icons.find(iconId);
    return it == m_icons.end() ? -1 : it->second;
}

CProjectExplorerEntry* CProjectExplorerEx::GetCaretEntry() const
{
    if (!m_tree)
        return nullptr;
    const ExplorerItem caret = m_tree->GetCaret();
    if (!caret)
        return nullptr;
    for (CProjectExplorerEntry* entry : GetAllEntries())
        if (entry->m_item == caret)
            return entry;
    return nullptr;
}

// With shift the caret entry decides on the range and may refuse it, which turns the click into a
// plain selection. Without a caret a shift click does nothing.
void CProjectExplorerEx::OnClick(CProjectExplorerEntry* hit, bool shift, bool ctrl)
{
    if (!hit)
        return;
    if (shift) {
        CProjectExplorerEntry* caret = GetCaretEntry();
        if (!caret)
            return;
        const std::vector<CProjectExplorerEntry*> all = GetAllEntries();
        const auto at = std::find(all.begin(), all.end(), hit);
        const auto from = std::find(all.begin(), all.end(), caret);
        if (at == all.end() || from == all.end())
            return;
        // The click may lie above the caret: with the caret at 5 and the hit at 2, first is 2 and
        // last is 5, and last + 1 makes the range include all four entries.
        const auto first = std::min(at, from);
        const auto last = std::max(at, from);
        const std::vector<CProjectExplorerEntry*> range(first, last + 1);
        if (!caret->OnSelectRange(range))
            hit->OnSelect(false);
        return;
    }
    hit->OnSelect(ctrl);
}

void CProjectExplorerEx::OnDoubleClick(CProjectExplorerEntry* hit)
{
    if (hit)
        hit->OnDoubleClick();
}

// The caret moves to the clicked row first because menu states and commands go to the caret entry.
// A row that is already selected keeps the selection, so the menu can act on several entries.
void CProjectExplorerEx::OnRightClick(CProjectExplorerEntry* hit)
{
    if (!hit)
        return;
    if (m_tree && hit->m_item)
        m_tree->SetCaret(hit->m_item);
    if (!hit->IsShown())
        hit->OnSelect(false);
}

// An item that opens a submenu is queued and asks for no state itself. Without an answer from a
// caret entry an item keeps its state; an answer without a check counts as unchecked.
void CProjectExplorerEx::UpdateMenuStates(SExplorerMenuItem& popup)
{
    std::vector<SExplorerMenuItem*> todo{&popup};
    while (!todo.empty()) {
        SExplorerMenuItem* menu = todo.back();
        todo.pop_back();
        for (SExplorerMenuItem& item : menu->children) {
            if (!item.children.empty()) {
                todo.push_back(&item);
                continue;
            }
            if (item.id == 0)
                continue;
            SExplorerCommandState state;
            state.id = item.id;
            if (OnUpdateCommand(state)) {
                item.enabled = state.enabled;
                item.check = state.check.value_or(0);
            }
        }
    }
}

// Only the first popup of the entry is used. On false, popup is left as it came.
bool CProjectExplorerEx::BuildContextMenu(CProjectExplorerEntry* hit, SExplorerMenuItem& popup)
{
    if (!hit)
        return false;
    SExplorerMenu menu;
    if (!hit->GetContextMenu(menu) || menu.popups.empty())
        return false;
    popup = std::move(menu.popups.front());
    UpdateMenuStates(popup);
    return true;
}

void CProjectExplorerEx::OnCommand(std::uint32_t id)
{
    if (id > 0xFFFF)
        return;
    if (CProjectExplorerEntry* caret = GetCaretEntry())
        caret->OnCommand(id);
}

bool CProjectExplorerEx::OnUpdateCommand(SExplorerCommandState& state)
{
    if (state.id == kExplorerTreeId || state.id > 0xFFFF)
        return false;
    CProjectExplorerEntry* caret = GetCaretEntry();
    if (!caret)
        return false;
    caret->OnUpdateCommandUI(state);
    return true;
}

bool CProjectExplorerEx::AcceptLabelEdit(CProjectExplorerEntry*, const CString&) const
{
    return false;
}

// --- CTolmirProjectExplorer ---

CTolmirProjectExplorer::CTolmirProjectExplorer(CCadUI& frame, DocumentRootFactory documentRoot,
                                               SettingsRootsFactory settingsRoots)
    : CProjectExplorerEx(frame), m_documentRoot(std::move(documentRoot)), m_settingsRoots(std::move(settingsRoots)),
      m_alive(std::make_shared<CTolmirProjectExplorer*>(this)),
      m_documents(CEventManager::AddHandler<CDocChangedEvent>(&CTolmirProjectExplorer::OnDocChanged, this))
{
}

CTolmirProjectExplorer::~CTolmirProjectExplorer()
{
    m_documents.Reset();
    // From here a task still queued by OnCreate finds its weak pointer expired and leaves the pane
    // alone.
    m_alive.reset();
}

void CTolmirProjectExplorer::OnCreate()
{
    // The roots come after the window's creation has returned, from the task queue; a pane
    // destroyed before then is not touched.
    std::weak_ptr<CTolmirProjectExplorer*> alive = m_alive;
    RunOnMainThread([alive] {
        if (const auto pane = alive.lock())
            (*pane)->CreateSettingsRoots();
    });
}

void CTolmirProjectExplorer::CreateSettingsRoots()
{
    if (!m_settingsRoots)
        return;
    for (auto& root : m_settingsRoots())
        AddRoot(std::move(root));
}

void CTolmirProjectExplorer::OnDocChanged(CDocChangedEvent* event)
{
    // Posted: the document may have gone since.
    if (event->m_nKind != CDocChangedEvent::KIND_OPENED || !CTolmirDoc::IsAlive(event->m_pDoc) || !m_documentRoot)
        return;
    // A null result from the factory is harmless, as AddRoot ignores it.
    AddRoot(m_documentRoot(event->m_pDoc));
}
