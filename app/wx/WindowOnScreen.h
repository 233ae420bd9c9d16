#pragma once
// Whether the display shows a top-level window, and bringing one to the front once it does.
//
// Under a window manager that reports frame extents, wxGTK defers a new window's first show
// until the extents arrive, and the manager maps the window later still: Show returns long
// before the window is on the screen. A window shown over another (a start-up question over the
// main frame) waits for the other to be on the screen, and is raised and focused once it is on
// the screen itself, so that nothing mapped or raised before it can cover it.

class wxTopLevelWindow;

// The toolkit has shown the window and the display has mapped it (under a window manager:
// framed and mapped by the manager). Without GTK: the window is shown.
bool MappedOnDisplay(wxTopLevelWindow& window);
// Raises the window and asks for the focus (through the window manager when there is one) as
// soon as the display has mapped it; at once when it has already.
void PresentWhenMapped(wxTopLevelWindow& window);
