#pragma once
// The image of every toolbar command: a standard icon of the desktop's icon theme (by its
// freedesktop name) where one says the same thing, else one of the shell's own SVG icons
// (resources/icons/<name>.svg, built into the program and drawn at the screen's scale).

#include <cstdint>
#include <span>
#include <string_view>

struct SCommandIcon {
    std::int32_t command;
    const char* themeIcon; // freedesktop icon name, or null
    const char* ownIcon;   // file name below resources/icons without ".svg", or null
};

std::span<const SCommandIcon> CommandIcons();

// The icon of `command`, or null.
const SCommandIcon* FindCommandIcon(std::int32_t command);

// The SVG text of an own icon; empty for an unknown name. Generated from resources/icons.
std::string_view OwnIconSvg(std::string_view name);
