#pragma once
// The frame a canvas's renderer holds, as the image export copies it: blue, green, red, alpha
// for each pixel, rows top-down. Empty when the renderer gives no image.

#include "view/ViewMath.h"
#include "view/render/Renderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> CaptureRendererFrame(CRenderer& renderer, SPoint2 size)
{
    std::vector<std::uint8_t> bits(std::size_t(size.x) * std::size_t(size.y) * 4);
    SImageBGRA image;
    image.bits = bits.data();
    image.width = size.x;
    image.height = size.y;
    image.stride = size.x * 4;
    if (!renderer.CaptureImage(image))
        bits.clear();
    return bits;
}
