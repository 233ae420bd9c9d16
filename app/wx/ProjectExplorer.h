#pragma once
// The project explorer on screen: a generic tree control (wx draws it itself, also on GTK) that
// mirrors the entries of CTolmirProjectExplorer. The entries decide; this window shows them.
//
// - Its selection always equals the entries that are IsShown: it is set again after every
//   click, key, rebuild and page change, so the control's own selection rules never stick.
//   Its focused item is the caret. Highlighted entries are drawn black on orange.
// - Left and right mouse-down are handed to the explorer before the control sees them (a
//   Shift-click's range starts at the caret before the click moves it); the expand buttons stay
//   the control's.
// - After the control has painted, the colour band and the state icons are painted over each
//   visible row where LayoutExplorerRow puts them; the part of the label under a band is written
//   again on top, so the band never greys it out. Entries without a colour get no band.
// - Icons: the 25 x 25 drawings of ExplorerIconSvg, rendered once per id, in the control's image
//   list and, for state icons, in a process-wide cache. An id without a drawing shows none.
// - A label edit starts on F2 or on a second click on the caret entry, never on the click that
//   selects; no edit is kept.

#include "inspector/explorer/ProjectExplorer.h"

#include <wx/treectrl.h>
#include <wx/generic/treectlg.h>
#include <wx/imaglist.h>
#include <wx/panel.h>

#include <cstdint>
#include <memory>
#include <unordered_set>

namespace sarvo {
class IClipboard;
}

// The picture of an icon id: 25 x 25 with alpha; not IsOk() for an id without a drawing.
wxBitmap ExplorerIconBitmap(std::int32_t iconId);

class CProjectExplorerTreeCtrl : public wxGenericTreeCtrl {
public:
    CProjectExplorerTreeCtrl(wxWindow* parent, CProjectExplorerEx& explorer);
    ~CProjectExplorerTreeCtrl() override;

    // What the explorer's logic calls (its IExplorerTree); the names of the control's own
    // functions stay as they are.
    IExplorerTree& Sink() { return *m_sink; }
    ExplorerItem EntryInsert(ExplorerItem parent, const CString& text, CProjectExplorerEntry* entry);
    void EntryDelete(ExplorerItem item);
    void EntryText(ExplorerItem item, const CString& text);
    void EntryImage(ExplorerItem item, std::int32_t image);
    void SetRedraw(bool on);
    void InvalidateRows(bool erase);
    void RedrawNow();
    std::int32_t AddIcon(std::int32_t iconId);
    ExplorerItem GetCaret() const;
    void SetCaret(ExplorerItem item);

    // The entry of a point in client coordinates when it lies on an item's icon, label, state
    // icon or the space right of the label; null elsewhere (the expand button included).
    CProjectExplorerEntry* EntryAt(const wxPoint& point) const;
    // The rows of the entry as painted: label rectangle and row's right and bottom edge.
    bool RowOf(const CProjectExplorerEntry* entry, wxRect& label, int& rowRight, int& rowBottom) const;
    // Makes the control's selection and highlight colours those of the entries.
    void SyncSelection();

private:
    void OnPaintOver(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDouble(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnKeys(wxKeyEvent& event);
    void SyncLater();

    CProjectExplorerEx& m_explorer;
    std::unique_ptr<IExplorerTree> m_sink;
    wxImageList m_images{25, 25, true, 1};
    wxTreeItemId m_root;
    int m_frozen = 0;
    bool m_syncing = false;
    bool m_syncQueued = false;
    std::unordered_set<void*> m_highlighted;
    // The item whose label edit the user asked for (F2, or a click on the caret item).
    wxTreeItemId m_editByKey;
    wxTreeItemId m_editBySecondClick;
};

// The pane in the frame's explorer slot: the tree inset by one pixel, the settings roots and a
// root per opened document.
class CProjectExplorerWnd : public wxPanel {
public:
    CProjectExplorerWnd(wxWindow* parent, wxWindowID id, CCadUI& frame, sarvo::IClipboard* clipboard);
    ~CProjectExplorerWnd() override;

    CTolmirProjectExplorer& Explorer() { return *m_explorer; }
    CProjectExplorerTreeCtrl* Tree() const { return m_tree; }

private:
    std::unique_ptr<CTolmirProjectExplorer> m_explorer;
    CProjectExplorerTreeCtrl* m_tree = nullptr;
};
