/*
 * Implements a tree node of geometry: an ordered list of slots whose operations are passed on to
 * the non-null members, so a call on a group reaches nested groups through the same virtual
 * methods. The list is a variant of owning pointers or plain pointers. Changes meant for one form
 * fetch the list through Owned or Borrowed, which throw on the other form before any slot is
 * touched. Operations that drop members first detach them from the list and destroy them
 * afterwards. Totals and boxes are folded over the members, while start and end points come from a
 * depth-first search for the first leaf.
 */
#include "geometry/core/GroupArray.h"

#include "foundation/entity/Attachments.h"
#include "geometry/core/Matrix.h"
#include "platform/Archive.h"
#include "platform/SubscriptError.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

IMPLEMENT_SERIAL(CGroupArray, CGeo, VERSIONABLE_SCHEMA | 0)

namespace {

// Initialised only for the side effect: the comma discards the registration's result and leaves
// true. It lets CGeo::Clone build a group from a CGeo reference, and the flag travels through the
// copying constructor into nested groups.
const bool cloneRegistered = (CGeo::RegisterClone(RUNTIME_CLASS(CGroupArray),
                                                  [](const CGeo& g, std::int32_t flag) -> std::unique_ptr<CGeo> {
                                                      return std::make_unique<CGroupArray>(
                                                          static_cast<const CGroupArray&>(g), flag);
                                                  }),
                              true);

// The two overloads let GetAt use one expression for both forms of the member list.
CGeo* Raw(const std::unique_ptr<CGeo>& g) { return g.get(); }
CGeo* Raw(CGeo* g) { return g; }

// Depth-first, array order; nested groups (composites included) are entered.
const CGeo* FindFirstLeaf(const CGroupArray& group)
{
    for (std::int32_t i = 0; i < group.GetSize(); ++i) {
        const CGeo* g = group.GetAt(i);
        if (!g)
            continue;
        if (!g->IsGroupArray())
            return g;
        // An empty nested group yields null, so the search goes on with the next slot. For the
        // slots null, empty group, group holding an arc, the arc is found.
        if (const CGeo* leaf = FindFirstLeaf(static_cast<const CGroupArray&>(*g)))
            return leaf;
    }
    return nullptr;
}

} // namespace

// The variant starts with its first alternative, the owning list, so a group made without
// EGroupMembers owns its members.
CGroupArray::CGroupArray() = default;

CGroupArray::CGroupArray(const CString& name) : m_name(name) {}

CGroupArray::CGroupArray(EGroupMembers members, const CString& name) : m_name(name)
{
    // Switches the alternative while the list is still empty; no method here changes it later.
    if (members == EGroupMembers::Borrowed)
        m_members.emplace<BorrowedMembers>();
}

CGroupArray::CGroupArray(const CGroupArray& source, std::int32_t flag) : CGeo(source), m_name(source.m_name)
{
    // Cannot throw: the source's list is not copied, so m_members is still the default owning one,
    // even when the source is a selection.
    OwnedMembers& members = std::get<OwnedMembers>(m_members);
    members.reserve(static_cast<std::size_t>(source.GetSize()));
    // Null slots are skipped, so indexes may shift: a source with slots A, null, B gives a copy of
    // size 2 with B's clone at index 1.
    source.ForEachMember([&members, flag](const CGeo& g) { members.push_back(CGeo::Clone(&g, flag)); });
}

CGroupArray& CGroupArray::operator=(const CGroupArray& other)
{
    if (this == &other)
        return *this;
    // Asked for first so that a selection throws with its name and members unchanged.
    OwnedMembers& members = Owned("assign clones to");
    // Clone before deleting: the other group may be one of our own members (a group that
    // takes over its only sub-group).
    OwnedMembers copies;
    copies.reserve(static_cast<std::size_t>(other.GetSize()));
    // Goes by index instead of ForEachMember, so the new list has exactly one slot for each slot
    // of the other group, null ones included. If a clone throws, this group is still as it was.
    for (std::int32_t i = 0; i < other.GetSize(); ++i)
        copies.push_back(CGeo::Clone(other.GetAt(i), 0));
    // The name must be read before RemoveAll, which may delete the other group when it lies below
    // this one.
    m_name = other.m_name;
    RemoveAll();
    members.swap(copies);
    return *this;
}

CGroupArray::~CGroupArray()
{
    // Done here and not left to the variant's destructor, so that members are destroyed after the
    // list has been emptied.
    RemoveAll();
}

