#pragma once
// The two settings roots of the explorer: "Global settings" with its single pages, and
// "Profiles" with the five lists of named profiles (colour setups, view setups, mass-distribution
// settings, 2D and 3D export settings). Selecting an item shows its page; a double click makes it
// the current profile of its list (the colour setup: the screen setup), and the current one
// carries the check-mark state icon. The lists follow their settings' change events; a list
// whose elements were removed is rebuilt whole, so that items never keep stale indexes.

#include "inspector/explorer/ExplorerEntry.h"

#include <memory>
#include <vector>

// Command ids of the colour-setup menu.
enum EColorSetupCommand : std::uint32_t {
    ID_COLOR_SETUP_MENU = 19000,
    ID_COLOR_SETUP_SCREEN = 19001,
    ID_COLOR_SETUP_PRINTER = 19002,
};
inline constexpr std::int32_t kIconCurrentProfile = 988;

// The global-settings root, then the profiles root.
std::vector<std::unique_ptr<CProjectExplorerEntry>> MakeSettingsRoots();

// The state icons of one symmetry code (tool or product pictures); none for other codes.
std::int32_t ToolSymmetryIcon(std::int32_t code);
std::int32_t ProductSymmetryIcon(std::int32_t code);
