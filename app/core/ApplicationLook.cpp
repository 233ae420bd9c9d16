/*
 * Keeps the looks in one constant table and picks a row by command number, falling back to the
 * default for numbers out of range.
 */
#include "app/core/ApplicationLook.h"

#include <iterator>

namespace {

// A row's position is its command number less 20600, so the rows must stay in ascending order
// without gaps: 20605 reads row 5, "Blue".
constexpr SApplicationLook kLooks[] = {
    {20600, "Classic", true, true, ECaptionGradient::none, 0x0A246A, 0x808080, 0xD4D0C8},
    {20601, "Flat", true, true, ECaptionGradient::none, 0x316AC5, 0xC1D2EE, 0xF0F0F0},
    {20602, "Native", false, false, ECaptionGradient::none, 0x3465A4, 0xBABDB6, 0xEDEDED},
    {20603, "Gradient", false, false, ECaptionGradient::vertical, 0x3B619C, 0xC3DAF9, 0xE3EFFF},
    {20604, "Studio", true, false, ECaptionGradient::horizontal, 0x3D5277, 0xCCC7BA, 0xEEEDE5},
    {20605, "Blue", false, false, ECaptionGradient::vertical, 0x4F81BD, 0xC5D9F1, 0xDCE6F4},
    {20606, "Black", false, false, ECaptionGradient::vertical, 0x3C3C3C, 0x9A9A9A, 0x535353},
    {20607, "Silver", false, false, ECaptionGradient::vertical, 0x7C8590, 0xD8DCE2, 0xE8EBEF},
    {20608, "Aqua", false, false, ECaptionGradient::vertical, 0x3A8FB7, 0xBDE3F2, 0xE4F3F9},
    {20609, "Studio Gradient", true, false, ECaptionGradient::horizontal, 0x2B3C59, 0x4D6082, 0xBCC7D8},
    {20610, "Light", false, true, ECaptionGradient::none, 0x99B4D1, 0xDDE4EE, 0xFFFFFF},
};
// Checks the number of rows, 20610 - 20600 + 1 = 11, but not their order.
static_assert(std::size(kLooks) == LOOK_LAST - LOOK_FIRST + 1);

} // namespace

std::int32_t NormalizeApplicationLook(std::int32_t look)
{
    return look < LOOK_FIRST || look > LOOK_LAST ? LOOK_DEFAULT : look;
}

const SApplicationLook& GetApplicationLook(std::int32_t look)
{
    // Normalizing first keeps the index within 0 to 10; a look of 0 becomes 20605 and so row 5.
    return kLooks[NormalizeApplicationLook(look) - LOOK_FIRST];
}
