/*
 * Checks the widgets that show drawing templates on a sheet, and the container that sorts them
 * into groups and pages. A widget keeps its own, possibly scaled copy of a template and gets its
 * extents from a layout. The container records widgets per group, turns the groups into pages and
 * draws the current page. Changing its sheet layout marks the page layout as stale and notifies
 * the owning plan under a lock. Drawing is judged by the box of pixels that carry ink, so the
 * tests need no reference images.
 */
#include "drawing/widgets/TemplateContainer.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemText.h"
#include "drawing/templates/Schablone.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "gfx2d/Surfaces.h"
#include "testsupport/TechnologyPlan.h"

#include "drawing/SheetFixtures.h"
#include "gfx2d/ImageHelpers.h"
#include "gfx2d/PinnedFonts.h"

#include <gtest/gtest.h>

using sheet_test::AddBox;
using sheet_test::Box;
using sheet_test::CRecordingOwner;
using tolmir_test::InkBox;

namespace {

// The graphics object is built on the surface's raw pointer, so the surface must be declared
// first: it is then constructed before g and destroyed after it.
struct Canvas {
    gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(200, 200);
    gfx2d::CGraphics g{surface.get()};
};

} // namespace

TEST(TemplateWidget, CopiesScalesAndMeasuresTheTemplate)
{
    // A box of kind 11, 10 wide and 20 high, with its lower left corner at (5, -4). Its extents
    // are therefore x 5..15 and y -4..16, and scale 2 about the origin doubles each of these to
    // 10..30 and -8..32.
    const auto source = Box(11, 10, 20, 5, -4);
    struct Case {
        double scale;
        SBox2D extents;
        const char* why;
    } cases[] = {
        {2.0, {10, 30, -8, 32}, "scaled about the template's origin"},
        {1.0000001, {5, 15, -4, 16}, "within 1e-6 of 1: copied as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        C2DTemplate w(*source, c.scale);
        EXPECT_EQ(w.GetSize(), S2DSize{}) << "no extents before the first layout";
        w.ResetLayout();
        EXPECT_EQ(w.GetExtents().xmin, c.extents.xmin);
        EXPECT_EQ(w.GetExtents().xmax, c.extents.xmax);
        EXPECT_EQ(w.GetExtents().ymin, c.extents.ymin);
        EXPECT_EQ(w.GetExtents().ymax, c.extents.ymax);
        // The centre is the template's origin measured from the lower left corner of the extents,
        // hence the negated minima: for scale 2 it is (-10, 8).
        EXPECT_EQ(w.GetCenter(), CVertex(-c.extents.xmin, -c.extents.ymin, 0));
        w.SetMargins(1, 2, 3, 4); // top, bottom, left, right
        // The bounds are the extents grown by the margins. With y upward, top widens ymax and
        // bottom widens ymin: for scale 2 the box 10..30 x -8..32 becomes 7..34 x -10..33.
        const SBox2D b = w.GetBounds();
        EXPECT_EQ(b.xmin, c.extents.xmin - 3);
        EXPECT_EQ(b.xmax, c.extents.xmax + 4);
        EXPECT_EQ(b.ymin, c.extents.ymin - 2);
        EXPECT_EQ(b.ymax, c.extents.ymax + 1);
    }
    EXPECT_EQ(source->GetExtents(0).xmax, 15) << "the source is left alone";
}

TEST(TemplateWidget, DrawsWithYUpAndTheExtentsTopLeftAtTheContentOrigin)
{
    // Template box (10..50) x (20..40), dimension text far right; widget at (5, 7), margins
    // left 3 and top 2: the box covers x 8..48 and y 9..29 on the page, y upward.
    auto source = Box(11, 40, 20, 10, 20);
    // In page terms the text starts near x 148 (5 + 3 + 150 - 10), well to the right of the box,
    // so the ink windows 0..100 and 101..199 tell the two apart.
    auto text = std::make_unique<CBemText>(SBemStyle{}, CVertex(150, 30, 0), CString("Hg"));
    text->SetVisible(0);
    source->AddDimension(std::move(text));
    C2DTemplate w(*source, 1.0);
    w.SetPosition(CVertex(5, 7, 0));
    w.SetMargins(2, 0, 3, 0);
    w.ResetLayout();
    Canvas c;
    // The half pixel shift moves whole coordinates to pixel centres. It also means that Draw
    // starts from a transform other than identity, so a Draw that merely reset the transform would
    // fail the comparison below.
    c.g.TranslateTransform(0.5f, 0.5f);
    const gfx2d::SMatrix before = c.g.GetTransform();
    w.Draw(c.g, {});
    EXPECT_EQ(c.g.GetTransform(), before) << "the world transform is restored";
    const auto ink = InkBox(c.surface.get(), 0, 0, 100, 199, 0); // thin pens: any ink
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR(ink.x0, 8, 1);
    EXPECT_NEAR(ink.x1, 48, 1);
    EXPECT_NEAR(ink.y0, 9, 1);
    EXPECT_NEAR(ink.y1, 29, 1);
    EXPECT_TRUE(InkBox(c.surface.get(), 101, 0, 199, 199, 0).Empty()) << "a hidden dimension draws no text";

    // The change is made in the widget's own copy of the template, which is what Draw reads;
    // changing source would have no effect here. No new layout is run, so the box keeps its place.
    const_cast<CBem&>(*w.GetTemplate().GetDimensions()[0]).SetVisible(1);
    w.Draw(c.g, {});
    EXPECT_FALSE(InkBox(c.surface.get(), 101, 0, 199, 199, 0).Empty()) << "a shown dimension draws its text";
}

TEST(TemplateContainer, GroupsBecomePagesAndEmptyGroupsNone)
{
    C2DTemplateContainer c;
    C2DTemplate* a = AddBox(c, 11, 10, 10); // no group opened: AddChild opens one
    // Two calls in a row leave group 1 empty. The groups are then {a}, {} and {b, d}.
    c.BeginGroup();
    c.BeginGroup();
    C2DTemplate* b = AddBox(c, 11, 10, 10);
    C2DTemplate* d = AddBox(c, 15, 10, 10);
    ASSERT_EQ(c.GetGroups().size(), 3u);
    EXPECT_TRUE(c.GetGroups()[1].empty());
    EXPECT_EQ(c.GetGroups()[2][1].kind, 15);
    c.BuildPages();
    ASSERT_EQ(c.GetPageCount(), 2) << "the group without widgets yields no page";
    // Page numbers and group numbers part after an empty group: page 1 shows group 2.
    EXPECT_EQ(c.GetPages()[0], (std::vector<C2DWidget*>{a}));
    EXPECT_EQ(c.GetPages()[1], (std::vector<C2DWidget*>{b, d}));
    c.SetCurrentPage(1);
    std::vector<C2DWidget*> list;
    // Widget a is of kind 11 too but lies on page 0, so the count of 1 shows that the search is
    // confined to the current page.
    EXPECT_EQ(c.CollectByKind(11, list), 1);
    EXPECT_EQ(list.front(), b);
}

TEST(TemplateContainer, DrawsOnlyTheCurrentPageAndNothingPastTheLast)
{
    C2DTemplateContainer c;
    c.BeginGroup();
    C2DTemplate* first = AddBox(c, 11, 20, 20);
    c.BeginGroup();
    C2DTemplate* second = AddBox(c, 11, 20, 20);
    c.BuildPages();
    // The positions are set by hand after the pages are built, and the loop uses Draw, not DrawAt,
    // which would run a layout first. The left edge of the ink then tells which widget was drawn.
    first->SetPosition(CVertex(10, 10, 0));
    second->SetPosition(CVertex(100, 100, 0));
    struct Case {
        unsigned page;
        int x0; // -1: nothing drawn
        const char* why;
    } cases[] = {
        {0, 10, "page 1"},
        {1, 100, "page 2"},
        {2, -1, "past the last page: an empty sheet, no read past the list"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        // A new canvas for each case, so that ink from the page before can't be mistaken for this
        // one's.
        Canvas canvas;
        c.SetCurrentPage(k.page);
        c.Draw(canvas.g, {});
        const auto ink = InkBox(canvas.surface.get(), 0, 0, 199, 199, 0);
        if (k.x0 < 0) {
            EXPECT_TRUE(ink.Empty());
        } else {
            ASSERT_FALSE(ink.Empty());
            EXPECT_NEAR(ink.x0, k.x0, 1);
        }
    }
    Canvas empty;
    C2DTemplateContainer none;
    none.DrawAt(empty.g, {});
    EXPECT_TRUE(InkBox(empty.surface.get(), 0, 0, 199, 199, 0).Empty()) << "an empty container draws nothing";
}

TEST(TemplateContainer, RemoveAllChildrenDropsGroupsAndPages)
{
    C2DTemplateContainer c;
    c.BeginGroup();
    AddBox(c, 11, 20, 20);
    Canvas canvas;
    c.DrawAt(canvas.g, {}); // laid out: one page
    ASSERT_EQ(c.GetPageCount(), 1);
    // The pages hold plain pointers to widgets that the container deletes here, so the groups, the
    // pages and the layout state must be cleared together with the children.
    c.RemoveAllChildren();
    EXPECT_TRUE(c.GetGroups().empty());
    EXPECT_TRUE(c.GetPages().empty()) << "no page may list the deleted widgets";
    EXPECT_EQ(c.GetPageCount(), 0);
    EXPECT_FALSE(c.IsLayoutDone());
    c.Draw(canvas.g, {}); // before any new layout: must not touch the deleted widget
    AddBox(c, 15, 20, 20);
    ASSERT_EQ(c.GetGroups().size(), 1u) << "a new group is opened for the next widget";
    EXPECT_EQ(c.GetGroups()[0][0].kind, 15);
}

TEST(TemplateContainer, ApplyLayoutNotifiesThePlanUnderTheLock)
{
    struct Case {
        void (*edit)(STemplateLayout&);
        bool same;
        // The hints expected at the plan, in the order in which they arrive. A change that affects
        // the dimensions sends 27 before 28, while a change of paper alone sends 28.
        std::vector<int> hints;
        const char* why;
    } cases[] = {
        {[](STemplateLayout&) {}, true, {}, "equal: nothing done"},
        {[](STemplateLayout& l) { l.paperHeight = 1189; }, false, {28}, "paper only: 28"},
        {[](STemplateLayout& l) {
             l.paperHeight = 1189;
             l.textHeight = 5;
         },
         false, {27, 28}, "text height too: 27 then 28"},
        {[](STemplateLayout& l) { l.markArcCenters = 0; }, false, {27, 28}, "arc centre crosses"},
        {[](STemplateLayout& l) { l.extraTextHeights[1] = 9; }, false, {28}, "only the first extra height counts"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        CRecordingOwner owner(std::make_unique<CKaliberplan>());
        C2DTemplateContainer c(&owner);
        Canvas canvas;
        // Runs the first layout, so that the flag checked after ApplyLayout can show whether the
        // change cancelled it.
        c.DrawAt(canvas.g, {});
        ASSERT_TRUE(c.IsLayoutDone());
        STemplateLayout layout = c.GetLayout();
        k.edit(layout);
        // ApplyLayout returns true when the new layout equals the old one. In that case the page
        // layout stays valid and the plan is not even locked.
        EXPECT_EQ(c.ApplyLayout(layout), k.same);
        EXPECT_EQ(owner.hints, k.hints);
        EXPECT_EQ(c.IsLayoutDone(), k.same);
        EXPECT_TRUE(c.GetLayout() == layout);
        EXPECT_EQ(owner.locks, k.same ? 0 : 1);
        // Depth 0 means that each lock was matched by an unlock.
        EXPECT_EQ(owner.depth, 0);
    }

    CRecordingOwner refusing(std::make_unique<CKaliberplan>());
    refusing.throwOnHint = true;
    C2DTemplateContainer c(&refusing);
    STemplateLayout layout = c.GetLayout();
    layout.textHeight = 7;
    EXPECT_THROW(c.ApplyLayout(layout), std::runtime_error);
    EXPECT_EQ(refusing.depth, 0) << "unlocked when a notification throws";
    EXPECT_EQ(c.GetLayout().textHeight, 7) << "the layout was taken before the plan was told";

    C2DTemplateContainer ownerless;
    // Without an owner there is no plan to notify, but the change is still reported by returning
    // false.
    layout.textHeight = 8;
    EXPECT_FALSE(ownerless.ApplyLayout(layout));
}

TEST(TemplateContainer, WireframesAreMadeOnceForGeometryAndDimensionElements)
{
    auto source = Box(11, 10, 10);
    source->AddDimension(std::make_unique<CBemHorz>(SBemStyle{}, CVertex(0, 0, 0), CVertex(10, 0, 0), CVertex(5, 8, 0)));
    C2DTemplateContainer c;
    C2DTemplate* w = static_cast<C2DTemplate*>(c.AddChild(std::make_unique<C2DTemplate>(*source, 1.0), 11));
    AddBox(c, 15, 5, 5);
    // A label among the children: it has no template, so it must be passed over and add nothing to
    // the count.
    c.AddChild(std::make_unique<C2DLabel>("not a template", 0xFF000000u), 9);

    // The members are gathered from the widget's copy, not from source, because the wireframes are
    // attached to the copy's geometry.
    std::vector<CGeo*> elementMembers;
    for (const auto& element : w->GetTemplate().GetDimensions()[0]->Elements())
        if (const CGroupArray* group = element->GetGroup())
            for (std::int32_t i = 0; i < group->GetSize(); ++i)
                elementMembers.push_back(group->GetAt(i));
    ASSERT_FALSE(elementMembers.empty());

    // The function returns how many wireframes it made: 2 templates x 4 edges = 8, plus the
    // members of the dimension's element groups.
    EXPECT_EQ(GenTemplateWireframesMT(c), int(8 + elementMembers.size())) << "four edges of each template";
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_NE(w->GetTemplate().GetGeometry()->GetAt(i)->GetWireframeEntity(), nullptr);
    for (CGeo* member : elementMembers)
        EXPECT_NE(member->GetWireframeEntity(), nullptr);
    EXPECT_EQ(GenTemplateWireframesMT(c), 0) << "existing wireframes are kept";
    w->GetTemplate().Scale(2.0, 0);
    // Scaling discards the old wireframes. The four edges are the least that must be made anew;
    // the dimension's elements may add to that.
    EXPECT_GE(GenTemplateWireframesMT(c), 4) << "a scaled template is made again";
    C2DTemplateContainer empty;
    EXPECT_EQ(GenTemplateWireframesMT(empty), 0);
}
