#pragma once
// Where the main window opens: the stored placement when it is usable on the displays there
// are now, else the default.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct SWindowRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct SWindowPlacement {
    SWindowRect rect;
    bool maximized = false;
};

// "x y width height maximized" as stored in the workspace.
std::string FormatWindowPlacement(const SWindowPlacement& placement);
// Nothing for a text that is not five whole numbers, a maximized flag other than 0 or 1 or a
// size below 200 x 150 or above 100000.
std::optional<SWindowPlacement> ParseWindowPlacement(const std::string& text);

// True when the window's title strip (its top 30 pixels, at least 100 pixels of its width)
// lies on one of the displays, so the user can reach it and move the window.
bool IsPlacementReachable(const SWindowRect& window, std::span<const SWindowRect> displays);

// The window moved, and shrunk only where it must, so that it lies wholly inside the work area
// (the display without its panels) that holds most of it; unchanged when it already fits, or
// when there is no work area.
SWindowRect FitPlacementOnDisplay(const SWindowRect& window, std::span<const SWindowRect> workAreas);
