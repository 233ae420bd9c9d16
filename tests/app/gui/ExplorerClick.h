#pragma once
// A left click on the middle of an explorer entry's label, through the display server, as a
// user makes it. The pointer is moved first and the click waits until the server has put it
// there: on a loaded machine the motion is delivered late, and a click sent before it lands
// on whatever row was under the pointer before.

#include "GuiFixture.h"
#include "app/wx/ProjectExplorer.h"

#include <gtest/gtest.h>

#include <wx/uiaction.h>
#include <wx/utils.h>

// `modifiers` (wxMOD_SHIFT, wxMOD_CONTROL) are held down for the click.
inline void ClickExplorerEntry(CProjectExplorerTreeCtrl& tree, const CProjectExplorerEntry* entry, int modifiers = 0)
{
    tree.ScrollTo(wxTreeItemId(entry->GetTreeItem()));
    PumpToolkit(50);
    wxRect label;
    int right = 0, bottom = 0;
    ASSERT_TRUE(tree.RowOf(entry, label, right, bottom));
    const wxPoint at = tree.ClientToScreen(wxPoint(label.x + 4, label.y + label.height / 2));
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    for (int waited = 0; wxGetMousePosition() != at && waited < 3000; waited += 10)
        PumpToolkit(10);
    ASSERT_EQ(wxGetMousePosition(), at) << "the pointer did not reach the entry";
    PumpToolkit(50);
    if (modifiers)
        sim.KeyDown(WXK_NONE, modifiers);
    sim.MouseClick();
    if (modifiers)
        sim.KeyUp(WXK_NONE, modifiers);
    PumpToolkit(100);
}
