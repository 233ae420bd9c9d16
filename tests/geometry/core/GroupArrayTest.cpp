/*
 * Checks the group container: how counts, boxes and end points combine over nested groups, which
 * state calls stop at the group and which go down to its members, and how members are copied,
 * owned and stored. A group either owns its members or borrows them, and that choice, made at
 * construction, decides which calls it accepts and what its destruction deletes. Ids looked up
 * through CEntity::FromId show whether an object is still alive. The archive tests compare stored
 * bytes with streams put together by hand and feed damaged ones back in.
 */
#include "geometry/core/GroupArray.h"

#include "ArchiveBytes.h"
#include "GeoTestLeaf.h"
#include "foundation/entity/Attachments.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Makes a leaf from (x0, 0, 0) to (x1, 1, 0), so a leaf can be recognised by the x of its start
// point.
std::unique_ptr<CGeoTestLeaf> Leaf(double x0, double x1)
{
    return std::make_unique<CGeoTestLeaf>(CVertex(x0, 0, 0), CVertex(x1, 1, 0));
}

TEST(GroupArray, TypeAndCounts)
{
    CGroupArray empty;
    EXPECT_EQ(empty.GetType(), 17);
    EXPECT_TRUE(empty.IsGroupArray());
    EXPECT_TRUE(empty.IsType(17));
    // The element count includes the group itself, so an empty group gives 1 while its leaf count
    // is 0.
    EXPECT_EQ(empty.GetElementCount(), 1);
    EXPECT_EQ(empty.GetLeafCount(), 0);
    EXPECT_TRUE(empty.GetBoundingBox().IsEmpty());
    EXPECT_EQ(empty.GetStartPoint(), CVertex());
    // With no leaf to name, no number is used up and 0 comes back.
    EXPECT_EQ(empty.AssignUniqueName(CString(u"x")), 0u);

    CGroupArray outer;
    auto inner = std::make_unique<CGroupArray>();
    inner->Add(Leaf(0, 1));
    inner->Add(Leaf(2, 3));
    outer.Add(std::move(inner));
    outer.Add(nullptr);
    // The outer group, the inner group and two leaves make four; the null slot adds nothing.
    EXPECT_EQ(outer.GetElementCount(), 4);
    EXPECT_EQ(outer.GetLeafCount(), 2);
    EXPECT_EQ(outer.Count(17), 2);
    EXPECT_EQ(outer.Count(RUNTIME_CLASS(CGeoTestLeaf)), 2);
    // Counting by class accepts derived classes, so CGeo matches the groups as well as the leaves.
    EXPECT_EQ(outer.Count(RUNTIME_CLASS(CGeo)), 4);
    const SBox3D box = outer.GetBoundingBox();
    EXPECT_EQ(box.xmin, 0.0);
    EXPECT_EQ(box.xmax, 3.0);
    // Start and end come from the first leaf, found inside the nested group.
    EXPECT_EQ(outer.GetStartPoint(), CVertex(0, 0, 0));
    EXPECT_EQ(outer.GetEndPoint(), CVertex(1, 1, 0));
    // The leaf sits one level down, so Contains has to search nested groups and not just its own
    // slots.
    EXPECT_TRUE(outer.Contains(static_cast<CGroupArray*>(outer.GetAt(0))->GetAt(1)));
    // The null slot is a valid index, so the slots are 0 and 1 and the first index refused is 2.
    EXPECT_THROW(outer.GetAt(2), std::out_of_range);
    EXPECT_THROW(outer.GetAt(-1), std::out_of_range);
}

