#pragma once
// One node of the project explorer: a label, an icon, an ordered list of owned children and, once
// its parent (or the pane, for a root) is in a tree, its tree item. The pane asks the virtual
// operations how to draw the row and hands them the user's clicks and commands.
//
// Invariants: item and pane are set together or not at all; a child is in the tree exactly when
// its parent is, and a subtree enters a tree whole; an entry stands in exactly one list (its
// parent's children or the pane's roots). Rebuilding children is always RemoveChildren followed
// by building them again.
//
// Entries that subscribe to events subscribe in their constructor and hold the token as a member
// declared after the children, so the subscription ends before anything else of the entry.

#include "inspector/explorer/ExplorerTree.h"
#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CProjectExplorerEx;
class CSelectedObject;
class CTolmirDoc;

// An entry's popup menu as a plain tree of commands; the pane turns it into a toolkit menu.
struct SExplorerMenuItem {
    std::uint32_t id = 0; // 0 with children: a sub-menu; 0 without: a separator
    CString text;
    std::vector<SExplorerMenuItem> children;
    // Filled by the command-state update before the menu is shown.
    bool enabled = true;
    std::int32_t check = 0; // 0 no mark, 1 marked, 2 indeterminate
};
struct SExplorerMenu {
    std::vector<SExplorerMenuItem> popups; // position 0 is the one shown
};

// The state of one command as the entry with the caret decides it.
struct SExplorerCommandState {
    std::uint32_t id = 0;
    bool enabled = true;
    std::optional<std::int32_t> check; // 0 no mark, 1 marked, 2 indeterminate; unset: not a check item
};

class CProjectExplorerEntry {
public:
    explicit CProjectExplorerEntry(CString text = CString(), std::int32_t iconId = 0);
    // The text from the string table (the current language).
    explicit CProjectExplorerEntry(std::uint32_t stringId);
    virtual ~CProjectExplorerEntry();
    CProjectExplorerEntry(const CProjectExplorerEntry&) = delete;
    CProjectExplorerEntry& operator=(const CProjectExplorerEntry&) = delete;

    // --- what the pane asks ---
    // Icon ids drawn right-aligned on the row, last rightmost.
    virtual std::vector<std::int32_t> GetStateIcons() const { return {}; }
    // 0x00BBGGRR of the row's colour band; 0xFFFFFF for none.
    virtual std::uint32_t GetColor() const { return 0xFFFFFF; }
    // The properties pane shows this entry's object: drawn (and selected) as a selected row.
    virtual bool IsShown() const { return false; }
    // Highlighted elsewhere (hover in a view): black on orange.
    virtual bool IsHighlighted() const { return false; }

    // --- what the user does ---
    virtual void OnDoubleClick() {}
    virtual void OnSelect(bool /*ctrl*/) {}
    // Called on the entry that had the caret before a Shift-click; true when it took the range.
    virtual bool OnSelectRange(const std::vector<CProjectExplorerEntry*>& /*range*/) { return false; }
    // Fills the menu; false for none.
    virtual bool GetContextMenu(SExplorerMenu& /*menu*/) { return false; }
    virtual void OnCommand(std::uint32_t /*id*/) {}
    // Default: the command is disabled.
    virtual void OnUpdateCommandUI(SExplorerCommandState& state) { state.enabled = false; }

    // --- the tree ---
    // Appends the child (this entry owns it) and, when this entry is in a tree, inserts the child
    // with its subtree. Returns the child.
    CProjectExplorerEntry* AddChild(std::unique_ptr<CProjectExplorerEntry> child);
    template <class T>
    T* AddChild(std::unique_ptr<T> child)
    {
        T* raw = child.get();
        AddChild(std::unique_ptr<CProjectExplorerEntry>(std::move(child)));
        return raw;
    }
    // An equal text (exact comparison) or icon changes nothing, not even the tree.
    void SetText(const CString& text);
    void SetIcon(std::int32_t iconId);
    // Takes the entry out of its tree and destroys it with its subtree; the caller must not use
    // it afterwards. Nothing when the entry is in no tree or not in the list it belongs to.
    void Remove();
    // Destroys all children and their tree items; `redraw` repaints the control at once.
    void RemoveChildren(bool redraw);

    const CString& GetText() const { return m_text; }
    std::int32_t GetIconId() const { return m_iconId; }
    ExplorerItem GetTreeItem() const { return m_item; }
    CProjectExplorerEx* GetPane() const { return m_pane; }
    CProjectExplorerEntry* GetParent() const { return m_parent; }
    const std::vector<std::unique_ptr<CProjectExplorerEntry>>& GetChildren() const { return m_children; }
    // Invalidates the tree control of the pane (no erase); nothing outside a tree.
    void InvalidateTree() const;

private:
    friend class CProjectExplorerEx;
    // Clears item and pane of the entry and its whole subtree (their items are gone).
    void DetachFromTree();

    ExplorerItem m_item = nullptr;
    CProjectExplorerEx* m_pane = nullptr;
    CProjectExplorerEntry* m_parent = nullptr;
    std::vector<std::unique_ptr<CProjectExplorerEntry>> m_children;
    CString m_text;
    std::int32_t m_iconId = 0;
};

// An entry that shows a properties page when selected: a factory makes the page, the frame
// shows it with the entry's document as domain object. Which page is "this entry's" is asked of
// the page kind (ExplorerPages.h), so that item entries compare their key as well.
class CProjectExplorerEntrySelectedObject : public CProjectExplorerEntry {
public:
    using PageFactory = std::function<std::unique_ptr<CSelectedObject>()>;

    // Page kind and factory left empty for a derived entry to set.
    CProjectExplorerEntrySelectedObject(CString text, std::int32_t iconId, CTolmirDoc* document);
    // The page of the registered kind with the document as domain object (empty text for id 0).
    CProjectExplorerEntrySelectedObject(std::uint32_t stringId, const char* pageKind, std::int32_t iconId,
                                        CTolmirDoc* document);
    ~CProjectExplorerEntrySelectedObject() override;

    bool IsShown() const override;
    // Ctrl is ignored: a page shows one thing.
    void OnSelect(bool ctrl) override;

    CTolmirDoc* GetDocument() const { return m_document; }
    const char* GetPageKind() const { return m_pageKind; }

protected:
    // For item entries: the page kind and the key the page is made for and compared with.
    void SetPage(const char* pageKind, std::int64_t key);
    void SetFactory(PageFactory factory) { m_factory = std::move(factory); }

private:
    const char* m_pageKind = nullptr; // registry name; null when the entry has a factory of its own
    std::optional<std::int64_t> m_key;
    PageFactory m_factory;
    CTolmirDoc* m_document = nullptr;
};
