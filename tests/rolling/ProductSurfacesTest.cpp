// The 3D rolled product on the three-round plan: the cached sides, the quadrant solids with
// their end and cut faces, closed meshes, and the trimmed copies.

#include "PlanFixtures.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/WProdAttachment.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace plantest;

namespace {

// A multiset keeps repeated names, so the members left after the faces are taken out can be
// counted.
std::multiset<std::string> Names(const CGroupArray& g)
{
    std::multiset<std::string> names;
    for (int i = 0; i < g.GetSize(); ++i)
        names.insert(g.GetAt(i)->GetName().ToUtf8());
    return names;
}

// Returns the first member with that name, still owned by the group, or null if there is none.
const CGeo* Member(const CGroupArray& g, const char* name)
{
    for (int i = 0; i < g.GetSize(); ++i)
        if (g.GetAt(i)->GetName() == CString(name))
            return g.GetAt(i);
    return nullptr;
}

// The normal of a planar face at its parameter centre.
CVektor FaceNormal(const CGeo* g)
{
    // A null pointer or another kind of surface ends in the zero vector. A missing face therefore
    // fails the comparison with 1.0 instead of crashing the test.
    const auto* s = dynamic_cast<const CBezSurf*>(g);
    if (!s)
        return CVektor(0.0, 0.0, 0.0);
    SDerivsAndNormal d;
    const CKnotenvektor& ku = s->GetKnotsU();
    const CKnotenvektor& kv = s->GetKnotsV();
    // The first and last span knots bound the parameter range, so the middle is found without
    // assuming that the range is 0 to 1.
    s->GetDerivsAndNormal((ku.SpanKnot(0) + ku.SpanKnot(ku.GetSpans())) / 2.0,
                          (kv.SpanKnot(0) + kv.SpanKnot(kv.GetSpans())) / 2.0, d);
    return d.normal;
}

} // namespace

TEST(ProductSurfaces, BothSidesAreCachedOnTheAxisAndAPlainSideIsACloneOfTheOther)
{
    // A single call must fill both product slots. The pointers fetched afterwards belong to the
    // product.
    SThreeRoundsPlan b;
    b.product.EnsureProductSurface(13);
    const CGeo* upper = b.product.GetCachedGeometry(CACHE_UPPER_PRODUCT);
    const CGeo* lower = b.product.GetCachedGeometry(CACHE_LOWER_PRODUCT);
    ASSERT_TRUE(upper && lower);
    // Two separate objects are required although the shapes agree, because each slot holds its own
    // surface.
    EXPECT_NE(upper, lower);
    // Turned onto the x axis: the product runs along x from the first to the last position.
    const SBox3D box = upper->GetBoundingBox();
    EXPECT_GT(box.xmax - box.xmin, 100.0);
    EXPECT_LT(box.zmax - box.zmin, 40.0);
    // The plain product's lower side is the upper one's copy, point for point.
    const auto* su = dynamic_cast<const CBezSurf*>(upper);
    const auto* sl = dynamic_cast<const CBezSurf*>(lower);
    ASSERT_TRUE(su && sl);
    // Equal patch counts and equal points at six parameter pairs together show that the copy has
    // the same shape and the same parametrisation.
    EXPECT_EQ(su->GetPatchCount(), sl->GetPatchCount());
    for (double u : {0.1, 0.5, 0.9})
        for (double v : {0.2, 0.7})
            EXPECT_NEAR((su->Evaluate(u, v) - sl->Evaluate(u, v)).Length(), 0.0, 1e-12);
    // A filled slot is kept.
    b.product.EnsureProductSurface(9);
    // The same address shows that the second call did not rebuild the side, so pointers taken
    // earlier still hold.
    EXPECT_EQ(b.product.GetCachedGeometry(CACHE_LOWER_PRODUCT), lower);
}