TEST(GroupArray, StateOperationsReachOwnFieldOrMembers)
{
    CGroupArray group;
    // Add returns the slot, and GetAt then gives a plain pointer while the group keeps the
    // ownership.
    auto* leaf = static_cast<CGeoTestLeaf*>(group.GetAt(group.Add(Leaf(0, 1))));

    // The colour is handed to the members, and the group's own field keeps its default.
    group.SetColor(0x123456);
    EXPECT_EQ(leaf->GetColor(), 0x123456u);
    EXPECT_EQ(group.GetColor(), GEO_COLOR_DEFAULT);

    // A plain value changes the group's own flag and nothing below it; GEO_VISIBLE_RECURSIVE is
    // what carries the change to the leaf.
    group.SetVisible(0);
    EXPECT_FALSE(group.IsVisible());
    EXPECT_TRUE(leaf->IsVisible());
    group.SetVisible(GEO_VISIBLE_RECURSIVE);
    EXPECT_FALSE(leaf->IsVisible());

    group.SetSelected(true);
    EXPECT_TRUE(group.IsSelected());
    EXPECT_TRUE(leaf->IsSelected());
    // Inversion works on the members, so the group stays selected while the leaf is switched off.
    group.InvertSelection();
    EXPECT_TRUE(group.IsSelected());
    EXPECT_FALSE(leaf->IsSelected());
    group.SetHighlighted(true);
    EXPECT_FALSE(group.IsHighlighted());
    EXPECT_TRUE(leaf->IsHighlighted());

    // The call returns the group's own attachment, although it sets the mode on the leaf too.
    EXPECT_EQ(group.SetDrawMode(2), group.GetDrawAttachment());
    EXPECT_EQ(leaf->GetDrawAttachment()->GetDrawMode(), 2);

    group.Translate({0, 0, 1});
    // The counter shows that the leaf was moved exactly once; a second pass would also leave z at
    // 2.
    EXPECT_EQ(leaf->transforms, 1);
    EXPECT_EQ(leaf->GetStartPoint().z, 1.0);

    group.SetName(CString(u"G"));
    EXPECT_EQ(group.GetName(), CString(u"G"));
    // The leaf gets the base name with a number appended, and the number last used is returned.
    // The test builds its expectation from that return value and so does not depend on where the
    // numbering stands.
    const std::uint32_t last = group.AssignUniqueName(CString(u"Surface"));
    EXPECT_EQ(leaf->GetName(), CString::Format("Surface_%u", last));
    EXPECT_EQ(group.GetName(), CString(u"G"));
}

TEST(GroupArray, AttachmentStateReachesEveryMemberBelowButNotTheGroup)
{
    CGroupArray group;
    CGeo* leaf = group.GetAt(group.Add(Leaf(0, 1)));
    auto inner = std::make_unique<CGroupArray>();
    // The pointer is taken before the inner group is handed over; moving the unique_ptr transfers
    // ownership without relocating the objects, so it stays valid.
    CGeo* deep = inner->GetAt(inner->Add(Leaf(2, 3)));
    CGeo* innerGroup = group.GetAt(group.Add(std::move(inner)));
    group.SetDrawMode(1);

    // The nested group counts as a member and gets mode 2 together with the leaf inside it, while
    // the group called keeps the 1 set before.
    group.SetAttachmentState2();
    for (CGeo* g : {leaf, deep, innerGroup})
        EXPECT_EQ(g->GetDrawAttachment()->GetDrawMode(), 2);
    EXPECT_EQ(group.GetDrawAttachment()->GetDrawMode(), 1);

    group.ResetAttachmentState();
    for (CGeo* g : {leaf, deep, innerGroup})
        EXPECT_EQ(g->GetDrawAttachment()->GetDrawMode(), 0);
    EXPECT_EQ(group.GetDrawAttachment()->GetDrawMode(), 1);
}

TEST(GroupArray, ReverseReversesMembersAndOrder)
{
    CGroupArray group;
    CGeo* a = group.GetAt(group.Add(Leaf(0, 1)));
    group.Add(nullptr);
    CGeo* b = group.GetAt(group.Add(Leaf(2, 3)));
    // The slots [a, null, b] become [b, null, a], and each leaf is reversed too: b ran from x 2 to
    // x 3 and now starts at 3.
    group.Reverse();
    ASSERT_EQ(group.GetSize(), 3);
    EXPECT_EQ(group.GetAt(0), b);
    EXPECT_EQ(group.GetAt(1), nullptr);
    EXPECT_EQ(group.GetAt(2), a);
    EXPECT_EQ(b->GetStartPoint().x, 3.0);
}

TEST(GroupArray, CopyAndAssignment)
{
    CGroupArray source(CString(u"src"));
    source.Add(Leaf(0, 1));
    source.Add(std::make_unique<CGeoTestUncopyable>());
    source.Add(nullptr);
    source.SetColor2(5);

    CGroupArray copy(source);
    EXPECT_EQ(copy.GetName(), CString(u"src"));
    // The source's null slot is skipped; the unknown class leaves a null slot.
    ASSERT_EQ(copy.GetSize(), 2);
    EXPECT_NE(copy.GetAt(0), source.GetAt(0));
    EXPECT_EQ(copy.GetAt(1), nullptr);
    // The source has two leaves, and the one that cannot be cloned is lost in the copy.
    EXPECT_EQ(copy.GetLeafCount(), source.GetLeafCount() - 1);

    const auto clone = CGeo::Clone(&source, 1);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsGroupArray());

    CGroupArray target;
    target.Add(Leaf(5, 6));
    // Assignment drops the old member and fills one slot for each slot of the source, unlike the
    // copy constructor, which skips null slots. The second colour set on the source is not carried
    // over.
    target = source;
    EXPECT_EQ(target.GetName(), CString(u"src"));
    EXPECT_EQ(target.GetSize(), 3); // null slots stay null slots
    EXPECT_EQ(target.GetAt(2), nullptr);
    EXPECT_EQ(target.GetColor2(), GEO_COLOR_DEFAULT);

    // A group taking over its own sub-group: the sub-group dies with the old members.
    CGroupArray outer(CString(u"outer"));
    auto inner = std::make_unique<CGroupArray>(CString(u"inner"));
    inner->Add(Leaf(7, 8));
    const CGroupArray& innerRef = *inner;
    outer.Add(std::move(inner));
    // The source lives inside the target, so its name and members have to be copied before the old
    // members are deleted; afterwards the reference points at a destroyed group.
    outer = innerRef;
    EXPECT_EQ(outer.GetName(), CString(u"inner"));
    ASSERT_EQ(outer.GetSize(), 1);
    EXPECT_EQ(outer.GetAt(0)->GetStartPoint().x, 7.0);
}

