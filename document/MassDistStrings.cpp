/*
 * Holds the English texts of the mass-distribution commands and adds them to the program's string
 * table the first time one is asked for through MDText. Callers fill the placeholders by position,
 * so a changed text must keep their order and kind: 9840 gets the point count for %d first, then
 * the path for %s.
 */
#include "document/MassDistStrings.h"

#include "foundation/StringTable.h"

namespace {

// 9836 and 9839 to 9841 are ours: the older tables hold no text for them.
const SResString kMassDistStrings[] = {
    {9836, "There is no CAD geometry to derive a mass distribution from."},
    {9839, "Export Mass Distribution"},
    {9840, "Only the first %d points of %s were read."},
    {9841, "The curve %s holds a point that is not a finite number: it was not exported."},
    {20000, "Derive mass distribution from CAD-geometry\nDerive"},
    {30084, "Could not open file %s"},
    {30122, "Do you really want to delete all curves?"},
    {30507, "Cannot create File: %s"},
    {30713, "Mass Distribution derived for: %s done."},
    {30742, "Mass distribution file (*.mas)|*.mas|Text file (*.txt)|*.txt|All files (*.*)|*.*||"},
    {30743, "Import Mass Distribution"},
    {30746, "Scan %d failed"},
    {30747, "Project file: %s"},
    {30748, "Scan %d done"},
    {30749, "Scan %d start: %s"},
    {30750, "Scanning file: %d/%d"},
    {30751, "Scan existing Tolmir project files"},
    {30752, "Scanning Tolmir project files failed with error: %d"},
    {30753, "Number of new mass distribution curves: %d"},
    {30754, "Start scanning %d files in folder: %s"},
    {30757, "Active spineline option, but spineline not found: abort."},
    {30758, "[cold]"},
    {30759, "[warm]"},
    {30810, "Unnamed"},
};

} // namespace

CString MDText(std::uint32_t id)
{
    // A local static is initialised once, even if two threads make the first call together, and
    // before the lookup below. The comma expression drops the result of AddResStrings and yields
    // true.
    static const bool registered = (AddResStrings(kMassDistStrings), true);
    (void)registered;
    return LoadResString(id);
}