void CGroupArray::Serialize(CArchive& ar)
{
    // Storing and loading must keep the same order: base part, name, count, then one object per
    // slot.
    CGeo::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_name;
        ar.WriteCount(static_cast<std::uint64_t>(GetSize()));
        for (std::int32_t i = 0; i < GetSize(); ++i)
            ar.WriteObject(GetAt(i));
        return;
    }
    // Checked before RemoveAll, so a selection throws without losing its members.
    OwnedMembers& members = Owned("load into");
    RemoveAll();
    ar >> m_name;
    // Each slot takes at least the two bytes of a null tag.
    const std::uint64_t count = ar.ReadCount(2);
    // The count comes from the archive, so the memory reserved up front is capped: a count of
    // 10000 reserves 4096 slots, and the vector grows further only as objects are really read.
    members.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
    for (std::uint64_t i = 0; i < count; ++i)
        members.push_back(ar.ReadOwnedObjectAs<CGeo>());
}

CGroupArray::OwnedMembers& CGroupArray::Owned(const char* operation)
{
    if (OwnedMembers* owned = std::get_if<OwnedMembers>(&m_members))
        return *owned;
    // The operation is worded to fit the middle of the sentence, as in "cannot load into a
    // selection: it owns no members".
    throw std::logic_error(std::string("cannot ") + operation + " a selection: it owns no members");
}

CGroupArray::BorrowedMembers& CGroupArray::Borrowed(const char* operation)
{
    if (BorrowedMembers* borrowed = std::get_if<BorrowedMembers>(&m_members))
        return *borrowed;
    throw std::logic_error(std::string("cannot ") + operation + " an owning group: it only holds what it owns");
}

std::int32_t CGroupArray::GetSize() const
{
    return std::visit([](const auto& members) { return static_cast<std::int32_t>(members.size()); }, m_members);
}

// A const group still hands out mutable members, since constness covers the slots and not the
// objects they point to.
CGeo* CGroupArray::GetAt(std::int32_t index) const
{
    return std::visit(
        [index](const auto& members) {
            if (index < 0 || static_cast<std::size_t>(index) >= members.size())
                ThrowSubscript();
            return Raw(members[static_cast<std::size_t>(index)]);
        },
        m_members);
}

std::int32_t CGroupArray::Add(std::unique_ptr<CGeo> geo)
{
    // A null geo is stored as a null slot. The returned index stays valid only until slots before
    // it are inserted, removed or reordered.
    OwnedMembers& members = Owned("add an owned member to");
    members.push_back(std::move(geo));
    return static_cast<std::int32_t>(members.size()) - 1;
}

void CGroupArray::InsertAt(std::int32_t index, std::unique_ptr<CGeo> geo)
{
    OwnedMembers& members = Owned("insert an owned member into");
    // An index equal to the size is allowed and appends: with 3 slots, 0 to 3 are accepted.
    if (index < 0 || static_cast<std::size_t>(index) > members.size())
        ThrowSubscript();
    members.insert(members.begin() + index, std::move(geo));
}

std::unique_ptr<CGeo> CGroupArray::SetAt(std::int32_t index, std::unique_ptr<CGeo> geo)
{
    OwnedMembers& members = Owned("store an owned member in");
    if (index < 0 || static_cast<std::size_t>(index) >= members.size())
        ThrowSubscript();
    // After the swap the parameter holds the former member, possibly null, and returning it passes
    // ownership to the caller. When a check above throws, the incoming object is deleted with the
    // parameter.
    members[static_cast<std::size_t>(index)].swap(geo);
    return geo;
}

std::unique_ptr<CGeo> CGroupArray::TakeAt(std::int32_t index)
{
    // Size and the other indexes do not change, so members can be taken out while looping over the
    // slots.
    return SetAt(index, nullptr);
}

std::int32_t CGroupArray::AddBorrowed(CGeo* geo)
{
    BorrowedMembers& members = Borrowed("add a borrowed member to");
    members.push_back(geo);
    return static_cast<std::int32_t>(members.size()) - 1;
}

