// What groups do beyond passing calls on: searches, selections, changes to the tree, the
// conversions that need nothing but the members' own, and the group-wide queries. The
// conversions that join curves (ToCseg, ToNurbsCurve) and the chaining of loose curves live
// with the curves (geometry/curves/GroupConversions.h, SortChain.h).

#include "geometry/core/GroupArray.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/core/Line.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

namespace geo_predicate {

GeoPredicate HasIdent(std::int32_t ident)
{
    return [ident](const CGeo& g) { return g.GetIdent() == ident; };
}

GeoPredicate IsOfType(std::int32_t type)
{
    return [type](const CGeo& g) { return g.IsType(type); };
}

GeoPredicate IsOfClass(const CRuntimeClass* cls)
{
    // The closure keeps the pointer and not a copy of the class record, so cls must stay valid for
    // as long as the predicate is used.
    return [cls](const CGeo& g) { return g.IsKindOf(cls); };
}

GeoPredicate IsNotGroup()
{
    return [](const CGeo& g) { return !g.IsGroupArray(); };
}

GeoPredicate IsSelected()
{
    return [](const CGeo& g) { return g.IsSelected(); };
}

GeoPredicate Always()
{
    return [](const CGeo&) { return true; };
}

GeoPredicate NeedsFinerMesh(const CTridesign& design)
{
    // The design is copied into the closure, so later changes to the caller's object do not affect
    // a predicate already made. Anything that is not a surface gives false and is never asked
    // about the design.
    return [design](const CGeo& g) { return g.IsSurface() && !g.IsDesignSufficient(design); };
}

} // namespace geo_predicate

namespace {

CGroupArray* AsGroup(CGeo& g)
{
    return g.IsGroupArray() ? static_cast<CGroupArray*>(&g) : nullptr;
}

const CGroupArray* AsGroup(const CGeo& g)
{
    return g.IsGroupArray() ? static_cast<const CGroupArray*>(&g) : nullptr;
}

// Depth first, in member order: a sub-group is descended into and never tested against pred
// itself. A group holding A and a sub-group of B and C can therefore yield A, B, C in one flat
// list, but never the sub-group. The entries in out are plain pointers into the tree.
void CollectLeaves(const CGroupArray& group, const GeoPredicate& pred, CGroupArray& out)
{
    group.ForEachMember([&pred, &out](CGeo& g) {
        if (const CGroupArray* sub = AsGroup(g))
            CollectLeaves(*sub, pred, out);
        else if (pred(g))
            out.AddBorrowed(&g);
    });
}

void CollectIds(const CGeo& geo, std::vector<std::int64_t>& ids)
{
    // A selected group stands for everything in it: its own id is recorded and the return keeps
    // its members' ids out of the list, even when they are selected too.
    if (geo.IsSelected()) {
        ids.push_back(geo.GetId());
        return;
    }
    if (const CGroupArray* group = AsGroup(geo))
        group->ForEachMember([&ids](const CGeo& g) { CollectIds(g, ids); });
}

// AddFlattened takes apart plain groups; composite curves are chains and stay whole.
bool TakenApart(const CGeo& g)
{
    return g.IsGroupArray() && !g.IsComposite();
}

// Refuses before anything moves: a selection's members belong to another group.
void CheckFlattenable(const CGeo& geo)
{
    if (!TakenApart(geo))
        return;
    const auto& group = static_cast<const CGroupArray&>(geo);
    if (!group.OwnsMembers())
        throw std::logic_error("cannot take apart a selection: it owns no members");
    // The whole nest is checked, since a group deep inside would otherwise be met only after its
    // neighbours had already been moved. Composites end the descent at the first test.
    group.ForEachMember([](const CGeo& g) { CheckFlattenable(g); });
}

void Flatten(std::unique_ptr<CGeo> geo, CGroupArray& out)
{
    if (!TakenApart(*geo)) {
        out.Add(std::move(geo));
        return;
    }
    auto& group = static_cast<CGroupArray&>(*geo);
    // The index advances after every TakeAt, so the loop relies on the slot staying in place once
    // emptied; if the list closed up, every second member would be passed over. Empty slots are
    // skipped. The group itself is destroyed with geo on return.
    for (std::int32_t i = 0; i < group.GetSize(); ++i)
        if (std::unique_ptr<CGeo> member = group.TakeAt(i))
            Flatten(std::move(member), out);
}

// Rebuilds the tree with the same nesting, leaving the source untouched; only the name is carried
// over to each new group here. A member that convert returns null for is cloned instead, and one
// that cannot be cloned either is left out, so positions in the result may differ from those in
// the source.
template <class Convert>
std::unique_ptr<CGroupArray> ConvertGroup(const CGroupArray& group, const Convert& convert)
{
    auto out = std::make_unique<CGroupArray>(group.GetName());
    group.ForEachMember([&out, &convert](const CGeo& g) {
        if (const CGroupArray* sub = AsGroup(g)) {
            out->Add(ConvertGroup(*sub, convert));
            return;
        }
        std::unique_ptr<CGeo> converted = convert(g);
        if (!converted)
            converted = CGeo::Clone(&g);
        if (converted)
            out->Add(std::move(converted));
    });
    return out;
}

} // namespace

