/*
 * Computes control rectangles from the client size alone.
 */
#include "app/core/DialogLayouts.h"

void LayoutMessageButtons(std::int32_t w, std::int32_t h, std::array<SControlRect, 3>& buttons)
{
    SControlRect& second = buttons[1];
    // With h 300, y 265 and height 23 the margin is 12; for w 400 and width 80, x becomes 308.
    const std::int32_t bottomMargin = h - (second.y + second.height);
    second.x = w - bottomMargin - second.width;
    SControlRect& third = buttons[2];
    third.x = w / 2 - third.width / 2;
}

SSettingsLayout LayoutSettingsDialog(std::int32_t w, std::int32_t h)
{
    SSettingsLayout layout;
    layout.tree = {5, 5, 200, h - 38};
    layout.grid = {210, 5, w - 215, h - 38};
    // Both buttons keep 5 pixels below them, and Cancel ends 5 pixels from the right edge, like
    // the grid.
    layout.ok = {w - 170, h - 28, 80, 23};
    layout.cancel = {w - 85, h - 28, 80, 23};
    return layout;
}
