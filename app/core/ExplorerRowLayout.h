#pragma once
// Where the explorer paints over a row after the tree control has drawn it: the colour band
// over the right half of the row area, fading in from transparent white, and the entry's state
// icons right-aligned, one pixel apart. Pure geometry, so it is checked without a display and
// the pane and its pixel test ask the same function.

#include <cstdint>
#include <functional>
#include <vector>

struct SRowRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const SRowRect&, const SRowRect&) = default;
};

struct SRowOverlay {
    SRowRect band;            // filled by the gradient
    int gradientFrom = 0;     // x of the transparent white end
    int gradientTo = 0;       // x of the opaque end
    std::uint32_t bandColor = 0xFFFFFF; // 0x00BBGGRR, each channel of the entry's colour + 100, at most 255
    struct SIcon {
        std::int32_t id = 0;
        SRowRect rect;
        friend bool operator==(const SIcon&, const SIcon&) = default;
    };
    std::vector<SIcon> icons; // in the entry's order; missing pictures are left out
};

// `label`: the item's label rectangle; `rowRight`, `rowBottom`: the row's right and bottom edge
// (exclusive). The row area runs from the label's left to the row's right edge.
SRowOverlay LayoutExplorerRow(const SRowRect& label, int rowRight, int rowBottom, std::uint32_t color,
                              const std::vector<std::int32_t>& stateIcons,
                              const std::function<bool(std::int32_t)>& hasPicture);