// --- place in a tree ---

CGroupArray* CGeo::FindParentGroup(const CGeo* object, CGeo* root, std::int32_t* slot)
{
    // A root that is no group ends the search here, which lets the recursion below pass in any
    // member without testing it first. Asking for the root itself gives null unless it also
    // appears as a member.
    CGroupArray* group = root ? AsGroup(*root) : nullptr;
    if (!group || !object)
        return nullptr;
    for (std::int32_t i = 0; i < group->GetSize(); ++i) {
        CGeo* g = group->GetAt(i);
        if (!g)
            continue;
        // Identity is by address, not by id or content. The slot is written only on a hit, so
        // after a null result the caller's value is unchanged.
        if (g == object) {
            if (slot)
                *slot = i;
            return group;
        }
        if (CGroupArray* parent = FindParentGroup(object, g, slot))
            return parent;
    }
    return nullptr;
}

std::vector<std::int64_t> CGeo::CollectSelectedIds() const
{
    std::vector<std::int64_t> ids;
    CollectIds(*this, ids);
    return ids;
}

// --- searches ---

CGeo* CGroupArray::FindIf(const GeoPredicate& pred, ESearchOrder order)
{
    if (order == ESearchOrder::GroupFirst && pred(*this))
        return this;
    for (std::int32_t i = 0; i < GetSize(); ++i) {
        CGeo* g = GetAt(i);
        if (!g)
            continue;
        // A sub-group is not tested here because its own FindIf does that, before or after its
        // members as the order asks. Testing it here as well would break MembersFirst.
        if (CGroupArray* sub = AsGroup(*g)) {
            if (CGeo* found = sub->FindIf(pred, order))
                return found;
        } else if (pred(*g)) {
            return g;
        }
    }
    if (order == ESearchOrder::MembersFirst && pred(*this))
        return this;
    return nullptr;
}

CGeo* CGroupArray::FindByIdent(std::int32_t ident)
{
    return FindIf(geo_predicate::HasIdent(ident));
}

CGeo* CGroupArray::FindByType(std::int32_t type)
{
    return FindIf(geo_predicate::IsOfType(type));
}

// Here n counts from zero, and a negative n acts like 0. A matching member counts as one and is
// not searched inside; any other is searched with the remaining n, which then drops by its Count.
// With a match, a group holding two matches and another match, n = 3 becomes 2, then 0, and the
// last one is returned. Count must number matches the way this search does, or later positions
// shift.
CGeo* CGroupArray::GetNthOfClass(const CRuntimeClass* cls, std::int32_t n)
{
    for (std::int32_t i = 0; i < GetSize(); ++i) {
        CGeo* g = GetAt(i);
        if (!g)
            continue;
        if (g->IsKindOf(cls)) {
            if (n < 1)
                return g;
            --n;
        } else {
            if (CGeo* found = g->GetNthOfClass(cls, n))
                return found;
            n -= g->Count(cls);
        }
    }
    return nullptr;
}

// The same walk as GetNthOfClass, with the type code in place of the class; changes to the
// counting belong in both.
CGeo* CGroupArray::GetNthOfType(std::int32_t type, std::int32_t n)
{
    for (std::int32_t i = 0; i < GetSize(); ++i) {
        CGeo* g = GetAt(i);
        if (!g)
            continue;
        if (g->IsType(type)) {
            if (n < 1)
                return g;
            --n;
        } else {
            if (CGeo* found = g->GetNthOfType(type, n))
                return found;
            n -= g->Count(type);
        }
    }
    return nullptr;
}

