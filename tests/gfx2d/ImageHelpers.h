#pragma once
// Reading back what a graphics painted on an image surface: the box of the inked pixels and
// single pixels, so that tests compare geometry with a tolerance of a pixel.

#include "gfx2d/Surfaces.h"

#include <cairo.h>

#include <climits>
#include <cstdint>

namespace tolmir_test {

struct SInkBox {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN; // inclusive
    int count = 0;
    bool Empty() const { return count == 0; }
};

// Pixels whose alpha exceeds the threshold (the surface starts transparent).
inline SInkBox InkBox(cairo_surface_t* s, int x0 = 0, int y0 = 0, int x1 = INT_MAX, int y1 = INT_MAX,
                      unsigned threshold = 127)
{
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    SInkBox box;
    for (int y = y0 < 0 ? 0 : y0; y < h && y <= y1; ++y)
        for (int x = x0 < 0 ? 0 : x0; x < w && x <= x1; ++x) {
            const auto px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
            if ((px >> 24) > threshold) {
                box.x0 = x < box.x0 ? x : box.x0, box.x1 = x > box.x1 ? x : box.x1;
                box.y0 = y < box.y0 ? y : box.y0, box.y1 = y > box.y1 ? y : box.y1;
                ++box.count;
            }
        }
    return box;
}

inline std::uint32_t Pixel(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(s) + 4 * x);
}

} // namespace tolmir_test
