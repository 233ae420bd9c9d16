// Loads a geometry group from arbitrary bytes: damaged project data must end in an archive
// exception, never in a crash, a hang or an allocation the data cannot back.

#include "geometry/core/GroupArray.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CArchive ar(std::span<const std::uint8_t>(data, size));
    try {
        const auto group = ar.ReadOwnedObjectAs<CGroupArray>();
        if (group) {
            // Walk what was loaded: every member must be a complete, usable object.
            group->GetLeafCount();
            group->GetBoundingBox();
            // Any loaded tree can be copied and viewed through a selection; each member is
            // deleted once, by its owner.
            const CGroupArray copy(*group);
            CGroupArray selection(EGroupMembers::Borrowed);
            group->ForEachMember([&selection](CGeo& g) { selection.AddBorrowed(&g); });
            selection.GetLeafCount();
            selection.ReleaseMembers();
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}