void CGroupArray::RemoveAt(std::int32_t index, std::int32_t count)
{
    std::visit(
        [index, count](auto& members) {
            // The sum is formed in std::size_t, so a large index plus count does not overflow the
            // 32-bit type. A count of 0 passes and removes nothing.
            if (index < 0 || count < 0 ||
                static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > members.size())
                ThrowSubscript();
            // Unlink first: a member's destructor never sees a half-changed parent.
            std::decay_t<decltype(members)> removed(std::make_move_iterator(members.begin() + index),
                                                   std::make_move_iterator(members.begin() + index + count));
            // In an owning group these slots are already null, as their members were moved out;
            // they are deleted when removed goes out of scope. Removing 2 at index 1 from 5 slots
            // moves old slots 3 and 4 to 1 and 2.
            members.erase(members.begin() + index, members.begin() + index + count);
        },
        m_members);
}

void CGroupArray::RemoveAll()
{
    // Unlink first: a member's destructor never sees a half-emptied parent.
    std::visit(
        [](auto& members) {
            std::decay_t<decltype(members)> removed;
            // The old members are destroyed at the end of the lambda, when the group already
            // reports size 0.
            removed.swap(members);
        },
        m_members);
}

void CGroupArray::ReleaseMembers()
{
    RemoveAll();
}

void CGroupArray::DeleteTrirep()
{
    ForEachMember([](CGeo& g) { g.DeleteTrirep(); });
}

void CGroupArray::Transform(const CMatrix& m)
{
    ForEachMember([&m](CGeo& g) { g.Transform(m); });
}

bool CGroupArray::Contains(const CGeo* geo) const
{
    if (geo == this)
        return true;
    bool found = false;
    // Once found is true the members are no longer asked, though the loop still runs through the
    // remaining slots.
    ForEachMember([geo, &found](const CGeo& g) { found = found || g.Contains(geo); });
    return found;
}

void CGroupArray::Reverse()
{
    // Both steps are needed to run a chain backwards: a-b, b-c becomes b-a, c-b after the members
    // are reversed, and c-b, b-a after the slots are.
    ForEachMember([](CGeo& g) { g.Reverse(); });
    std::visit([](auto& members) { std::reverse(members.begin(), members.end()); }, m_members);
}

const CGeo* CGroupArray::FirstLeaf() const
{
    return FindFirstLeaf(*this);
}

CGeo* CGroupArray::FirstLeaf()
{
    // The cast is sound because this overload is called on a non-const group.
    return const_cast<CGeo*>(FindFirstLeaf(*this));
}

CVertex CGroupArray::GetStartPoint() const
{
    const CGeo* leaf = FirstLeaf();
    return leaf ? leaf->GetStartPoint() : CVertex();
}

CVertex CGroupArray::GetEndPoint() const
{
    // Uses the same leaf as GetStartPoint: for leaves a-b and c-d the group answers a and b, not
    // d.
    const CGeo* leaf = FirstLeaf();
    return leaf ? leaf->GetEndPoint() : CVertex();
}

void CGroupArray::SetStartPoint(const CVertex& p)
{
    if (CGeo* leaf = FirstLeaf())
        leaf->SetStartPoint(p);
}

void CGroupArray::SetEndPoint(const CVertex& p)
{
    if (CGeo* leaf = FirstLeaf())
        leaf->SetEndPoint(p);
}

std::int32_t CGroupArray::GetElementCount() const
{
    // Starts at 1 because the group counts itself, whereas GetLeafCount starts at 0 and sums its
    // members only.
    std::int32_t n = 1;
    ForEachMember([&n](const CGeo& g) { n += g.GetElementCount(); });
    return n;
}

std::int32_t CGroupArray::GetLeafCount() const
{
    std::int32_t n = 0;
    ForEachMember([&n](const CGeo& g) { n += g.GetLeafCount(); });
    return n;
}

void CGroupArray::SetColor(std::uint32_t color)
{
    ForEachMember([color](CGeo& g) { g.SetColor(color); });
}

CDrawAttachment* CGroupArray::SetDrawMode(std::int32_t mode)
{
    // Unlike SetColor, this changes the group's own state too; only the group's attachment is
    // returned, those of the members are dropped.
    CDrawAttachment* own = CGeo::SetDrawMode(mode);
    ForEachMember([mode](CGeo& g) { g.SetDrawMode(mode); });
    return own;
}

void CGroupArray::SetAttachmentState2()
{
    // Nested groups receive SetDrawMode, which sets their own state and goes on downwards, so only
    // the group called here keeps its state.
    ForEachMember([](CGeo& g) { g.SetDrawMode(2); });
}

void CGroupArray::ResetAttachmentState()
{
    ForEachMember([](CGeo& g) { g.SetDrawMode(0); });
}

