#pragma once
// The size a top-level window has inside the toolkit before it is first shown.
//
// Under a window manager that reports frame extents, wxGTK realizes a new window before its
// first show at a placeholder allocation of 2 x 1 pixels, waits for the extents, and only then
// shows it. GTK lays the whole window out once at that placeholder before the real size
// arrives: the menu bar gets less than its minimum width and every pane is squeezed to nothing
// for a moment (GTK's critical messages about negative space and scroll bars below their
// minimum). Given the size it is about to have, the window is realized and first laid out at
// that size.

class wxTopLevelWindow;

// Gives a window that is not yet realized the size its first show requests; a window already
// realized (or on a platform without GTK) is left as it is.
void AllocateBeforeFirstShow(wxTopLevelWindow& window);
