/*
 * Checks the operations that walk a whole tree of groups: searching, selecting, deleting, pruning,
 * flattening, converting and combining geometric queries. The helpers keep plain pointers to
 * members whose ownership has gone to a group, so comparing addresses tells a moved member from a
 * cloned one. Deletion is checked through ids that are read while the object still exists. Several
 * tests share one small tree whose depth-first leaf order is a, b, c, d.
 */
#include "geometry/core/GroupArray.h"

#include "GeoTestLeaf.h"
#include "geometry/core/Line.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Makes a leaf from (x0, 0, 0) to (x1, 1, 0).
std::unique_ptr<CGeoTestLeaf> TestLeaf(double x0, double x1)
{
    return std::make_unique<CGeoTestLeaf>(CVertex(x0, 0, 0), CVertex(x1, 1, 0));
}

// Hands the member to the group and returns a plain pointer of its concrete type. The pointer is
// read before the move, which empties geo, and is good for as long as the group keeps the member.
template <class T>
T* AddTo(CGroupArray& group, std::unique_ptr<T> geo)
{
    T* raw = geo.get();
    group.Add(std::move(geo));
    return raw;
}

// Compares addresses without dereferencing geo, so it may be called for an object that could be
// gone; the id must have been read before that.
bool Alive(const CGeo* geo, std::int64_t id)
{
    return CEntity::FromId(id) == geo;
}

// A composite-like chain: a group that says it is a composite curve.
class CTestChain : public CGroupArray {
public:
    // Nothing else differs from a plain group, so this answer alone decides whether flattening
    // keeps the group whole.
    bool IsComposite() const override { return true; }
};

// A member with its own answers to the queries a group combines.
class CTestQueryLeaf : public CGeo {
public:
    explicit CTestQueryLeaf(const CVertex& p) : m_p(p) {}
    // Ignores the line, so the group's own comparison of distances decides which member wins.
    CVertex ClosestPointToLine(const SLine&) const override { return m_p; }
    // Returns the point and a second one offset by (1, 1, 0), whatever the arguments. The offset
    // is what stretches the extent beyond the points themselves.
    std::unique_ptr<CVertexArray> GetPolyline(std::int32_t, double, double) const override
    {
        auto row = std::make_unique<CVertexArray>();
        row->Add(m_p);
        row->Add(m_p + CVektor(1, 1, 0));
        return row;
    }
    std::unique_ptr<CVertexMatrix> GetSection(std::int32_t index) const override
    {
        // Has a section for index 1 only, which lets a test see what a group returns when no
        // member has one.
        if (index != 1)
            return nullptr;
        auto section = std::make_unique<CVertexMatrix>();
        section->Rows().emplace_back();
        section->Rows().back().Add(m_p);
        return section;
    }

private:
    CVertex m_p;
};

// Tree used by the searches: G [a (ident 1), S "sub" [b (ident 2), null, c], d].
struct SearchTree {
    // Members are initialised in the order they are declared, so g exists before the first AddTo,
    // and a, s, b and d are in place before the constructor body runs.
    CGroupArray g{CString(u"G")};
    CGeoTestLeaf* a = AddTo(g, TestLeaf(0, 1));
    CGroupArray* s = AddTo(g, std::make_unique<CGroupArray>(CString(u"sub")));
    CGeoTestLeaf* b = AddTo(*s, TestLeaf(2, 3));
    CGeoTestLeaf* c = nullptr;
    CGeoTestLeaf* d = AddTo(g, TestLeaf(6, 7));
    SearchTree()
    {
        // The null has to go in between b and c, so c is added here and not in its own
        // initialiser.
        s->Add(nullptr);
        c = AddTo(*s, TestLeaf(4, 5));
        a->SetIdent(1);
        b->SetIdent(2);
    }
};

TEST(GroupSearch, FindIfInBothOrders)
{
    SearchTree t;
    const GeoPredicate isGroup = [](const CGeo& geo) { return geo.IsGroupArray(); };
    // By default a group is tested before its members, so the root itself matches. With
    // MembersFirst the sub-group is reached first, and leaves are found in the same order either
    // way.
    EXPECT_EQ(t.g.FindIf(isGroup), &t.g);
    EXPECT_EQ(t.g.FindIf(isGroup, ESearchOrder::MembersFirst), t.s);
    EXPECT_EQ(t.g.FindIf(geo_predicate::IsNotGroup()), t.a);
    EXPECT_EQ(t.g.FindIf(geo_predicate::IsNotGroup(), ESearchOrder::MembersFirst), t.a);
    EXPECT_EQ(t.g.FindByIdent(2), t.b);
    EXPECT_EQ(t.g.FindByIdent(3), nullptr);
    EXPECT_EQ(t.g.FindByType(GEO_GROUPARRAY), &t.g);
    t.c->SetSelected(true);
    EXPECT_EQ(t.g.FindIf(geo_predicate::IsSelected()), t.c);
}

