/*
 * Keeps the English texts of the mass distribution in one table with two uses: registration in the
 * string table at start-up, and a direct lookup by id that goes on giving English after other
 * texts are loaded.
 */
#include "massdist/MassDisStrings.h"

#include "foundation/StringTable.h"

namespace {

const SResString kMassDisStrings[] = {
    {IDS_MD_USER_DATA, "User data"},
    {IDS_MD_COLD, "(cold)"},
    {IDS_MD_COPY_OF, "Copy_of_"},
    {IDS_MD_FINISHED_PRODUCT, "Finished product"},
    {IDS_MD_DIE_DATA, "Die data"},
    {IDS_MD_OLD, "Old:"},
    {IDS_MD_SUPERIMPOSE, "Superimpose"},
    {IDS_MD_UNNAMED_CURVE, "Unnamed curve"},
    {IDS_MD_TARGET_PRODUCT, "Target product"},
    {IDS_MD_UNIT_MM, "mm"},
    {IDS_MD_UNIT_MM2, "mm\xC2\xB2"},
    {IDS_MD_WARM, "(warm)"},
    {IDS_MD_UNNAMED_SETUP, "Unnamed mass distribution setup"},
    {IDS_MD_PROFILE_LONG_AUTO, "Long Part Auto Mode"},
    {IDS_MD_PROFILE_SPINE_PERP, "Spineline Perpendicular"},
    {IDS_MD_PROFILE_SPINE_SHORT, "Spineline Shortest Flow Line"},
    {IDS_MD_PROFILE_SCAN_SMALL, "Scan Projects < 50mm"},
    {IDS_MD_PROFILE_SCAN_LARGE, "Scan Projects > 50mm"},
    {IDS_MD_PROFILE_FEM, "FEM Simulation"},
};

// The comma expression runs the registration during static initialisation; the bool only gives
// that call a place at namespace scope.
const bool massDisStringsRegistered = (AddResStrings(kMassDisStrings), true);

} // namespace

const char* MassDisEnglishText(std::uint32_t id)
{
    for (const SResString& s : kMassDisStrings)
        if (s.id == id)
            return s.text;
    return nullptr;
}
