// Messages of the derivation from CAD geometry and of the spine line, registered at start-up
// like the layer's other strings.

#include "foundation/StringTable.h"
#include "massdist/Derivation.h"

namespace {

const SResString kDeriveStrings[] = {
    {IDS_MD_DERIVED, "Mass Distribution derived for: %s done."},
    {IDS_MD_INVALID_DIRECTION, "Invalid cutting direction: abort."},
    {IDS_MD_EMPTY_GEOMETRY, "Empty geometry for mass distribution: abort."},
    {IDS_MD_NO_SPINE_IN_FILE, "File %s has no valid spineline."},
    {IDS_MD_NO_SPINE, "Active spineline option, but spineline not found: abort."},
    {IDS_MD_FINISHING, "Finishing calculation"},
};

const bool deriveStringsRegistered = (AddResStrings(kDeriveStrings), true);

} // namespace