TEST(GroupArray, SelectionNeverDeletesWhatItBorrows)
{
    // A selection that borrows a sub-group of another group and is then released and
    // destroyed: the owner's sub-group and leaves must survive both.
    auto owner = std::make_unique<CGroupArray>();
    auto sub = std::make_unique<CGroupArray>();
    const CGeo* leaf = sub->GetAt(sub->Add(Leaf(0, 1)));
    CGeo* subGroup = owner->GetAt(owner->Add(std::move(sub)));
    CGeo* loose = owner->GetAt(owner->Add(Leaf(2, 3)));
    {
        // The inner scope makes the selection's destructor run before the checks that follow.
        CGroupArray selection(EGroupMembers::Borrowed);
        EXPECT_FALSE(selection.OwnsMembers());
        selection.AddBorrowed(subGroup);
        selection.AddBorrowed(loose);
        EXPECT_EQ(selection.GetLeafCount(), 2);
        // For a borrowing group, releasing empties the list and deletes nothing, so the same
        // objects can be added again.
        selection.ReleaseMembers();
        EXPECT_TRUE(selection.IsEmpty());
        selection.AddBorrowed(loose);
        selection.RemoveAt(0);
        selection.AddBorrowed(subGroup); // destroyed while still holding it
    }
    EXPECT_EQ(CEntity::FromId(leaf->GetId()), leaf);
    EXPECT_EQ(CEntity::FromId(loose->GetId()), loose);
    EXPECT_EQ(owner->GetLeafCount(), 2);
    owner.reset(); // deletes everything exactly once (ASan watches)
}

TEST(GroupArray, OwnershipIsFixedWhenTheGroupIsMade)
{
    CGroupArray owner;
    EXPECT_TRUE(owner.OwnsMembers());
    CGeo* leaf = owner.GetAt(owner.Add(Leaf(0, 1)));
    // A group that owns its members would delete a borrowed one along with the rest, so the two
    // kinds cannot be mixed in one group.
    EXPECT_THROW(owner.AddBorrowed(leaf), std::logic_error);

    CGroupArray selection(EGroupMembers::Borrowed, CString(u"sel"));
    selection.AddBorrowed(leaf);
    EXPECT_THROW(selection.Add(Leaf(2, 3)), std::logic_error);
    EXPECT_THROW(selection.InsertAt(0, Leaf(2, 3)), std::logic_error);
    // Even a null is refused: the call is tied to owning groups, whatever the value passed.
    EXPECT_THROW(selection.SetAt(0, nullptr), std::logic_error);
    EXPECT_THROW(selection = owner, std::logic_error);
    EXPECT_EQ(selection.GetAt(0), leaf);

    // A copy of a selection owns clones of what the selection showed.
    CGroupArray copy(selection);
    EXPECT_TRUE(copy.OwnsMembers());
    EXPECT_EQ(copy.GetName(), CString(u"sel"));
    ASSERT_EQ(copy.GetSize(), 1);
    EXPECT_NE(copy.GetAt(0), leaf);
    const auto clone = CGeo::Clone(&selection);
    EXPECT_TRUE(static_cast<const CGroupArray&>(*clone).OwnsMembers());

    // An owning group hands members out and back in through unique_ptr.
    std::unique_ptr<CGeo> taken = owner.TakeAt(0);
    EXPECT_EQ(taken.get(), leaf);
    EXPECT_EQ(owner.GetAt(0), nullptr);
    // TakeAt left a null in the slot instead of closing the gap, so the member goes back to its
    // old index, and SetAt returns the null it replaced.
    EXPECT_EQ(owner.SetAt(0, std::move(taken)), nullptr);
    owner.InsertAt(0, Leaf(4, 5));
    EXPECT_EQ(owner.GetAt(1), leaf);
    // The selection lets go of its pointer before the owner deletes the leaf, so it never holds a
    // pointer to a deleted object.
    selection.RemoveAll();
    owner.ReleaseMembers(); // nobody else owns them: deleted
    EXPECT_TRUE(owner.IsEmpty());
    // The copy made earlier owns its own clone, which outlives the leaf it was made from.
    EXPECT_EQ(CEntity::FromId(copy.GetAt(0)->GetId()), copy.GetAt(0));
}