// --- selections ---

std::unique_ptr<CGroupArray> CGroupArray::Select(const GeoPredicate& pred)
{
    // Borrowed members are not deleted with the selection, and the selection does not keep them
    // alive: it must not be used after the tree has dropped one of them.
    auto selection = std::make_unique<CGroupArray>(EGroupMembers::Borrowed);
    CollectLeaves(*this, pred, *selection);
    return selection;
}

std::unique_ptr<CGroupArray> CGroupArray::SelectByClass(const CRuntimeClass* cls)
{
    // No match gives null here, whereas Select returns an empty selection, so callers must test
    // the pointer.
    if (Count(cls) == 0)
        return nullptr;
    return Select(geo_predicate::IsOfClass(cls));
}

std::unique_ptr<CGroupArray> CGroupArray::UnPackArray()
{
    return Select(geo_predicate::Always());
}

// --- changes to the tree ---

void CGroupArray::DeleteSelected()
{
    std::visit(
        [](auto& members) {
            // Both lists have the type of the stored one, so the same code serves owned and
            // borrowed members: leaving the lambda deletes the removed members when they are owned
            // and merely forgets the pointers when they are borrowed. Null entries go to kept.
            std::decay_t<decltype(members)> kept;
            std::decay_t<decltype(members)> removed;
            kept.reserve(members.size());
            for (auto& g : members)
                (g && g->IsSelected() ? removed : kept).push_back(std::move(g));
            // Unlinked before they go: a member's destructor never sees a half-changed parent.
            members.swap(kept);
        },
        m_members);
    // Runs after the removal, so only groups that stayed are descended into.
    ForEachMember([](CGeo& g) {
        if (g.IsGroupArray())
            g.DeleteSelected();
    });
}

void CGroupArray::Prune()
{
    for (std::int32_t i = 0; i < GetSize(); ++i) {
        CGroupArray* sub = GetAt(i) ? AsGroup(*GetAt(i)) : nullptr;
        if (!sub)
            continue;
        // Children first: a group that holds nothing but empty groups becomes empty itself and is
        // dropped by the next test. This changes the sub-group in place, even where this group
        // only borrows it. Stepping i back after a removal makes the loop visit the member that
        // moved into the gap.
        sub->Prune();
        if (sub->IsEmpty())
            RemoveAt(i--);
    }
    // Needed before the size test: a null beside a lone sub-group would hide it, and GetAt(0) is
    // dereferenced unchecked.
    RemoveNulls();
    if (GetSize() != 1 || !GetAt(0)->IsGroupArray())
        return;
    // Take over the only sub-group: its members move here with their ids (copies would lose
    // the members that cannot be cloned), and the emptied sub-group goes.
    auto* sub = static_cast<CGroupArray*>(GetAt(0));
    if (OwnedMembers* mine = std::get_if<OwnedMembers>(&m_members)) {
        OwnedMembers* theirs = std::get_if<OwnedMembers>(&sub->m_members);
        if (!theirs)
            return; // a selection's members belong elsewhere: this group cannot own them
        // Holds the sub-group alive through the assignment below, because theirs points into it
        // and mine was its only owner. The outer name gives way to the inner one: a group around a
        // group "a" of x and y ends up named "a" with x and y as direct members.
        const std::unique_ptr<CGeo> emptied = std::move(mine->front());
        m_name = sub->m_name;
        *mine = std::move(*theirs);
    } else {
        // Only pointers are copied here: the sub-group keeps its members and stays with its owner.
        BorrowedMembers taken;
        sub->ForEachMember([&taken](CGeo& g) { taken.push_back(&g); });
        m_name = sub->m_name;
        std::get<BorrowedMembers>(m_members).swap(taken);
    }
}

void CGroupArray::RemoveNulls()
{
    std::visit(
        [](auto& members) {
            members.erase(std::remove_if(members.begin(), members.end(), [](const auto& g) { return !g; }),
                          members.end());
        },
        m_members);
    ForEachMember([](CGeo& g) {
        if (CGroupArray* sub = AsGroup(g))
            sub->RemoveNulls();
    });
}

void CGroupArray::AddFlattened(std::unique_ptr<CGeo>&& geo)
{
    if (!geo)
        return;
    Owned("add flattened members to");
    // Until the move below, geo still belongs to the caller, so an exception from this check
    // leaves the caller's tree whole.
    CheckFlattenable(*geo);
    Flatten(std::move(geo), *this);
}

