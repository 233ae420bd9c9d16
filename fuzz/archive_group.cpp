// Loads a geometry group (or a legacy group list) from arbitrary bytes: damaged project data
// must end in an archive exception, never in a crash, a hang or an allocation the data cannot
// back. Whatever loads is walked with the group operations, each on its own copy.

#include "FuzzTarget.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/LegacyGeometry.h"
#include "geometry/curves/GroupConversions.h"
#include "geometry/curves/SortChain.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void Walk(CGroupArray& group)
{
    // Every member must be a complete, usable object.
    group.GetLeafCount();
    group.GetBoundingBox();
    group.CollectSelectedIds();
    group.FindByType(GEO_CSEG);
    group.GetNthOfType(GEO_EDGE, 1);
    CGeo::FindParentGroup(group.FindIf(geo_predicate::IsNotGroup(), ESearchOrder::MembersFirst), &group);
    // A selection views the tree; each member is deleted once, by its owner.
    if (const auto leaves = group.UnPackArray())
        leaves->GetLeafCount();
    GroupToCseg(group);
    group.ToBezier(0.01);

    CGroupArray pruned(group);
    pruned.Prune();
    CGroupArray changed(group);
    changed.CircleToCseg();
    changed.SetSelected(false);
    if (changed.GetSize() > 0 && changed.GetAt(0))
        changed.GetAt(0)->SetSelected(true);
    changed.DeleteSelected();
    std::unique_ptr<CGeo> copy = std::make_unique<CGroupArray>(group);
    CGroupArray flat;
    flat.AddFlattened(std::move(copy));
    // The importers' two chaining passes over the loose curves.
    SortChain(flat, 5, 0.001);
    SortChain(flat, 2, 1000);
}

void Walk(CGroupList& list)
{
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
        if (CGeo* geo = list.GetGeoAt(i); geo && geo->IsGroupArray())
            Walk(static_cast<CGroupArray&>(*geo));
}

} // namespace

TOLMIR_FUZZ_TARGET(archive_group)
{
    CArchive ar(std::span<const std::uint8_t>(data, size));
    try {
        const auto geo = ar.ReadOwnedObjectAs<CGeo>();
        if (auto* group = DynamicDowncast<CGroupArray>(geo.get()))
            Walk(*group);
        else if (auto* list = DynamicDowncast<CGroupList>(geo.get()))
            Walk(*list);
    } catch (const CArchiveException&) {
    }
    return 0;
}
