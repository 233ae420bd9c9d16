#pragma once
// A property page: fills the properties pane's grid with rows for one thing, applies the user's
// edits of those rows, answers the commands of its own toolbar. The frame interface owns the
// current page and calls these in a fixed order (CCadUI::SetSelectedObject).

#include "platform/CString.h"
#include "platform/RuntimeClass.h"

#include <atomic>
#include <cstdint>
#include <optional>

class CCadUI;
class CTolmirDoc;
class CPropertyGrid;
class CPropertyItem;

// The state of one page command, as the pane asks it; the page changes what it wants.
struct SCommandState {
    std::uint32_t id = 0;
    bool enabled = true;
    std::optional<bool> checked;
    // Why a disabled command is off (a string id the button's tip shows); 0 for no word.
    std::uint32_t reason = 0;
};

// What a page shows, for those (views) that react to the kind of the current page without
// knowing the page classes.
enum class EPageKind : std::int32_t {
    Other = 0,
    RollingPosition,   // a position of the pass plan
    FinishedProduct,
    MassDistCurve,
    SpineLine,
    ToolDimensions,
    RawMaterial,
};

// Pages carry runtime class records so that explorer entries can make them by class.
class CSelectedObject : public CObject {
    DECLARE_DYNAMIC(CSelectedObject)
public:
    CSelectedObject() = default;
    ~CSelectedObject() override = default;

    // Every real page gives the next three; the defaults (no name, no rows, edits ignored) let
    // the frame's own small pages, such as a key-handling one, stay small.
    virtual void SetObject(void* object) { m_pObject = object; }
    // The caption comes preset to "Properties"; a page writes its own or leaves it.
    virtual void GetName(CString& /*caption*/) {}
    // The user changed the row; the result is the view-update hint (0 none).
    virtual std::uint32_t OnPropertyChanged(CPropertyItem* /*row*/) { return 0; }
    // Adds the rows to the emptied grid (m_pGrid).
    virtual void FillPropertyGrid() {}
    virtual void OnActivate() {}
    // `next` is the page that will be current (null when the pane is cleared, this page on a refresh).
    virtual void OnDeactivate(CSelectedObject* /*next*/) {}
    // The page's toolbar resource; 0 for none.
    virtual std::uint32_t GetToolbarID() { return 0; }
    // A command of the pane's toolbar (every id 0-65535 arrives); the result is a view-update hint.
    virtual std::int64_t OnCommand(std::uint32_t /*id*/) { return 0; }
    virtual void OnUpdateCommandUI(SCommandState& /*state*/) {}
    // A key went down anywhere in the frame; true consumes it.
    virtual bool PreTranslateKeyDown(std::int32_t /*keyCode*/, std::uint32_t /*flags*/) { return false; }
    // The grid's selected row changed; true asks for a repaint of all views.
    virtual bool OnSelectedRowChanged(CPropertyItem* /*newItem*/, CPropertyItem* /*oldItem*/) { return false; }

    // The document's plan was rebuilt (its lengths, areas and contours may be new): a page
    // rewrites the rows that follow from them.
    virtual void OnDocumentRebuilt() {}

    // The change stamp (ChangeStampNow milliseconds) of the document that owns the page; null
    // for pages of global settings, which stamp nothing.
    virtual std::atomic<std::int64_t>* GetDocumentChangeStamp() { return nullptr; }
    // The project whose data the page shows (document pages), or none; the frame drops the
    // page when that project closes.
    virtual CTolmirDoc* GetDocument() const { return nullptr; }
    virtual EPageKind GetPageKind() const { return EPageKind::Other; }
    // The item the page shows within its kind (the finished-product position, the curve), or -1.
    virtual std::int64_t GetPageItemIndex() const { return -1; }

    void* m_pObject = nullptr;
    // A view that switches its view kind drops the current page when this is 1.
    std::int32_t m_bViewBound = 0;
    CCadUI* m_pCadUI = nullptr;
    CPropertyGrid* m_pGrid = nullptr;
};
