/*
 * Replaces the window around the explorer, so its tests can run headless and compare exact logs.
 * The tree keeps its items in a map under growing numbers, hands these out as opaque item handles
 * and writes a line to its log for each change. The frame holds the page that is shown. Stub kinds
 * go into the explorer's page registry through RegisterStubPage, and ShownPage turns the page an
 * entry made back into text.
 */
#pragma once
// A tree control that records the calls the explorer makes, a frame without views and a page
// kind made of stand-in pages, for the explorer's headless tests.

#include "foundation/events/CEventManager.h"
#include "inspector/CadUI.h"
#include "inspector/explorer/ExplorerPages.h"
#include "inspector/explorer/ProjectExplorer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace explorer_test {

struct SItem {
    std::uintptr_t parent = 0;
    std::string text;
    // Kept apart from -1, which the explorer itself sets for an entry without an image.
    std::int32_t image = -2; // never set
    CProjectExplorerEntry* entry = nullptr;
    std::vector<std::uintptr_t> children;
};

class CRecordingTree : public IExplorerTree {
public:
    ExplorerItem InsertItem(ExplorerItem parent, const CString& text, CProjectExplorerEntry* entry) override
    {
        // Numbers start at 1, which leaves 0 free to mean the top level as a parent and no item as
        // the caret.
        const std::uintptr_t id = ++m_next;
        const auto p = reinterpret_cast<std::uintptr_t>(parent);
        items[id] = SItem{p, text.ToUtf8(), -2, entry, {}};
        (p ? items[p].children : top).push_back(id);
        log.push_back("insert " + text.ToUtf8());
        return reinterpret_cast<ExplorerItem>(id);
    }
    void DeleteItem(ExplorerItem item) override
    {
        const auto id = reinterpret_cast<std::uintptr_t>(item);
        log.push_back("delete " + items[id].text);
        // Unlinks the item from its parent, or from the top level, before its subtree is erased.
        auto& siblings = items[id].parent ? items[items[id].parent].children : top;
        std::erase(siblings, id);
        // An explicit stack instead of recursion, because a test deletes a tree 60000 levels deep.
        // The child numbers are copied onto the stack before erase frees the list that holds them.
        std::vector<std::uintptr_t> todo{id};
        while (!todo.empty()) {
            const std::uintptr_t at = todo.back();
            todo.pop_back();
            for (std::uintptr_t child : items[at].children)
                todo.push_back(child);
            items.erase(at);
            // The caret may sit anywhere in the deleted subtree; it falls back to none instead of
            // naming an erased item.
            if (caret == at)
                caret = 0;
        }
    }
    void SetItemText(ExplorerItem item, const CString& text) override
    {
        items[reinterpret_cast<std::uintptr_t>(item)].text = text.ToUtf8();
        log.push_back("text " + text.ToUtf8());
    }
    void SetItemImage(ExplorerItem item, std::int32_t image) override
    {
        items[reinterpret_cast<std::uintptr_t>(item)].image = image;
        log.push_back("image " + std::to_string(image));
    }
    void SetRedraw(bool on) override { log.push_back(on ? "redraw on" : "redraw off"); }
    void Invalidate(bool erase) override { log.push_back(erase ? "invalidate erase" : "invalidate"); }
    void RedrawNow() override { log.push_back("redraw now"); }
    // Numbers the images without gaps, as a failed load uses up no index. If 961 gives 0 and 912
    // gives 1, a missing 700 gives -1 and the next good icon still gets 2.
    std::int32_t AddImage(std::int32_t iconId) override
    {
        log.push_back("load " + std::to_string(iconId));
        if (missingIcons.contains(iconId))
            return -1;
        return images++;
    }
    ExplorerItem GetCaret() const override { return reinterpret_cast<ExplorerItem>(caret); }
    // Not logged, so caret moves never show up in the expected logs.
    void SetCaret(ExplorerItem item) override { caret = reinterpret_cast<std::uintptr_t>(item); }

    // The labels of the tree, depth first, indented by two spaces per level.
    std::vector<std::string> Outline() const
    {
        std::vector<std::string> lines;
        std::vector<std::pair<std::uintptr_t, int>> todo;
        // Pushed from last to first, so that the first root is popped first; the children below
        // are pushed the same way.
        for (auto it = top.rbegin(); it != top.rend(); ++it)
            todo.emplace_back(*it, 0);
        while (!todo.empty()) {
            auto [id, depth] = todo.back();
            todo.pop_back();
            const SItem& item = items.at(id);
            lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item.text);
            for (auto it = item.children.rbegin(); it != item.children.rend(); ++it)
                todo.emplace_back(*it, depth + 1);
        }
        return lines;
    }
    void ClearLog() { log.clear(); }
    // Moves the caret without going through the pane, so no entry is told. Null clears it.
    void Caret(const CProjectExplorerEntry* entry) { caret = reinterpret_cast<std::uintptr_t>(entry ? entry->GetTreeItem() : nullptr); }

    std::map<std::uintptr_t, SItem> items;
    std::vector<std::uintptr_t> top;
    std::vector<std::string> log;
    std::set<std::int32_t> missingIcons;
    std::int32_t images = 0;
    std::uintptr_t caret = 0;

private:
    std::uintptr_t m_next = 0;
};

class CFrame : public CCadUI {
public:
    // Drops the page while the overrides of this class still apply; virtual calls made from the
    // base destructor would no longer reach them.
    ~CFrame() override { SetSelectedObject(nullptr); }
    CPropertiesPane* GetPropertiesWnd() override { return nullptr; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }

protected:
    void UpdateAllDocumentViews(std::int32_t) override {}
};

// A stand-in page that remembers its kind and key.
class CStubPage : public CSelectedObject {
public:
    CStubPage(std::string kind, std::optional<std::int64_t> key) : kind(std::move(kind)), key(key) {}
    std::string kind;
    std::optional<std::int64_t> key;
};

// Registers a stand-in page for the kind; a key equal to `refuse` makes no page.
inline void RegisterStubPage(const std::string& kind, std::optional<std::int64_t> refuse = std::nullopt)
{
    SExplorerPageKind page;
    // Captures by value, since the registered page is used long after this function returns. The
    // test of refuse comes first because two empty optionals compare equal: without it, a kind
    // with neither a refused key nor a key, such as "Plain", would never get a page.
    page.make = [kind, refuse](CTolmirDoc*, std::optional<std::int64_t> key) -> std::unique_ptr<CSelectedObject> {
        if (refuse && key == refuse)
            return nullptr;
        return std::make_unique<CStubPage>(kind, key);
    };
    // A page belongs to an entry only if kind, key and document all match. Two missing keys count
    // as equal, and so do a null m_pObject and a null document.
    page.shows = [kind](const CSelectedObject& shown, CTolmirDoc* document, std::optional<std::int64_t> key) {
        const auto* stub = dynamic_cast<const CStubPage*>(&shown);
        return stub && stub->kind == kind && stub->key == key && shown.m_pObject == static_cast<void*>(document);
    };
    RegisterExplorerPage(kind, std::move(page));
}

// The stand-in page on the frame: its kind and key, or empty.
inline std::string ShownPage(const CCadUI& frame)
{
    // The cast gives null both for an empty frame and for a page of another class, so the two read
    // alike as an empty text.
    const auto* stub = dynamic_cast<const CStubPage*>(frame.GetSelectedObject());
    if (!stub)
        return "";
    return stub->key ? stub->kind + "#" + std::to_string(*stub->key) : stub->kind;
}

} // namespace explorer_test
