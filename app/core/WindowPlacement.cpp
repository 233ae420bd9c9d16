/*
 * Turns a window placement into one line of text and back, and checks or adjusts a rectangle
 * against a list of display rectangles. The functions share no state and do not call each other,
 * so the caller decides the order. Parsing bounds its numbers, while the two geometry functions
 * take any rectangle and widen to 64 bits where they compare edges.
 */
#include "app/core/WindowPlacement.h"

#include <algorithm>
#include <sstream>

std::string FormatWindowPlacement(const SWindowPlacement& placement)
{
    const SWindowRect& r = placement.rect;
    return std::to_string(r.x) + ' ' + std::to_string(r.y) + ' ' + std::to_string(r.width) + ' ' +
           std::to_string(r.height) + ' ' + (placement.maximized ? '1' : '0');
}

std::optional<SWindowPlacement> ParseWindowPlacement(const std::string& text)
{
    std::istringstream in(text);
    long long x = 0, y = 0, width = 0, height = 0, maximized = 0;
    if (!(in >> x >> y >> width >> height >> maximized))
        return std::nullopt;
    in >> std::ws;
    // Trailing blanks are accepted, further text is not: "0 0 800 600 1 7" fails here.
    if (!in.eof())
        return std::nullopt;
    constexpr long long kLimit = 100000;
    // Tested while the values are still long long, so a number beyond 32 bits is refused before
    // the casts below could change it.
    if (width < 200 || height < 150 || width > kLimit || height > kLimit || x < -kLimit || x > kLimit ||
        y < -kLimit || y > kLimit || (maximized != 0 && maximized != 1))
        return std::nullopt;
    SWindowPlacement placement;
    placement.rect = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(width),
                      static_cast<std::int32_t>(height)};
    placement.maximized = maximized == 1;
    return placement;
}

bool IsPlacementReachable(const SWindowRect& window, std::span<const SWindowRect> displays)
{
    constexpr std::int64_t kStrip = 30;
    constexpr std::int64_t kMinWidth = 100;
    for (const SWindowRect& d : displays) {
        const std::int64_t left = std::max<std::int64_t>(window.x, d.x);
        const std::int64_t right = std::min<std::int64_t>(std::int64_t{window.x} + window.width, std::int64_t{d.x} + d.width);
        const std::int64_t top = std::max<std::int64_t>(window.y, d.y);
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{window.y} + kStrip, std::int64_t{d.y} + d.height);
        // A window narrower than 100 pixels needs its whole width on the display. Half the strip's
        // height is enough: on a display starting at y = 0, a window at y = -15 leaves 15 pixels
        // and passes, one at -16 fails.
        if (right - left >= std::min<std::int64_t>(kMinWidth, window.width) && bottom - top >= kStrip / 2)
            return true;
    }
    return false;
}

SWindowRect FitPlacementOnDisplay(const SWindowRect& window, std::span<const SWindowRect> workAreas)
{
    const auto overlap = [&window](const SWindowRect& d) {
        const std::int64_t w = std::min<std::int64_t>(std::int64_t{window.x} + window.width, std::int64_t{d.x} + d.width) -
                               std::max<std::int64_t>(window.x, d.x);
        const std::int64_t h = std::min<std::int64_t>(std::int64_t{window.y} + window.height, std::int64_t{d.y} + d.height) -
                               std::max<std::int64_t>(window.y, d.y);
        return w > 0 && h > 0 ? w * h : 0;
    };
    const SWindowRect* best = nullptr;
    // The strict comparison keeps the first area on a tie, so a window that overlaps none goes to
    // the first area with a positive size.
    for (const SWindowRect& d : workAreas)
        if (d.width > 0 && d.height > 0 && (!best || overlap(d) > overlap(*best)))
            best = &d;
    if (!best)
        return window;
    SWindowRect fitted = window;
    fitted.width = std::min(window.width, best->width);
    fitted.height = std::min(window.height, best->height);
    // The size is cut first, which keeps the clamp's upper bound from falling below its lower one.
    // A window 800 wide at x = 1500 on an area of 0 to 1920 moves to x = 1120.
    fitted.x = std::clamp(window.x, best->x, best->x + best->width - fitted.width);
    fitted.y = std::clamp(window.y, best->y, best->y + best->height - fitted.height);
    return fitted;
}
