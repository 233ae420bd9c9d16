#pragma once
// CProjectExplorerEx: the logic of the project explorer pane, apart from any toolkit. It owns
// the root entries, inserts entries into its tree (IExplorerTree), keeps the icon ids' image
// indexes, and turns the user's clicks, menus and commands into entry operations. The toolkit
// pane forwards its mouse, menu and command messages here and draws rows from the entries.
//
// CTolmirProjectExplorer adds the program's roots: the two settings roots, built by a UI task
// once the window exists, and a root per document created or opened (CDocChangedEvent 2).
//
// All entries: the roots in order, each followed by its descendants depth first, which is the
// order of the rows when everything is expanded. UI thread only.

#include "foundation/events/CEventManager.h"
#include "inspector/explorer/ExplorerEntry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CCadUI;
class CDocChangedEvent;
namespace sarvo {
class IClipboard;
}
class CSelectionEvent;

// The icon the image list starts with: items that never got an image show it.
inline constexpr std::int32_t kExplorerFirstIcon = 961;
// The tree control's own child id: command-state updates for it never reach an entry.
inline constexpr std::uint32_t kExplorerTreeId = 1;

class CProjectExplorerEx {
public:
    explicit CProjectExplorerEx(CCadUI& frame);
    virtual ~CProjectExplorerEx();
    CProjectExplorerEx(const CProjectExplorerEx&) = delete;
    CProjectExplorerEx& operator=(const CProjectExplorerEx&) = delete;

    // The tree the entries are shown in, once its window exists (not owned; it must outlive the
    // roots or be detached with null first). Loads the first icon as image 0.
    void AttachTree(IExplorerTree* tree);
    IExplorerTree* GetTree() const { return m_tree; }
    CCadUI& GetFrame() const { return m_frame; }
    // The clipboard of the geometry commands (not owned; none: copy and paste do nothing).
    void SetClipboard(sarvo::IClipboard* clipboard) { m_clipboard = clipboard; }
    sarvo::IClipboard* GetClipboard() const { return m_clipboard; }

    // Inserts the entry (with its subtree) under its parent's item, or at the top without a
    // parent. An entry that already has a pane is left alone; one whose parent is in another
    // pane (or none) gets this pane but no item.
    void InsertEntry(CProjectExplorerEntry* entry);
    // Sets the item's image from the entry's icon id (0: none, -1).
    void UpdateEntryImage(CProjectExplorerEntry* entry);
    // Appends and inserts a root; an entry that already has a pane is destroyed instead.
    CProjectExplorerEntry* AddRoot(std::unique_ptr<CProjectExplorerEntry> entry);
    const std::vector<std::unique_ptr<CProjectExplorerEntry>>& GetRoots() const { return m_roots; }

    std::vector<CProjectExplorerEntry*> GetAllEntries() const;
    // The entries that are IsShown, in tree order.
    std::vector<CProjectExplorerEntry*> GetSelectedEntries() const;
    // The image index the icon id got (-1: none, or not loaded yet).
    std::int32_t ImageIndex(std::int32_t iconId) const;

    // --- the user, as the toolkit pane hands it on (hit: the entry under the cursor, or null) ---
    // A left click, handled before the control moves its caret.
    void OnClick(CProjectExplorerEntry* hit, bool shift, bool ctrl);
    void OnDoubleClick(CProjectExplorerEntry* hit);
    // The entry becomes the caret; when its page is not shown it is selected (plain click).
    void OnRightClick(CProjectExplorerEntry* hit);
    // The entry's popup (position 0) with every item's state decided by the caret entry; false
    // when there is no entry, no menu or no popup.
    bool BuildContextMenu(CProjectExplorerEntry* hit, SExplorerMenuItem& popup);
    // A command to the caret entry; nothing without one.
    void OnCommand(std::uint32_t id);
    // The caret entry decides the state; false (state untouched) for the tree's own id or
    // without a caret entry.
    bool OnUpdateCommand(SExplorerCommandState& state);
    CProjectExplorerEntry* GetCaretEntry() const;
    // A label edit is never accepted: the item gets the entry's text back.
    bool AcceptLabelEdit(CProjectExplorerEntry* entry, const CString& text) const;

private:
    friend class CProjectExplorerEntry;
    std::vector<std::unique_ptr<CProjectExplorerEntry>>& Roots() { return m_roots; }
    void OnSelectionChanged(CSelectionEvent* event);
    void UpdateMenuStates(SExplorerMenuItem& popup);

    CCadUI& m_frame;
    IExplorerTree* m_tree = nullptr;
    sarvo::IClipboard* m_clipboard = nullptr;
    std::map<std::int32_t, std::int32_t> m_icons;
    std::vector<std::unique_ptr<CProjectExplorerEntry>> m_roots;
    CEventHandlerToken m_selection;
};

class CTolmirProjectExplorer : public CProjectExplorerEx {
public:
    // Makes the root of a document (the document entries); tests give their own.
    using DocumentRootFactory = std::function<std::unique_ptr<CProjectExplorerEntry>(CTolmirDoc* document)>;
    using SettingsRootsFactory = std::function<std::vector<std::unique_ptr<CProjectExplorerEntry>>()>;

    CTolmirProjectExplorer(CCadUI& frame, DocumentRootFactory documentRoot, SettingsRootsFactory settingsRoots);
    ~CTolmirProjectExplorer() override;

    // The window exists: the settings roots are added by a UI task.
    void OnCreate();
    void CreateSettingsRoots();

private:
    void OnDocChanged(CDocChangedEvent* event);

    DocumentRootFactory m_documentRoot;
    SettingsRootsFactory m_settingsRoots;
    std::shared_ptr<CTolmirProjectExplorer*> m_alive;
    CEventHandlerToken m_documents;
};
