/*
 * Turns a section type into its shape name. One constant table ties each shape code to two string
 * ids and their texts, which are registered with the string table during static initialization.
 * The first lookup copies the strings into process-wide arrays behind a once flag. Each lookup
 * then masks the type, finds its table row and uses the row number as the array index, so table
 * and arrays must share one order.
 */
#include "rolling/SectionNames.h"

#include "foundation/StringTable.h"
#include "rolling/SectionData.h"

#include <array>
#include <mutex>

namespace {

// One row per shape in the code order of the name arrays.
struct SShapeName {
    std::uint32_t code;
    std::uint32_t shortId;
    const char* shortText;
    std::uint32_t longId;
    const char* longText;
};

constexpr std::array<SShapeName, 7> kShapeNames = {{
    {SECTION_ROUND, 30938, "C", 30649, "Circle"},
    {SECTION_OVAL, 30940, "O", 30856, "Oval"},
    {SECTION_LENS, 30939, "L", 30708, "Lens"},
    {SECTION_SQUARE, 30941, "S", 30923, "Square"},
    {SECTION_FLAT_SQUARE, 30937, "SF", 30520, "Square flat"},
    {SECTION_RHOMB, 30942, "R", 30924, "Rhomb"},
    {SECTION_RECTANGLE, 30943, "T", 30925, "Rectangle"},
}};

// Row i fills entries 2i and 2i + 1, so the size 14 must stay twice the row count.
constexpr auto kShapeStrings = [] {
    std::array<SResString, 14> strings{};
    for (std::size_t i = 0; i < kShapeNames.size(); ++i) {
        strings[2 * i] = {kShapeNames[i].shortId, kShapeNames[i].shortText};
        strings[2 * i + 1] = {kShapeNames[i].longId, kShapeNames[i].longText};
    }
    return strings;
}();

// The comma expression makes the registration run as part of initializing a namespace constant.
const bool registered = (AddResStrings(kShapeStrings), true);

struct SShapeNameArrays {
    std::once_flag loaded;
    std::array<CString, 7> shortNames;
    std::array<CString, 7> longNames;
};

SShapeNameArrays& Names()
{
    // A function-local static is constructed on first use, whichever thread comes first.
    static SShapeNameArrays names;
    return names;
}

// Index of the shape code in the name arrays, or -1.
int IndexOf(std::uint32_t type)
{
    const std::uint32_t code = type & SECTION_SHAPE_MASK;
    for (std::size_t i = 0; i < kShapeNames.size(); ++i)
        if (kShapeNames[i].code == code)
            return static_cast<int>(i);
    return -1;
}

} // namespace

void LoadSectionShapeNames()
{
    SShapeNameArrays& names = Names();
    // If a load throws, the flag stays unset and the next caller tries again.
    std::call_once(names.loaded, [&names] {
        for (std::size_t i = 0; i < kShapeNames.size(); ++i) {
            names.shortNames[i] = LoadResString(kShapeNames[i].shortId);
            names.longNames[i] = LoadResString(kShapeNames[i].longId);
        }
    });
}

CString GetSectionShapeName(std::uint32_t type)
{
    LoadSectionShapeNames();
    const int index = IndexOf(type);
    return index < 0 ? CString() : Names().longNames[index];
}

CString GetSectionShapeShortName(std::uint32_t type)
{
    LoadSectionShapeNames();
    const int index = IndexOf(type);
    return index < 0 ? CString() : Names().shortNames[index];
}