TEST(ProductSurfaces, TooFewPositionsGiveNoLoftAndNoProduct)
{
    // One position has no second section to loft to. Each builder must answer with null and leave
    // the slot empty instead of failing.
    auto plan = BuildPlan(1, {{SECTION_ROUND, 400.0, 0.0}});
    CWalzprodukt& product = *plan->GetProduct(1);
    EXPECT_EQ(product.BuildSectionLoft(CACHE_UPPER_PRODUCT), nullptr);
    product.EnsureProductSurface(13);
    EXPECT_EQ(product.GetCachedGeometry(CACHE_UPPER_PRODUCT), nullptr);
    EXPECT_EQ(product.Build3DProduct(15), nullptr);
    EXPECT_EQ(product.GetTrimmedSurface(15, CACHE_LOWER_PRODUCT, 0), nullptr);

    SThreeRoundsPlan b;
    // Here the plan has enough positions, so the null comes from the empty mask alone.
    EXPECT_EQ(b.product.Build3DProduct(0), nullptr) << "no quadrant";
}

TEST(ProductSurfaces, QuadrantMasksGiveTheirSurfacesAndCutFaces)
{
    struct SCase {
        int mask;
        std::multiset<std::string> extra; // besides the product surfaces
        int surfaces;                     // product surfaces left after joining
    };
    // The cut faces follow from the quadrants that are present. A single quadrant (8 or 2) is open
    // on both cuts and gets Center and Base; the pairs 12 and 3 leave only Base open, the pair 9
    // only Center; the full mask 15 has just its two ends. The quadrants' surfaces join into one
    // in all six cases.
    const SCase cases[] = {
        {15, {"Front", "Back"}, 1},
        {8, {"Front", "Back", "Center", "Base"}, 1},
        {2, {"Front", "Back", "Center", "Base"}, 1},
        {12, {"Front", "Back", "Base"}, 1},
        {3, {"Front", "Back", "Base"}, 1},
        {9, {"Front", "Back", "Center"}, 1},
    };
    SThreeRoundsPlan b;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.mask);
        std::unique_ptr<CGroupArray> solid = b.product.Build3DProduct(c.mask);
        ASSERT_TRUE(solid);
        EXPECT_EQ(solid->GetName(), b.product.FormatName(false));
        // The product surface comes first in the group; its colour here and its attachment below
        // are read from member 0.
        EXPECT_EQ(solid->GetAt(0)->GetColor(), 0xffff66u);
        std::multiset<std::string> names = Names(*solid);
        for (const std::string& n : c.extra) {
            ASSERT_TRUE(names.count(n)) << n;
            // Erasing through the iterator takes out one entry. Erasing by value would drop every
            // face of that name and hide a duplicate.
            names.erase(names.find(n));
        }
        // What remains after the expected faces are gone must be the product surfaces, so an
        // unexpected extra face also fails here.
        EXPECT_EQ(static_cast<int>(names.size()), c.surfaces);
        // The product surface carries its pass, quadrants and side.
        const CWProdAttachment* a = FindWProdAttachment(*solid->GetAt(0));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->pass, 1);
        // The joined surface must carry the whole mask, not the bit of one quadrant.
        EXPECT_EQ(a->faces, c.mask);
    }
    // Mask 8: the centre face looks up z, the base face up y.
    std::unique_ptr<CGroupArray> eighth = b.product.Build3DProduct(8);
    // Only the axis of the normal is checked; taking the absolute value accepts either direction
    // along it.
    const CVektor centre = FaceNormal(Member(*eighth, "Center"));
    const CVektor base = FaceNormal(Member(*eighth, "Base"));
    EXPECT_NEAR(std::abs(centre.z), 1.0, 1e-6);
    EXPECT_NEAR(std::abs(base.y), 1.0, 1e-6);
}

TEST(ProductSurfaces, SolidsMeshWithoutOpenEdges)
{
    SThreeRoundsPlan b;
    const CTridesign design(0.1, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT);
    // The masks cover the full product, a single quadrant, and pairs that leave either the base or
    // the centre open, so both cut faces have to meet their neighbours.
    for (int mask : {15, 8, 12, 3, 9}) {
        SCOPED_TRACE(mask);
        std::unique_ptr<CGroupArray> solid = b.product.Build3DProduct(mask);
        ASSERT_TRUE(solid);
        // The members are merged into one mesh first, because an edge where two faces meet only
        // finds its partner there. A gap between the product surface and an end or cut face would
        // stay as open edges.
        const std::unique_ptr<CTrirep> mesh = MergeTrireps(*solid, design);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->CountOpenEdges(), 0);
    }
}

