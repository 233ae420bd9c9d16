/*
 * Holds English texts for the property rows and pages and turns range patterns into finished
 * messages. Registration hands the tables to the process-wide strings, from which texts are then
 * loaded by id. FillRangeMessage works on a pattern the caller has already loaded, such as text
 * 30599, and needs no registration itself.
 */
#include "inspector/InspectorStrings.h"

#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "inspector/SettingsPageStrings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

const SResString kStrings[] = {
    {IDS_PROPERTIES, "Properties"},
    {IDS_OTHER_COLOR, "Other ..."},
    {30599, "Height value must be between %d and %d."},
    {30604, "Width value must be between %d and %d."},
    // Cross-section shapes.
    {30649, "Circle"},
    {30856, "Oval"},
    {30708, "Lens"},
    {30923, "Square"},
    {30520, "Square flat"},
    {30924, "Rhomb"},
    {30925, "Rectangle"},
    {31019, "Type"},
    {30151, "Cross-section shape of raw material."},
    {30172, "Asymmetric shape can have 4 different shapes: Flat, Sheric, Nose, Disc"},
    {31250, "Date of creation"},
    {30371, "Date of creation"},
    {30060, "Today"},
    {8641, "%G;%G;%G"},
    {12901, " "},
    // Units.
    {31339, "mm"},
    {31340, "mm²"},
    {31342, "%"},
    {31334, "°"},
    {31333, "cm³"},
    {31337, "kg/m"},
    {31338, "kg/m³"},
    // The geometry page.
    {30593, "Information"},
    {31245, "Name"},
    {30366, "Name of the selected surface"},
    {30047, "Display properties"},
    {31244, "Custom color"},
    {30365, "Select a custom color for this surface."},
    {31243, "Color"},
    {30364, "Color for this surface"},
    {31246, "Visible"},
    {30367, "Show this surface in all 3D views."},
};

CString WholeNumber(double value)
{
    // The value is clamped before the cast because converting a double outside the 32-bit range is
    // undefined: 1e12 becomes 2147483647, while 2.5 simply rounds to 3.
    const double lo = std::numeric_limits<std::int32_t>::min();
    const double hi = std::numeric_limits<std::int32_t>::max();
    return IntToString(static_cast<std::int32_t>(std::clamp(std::round(value), lo, hi)));
}

} // namespace

// The span covers only the table above; the settings page texts, which RegisterInspectorStrings
// also adds, have to be fetched separately.
std::span<const SResString> InspectorStrings()
{
    return kStrings;
}

void RegisterInspectorStrings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        AddResStrings(SettingsPageStrings());
        AddResStrings(kStrings);
    });
}

CString FillRangeMessage(const CString& pattern, double lower, double upper)
{
    CString text = pattern;
    for (const CString& number : {WholeNumber(lower), WholeNumber(upper)}) {
        // The search restarts at the front and finds the first placeholder still left, so the
        // lower limit goes in first: "between %d and %d" with 5 and 1e12 becomes "between 5 and
        // %d", then "between 5 and 2147483647". With fewer placeholders the surplus limits are
        // dropped.
        const int at = text.Find(CString(u"%d"));
        if (at < 0)
            break;
        text.Delete(at, 2);
        text.Insert(at, number);
    }
    return text;
}
