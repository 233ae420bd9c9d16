#pragma once
// Whether a window can be opened at all, checked before the toolkit starts: the toolkit itself
// ends in criticals and a trap when the display named in the environment does not answer.

#include <string>

// Empty when a Wayland compositor or an X server of the environment answers; else why not,
// as a short clause ("the X display \":987\" cannot be opened").
std::string WhyNoDisplay();

// The one line printed when there is no display (without the line break).
std::string NoDisplayLine(const std::string& reason);