TEST(ProductSurfaces, TrimmedCopiesDropTheFirstColumnAndRowAndMirrorBelow)
{
    // Squares: more than one contour segment per half, so a column can go.
    struct SSquares {
        // The plan owns the product and must be declared before the reference that reads it.
        std::unique_ptr<CKaliberplan> plan = BuildPlan(
            1, {{SECTION_SQUARE, 400.0, 0.0}, {SECTION_SQUARE, 300.0, 50.0}, {SECTION_SQUARE, 200.0, 80.0}});
        CWalzprodukt& product = *plan->GetProduct(1);
    } b;
    b.product.EnsureProductSurface(9);
    const auto* cached = dynamic_cast<const CBezSurf*>(b.product.GetCachedGeometry(CACHE_LOWER_PRODUCT));
    ASSERT_TRUE(cached);
    const int nu = cached->GetKnotsU().GetSpans();
    const int nv = cached->GetKnotsV().GetSpans();
    // Dropping a column and a row needs at least two spans each way, otherwise nothing would be
    // left to compare.
    ASSERT_GT(nu, 1);
    ASSERT_GT(nv, 1);

    // The last argument 3 asks for both cuts, the first column and the first row; the calls below
    // pass 0 and keep the full surface.
    std::unique_ptr<CGeo> trimmed = b.product.GetTrimmedSurface(1, CACHE_LOWER_PRODUCT, 3);
    const auto* t = dynamic_cast<const CBezSurf*>(trimmed.get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetKnotsU().GetSpans(), nu - 1);
    EXPECT_EQ(t->GetKnotsV().GetSpans(), nv - 1);
    EXPECT_EQ(t->GetColor(), 0xffffffu);
    // The trimmed copy keeps the identity of its slot, while its attachment names only the
    // requested quadrant.
    EXPECT_EQ(t->GetIdent(), 9);
    const CWProdAttachment* a = FindWProdAttachment(*t);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->faces, 1);
    EXPECT_EQ(a->kind, 9);

    // Quadrant 2 alone: the copy mirrored at z = 0.
    std::unique_ptr<CGeo> below = b.product.GetTrimmedSurface(2, CACHE_LOWER_PRODUCT, 0);
    ASSERT_TRUE(below);
    // Mirroring at z = 0 swaps the bounds and their signs: a surface from z = -10 to 0 would
    // become one from 0 to 10. So the new maximum is the negated old minimum, and the reverse.
    EXPECT_NEAR(below->GetBoundingBox().zmax, -cached->GetBoundingBox().zmin, 1e-6);
    EXPECT_NEAR(below->GetBoundingBox().zmin, -cached->GetBoundingBox().zmax, 1e-6);
    const CWProdAttachment* m = FindWProdAttachment(*below);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->faces, 2);

    // Both: one surface or a group of two, covering both quadrants.
    std::unique_ptr<CGeo> both = b.product.GetTrimmedSurface(3, CACHE_LOWER_PRODUCT, 0);
    ASSERT_TRUE(both);
    // The result may take two forms. A joined surface has the attachment with both quadrant bits;
    // otherwise the two halves must come back as a group.
    if (const CWProdAttachment* j = FindWProdAttachment(*both))
        EXPECT_EQ(j->faces, 3);
    else
        EXPECT_EQ(dynamic_cast<CGroupArray*>(both.get())->GetSize(), 2);

    // A groove surface that is not cached yet is built for the copy, as the roller surface
    // builder builds it.
    ASSERT_EQ(b.product.GetCachedGeometry(CACHE_LOWER_GROOVE), nullptr);
    std::unique_ptr<CGeo> groove = b.product.GetTrimmedSurface(9, CACHE_LOWER_GROOVE, 0);
    ASSERT_TRUE(groove);
    EXPECT_EQ(groove->GetColor(), 0xffffffu);
    // The call has also filled the slot, so the copy can be compared with the surface it was made
    // from. With no cuts asked for, the compared bounds must agree exactly.
    const CGeo* built = b.product.GetCachedGeometry(CACHE_LOWER_GROOVE);
    ASSERT_TRUE(built);
    const auto box = groove->GetBoundingBox();
    EXPECT_EQ(box.xmin, built->GetBoundingBox().xmin);
    EXPECT_EQ(box.ymax, built->GetBoundingBox().ymax);
    EXPECT_EQ(box.zmin, built->GetBoundingBox().zmin);
}

