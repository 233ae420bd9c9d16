#pragma once
// The frame interface that pages, panes and documents call, and the owner of the current
// property page. The main frame implements the toolkit side.

#include "inspector/SelectedObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class CActiveDocumentView;
class CPropertiesPane;
class CPropertyItem;
class CTolmirDoc;

// View-update hints (bits); 0 updates nothing.
inline constexpr std::int32_t HINT_REPAINT = 128;
inline constexpr std::int32_t HINT_FIT = 256;
inline constexpr std::int32_t HINT_DROP_SCENE = 512;

class CCadUI {
public:
    virtual ~CCadUI() = default;

    // The properties pane, or none (a frame without one still owns and switches pages).
    virtual CPropertiesPane* GetPropertiesWnd() = 0;
    // The document of the active view, or none.
    virtual CTolmirDoc* GetActiveDocument() = 0;
    // The active document view (inspector/ActiveView.h), or none.
    virtual CActiveDocumentView* GetActiveDocumentView() { return nullptr; }
    // After a property edit: stamps the page's document (if it has one) and, for a hint other
    // than 0, updates all views of all documents with it. Nothing without a current page.
    virtual void OnDocumentDataChanged(std::int32_t hint);
    // The grid's selected row changed: when the rows differ and the current page answers true,
    // every view is repainted (hint 128).
    virtual void OnPropertySelectionChanged(CPropertyItem* newItem, CPropertyItem* oldItem);

    // Shows the page of the holder (empty clears the pane), taking it out of the holder; the
    // domain object goes to its SetObject. The pending edit still reaches the old page, which
    // is deactivated and deleted; the new one is activated and fills the grid; CSelectionEvent
    // is sent last. The frame's own holder (GetSelectedObjectHolder) refreshes the current
    // page without destroying it. Not from inside a CSelectionEvent handler. Returns true.
    bool SetSelectedObject(std::unique_ptr<CSelectedObject>& holder, void* object = nullptr);
    bool SetSelectedObject(std::unique_ptr<CSelectedObject>&& page, void* object = nullptr)
    {
        return SetSelectedObject(page, object);
    }
    CSelectedObject* GetSelectedObject() const { return m_selected.get(); }
    std::unique_ptr<CSelectedObject>& GetSelectedObjectHolder() { return m_selected; }
    // Lives exactly as long as the current showing of the current page: a task queued for
    // that page acts only while the token is alive (no newer page, no refresh, frame alive).
    std::weak_ptr<CCadUI*> CurrentPageToken() const { return m_pageToken; }

    // The default message beep (a refused choice); nothing without a screen.
    virtual void Beep() {}
    // Every open project; none without documents.
    virtual std::vector<CTolmirDoc*> GetAllDocuments() { return {}; }
    // Every open project rebuilds its roll-segment geometry and redraws its views (hint 512).
    virtual void RefreshAllDocuments() {}
    // Shows and activates the pass-plan editor pane (the rolling-position page asks for it).
    virtual void ShowPassPlanEditor() {}

    // A key-down offered to the current page first; true when the page consumed it.
    bool PreTranslateKeyDown(std::int32_t keyCode, std::uint32_t flags);

protected:
    // Every view of every open document, updated with the hint.
    virtual void UpdateAllDocumentViews(std::int32_t hint) = 0;

private:
    std::unique_ptr<CSelectedObject> m_selected;
    std::shared_ptr<CCadUI*> m_pageToken;
};
