#pragma once
// What the explorer's logic needs of a tree control: items with a text and an image, inserted at
// the end of a parent's items, deleted with their subtree. The toolkit pane implements it on its
// tree control; tests record the calls. Every call comes from the UI thread.

#include "platform/CString.h"

#include <cstdint>

class CProjectExplorerEntry;

// A tree item's handle; null is "no item" and, as a parent, the top level.
using ExplorerItem = void*;

class IExplorerTree {
public:
    virtual ~IExplorerTree() = default;
    // Appends an item at the end of the parent's items; the entry is the item's data.
    virtual ExplorerItem InsertItem(ExplorerItem parent, const CString& text, CProjectExplorerEntry* entry) = 0;
    // Deletes the item and every item below it.
    virtual void DeleteItem(ExplorerItem item) = 0;
    virtual void SetItemText(ExplorerItem item, const CString& text) = 0;
    // The image index of the item, normal and selected alike; -1 shows none.
    virtual void SetItemImage(ExplorerItem item, std::int32_t image) = 0;
    // Turns the control's redrawing off and on again (batched changes).
    virtual void SetRedraw(bool on) = 0;
    // Every row is painted again later; `erase` clears the background first.
    virtual void Invalidate(bool erase) = 0;
    // Every row is painted again at once (frame, children, background).
    virtual void RedrawNow() = 0;
    // Puts the picture of the icon id into the image list: its index, or -1 when the id has none.
    virtual std::int32_t AddImage(std::int32_t iconId) = 0;
    // The item with the caret (the control's focused item), or null; and moving it.
    virtual ExplorerItem GetCaret() const = 0;
    virtual void SetCaret(ExplorerItem item) = 0;
};
