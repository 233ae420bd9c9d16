/*
 * Checks type words against the table of allowed words, strips option bits a shape cannot carry,
 * and maps the five-bit code to a colour.
 */
#include "rolling/SectionData.h"

#include <algorithm>

bool IsAllowedTypeWord(std::uint32_t type)
{
    // The asymmetric bits are masked out first, so they never decide the result.
    const std::uint32_t word = type & ~SECTION_ASYMMETRIC_MASK;
    return std::find(AllowedTypeWords.begin(), AllowedTypeWords.end(), word) != AllowedTypeWords.end();
}

std::uint32_t NormalizeSectionFlags(std::uint32_t type)
{
    // The word is tested with the bit switched on. The groove test comes second and sees the word
    // without a refused draft angle, so the order matters.
    if (!IsAllowedTypeWord(type | SECTION_DRAFT_ANGLE))
        type &= ~std::uint32_t{SECTION_DRAFT_ANGLE};
    if (!IsAllowedTypeWord(type | SECTION_LEADING_GROOVE))
        type &= ~std::uint32_t{SECTION_LEADING_GROOVE};
    switch (type & SECTION_SHAPE_MASK) {
    case SECTION_SQUARE:
    case SECTION_FLAT_SQUARE:
    case SECTION_RECTANGLE:
    case SECTION_RHOMB: break;
    default: type &= ~std::uint32_t{SECTION_ROUND_EDGES}; break;
    }
    return type;
}

std::uint32_t SectionTypeColor(std::uint32_t type)
{
    switch (type & SECTION_CODE_MASK) {
    case 1: return 0x00FF00;
    case 2:
    case 4: return 0xFF0000;
    case 3: return 0x00FFFF;
    case 5: return 0x800080;
    case 6: return 0x808000;
    case 8: return 0xC0C0C0;
    case 18:
    case 20: return 0xFFFF00;
    case 21: return 0xFF00FF;
    case 22: return 0x008000;
    default: return 0xFFFFFF;
    }
}
