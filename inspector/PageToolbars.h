#pragma once
// The toolbars of the property pages: which command buttons a toolbar id stands for (0 is a
// separator). Buttons are 25 x 25 pixels; their tooltip is the text after "\n" of the command's
// string.

#include <cstdint>
#include <span>

inline constexpr std::int32_t kPageToolbarButtonSize = 25;

// The buttons of the toolbar, empty for an unknown id and for 0.
std::span<const std::int32_t> PageToolbarButtons(std::uint32_t toolbarId);
