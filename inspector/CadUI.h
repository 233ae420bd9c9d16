#pragma once
// The frame interface that pages, panes and documents call, and the owner of the current
// property page. The main frame implements the toolkit side.

#include "inspector/SelectedObject.h"

#include <cstdint>
#include <memory>

class CPropertiesWnd;
class CTolmirDoc;

// View-update hints (bits); 0 updates nothing.
inline constexpr std::int32_t HINT_REPAINT = 128;
inline constexpr std::int32_t HINT_FIT = 256;
inline constexpr std::int32_t HINT_DROP_SCENE = 512;

class CCadUI {
public:
    virtual ~CCadUI() = default;

    virtual CPropertiesWnd* GetPropertiesWnd() = 0;
    // The document of the active view, or none.
    virtual CTolmirDoc* GetActiveDocument() = 0;
    // After a property edit: stamps the page's document (if it has one) and, for a hint other
    // than 0, updates all views of all documents with it. Nothing without a current page.
    virtual void OnDocumentDataChanged(std::int32_t hint);
    // The grid's selected row changed: when the rows differ and the current page answers true,
    // every view is repainted (hint 128).
    virtual void OnPropertySelectionChanged(CPropertyItem* newItem, CPropertyItem* oldItem);

    // Takes the new page (null clears), deletes the previous one after the switch and sends
    // CSelectionEvent with the page now current. Returns true.
    bool SetSelectedObject(std::unique_ptr<CSelectedObject> object);
    CSelectedObject* GetSelectedObject() const { return m_selected.get(); }

    // A key-down offered to the current page first; true when the page consumed it.
    bool PreTranslateKeyDown(std::int32_t keyCode, std::uint32_t flags);

protected:
    // Every view of every open document, updated with the hint.
    virtual void UpdateAllDocumentViews(std::int32_t hint) = 0;

private:
    std::unique_ptr<CSelectedObject> m_selected;
};
