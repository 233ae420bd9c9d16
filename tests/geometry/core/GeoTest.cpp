/*
 * Pins down the behaviour that geometry classes inherit from CGeo: neutral defaults, copying,
 * assignment, cloning, transforms, selection and naming. It also defines the run-time classes of
 * the test leaves, and the clone tests depend on which of them are registered for cloning. The
 * checks that end a process or need a fresh name counter run as death tests in a child process, so
 * they leave the other tests alone.
 */
#include "geometry/core/Geo.h"

#include "GeoTestLeaf.h"
#include "geometry/core/GroupArray.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GeoAttachments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>

// Only CGeoTestLeaf gets a clone line here. CGeoTestUncopyable has a run-time class and nothing
// more, which is why the clone tests expect null for it.
IMPLEMENT_SERIAL(CGeoTestLeaf, CGeo, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_GEO_CLONE(CGeoTestLeaf)
IMPLEMENT_SERIAL(CGeoTestUncopyable, CGeo, VERSIONABLE_SCHEMA | 0)

// Derived from a copyable class but without a copy of its own: once with a run-time class
// of its own, once without.
class CGeoTestUnregisteredLeaf : public CGeoTestLeaf {
    DECLARE_SERIAL(CGeoTestUnregisteredLeaf)
};
// CGeoTestLeafWithoutClass below declares no run-time class, so GetRuntimeClass() on it answers
// CGeoTestLeaf. Comparing run-time classes alone would not tell the two apart.
IMPLEMENT_SERIAL(CGeoTestUnregisteredLeaf, CGeoTestLeaf, VERSIONABLE_SCHEMA | 0)
class CGeoTestLeafWithoutClass : public CGeoTestLeaf {};

namespace {

TEST(Geo, DynamicallyCreatedObjectGivesTheNeutralAnswers)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName("CGeo");
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsVersionable());
    EXPECT_EQ(cls->GetSchema(), 0);
    std::unique_ptr<CGeo> geo(static_cast<CGeo*>(cls->CreateObject()));

    using Test = bool (CGeo::*)() const;
    for (Test t : {&CGeo::IsVertex, &CGeo::IsVektor, &CGeo::IsEdge, &CGeo::IsCircle, &CGeo::IsConic, &CGeo::IsPlane,
                   &CGeo::IsSpline, &CGeo::IsCnurb, &CGeo::IsCpoly, &CGeo::IsCseg, &CGeo::IsSurface, &CGeo::IsBezSurf,
                   &CGeo::IsNurbsSurf, &CGeo::IsTrirep, &CGeo::IsComposite, &CGeo::IsMSBO, &CGeo::IsGroupArray,
                   &CGeo::IsRational})
        EXPECT_FALSE((geo.get()->*t)());
    EXPECT_TRUE(geo->IsValid());
    EXPECT_EQ(geo->GetType(), 0);
    EXPECT_EQ(geo->GetStartPoint(), CVertex());
    EXPECT_EQ(geo->GetEndPoint(), CVertex());
    EXPECT_TRUE(geo->GetBoundingBox().IsEmpty());
    EXPECT_TRUE(geo->GetName().IsEmpty());
    EXPECT_EQ(geo->GetChordLength(), 0.0);
    // An empty range is stored inverted, so the first real value replaces both ends: with y = 3,
    // min(DBL_MAX, 3) and max(-DBL_MAX, 3) both give 3.
    EXPECT_EQ(geo->GetMinY(), DBL_MAX);
    EXPECT_EQ(geo->GetMaxY(), -DBL_MAX);
    EXPECT_EQ(geo->GetParameter(CVertex()), -1.0);
    EXPECT_EQ(geo->GetElementCount(), 1);
    EXPECT_EQ(geo->GetLeafCount(), 1);
    EXPECT_EQ(geo->GetColor(), GEO_COLOR_DEFAULT);
    EXPECT_EQ(geo->GetColor2(), GEO_COLOR_DEFAULT);
    EXPECT_TRUE(geo->IsVisible());
    EXPECT_EQ(geo->GetIdent(), -1);
    EXPECT_FALSE(geo->IsSelected());
    EXPECT_FALSE(geo->IsHighlighted());
    EXPECT_EQ(geo->ToNurbsCurve(), nullptr);
    EXPECT_EQ(geo->ToCseg(), nullptr);
    EXPECT_TRUE(geo->Contains(geo.get()));
}