TEST(ProductSurfaces, StraightRoundBarVolumesAndAreaCurve)
{
    constexpr double area = 300.0;
    auto plan = BuildPlan(1, {{SECTION_ROUND, area, 0.0}, {SECTION_ROUND, area, 50.0}, {SECTION_ROUND, area, 80.0}});
    CWalzprodukt& bar = *plan->GetProduct(1);
    bar.UpdateVolumes();
    // Volumes are measured from the cached sides. Before these exist the update must leave zero,
    // not an estimate from the sections.
    EXPECT_EQ(bar.GetAt(1)->GetParams().volume, 0.0) << "nothing without the sides";

    bar.EnsureProductSurface(13);
    bar.UpdateVolumes();
    const double section = bar.GetAt(1)->GetQuerschnitt()->GetCSdata().target_area;
    // The loop starts at 1 because a volume belongs to the stretch that ends at its position, and
    // the first position has none. For a constant section it is area times length, within one part
    // in a thousand.
    for (int k = 1; k < bar.GetSize(); ++k) {
        SCOPED_TRACE(k);
        const double expected = section * bar.GetAt(k)->GetParams().length;
        EXPECT_NEAR(bar.GetAt(k)->GetParams().volume, expected, 1e-3 * expected);
    }

    // The flag is added to the others so that the curve has to be computed again; the call clears
    // it.
    bar.SetDirty(bar.GetDirty() | DIRTY_MASS_CURVES);
    const std::unique_ptr<CVertexArray> curve = bar.MassDistributionPoints();
    EXPECT_EQ(bar.GetDirty() & DIRTY_MASS_CURVES, 0u);
    ASSERT_GE(curve->GetSize(), 2);
    EXPECT_LT(curve->GetSize(), 1000) << "a constant area cleans down to its ends";
    for (std::int64_t i = 0; i < curve->GetSize(); ++i)
        EXPECT_NEAR(curve->GetAt(i).y, section, 1e-3 * section);
    // The x values are distances along the bar, so the last point must lie at its total length.
    EXPECT_NEAR(curve->GetAt(curve->GetSize() - 1).x, bar.TotalLength(), 1e-6 * bar.TotalLength());
}

TEST(ProductSurfaces, GrooveLoftRunsAlongTheImpressions)
{
    SThreeRoundsPlan b;
    std::unique_ptr<CBezSurf> groove = b.product.BuildSectionLoft(CACHE_LOWER_GROOVE);
    ASSERT_TRUE(groove);
    // The loft carries the number of its cache slot as its identity.
    EXPECT_EQ(groove->GetIdent(), CACHE_LOWER_GROOVE);
    EXPECT_GE(groove->GetKnotsV().GetSpans(), 1);
}

TEST(ProductSurfaces, AreaCurveOfUnbuiltSidesLeavesTheProductClean)
{
    auto plan = BuildPlan(2, {{SECTION_ROUND, 300.0, 0.0}, {SECTION_ROUND, 300.0, 50.0}, {SECTION_ROUND, 300.0, 80.0}});
    CWalzprodukt& bar = *plan->GetProduct(1);
    // The flag must be set beforehand, or the check at the end would prove nothing.
    ASSERT_NE(bar.GetDirty() & DIRTY_MASS_CURVES, 0u);
    const std::unique_ptr<CVertexArray> curve = bar.MassDistributionPoints();
    EXPECT_GE(curve->GetSize(), 2);
    // The sides are built inside the call, so the flag has to be cleared after that step and not
    // before it.
    EXPECT_EQ(bar.GetDirty() & DIRTY_MASS_CURVES, 0u) << "the sides built for the curve do not mark it stale";
}
