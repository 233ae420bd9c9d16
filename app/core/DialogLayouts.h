#pragma once
// Where the controls of the common dialogs go, in client pixels: computed here so the layout
// is tested without a display; the dialogs only apply it.

#include <array>
#include <cstdint>

struct SControlRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const SControlRect&, const SControlRect&) = default;
};

// The message dialog: its three buttons, already sized to their texts, at their template
// places. Button 0 stays; button 1 is moved so that its right margin equals its bottom margin;
// button 2 is centred (integer halves). Tops and sizes are kept.
void LayoutMessageButtons(std::int32_t clientWidth, std::int32_t clientHeight, std::array<SControlRect, 3>& buttons);

// The settings dialog for a client area of w x h: tree, property grid, OK, Cancel.
struct SSettingsLayout {
    SControlRect tree;
    SControlRect grid;
    SControlRect ok;
    SControlRect cancel;
};
SSettingsLayout LayoutSettingsDialog(std::int32_t clientWidth, std::int32_t clientHeight);

// The smallest size the settings dialog may be given.
inline constexpr std::int32_t kSettingsMinWidth = 400;
inline constexpr std::int32_t kSettingsMinHeight = 300;
