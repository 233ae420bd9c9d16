#pragma once
// The colours of the products as the plan's 3D view and the 3D export show them (0x00BBGGRR
// words): the stock, the finished product and every product between.

#include <cstdint>

namespace product_colour {
inline constexpr std::uint32_t kStock = 0x00ffff;
inline constexpr std::uint32_t kFinished = 0xffffff;
inline constexpr std::uint32_t kBetween = 0xffff66;
} // namespace product_colour