TEST(GroupSearch, NthOfClassCountsDepthFirstAndReturnsMatchingGroupsWhole)
{
    SearchTree t;
    const CRuntimeClass* leaf = RUNTIME_CLASS(CGeoTestLeaf);
    struct Row {
        const CRuntimeClass* cls;
        std::int32_t n;
        const CGeo* expected;
        const char* why;
    };
    // n counts the matches still to be passed over. For n = 3, a leaves 2, the sub-group with its
    // two leaves leaves 0, and d is returned; for n = 1, a leaves 0 and the search inside the
    // sub-group returns b.
    const Row rows[] = {
        {leaf, 0, t.a, "n < 1 takes the first match"},
        {leaf, 1, t.b, "the sub-group is searched with the n left"},
        {leaf, 2, t.c, "the null slot is skipped"},
        {leaf, 3, t.d, "n dropped by the sub-group's count"},
        {leaf, 4, nullptr, "past the last"},
        {RUNTIME_CLASS(CGroupArray), 0, t.s, "a matching member group is returned whole"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(t.g.GetNthOfClass(r.cls, r.n), r.expected);
    }
    // Leaf type code 0: the same walk by type.
    EXPECT_EQ(t.g.GetNthOfType(GEO_NONE, 3), t.d);
    // The root is a group too but is not a candidate, so the first match is the sub-group.
    EXPECT_EQ(t.g.GetNthOfType(GEO_GROUPARRAY, 0), t.s);
}

TEST(GroupSearch, ParentGroupAndSlot)
{
    SearchTree t;
    std::int32_t slot = -1;
    EXPECT_EQ(CGeo::FindParentGroup(t.c, &t.g, &slot), t.s);
    // Null slots count: the sub-group is [b, null, c], so c is in slot 2 and not 1.
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(CGeo::FindParentGroup(t.d, &t.g, &slot), &t.g);
    EXPECT_EQ(slot, 2);
    // The slot is optional and can be left out when just the parent matters.
    EXPECT_EQ(CGeo::FindParentGroup(t.s, &t.g), &t.g);
    CGeoTestLeaf stranger;
    EXPECT_EQ(CGeo::FindParentGroup(&stranger, &t.g), nullptr);
    EXPECT_EQ(CGeo::FindParentGroup(t.b, t.a), nullptr); // the root is no group
    // The search looks at members, so a root is not found below itself.
    EXPECT_EQ(CGeo::FindParentGroup(&t.g, &t.g), nullptr);
}

TEST(GroupSearch, SelectedIdsStopAtASelectedGroup)
{
    SearchTree t;
    EXPECT_TRUE(t.g.CollectSelectedIds().empty());
    t.a->SetSelected(true);
    t.s->SetSelected(true); // selects b and c too, but only the group's id counts
    t.d->SetSelected(true);
    // The ids come in tree order, and b and c are absent because their selected group stands for
    // them.
    EXPECT_EQ(t.g.CollectSelectedIds(), (std::vector<std::int64_t>{t.a->GetId(), t.s->GetId(), t.d->GetId()}));
    EXPECT_EQ(t.b->CollectSelectedIds(), std::vector<std::int64_t>{t.b->GetId()});
    // Once the root is selected, its single id covers the whole tree.
    t.g.SetSelected(true);
    EXPECT_EQ(t.g.CollectSelectedIds(), std::vector<std::int64_t>{t.g.GetId()});
}

TEST(GroupSelection, LeavesDepthFirstBorrowedNeverDeleted)
{
    auto t = std::make_unique<SearchTree>();
    // Selected in the order c, a, while the result below comes in tree order, a before c.
    t->c->SetSelected(true);
    t->a->SetSelected(true);
    const auto selected = t->g.Select(geo_predicate::IsSelected());
    EXPECT_FALSE(selected->OwnsMembers());
    EXPECT_TRUE(selected->GetName().IsEmpty());
    ASSERT_EQ(selected->GetSize(), 2);
    EXPECT_EQ(selected->GetAt(0), t->a);
    EXPECT_EQ(selected->GetAt(1), t->c);

    // Groups are entered, never tested: a predicate that holds for groups only selects nothing.
    EXPECT_TRUE(t->g.Select([](const CGeo& geo) { return geo.IsGroupArray(); })->IsEmpty());
    // A class nothing here has gives null; a class only groups have gives an empty selection.
    EXPECT_EQ(t->g.SelectByClass(RUNTIME_CLASS(CGeoTestUncopyable)), nullptr);
    // An empty selection and a null pointer mean different things to the caller, so the pointer is
    // checked before it is used.
    const auto groupsOnly = t->g.SelectByClass(RUNTIME_CLASS(CGroupArray));
    ASSERT_NE(groupsOnly, nullptr);
    EXPECT_TRUE(groupsOnly->IsEmpty());
    EXPECT_EQ(t->g.SelectByClass(RUNTIME_CLASS(CGeoTestLeaf))->GetSize(), 4);

    // The unpacked tree is flat and deleting it touches no leaf (ASan watches).
    auto all = t->g.UnPackArray();
    ASSERT_EQ(all->GetSize(), 4);
    EXPECT_EQ(all->GetAt(3), t->d);
    // Read now, because after the tree is deleted the object can no longer be asked for its id.
    const std::int64_t bId = t->b->GetId();
    all.reset();
    EXPECT_TRUE(Alive(t->b, bId));
    EXPECT_EQ(t->g.GetLeafCount(), 4);
    // The selections made above still hold pointers into the tree. They borrow, so their later
    // destruction drops those pointers without deleting through them.
    t.reset();
    EXPECT_EQ(CEntity::FromId(bId), nullptr);
}

TEST(GroupChange, DeleteSelectedKeepsOrderAndRecurses)
{
    CGroupArray g;
    CGeo* a = AddTo(g, TestLeaf(0, 1));
    CGeo* b = AddTo(g, TestLeaf(1, 2));
    a->SetSelected(true);
    const std::int64_t aId = a->GetId();
    g.DeleteSelected();
    ASSERT_EQ(g.GetSize(), 1);
    // The gap left by a is closed, so b moves from slot 1 to slot 0.
    EXPECT_EQ(g.GetAt(0), b);
    EXPECT_EQ(CEntity::FromId(aId), nullptr);

    // Inside member groups too; a selected group goes with everything it holds; null slots stay.
    auto* sub = AddTo(g, std::make_unique<CGroupArray>());
    CGeo* kept = AddTo(*sub, TestLeaf(2, 3));
    CGeo* gone = AddTo(*sub, TestLeaf(3, 4));
    g.Add(nullptr);
    auto* doomed = AddTo(g, std::make_unique<CGroupArray>());
    CGeo* inDoomed = AddTo(*doomed, TestLeaf(5, 6));
    const std::int64_t goneId = gone->GetId();
    const std::int64_t inDoomedId = inDoomed->GetId();
    gone->SetSelected(true);
    // The qualified call sidesteps the group's override, which would select the members as well.
    // This way the deletion of the inner leaf can be put down to its group alone.
    doomed->CGeo::SetSelected(true); // the group alone, its member unselected
    g.DeleteSelected();
    // What remains is b, the sub-group and the null; the doomed group's slot is gone, not emptied.
    ASSERT_EQ(g.GetSize(), 3);
    EXPECT_EQ(g.GetAt(1), sub);
    EXPECT_EQ(g.GetAt(2), nullptr);
    ASSERT_EQ(sub->GetSize(), 1);
    EXPECT_EQ(sub->GetAt(0), kept);
    EXPECT_EQ(CEntity::FromId(goneId), nullptr);
    EXPECT_EQ(CEntity::FromId(inDoomedId), nullptr);
}

TEST(GroupChange, PruneTakesOverTheOnlyGroupsMembersWithoutCopying)
{
    CGroupArray g(CString(u"top"));
    g.SetIdent(9);
    // This group holds a null and an empty group, so it becomes empty only after its content has
    // been pruned. It can vanish only if pruning works from the inside out.
    auto* empty = AddTo(g, std::make_unique<CGroupArray>());
    empty->Add(nullptr);
    AddTo(*empty, std::make_unique<CGroupArray>()); // empty once pruned
    g.Add(nullptr);
    auto* inner = AddTo(g, std::make_unique<CGroupArray>(CString(u"G")));
    CGeo* first = AddTo(*inner, TestLeaf(0, 1));
    inner->Add(nullptr);
    // A member that Clone cannot copy: a take-over by copies lost it.
    CGeo* uncopyable = AddTo(*inner, std::make_unique<CGeoTestUncopyable>());
    const std::int64_t firstId = first->GetId();

    // With the empty group and the null gone, one group is left as the sole member. The outer
    // group takes over its name and its members, and the emptied shell disappears.
    g.Prune();
    EXPECT_EQ(g.GetName(), CString(u"G"));
    EXPECT_EQ(g.GetIdent(), 9); // the CGeo part stays
    ASSERT_EQ(g.GetSize(), 2);
    // The same address and the same id show that the leaf was moved and not cloned.
    EXPECT_EQ(g.GetAt(0), first);
    EXPECT_EQ(g.GetAt(0)->GetId(), firstId);
    // The null between the two members was dropped, so the second one is now in slot 1.
    EXPECT_EQ(g.GetAt(1), uncopyable);
}

TEST(GroupChange, PruneKeepsSeveralGroupsAndRemovesNullsBelow)
{
    CGroupArray g(CString(u"top"));
    auto* one = AddTo(g, std::make_unique<CGroupArray>(CString(u"one")));
    one->Add(nullptr);
    AddTo(*one, TestLeaf(0, 1));
    auto* two = AddTo(g, std::make_unique<CGroupArray>(CString(u"two")));
    AddTo(*two, TestLeaf(1, 2));
    // Two groups remain, so neither is merged into the outer one and the name stays; the null
    // inside the first is still removed.
    g.Prune();
    EXPECT_EQ(g.GetName(), CString(u"top"));
    ASSERT_EQ(g.GetSize(), 2);
    EXPECT_EQ(one->GetSize(), 1);

    // RemoveNulls alone: compaction here and below, nothing deleted, empty groups kept.
    CGroupArray h;
    h.Add(nullptr);
    auto* sub = AddTo(h, std::make_unique<CGroupArray>());
    sub->Add(nullptr);
    CGeo* leaf = AddTo(*sub, TestLeaf(0, 1));
    sub->Add(nullptr);
    AddTo(h, std::make_unique<CGroupArray>());
    h.RemoveNulls();
    // The leading null is gone, while the empty group added last keeps its slot, which pruning
    // would have removed.
    ASSERT_EQ(h.GetSize(), 2);
    ASSERT_EQ(sub->GetSize(), 1);
    EXPECT_EQ(sub->GetAt(0), leaf);
}

TEST(GroupChange, AddFlattenedMovesLeavesAndKeepsChainsWhole)
{
    CGroupArray target;
    // A null is accepted and ignored; it does not become a null slot.
    target.AddFlattened(nullptr);
    EXPECT_TRUE(target.IsEmpty());

    auto source = std::make_unique<CGroupArray>();
    CGeo* a = AddTo(*source, TestLeaf(0, 1));
    auto* nested = AddTo(*source, std::make_unique<CGroupArray>());
    nested->Add(nullptr);
    CGeo* b = AddTo(*nested, TestLeaf(1, 2));
    CGeo* chain = AddTo(*nested, std::make_unique<CTestChain>());
    AddTo(static_cast<CGroupArray&>(*chain), TestLeaf(2, 3));
    // The source is [a, nested [null, b, chain [leaf]]]. Both plain groups dissolve, the null is
    // dropped, and the chain arrives as one member with its leaf still inside.
    target.AddFlattened(std::move(source));
    // A geometry that is no group is appended as it is and becomes the fourth member.
    target.AddFlattened(TestLeaf(3, 4));
    ASSERT_EQ(target.GetSize(), 4);
    EXPECT_EQ(target.GetAt(0), a);
    EXPECT_EQ(target.GetAt(1), b);
    EXPECT_EQ(target.GetAt(2), chain);
    EXPECT_EQ(static_cast<CGroupArray*>(chain)->GetSize(), 1);

    // A selection inside the source: refused before anything moves.
    auto mixed = std::make_unique<CGroupArray>();
    CGeo* c = AddTo(*mixed, TestLeaf(5, 6));
    auto* view = AddTo(*mixed, std::make_unique<CGroupArray>(EGroupMembers::Borrowed));
    view->AddBorrowed(a);
    // The base-class pointer stays in the test, so it can be examined after the failed call.
    std::unique_ptr<CGeo> held = std::move(mixed);
    // std::move by itself transfers nothing. The call throws before it takes the pointer over, so
    // the whole source has to be searched for borrowing groups before the first leaf moves.
    EXPECT_THROW(target.AddFlattened(std::move(held)), std::logic_error);
    EXPECT_EQ(target.GetSize(), 4);
    ASSERT_NE(held, nullptr); // the caller still owns it, untouched
    EXPECT_EQ(static_cast<CGroupArray&>(*held).GetAt(0), c);

    CGroupArray selection(EGroupMembers::Borrowed);
    // A group that borrows its members cannot take ownership, not even of a single leaf.
    EXPECT_THROW(selection.AddFlattened(TestLeaf(0, 1)), std::logic_error);
}

TEST(GroupConversion, BezierAndNurbsGroupsCloneWhatDoesNotConvert)
{
    CGroupArray g(CString(u"G"));
    g.SetIdent(4);
    g.SetColor2(7);
    CGeo* leaf = AddTo(g, TestLeaf(0, 1));
    AddTo(g, std::make_unique<CGeoTestUncopyable>()); // neither converts nor copies
    g.Add(nullptr);
    auto* chain = AddTo(g, std::make_unique<CTestChain>());
    chain->SetName(CString(u"chain"));
    AddTo(*chain, TestLeaf(1, 2));

    // Both conversions must give the same result here, since neither changes the test leaf and a
    // clone takes its place.
    for (const auto& converted : {g.ToBezier(0.01), g.ToNurbs()}) {
        ASSERT_NE(converted, nullptr);
        ASSERT_TRUE(converted->IsGroupArray());
        const auto& out = static_cast<const CGroupArray&>(*converted);
        EXPECT_EQ(out.GetName(), CString(u"G"));
        EXPECT_EQ(out.GetIdent(), -1); // a default CGeo part
        EXPECT_EQ(out.GetColor2(), GEO_COLOR_DEFAULT);
        // The leaf and the chain remain; the member that cannot be copied and the null slot leave
        // no gap behind.
        ASSERT_EQ(out.GetSize(), 2);
        EXPECT_NE(out.GetAt(0), leaf);
        EXPECT_EQ(out.GetAt(0)->GetRuntimeClass(), RUNTIME_CLASS(CGeoTestLeaf));
        const CGeo* sub = out.GetAt(1);
        EXPECT_TRUE(sub->IsGroupArray());
        EXPECT_FALSE(sub->IsComposite()); // chains become plain groups
        EXPECT_EQ(sub->GetName(), CString(u"chain"));
        EXPECT_EQ(sub->GetLeafCount(), 1);
    }
}

TEST(GroupQuery, ClosestPointPolylinesSectionsAndExtent)
{
    CGroupArray empty;
    const SLine xAxis{CVertex(), CVektor(1, 0, 0)};
    // Without members there is no candidate, and the origin is returned in place of a point.
    EXPECT_EQ(empty.ClosestPointToLine(xAxis), CVertex());
    EXPECT_EQ(empty.GetPolylineGrid(0, 0.1, 1000), nullptr);
    EXPECT_EQ(empty.GetSection(1), nullptr);
    EXPECT_FALSE(empty.DirectionalExtent({1, 0, 0}).has_value());

    CGroupArray g;
    // This point is 3 away from the x axis. The two added below are both 2 away, so the result
    // also shows how a tie is settled.
    AddTo(g, std::make_unique<CTestQueryLeaf>(CVertex(0, 3, 0)));
    g.Add(nullptr);
    AddTo(g, std::make_unique<CTestQueryLeaf>(CVertex(5, 0, 2))); // distance 2
    AddTo(g, std::make_unique<CTestQueryLeaf>(CVertex(-4, 2, 0))); // ties: the first stays
    EXPECT_EQ(g.ClosestPointToLine(xAxis), CVertex(5, 0, 2));
    AddTo(g, std::make_unique<CGroupArray>()); // a member group has no polyline of its own

    const auto grid = g.GetPolylineGrid(0, 0.1, 1000);
    ASSERT_NE(grid, nullptr);
    // One row for each of the three query leaves: the null slot and the empty member group add
    // none, so row 1 belongs to the second leaf.
    ASSERT_EQ(grid->Rows().size(), 3u);
    EXPECT_EQ(grid->Rows()[1][0], CVertex(5, 0, 2));

    const auto section = g.GetSection(1);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->Rows().size(), 3u);
    // When no member has a section, the group returns null and not an empty matrix.
    EXPECT_EQ(g.GetSection(0), nullptr);

    // Points x from -4 to 6 on the x axis: (-4, 0, 0) and (6, 0, 0) for a direction of any length.
    const auto extent = g.DirectionalExtent({2, 0, 0});
    ASSERT_TRUE(extent.has_value());
    EXPECT_EQ(extent->first, CVertex(-4, 0, 0));
    EXPECT_EQ(extent->second, CVertex(6, 0, 0));
    // A zero direction defines no line to project onto, so there is no extent even though the
    // group has points.
    EXPECT_FALSE(g.DirectionalExtent({0, 0, 0}).has_value());
}

} // namespace