TEST(Geo, CopyKeepsIdentVisibilityAndColourOnly)
{
    CGeoTestLeaf a;
    a.SetIdent(42);
    a.SetVisible(0);
    a.SetColor(0x0000FF);
    // The second colour, selection and highlight are set so that the checks below can see the copy
    // drop them.
    a.SetColor2(0x00FF00);
    a.SetSelected(true);
    a.SetHighlighted(true);
    CGeoTestLeaf b(a);
    EXPECT_NE(b.GetId(), a.GetId());
    EXPECT_EQ(b.GetIdent(), 42);
    EXPECT_FALSE(b.IsVisible());
    EXPECT_EQ(b.GetColor(), 0x0000FFu);
    EXPECT_EQ(b.GetColor2(), GEO_COLOR_DEFAULT);
    EXPECT_FALSE(b.IsSelected());
    EXPECT_FALSE(b.IsHighlighted());
}

TEST(Geo, AssignmentTakesOverTheOthersWireframe)
{
    CGeoTestLeaf a, b;
    a.AddAttachment(std::make_unique<CWireframeAttachment>(std::make_unique<CEntity>()));
    b.AddAttachment(std::make_unique<CWireframeAttachment>(std::make_unique<CEntity>()));
    // Kept for comparing addresses only. The assignment may destroy this entity, so it must not be
    // dereferenced afterwards.
    const CEntity* own = a.GetWireframeEntity();
    b.SetSelected(true);
    a = b;
    // Counting shows that the old wireframe was replaced; GetWireframeEntity() alone would not
    // reveal a second one left beside it.
    int wireframes = 0;
    for (CAttachment* att : a.GetAttachments())
        wireframes += dynamic_cast<CWireframeAttachment*>(att) != nullptr;
    EXPECT_EQ(wireframes, 1);
    EXPECT_NE(a.GetWireframeEntity(), own);
    EXPECT_NE(a.GetWireframeEntity(), b.GetWireframeEntity());
    // Unlike copy construction, assignment takes the selection along.
    EXPECT_TRUE(a.IsSelected());
}

TEST(Geo, MeshAttachmentIsFoundAndDeepCopied)
{
    CGeoTestLeaf surface;
    EXPECT_EQ(surface.GetTrirep<CGeoTestLeaf>(), nullptr);
    auto mesh = std::make_unique<CGeoTestLeaf>(CVertex(), CVertex(2, 0, 0));
    // The raw pointer stays usable after the move because the attachment then owns the mesh and
    // surface owns the attachment.
    const CGeoTestLeaf* held = mesh.get();
    surface.AddAttachment(MakeTrirepAttachment(std::move(mesh)));
    EXPECT_EQ(surface.GetTrirep<CGeoTestLeaf>(), held);

    CGeoTestLeaf copy(surface);
    const auto* copied = copy.GetTrirep<CGeoTestLeaf>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, held);
    EXPECT_EQ(copied->GetEndPoint(), CVertex(2, 0, 0));
}

TEST(Geo, CloneUsesTheClassCopyOrGivesNull)
{
    CGeoTestLeaf leaf({1, 2, 3}, {4, 5, 6});
    leaf.SetColor(7);
    const auto copy = CGeo::Clone(&leaf);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRuntimeClass(), RUNTIME_CLASS(CGeoTestLeaf));
    EXPECT_EQ(copy->GetEndPoint(), CVertex(4, 5, 6));
    EXPECT_EQ(copy->GetColor(), 7u);

    // None of these three may trip the assertion tested below: no copy is registered for either
    // class or its bases, and a null argument simply gives null.
    CGeo plain;
    CGeoTestUncopyable uncopyable;
    EXPECT_EQ(CGeo::Clone(&plain), nullptr);
    EXPECT_EQ(CGeo::Clone(&uncopyable), nullptr);
    EXPECT_EQ(CGeo::Clone(nullptr), nullptr);
}

