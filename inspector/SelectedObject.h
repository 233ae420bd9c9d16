#pragma once
// The least of a property page that the frame needs: which document owns it (through that
// document's change stamp), the row-change question and the first look at key presses.
// The pages themselves come with the properties pane.

#include <atomic>
#include <cstdint>

class CPropertyItem; // a row of the property grid; only passed through here

class CSelectedObject {
public:
    virtual ~CSelectedObject() = default;

    // The change stamp (ChangeStampNow milliseconds) of the document that owns the page; null
    // for pages of global settings, which stamp nothing.
    virtual std::atomic<std::int64_t>* GetDocumentChangeStamp() { return nullptr; }
    // The grid's selected row changed; true asks for a repaint of all views.
    virtual bool OnSelectedRowChanged(CPropertyItem* /*newItem*/, CPropertyItem* /*oldItem*/) { return false; }
    // A key went down anywhere in the frame; true consumes it.
    virtual bool PreTranslateKeyDown(std::int32_t /*keyCode*/, std::uint32_t /*flags*/) { return false; }
};