// Writes the group as an object, so the bytes begin with its class record and not directly with
// its name.
std::vector<std::uint8_t> Store(const CGroupArray& group)
{
    CArchive ar(CArchive::store);
    ar.WriteObject(&group);
    return ar.Detach();
}

TEST(GroupArray, StoredFormRoundTrip)
{
    CGroupArray group(CString(u"ab"));
    group.Add(std::make_unique<CGeoTestLeaf>());
    group.Add(nullptr);
    group.SetColor(1); // the CGeo part is not stored
    const auto bytes = Store(group);
    // The order is class record, name, a 16-bit member count, then the members with a null object
    // for an empty slot. The test leaf adds nothing after its class record.
    const auto expected = ArchiveBytes()
                              .newClass("CGroupArray")
                              .wideString("ab")
                              .u16(2)
                              .newClass("CGeoTestLeaf")
                              .nullObject()
                              .bytes;
    EXPECT_EQ(bytes, expected);

    // A selection of the same members stores the same bytes, but cannot load them.
    CGroupArray selection(EGroupMembers::Borrowed, CString(u"ab"));
    selection.AddBorrowed(group.GetAt(0));
    selection.AddBorrowed(nullptr);
    EXPECT_EQ(Store(selection), expected);
    // Serialize reads the content without a class record, so the stream starts at the name. The
    // count is zero, which shows that loading is refused even when no member would be added.
    CArchive loadSelection(ArchiveBytes().wideString("ab").u16(0).bytes);
    EXPECT_THROW(selection.Serialize(loadSelection), std::logic_error);

    CArchive in(bytes);
    const auto back = in.ReadOwnedObjectAs<CGroupArray>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), CString(u"ab"));
    ASSERT_EQ(back->GetSize(), 2);
    EXPECT_NE(DynamicDowncast<CGeoTestLeaf>(back->GetAt(0)), nullptr);
    EXPECT_EQ(back->GetAt(1), nullptr);
}

TEST(GroupArray, DamagedMembersAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        CArchiveException::Cause cause;
    };
    // Announces three members but supplies a single leaf, so the cases can append a bad second
    // member or simply end there.
    const ArchiveBytes head = ArchiveBytes().newClass("CGroupArray").wideString("").u16(3).newClass("CGeoTestLeaf");
    // Classes and objects share one numbering in the archive: the group's class is 1, the group 2,
    // the leaf's class 3 and the leaf 4. The references to 2 and 4 therefore name objects already
    // read, which a group that owns its members cannot take a second time.
    const Case cases[] = {
        // A registered class that is no geometry.
        {"member of another class", ArchiveBytes(head).newClass("CVertexArray").u32(0).u32(0).bytes, CArchiveException::badClass},
        {"member referring to its group", ArchiveBytes(head).objectRef(2).bytes, CArchiveException::badIndex},
        {"member referring to a sibling", ArchiveBytes(head).objectRef(4).bytes, CArchiveException::badIndex},
        {"count beyond the data", ArchiveBytes().newClass("CGroupArray").wideString("").u16(3).nullObject().bytes,
         CArchiveException::endOfFile},
        {"truncated member list", ArchiveBytes(head).bytes, CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Top level: the whole group is discarded.
        CArchive in(c.bytes);
        // The exception is caught by hand because its cause has to be compared, not just its type.
        try {
            in.ReadOwnedObjectAs<CGroupArray>();
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), c.cause);
        }
    }
    // A group read in place keeps the members read before the failure.
    CGroupArray group;
    // The first member is sound; the second is a nested group whose own member is no geometry. The
    // failure discards the unfinished nested group, and the leaf before it stays, so the size is
    // 1.
    const auto bytes = ArchiveBytes()
                           .wideString("")
                           .u16(2)
                           .newClass("CGeoTestLeaf")
                           .newClass("CGroupArray")
                           .wideString("")
                           .u16(1)
                           .newClass("CVertexArray")
                           .u32(0)
                           .u32(0)
                           .bytes;
    CArchive in(bytes);
    EXPECT_THROW(group.Serialize(in), CArchiveException);
    EXPECT_EQ(group.GetSize(), 1);
}

} // namespace