TEST(Geo, CloneRefusesToCopyAClassAsItsBase)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CGeoTestUnregisteredLeaf ownClass;
    const CGeoTestLeafWithoutClass noClass;
    for (const CGeo* geo : {static_cast<const CGeo*>(&ownClass), static_cast<const CGeo*>(&noClass)}) {
        SCOPED_TRACE(typeid(*geo).name());
        // In builds with NDEBUG this macro just runs the statement and expects no death, so the
        // refusal is verified in debug builds only.
        EXPECT_DEBUG_DEATH(CGeo::Clone(geo), "has no clone registration of its own");
    }
    // A class with nothing registered up its chain gives null quietly, in a group copy too.
    CGroupArray group;
    group.Add(std::make_unique<CGeoTestUncopyable>());
    EXPECT_EQ(CGroupArray(group).GetAt(0), nullptr);
}

TEST(Geo, TransformOperations)
{
    CGeoTestLeaf leaf({0, 0, 0}, {1, 0, 0});
    // Offsets and angles as small as 1e-13 count as no movement and must not reach the leaf, whose
    // transforms counter stays at 0.
    leaf.Translate({1e-13, 0, 0});
    leaf.Rotate({}, {0, 0, 1}, 1e-13);
    EXPECT_EQ(leaf.transforms, 0);

    leaf.Translate({0, 2, 0});
    EXPECT_EQ(leaf.GetEndPoint(), CVertex(1, 2, 0));
    // A quarter turn about (0, 2, 0) takes the end (1, 2) to (0, 3): its offset (1, 0) becomes (0,
    // 1).
    leaf.Rotate({0, 2, 0}, {0, 0, 1}, M_PI / 2);
    EXPECT_NEAR(leaf.GetEndPoint().x, 0.0, 1e-12);
    EXPECT_NEAR(leaf.GetEndPoint().y, 3.0, 1e-12);
    // Doubling the distance from y = 2 gives 2 + 2 * (3 - 2) = 4; mirroring at the plane y = 1
    // then gives 1 - (4 - 1) = -2.
    leaf.ScaleAbout({2, 2, 2}, {0, 2, 0});
    EXPECT_NEAR(leaf.GetEndPoint().y, 4.0, 1e-12);
    leaf.Mirror(CVertex(0, 1, 0), CVektor(0, 1, 0));
    EXPECT_NEAR(leaf.GetEndPoint().y, -2.0, 1e-12);
    EXPECT_EQ(leaf.transforms, 4);
}

TEST(Geo, SelectionVisibilityAndDrawMode)
{
    CGeoTestLeaf leaf;
    // The argument is not kept as given: 0x1002 reads back as 0, which hides the leaf as
    // SelectHidden() needs.
    leaf.SetVisible(0x1002);
    EXPECT_EQ(leaf.GetVisible(), 0);
    leaf.SelectHidden();
    EXPECT_TRUE(leaf.IsSelected());
    // The return value is the new state, so two calls in a row give false and then true.
    EXPECT_FALSE(leaf.InvertSelection());
    EXPECT_TRUE(leaf.InvertSelection());

    CDrawAttachment* draw = leaf.SetDrawMode(3);
    EXPECT_EQ(draw, leaf.GetDrawAttachment());
    EXPECT_EQ(draw->GetDrawMode(), 3);

    leaf.TrimStart({5, 5, 5}); // by default the same as moving the start point
    EXPECT_EQ(leaf.GetStartPoint(), CVertex(5, 5, 5));
}

// Run in a fresh process: the name counter is process-wide.
bool FirstUniqueNames()
{
    CGeoTestLeaf a;
    CGeoTestLeaf b;
    CGeo plain; // a class without a name of its own only advances the counter
    // The order matters, since each call advances the shared counter and && stops at the first
    // mismatch. A name already present wins over the argument, so the second call extends
    // "Surface_1" to "Surface_1_2"; with neither a name nor an argument the stem is "Id".
    return a.AssignUniqueName(CString(u"Surface")) == 1 && a.GetName() == CString(u"Surface_1") &&
           a.AssignUniqueName(CString(u"Surface")) == 2 && a.GetName() == CString(u"Surface_1_2") &&
           b.AssignUniqueName(CString()) == 3 && b.GetName() == CString(u"Id_3") &&
           plain.AssignUniqueName(CString(u"x")) == 4 && plain.GetName().IsEmpty();
}

TEST(Geo, UniqueNamesCountFromOneInTheProcess)
{
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // the counter begins at one even if this process has already handed out names. The exit code
    // carries the result back.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(FirstUniqueNames() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
