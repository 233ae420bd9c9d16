#pragma once
// Edit > Copy and Paste act on the window with the keyboard focus: a text field copies or
// pastes its text, the explorer its geometry, the output pane its lines. The command goes to
// the focused window and its parents below the frame, first under the toolkit's own id (what
// text fields answer), then under the command's; none that takes it leaves it unavailable.

#include <cstdint>

class wxWindow;

// Whether a window from the focus up to (not including) `frame` takes the command now.
bool CanRunOnFocus(wxWindow* frame, int toolkitId, std::int32_t command);
// Runs it there; false when none took it.
bool RunOnFocus(wxWindow* frame, int toolkitId, std::int32_t command);
