/*
 * Keeps the default colour table and fills setups from it. A colour id is turned into a slot by
 * searching the table, and the same slot indexes both the table and a setup's own colour array, so
 * the row order ties the two together. Unknown ids read as white and are refused on writing.
 */
#include "foundation/settings/ColorSetup.h"

namespace {

// Ids jump from 15 to 22, so an id is not a slot: id 22 sits in slot 15 and id 32 in slot 25.
// Values are 0x00BBGGRR, so 0x0000FF is red.
const SColorDefault kDefaults[CColorSetup::kColorCount] = {
    {1, "background", 0xF0F0F0, 0xFFFFFF, 0x801010},
    {2, "crossaxis", 0xFFFFFF, 0x000000, 0xFFFFFF},
    {3, "wire_geo", 0xFFFFFF, 0x000000, 0x000000},
    {4, "shade_geo", 0xB49696, 0xBBBBBB, 0xB49696},
    {5, "overlay", 0x787878, 0x787878, 0x000000},
    {6, "backface", 0xFFFF00, 0xBBBBBB, 0xFFFF00},
    {7, "wire_select", 0x8000FF, 0x000000, 0x8000FF},
    {8, "shade_select", 0x8000FF, 0x646464, 0x8000FF},
    {9, "wire_marked", 0x0000FF, 0x0000FF, 0xE6E600},
    {10, "shade_marked", 0x0000FF, 0x0000FF, 0xFFFFFF},
    {11, nullptr, 0x0000FF, 0x0000FF, 0},
    {12, nullptr, 0x00FF00, 0x00FF00, 0},
    {13, "md_section1", 0xFAFAFA, 0xFAFAFA, 0xFAFAFA},
    {14, "md_section2", 0xE6E6E6, 0xE6E6E6, 0xE6E6E6},
    {15, "md_label", 0xC6FFFF, 0xE6E6E6, 0xC6FFFF},
    {22, "2D_dimension", 0x808080, 0x000000, 0x808080},
    {23, "2D_annotation", 0x808080, 0x000000, 0x808080},
    {24, "2D_contour", 0x000000, 0x000000, 0x000000},
    {25, "2D_hatch", 0xD4D4D4, 0xD4D4D4, 0xD4D4D4},
    {26, "old_finished", 0x8C8C50, 0xE6E6E6, 0x8C8C50},
    {27, "Bezier_points", 0xFFFFFF, 0x000000, 0xFFFFFF},
    {28, "Bezier_line_U", 0x0000FF, 0x0000FF, 0x0000FF},
    {29, "Bezier_line_V", 0xFF0000, 0xFF0000, 0xFF0000},
    {30, "background_gradient", 0xAA6464, 0xFFFFFF, 0xFF4010},
    {31, nullptr, 0x000000, 0x000000, 0},
    {32, nullptr, 0x000000, 0x000000, 0},
};

int SlotOf(std::uint16_t id)
{
    for (std::size_t i = 0; i < CColorSetup::kColorCount; ++i)
        if (kDefaults[i].id == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace

std::span<const SColorDefault, 26> ColorDefaults()
{
    return std::span<const SColorDefault, 26>(kDefaults);
}

std::uint32_t DefaultColor(std::uint16_t id, EColorTarget target)
{
    const int slot = SlotOf(id);
    if (slot < 0)
        return 0xFFFFFF;
    // Any target other than the printer gets the screen column.
    return target == COLORTARGET_PRINTER ? kDefaults[slot].printer : kDefaults[slot].screen;
}

SFontDesc MessageFontDesc()
{
    SFontDesc font;
    font.face = u"Sans"; // the desktop's user-interface family
    return font;
}

CColorSetup::CColorSetup(const CString& name) : m_font(MessageFontDesc()), m_name(name) {}

CColorSetup::CColorSetup(EColorTarget target) : m_font(MessageFontDesc())
{
    SetDefaults(target);
    // SetDefaults leaves the usage alone, so it is set here; a later SetDefaults call for the
    // other target changes name and colours but keeps this usage and the font.
    m_usage = target == COLORTARGET_PRINTER ? COLORSETUP_USAGE_PRINTER : COLORSETUP_USAGE_SCREEN;
}

void CColorSetup::SetDefaults(EColorTarget target)
{
    m_name = target == COLORTARGET_PRINTER ? u"Printer" : u"Screen";
    for (std::size_t i = 0; i < kColorCount; ++i)
        m_colors[i] = target == COLORTARGET_PRINTER ? kDefaults[i].printer : kDefaults[i].screen;
}

std::uint32_t CColorSetup::GetColor(std::uint16_t id) const
{
    const int slot = SlotOf(id);
    // The sign test must come before the cast: -1 as size_t would index far past the array.
    return slot < 0 ? 0xFFFFFF : m_colors[static_cast<std::size_t>(slot)];
}

bool CColorSetup::SetColor(std::uint16_t id, std::uint32_t color)
{
    const int slot = SlotOf(id);
    if (slot < 0)
        return false;
    m_colors[static_cast<std::size_t>(slot)] = color;
    return true;
}
