/*
 * Splits a row into a colour band over its right half and a run of square icon boxes that grows
 * leftwards from the right edge. The result is built from the arguments alone, with hasPicture
 * deciding which icons get a box.
 */
#include "app/core/ExplorerRowLayout.h"

#include <algorithm>

namespace {
std::uint32_t Raised(std::uint32_t color)
{
    std::uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Each channel is capped on its own, so no carry reaches its neighbour: 200 becomes 255,
        // 20 becomes 120.
        const std::uint32_t channel = std::min<std::uint32_t>(((color >> shift) & 0xFFu) + 100u, 255u);
        result |= channel << shift;
    }
    return result;
}
} // namespace

SRowOverlay LayoutExplorerRow(const SRowRect& label, int rowRight, int rowBottom, std::uint32_t color,
                              const std::vector<std::int32_t>& stateIcons,
                              const std::function<bool(std::int32_t)>& hasPicture)
{
    SRowOverlay overlay;
    const int width = rowRight - label.x;
    const int height = rowBottom - label.y;
    // An odd width gives its spare pixel to the band: x 10 and rowRight 111 give half 50, band 60
    // to 111, gradient 59 to 112.
    const int half = width / 2;
    overlay.band = SRowRect{label.x + half, label.y, width - half, height};
    overlay.gradientFrom = label.x + half - 1;
    overlay.gradientTo = label.x + half + 1 + (width - half);
    overlay.bandColor = Raised(color);
    const int size = height - 2;
    if (size <= 0)
        return overlay;
    // From the right: the last icon takes the rightmost place; a missing picture takes none.
    int x = label.x + width - size - 1;
    for (auto it = stateIcons.rbegin(); it != stateIcons.rend(); ++it) {
        if (hasPicture && !hasPicture(*it))
            continue;
        // Inserting at the front undoes the backward walk, so the icons keep the order of
        // stateIcons.
        overlay.icons.insert(overlay.icons.begin(), SRowOverlay::SIcon{*it, SRowRect{x, label.y + 1, size, size}});
        x -= size + 1;
    }
    return overlay;
}
