/*
 * Keeps a tree of owned entries in step with the items of a tree control. Text, icon and children
 * can change at any time; the control hears of it only once the entry has a pane, and until then
 * the change just waits in the entry. Taking entries out of a tree keeps a fixed order: delete the
 * item, clear the handles of the subtree, then destroy the objects. Entries with a page go from a
 * kind name through the page registry to a new page, which is handed to the pane's frame on
 * selection.
 */
#include "inspector/explorer/ExplorerEntry.h"

#include "foundation/StringTable.h"
#include "inspector/CadUI.h"
#include "inspector/explorer/ExplorerPages.h"
#include "inspector/explorer/ProjectExplorer.h"

#include <algorithm>

CProjectExplorerEntry::CProjectExplorerEntry(CString text, std::int32_t iconId)
    : m_text(std::move(text)), m_iconId(iconId)
{
}

CProjectExplorerEntry::CProjectExplorerEntry(std::uint32_t stringId)
    : m_text(stringId ? LoadResString(stringId) : CString())
{
}

CProjectExplorerEntry::~CProjectExplorerEntry()
{
    // The subtree is taken apart with an explicit stack, so a deep tree does not deepen the call
    // stack; each entry's own destructor (its subscription) runs before its children go.
    std::vector<std::unique_ptr<CProjectExplorerEntry>> pending = std::move(m_children);
    m_children.clear();
    while (!pending.empty()) {
        std::unique_ptr<CProjectExplorerEntry> entry = std::move(pending.back());
        pending.pop_back();
        // The children move to the stack before the entry dies at the end of this pass, so its
        // destructor finds an empty list and does not recurse.
        for (auto& child : entry->m_children)
            pending.push_back(std::move(child));
        entry->m_children.clear();
    }
}

CProjectExplorerEntry* CProjectExplorerEntry::AddChild(std::unique_ptr<CProjectExplorerEntry> child)
{
    if (!child)
        return nullptr;
    CProjectExplorerEntry* raw = child.get();
    raw->m_parent = this;
    m_children.push_back(std::move(child));
    // Parent and list are set by now, so the pane meets a child that is already in its place.
    if (m_pane)
        m_pane->InsertEntry(raw);
    return raw;
}

void CProjectExplorerEntry::SetText(const CString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_item && m_pane && m_pane->GetTree())
        m_pane->GetTree()->SetItemText(m_item, m_text);
}

void CProjectExplorerEntry::SetIcon(std::int32_t iconId)
{
    if (iconId == m_iconId)
        return;
    m_iconId = iconId;
    if (m_item && m_pane)
        m_pane->UpdateEntryImage(this);
}

void CProjectExplorerEntry::InvalidateTree() const
{
    if (m_pane && m_pane->GetTree())
        m_pane->GetTree()->Invalidate(false);
}

void CProjectExplorerEntry::DetachFromTree()
{
    // An explicit stack: geometry trees can be deep.
    std::vector<CProjectExplorerEntry*> todo{this};
    while (!todo.empty()) {
        CProjectExplorerEntry* entry = todo.back();
        todo.pop_back();
        entry->m_item = nullptr;
        entry->m_pane = nullptr;
        for (const auto& child : entry->m_children)
            todo.push_back(child.get());
    }
}

void CProjectExplorerEntry::Remove()
{
    if (!m_pane)
        return;
    // Copied because DetachFromTree clears m_pane further down. A root has no parent and is looked
    // up in the pane's own list.
    CProjectExplorerEx* pane = m_pane;
    std::vector<std::unique_ptr<CProjectExplorerEntry>>& list = m_parent ? m_parent->m_children : pane->Roots();
    const auto it = std::find_if(list.begin(), list.end(), [this](const auto& e) { return e.get() == this; });
    if (it == list.end())
        return;
    // Needs the handle, so it comes before the detaching. The items below go with this one.
    if (m_item && pane->GetTree())
        pane->GetTree()->DeleteItem(m_item);
    DetachFromTree();
    // Ownership leaves the list before the slot is erased, so the destructor runs when the list no
    // longer holds this entry. The reset destroys this object, so no member may be touched after
    // it.
    std::unique_ptr<CProjectExplorerEntry> self = std::move(*it);
    list.erase(it);
    self.reset();
}

void CProjectExplorerEntry::RemoveChildren(bool redraw)
{
    IExplorerTree* tree = m_pane ? m_pane->GetTree() : nullptr;
    if (m_pane) {
        if (tree)
            tree->SetRedraw(false);
        for (const auto& child : m_children) {
            if (child->m_item && tree)
                tree->DeleteItem(child->m_item);
            child->DetachFromTree();
        }
        if (tree) {
            tree->SetRedraw(true);
            if (redraw)
                tree->RedrawNow();
        }
    }
    // The list is emptied before the children die, so a destructor that looks at this entry sees
    // no children. They go from last to first.
    std::vector<std::unique_ptr<CProjectExplorerEntry>> children = std::move(m_children);
    m_children.clear();
    while (!children.empty())
        children.pop_back();
}

// --- CProjectExplorerEntrySelectedObject ---

CProjectExplorerEntrySelectedObject::CProjectExplorerEntrySelectedObject(CString text, std::int32_t iconId,
                                                                         CTolmirDoc* document)
    : CProjectExplorerEntry(std::move(text), iconId), m_document(document)
{
}

CProjectExplorerEntrySelectedObject::CProjectExplorerEntrySelectedObject(std::uint32_t stringId, const char* pageKind,
                                                                         std::int32_t iconId, CTolmirDoc* document)
    : CProjectExplorerEntry(stringId), m_document(document)
{
    SetIcon(iconId);
    SetPage(pageKind, 0);
    // SetPage stored the key 0; clearing it makes the page kind get no key at all. The factory
    // reads m_key when it runs, so it sees the cleared value.
    m_key.reset();
}

CProjectExplorerEntrySelectedObject::~CProjectExplorerEntrySelectedObject()
{
    m_factory = nullptr;
}

void CProjectExplorerEntrySelectedObject::SetPage(const char* pageKind, std::int64_t key)
{
    m_pageKind = pageKind;
    m_key = key;
    // The kind is looked up when the page is made, so a page registered later still opens.
    m_factory = [this]() -> std::unique_ptr<CSelectedObject> {
        const SExplorerPageKind* kind = FindExplorerPage(m_pageKind);
        if (!kind || !kind->make)
            return nullptr;
        return kind->make(m_document, m_key);
    };
}

bool CProjectExplorerEntrySelectedObject::IsShown() const
{
    const CProjectExplorerEx* pane = GetPane();
    if (!pane || !m_pageKind)
        return false;
    // The answer comes from the page now in the frame, so nothing has to be reset here when
    // another entry opens its page.
    const CSelectedObject* page = pane->GetFrame().GetSelectedObject();
    if (!page)
        return false;
    const SExplorerPageKind* kind = FindExplorerPage(m_pageKind);
    return kind && kind->shows && kind->shows(*page, m_document, m_key);
}

void CProjectExplorerEntrySelectedObject::OnSelect(bool /*ctrl*/)
{
    CProjectExplorerEx* pane = GetPane();
    if (!pane || !m_factory)
        return;
    // A null page, as for an index past the end, leaves the frame as it is.
    std::unique_ptr<CSelectedObject> page = m_factory();
    if (!page)
        return;
    // The holder keeps what the frame leaves in it, and destroys it here.
    pane->GetFrame().SetSelectedObject(page, m_document);
}
