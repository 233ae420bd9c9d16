/*
 * Turns a group into one curve by converting its members in order and appending each result to the
 * first. One template does the walk for both target classes, which differ only in the convert and
 * join functions passed in. Nested groups recurse through the public functions, so each is joined
 * into one curve before it reaches its parent.
 */
#include "geometry/curves/GroupConversions.h"

#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"

namespace {

// One member as a curve of the target class, or null. Groups have no conversion of their
// own at this layer, so they are joined here.
std::unique_ptr<CCseg> MemberToCseg(const CGeo& g)
{
    if (g.IsGroupArray())
        return GroupToCseg(static_cast<const CGroupArray&>(g));
    std::unique_ptr<CGeo> curve = g.ToCseg();
    // The class check must come before the cast; a result of another class is freed here and the
    // member skipped.
    if (!curve || !curve->IsCseg())
        return nullptr;
    return std::unique_ptr<CCseg>(static_cast<CCseg*>(curve.release()));
}

std::unique_ptr<CCnurb> MemberToNurbsCurve(const CGeo& g)
{
    if (g.IsGroupArray())
        return GroupToNurbsCurve(static_cast<const CGroupArray&>(g));
    std::unique_ptr<CGeo> curve = g.ToNurbsCurve();
    if (!curve || !curve->IsCnurb())
        return nullptr;
    return std::unique_ptr<CCnurb>(static_cast<CCnurb*>(curve.release()));
}

template <class Curve, class Convert, class Join>
std::unique_ptr<Curve> JoinMembers(const CGroupArray& group, const Convert& convert, const Join& join)
{
    std::unique_ptr<Curve> joined;
    group.ForEachMember([&](const CGeo& g) {
        std::unique_ptr<Curve> curve = convert(g);
        // A member that does not convert leaves no mark: the next one is joined straight to the
        // curve built so far.
        if (!curve)
            return;
        if (joined)
            join(*joined, *curve);
        else
            joined = std::move(curve);
    });
    if (joined) {
        // Set after the walk, so the group's values replace those the first member's curve brought
        // along.
        joined->SetIdent(group.GetIdent());
        joined->SetName(group.GetName());
        joined->SetColor(group.GetColor());
    }
    return joined;
}

} // namespace

std::unique_ptr<CCseg> GroupToCseg(const CGroupArray& group)
{
    return JoinMembers<CCseg>(group, MemberToCseg, [](CCseg& joined, const CCseg& next) { joined.ConnectTo(&next); });
}

std::unique_ptr<CCnurb> GroupToNurbsCurve(const CGroupArray& group)
{
    return JoinMembers<CCnurb>(group, MemberToNurbsCurve,
                               [](CCnurb& joined, const CCnurb& next) { joined.Append(next); });
}