void CGroupArray::CircleToCseg()
{
    for (std::int32_t i = 0; i < GetSize(); ++i) {
        CGeo* g = GetAt(i);
        if (!g)
            continue;
        if (g->IsGroupArray()) {
            g->CircleToCseg();
        } else if (g->IsCircle()) {
            // Reached only once an arc is found at this level. If ToCseg then returns null, the
            // arc stays in its slot.
            Owned("replace arcs in");
            if (std::unique_ptr<CGeo> curve = g->ToCseg())
                SetAt(i, std::move(curve)); // the arc handed back is deleted here
        }
    }
}

// --- conversions ---

std::unique_ptr<CGeo> CGroupArray::ToBezier(double tolerance) const
{
    return ConvertGroup(*this, [tolerance](const CGeo& g) { return g.ToBezier(tolerance); });
}

std::unique_ptr<CGeo> CGroupArray::ToNurbs() const
{
    return ConvertGroup(*this, [](const CGeo& g) { return g.ToNurbs(); });
}

// --- queries ---

CVertex CGroupArray::ClosestPointToLine(const SLine& line) const
{
    CVertex best;
    double bestDistance = 0.0;
    bool found = false;
    ForEachMember([&](const CGeo& g) {
        const CVertex q = g.ClosestPointToLine(line);
        // The length of the cross product is the distance times the length of the direction. An
        // offset of 3 across a direction of length 2 gives 6, but the factor is the same for all
        // members, so the comparison holds without normalizing. On a tie the earlier member wins.
        const double d = (q - line.origin).Cross(line.direction).Length();
        if (!found || d < bestDistance) {
            best = q;
            bestDistance = d;
            found = true;
        }
    });
    return best;
}

std::unique_ptr<CVertexMatrix> CGroupArray::GetPolylineGrid(std::int32_t minSegments, double tolerance,
                                                            double maxLength) const
{
    // Created with the first polyline, so null means that no member supplied one. Members without
    // a polyline leave no row, so a row number is not a member index.
    std::unique_ptr<CVertexMatrix> grid;
    ForEachMember([&](const CGeo& g) {
        std::unique_ptr<CVertexArray> polyline = g.GetPolyline(minSegments, tolerance, maxLength);
        if (!polyline)
            return;
        if (!grid)
            grid = std::make_unique<CVertexMatrix>();
        grid->Rows().push_back(std::move(*polyline));
    });
    return grid;
}

std::unique_ptr<CVertexMatrix> CGroupArray::GetSection(std::int32_t index) const
{
    std::unique_ptr<CVertexMatrix> all;
    ForEachMember([&](const CGeo& g) {
        std::unique_ptr<CVertexMatrix> section = g.GetSection(index);
        if (!section)
            return;
        if (!all)
            all = std::make_unique<CVertexMatrix>();
        // Rows of all members run on in member order, with nothing to mark where one member's
        // section ends.
        for (CVertexArray& row : section->Rows())
            all->Rows().push_back(std::move(row));
    });
    return all;
}

std::optional<std::pair<CVertex, CVertex>> CGroupArray::DirectionalExtent(const CVektor& direction) const
{
    const double length = direction.Length();
    // Written as a negated comparison so that a length that is not a number is refused along with
    // one that is too short.
    if (!(length > tol::kNoDirection))
        return std::nullopt;
    const CVektor u = direction * (1.0 / length);
    // The extent is measured on polyline points, so it is only as exact as the polylines made with
    // these settings.
    const std::unique_ptr<CVertexMatrix> grid = GetPolylineGrid(0, 0.1, kPolylineNoLengthLimit);
    if (!grid)
        return std::nullopt;
    double lo = DBL_MAX;
    double hi = -DBL_MAX;
    for (const CVertexArray& row : grid->Rows())
        for (const CVertex& p : row) {
            // With u of length one, s is a true distance along the direction, measured from the
            // default vertex. The results lie on the line through that vertex, not on the
            // geometry: with it at the origin, heights 2 and 7 along z give (0, 0, 2) and (0, 0,
            // 7).
            const double s = (p - CVertex()).Dot(u);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
    if (lo > hi)
        return std::nullopt; // polylines without points
    return std::pair{CVertex() + u * lo, CVertex() + u * hi};
}