void CGroupArray::SetVisible(std::uint32_t flags)
{
    CGeo::SetVisible(flags);
    // The flags are passed on with the recursive bit still set, so nested groups continue to their
    // members; without the bit only this group changes.
    if (flags & GEO_VISIBLE_RECURSIVE)
        ForEachMember([flags](CGeo& g) { g.SetVisible(flags); });
}

void CGroupArray::SetSelected(bool selected)
{
    CGeo::SetSelected(selected);
    ForEachMember([selected](CGeo& g) { g.SetSelected(selected); });
}

void CGroupArray::SelectHidden()
{
    ForEachMember([](CGeo& g) { g.SelectHidden(); });
}

bool CGroupArray::InvertSelection()
{
    ForEachMember([](CGeo& g) { g.InvertSelection(); });
    // The group's own selection is not inverted, and the members' results are ignored.
    return IsSelected();
}

void CGroupArray::SetHighlighted(bool highlighted)
{
    ForEachMember([highlighted](CGeo& g) { g.SetHighlighted(highlighted); });
}

void CGroupArray::GenWireframe()
{
    ForEachMember([](CGeo& g) { g.GenWireframe(); });
}

void CGroupArray::GenTrirep(const CTridesign& design)
{
    ForEachMember([&design](CGeo& g) { g.GenTrirep(design); });
}

void CGroupArray::GenTrirepAuto()
{
    ForEachMember([](CGeo& g) { g.GenTrirepAuto(); });
}

SBox3D CGroupArray::GetBoundingBox() const
{
    // Without members the default-constructed box is returned as it is.
    SBox3D box;
    ForEachMember([&box](const CGeo& g) { box.Add(g.GetBoundingBox()); });
    return box;
}

std::int32_t CGroupArray::GetPatchCount() const
{
    std::int32_t n = 0;
    ForEachMember([&n](const CGeo& g) { n += g.GetPatchCount(); });
    return n;
}

std::int32_t CGroupArray::GetTriangleCount() const
{
    std::int32_t n = 0;
    ForEachMember([&n](const CGeo& g) { n += g.GetTriangleCount(); });
    return n;
}

std::int32_t CGroupArray::Count(const CRuntimeClass* cls) const
{
    // Matches derived classes as well, so asking for CGeo counts the group itself; the overload
    // taking a type code compares for equality.
    std::int32_t n = IsKindOf(cls) ? 1 : 0;
    ForEachMember([&n, cls](const CGeo& g) { n += g.Count(cls); });
    return n;
}

std::int32_t CGroupArray::Count(std::int32_t type) const
{
    std::int32_t n = type == GEO_GROUPARRAY ? 1 : 0;
    ForEachMember([&n, type](const CGeo& g) { n += g.Count(type); });
    return n;
}

void CGroupArray::FlipNormal()
{
    ForEachMember([](CGeo& g) { g.FlipNormal(); });
}

void CGroupArray::CleanUp()
{
    ForEachMember([](CGeo& g) { g.CleanUp(); });
}

void CGroupArray::ShrinkToTrim()
{
    ForEachMember([](CGeo& g) { g.ShrinkToTrim(); });
}

void CGroupArray::ResetTrim()
{
    ForEachMember([](CGeo& g) { g.ResetTrim(); });
}

void CGroupArray::ReverseU()
{
    // Slot order is kept here and in ReverseV; only Reverse changes it.
    ForEachMember([](CGeo& g) { g.ReverseU(); });
}

void CGroupArray::ReverseV()
{
    ForEachMember([](CGeo& g) { g.ReverseV(); });
}

void CGroupArray::PrepareAlongAxis(double radius, std::int32_t rotationAxis, std::int32_t arcAxis, double tolerance)
{
    ForEachMember([=](CGeo& g) { g.PrepareAlongAxis(radius, rotationAxis, arcAxis, tolerance); });
}

std::uint32_t CGroupArray::AssignUniqueName(const CString& baseName)
{
    std::uint32_t last = 0;
    // Each call overwrites the last value, so an empty nested group as the final member makes the
    // result 0.
    ForEachMember([&last, &baseName](CGeo& g) { last = g.AssignUniqueName(baseName); });
    return last;
}

void CGroupArray::SectionByPlanes(const CSectionParams& params)
{
    ForEachMember([&params](CGeo& g) { g.SectionByPlanes(params); });
}

void CGroupArray::ClearSections()
{
    ForEachMember([](CGeo& g) { g.ClearSections(); });
}
