/*
 * Exercises the edits that cut, reorder or trim a CBezSurf. The tests build a small surface with
 * known knots, edit a copy and compare it with the untouched surface at equal parameter values, so
 * an edit has to keep the knot values as well as the geometry. A mesh attached beforehand shows
 * whether derived data was dropped: it has to go when the surface changed and stay when the call
 * did nothing. Closedness is asserted before the seam is moved, because SplitAtU and SplitAtV
 * leave an open direction alone.
 */
#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Plane.h"
#include "geometry/GeoExpect.h"
#include "BezSurfFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace bezsurf_test;

namespace {

// A square tube around the z axis: four bilinear patches from (1,0) through (0,1), (-1,0),
// (0,-1) back to (1,0), z from 0 to 2. Closed in u.
CBezSurf Tube()
{
    // The fifth point repeats the first, which is what closes the tube. Four degree 1 patches need
    // 1 + 4 = 5 columns.
    const CVertex ring[] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
    CPointGrid net(5, 2);
    for (std::uint32_t c = 0; c < 5; ++c) {
        net(c, 0) = ring[c];
        net(c, 1) = ring[c] + CVektor(0, 0, 2);
    }
    const std::vector<std::uint8_t> du{1, 1, 1, 1}, dv{1};
    return CBezSurf(net, du, dv, nullptr);
}

// Gives the surface a mesh whose content is irrelevant. Tests only ask afterwards whether
// GetTrirepGeo() is null, that is, whether the edit discarded it.
void AttachEditMesh(CSurface& s)
{
    s.AddAttachment(MakeTrirepAttachment(std::make_unique<CGeoVertex>(CVertex(1, 2, 3))));
}

// The shape over [u0, u1] x [v0, v1] is the same in both surfaces.
void ExpectSameBezShape(const CBezSurf& a, const CBezSurf& b, double u0, double u1, double v0, double v1)
{
    // Takes 9 x 5 samples with both ends included. Both surfaces get the same u and v, so a
    // correct shape with renumbered knots fails as well.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 4; ++j) {
            const double u = u0 + (u1 - u0) * i / 8.0, v = v0 + (v1 - v0) * j / 4.0;
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            ExpectNear(a.Evaluate(u, v), b.Evaluate(u, v), 1e-12);
        }
}

TEST(BezSurfEditing, GetPartCutsAndKeepsTheKnotValues)
{
    const CBezSurf original = Surface({3, 2}, {2});
    CBezSurf s(original);
    // The arguments run u0, v0, u1, v1. Here u is cut to 0.5 .. 1.5 and v keeps its full range 0
    // .. 1, so each of the two u patches loses half and keeps its own degree.
    s.GetPart(0.5, 0, 1.5, 1);
    EXPECT_EQ(s.GetNu(), 2);
    EXPECT_EQ(s.GetNv(), 1);
    EXPECT_EQ(DomainKnots(s.GetKnotsU(), 2), (std::vector<double>{0.5, 1.0, 1.5}));
    EXPECT_EQ(s.GetPatch(0, 0).GetDegreeU(), 3);
    EXPECT_EQ(s.GetPatch(1, 0).GetDegreeU(), 2);
    ExpectSameBezShape(s, original, 0.5, 1.5, 0, 1);

    // Reversed pairs are ordered first.
    CBezSurf r(original);
    r.GetPart(1.5, 1, 0.5, 0);
    ExpectSameBezShape(r, s, 0.5, 1.5, 0, 1);
}

TEST(BezSurfEditing, GetPartEdgeCases)
{
    const CBezSurf original = Surface({3, 2}, {2});
    {
        SCOPED_TRACE("an empty range keeps its cut and nothing else changes");
        CBezSurf s(original);
        // With u0 = u1 = 0.5 there is nothing to keep between the limits. The cut at 0.5 has still
        // been made, giving three spans over the full range 0 .. 2.
        s.GetPart(0.5, 0, 0.5, 1);
        EXPECT_EQ(s.GetNu(), 3);
        EXPECT_EQ(DomainKnots(s.GetKnotsU(), 3), (std::vector<double>{0, 0.5, 1, 2}));
        ExpectSameBezShape(s, original, 0, 2, 0, 1);
    }
    {
        SCOPED_TRACE("the whole surface: nothing, the mesh stays");
        CBezSurf s(original);
        AttachEditMesh(s);
        s.GetPart(0, 0, 2, 1);
        EXPECT_EQ(s.GetNu(), 2);
        EXPECT_TRUE(s.GetKnotsU().IsUniform());
        EXPECT_NE(s.GetTrirepGeo(), nullptr);
    }
    {
        SCOPED_TRACE("values beyond the range keep the border");
        CBezSurf s(original);
        // Only 1.25 lies inside the surface, so it makes the only cut. The limits -3, -1 and 5
        // fall back to the borders and must not add extrapolated geometry.
        s.GetPart(-3, -1, 1.25, 5);
        EXPECT_EQ(s.GetNu(), 2);
        EXPECT_EQ(DomainKnots(s.GetKnotsU(), 2), (std::vector<double>{0, 1, 1.25}));
        ExpectSameBezShape(s, original, 0, 1.25, 0, 1);
    }
    {
        SCOPED_TRACE("a value within 1e-12 of a knot cuts nothing and takes no sliver span");
        CBezSurf s(original);
        // The lower limit counts as the knot 1, so only the second patch remains, and its first
        // knot is exactly 1 rather than 1 + 1e-13.
        s.GetPart(1 + 1e-13, 0, 2, 1);
        EXPECT_EQ(s.GetNu(), 1);
        EXPECT_EQ(DomainKnots(s.GetKnotsU(), 1), (std::vector<double>{1, 2}));
    }
}

TEST(BezSurfEditing, GetPartUAndVAreTheSharedRestrictions)
{
    const CBezSurf original = Surface({2, 2}, {1, 1});
    CBezSurf below(original);
    // Both values are upper limits, one for u and one for v: the result covers u 0 .. 1.5 and v 0
    // .. 1. GetPartV below takes both as lower limits and keeps 0.5 .. 2 in each direction. The U
    // and V in the names do not select a direction.
    static_cast<CSurface&>(below).GetPartU(1.5, 1);
    EXPECT_EQ(DomainKnots(below.GetKnotsU(), below.GetNu()), (std::vector<double>{0, 1, 1.5}));
    EXPECT_EQ(DomainKnots(below.GetKnotsV(), below.GetNv()), (std::vector<double>{0, 1}));
    ExpectSameBezShape(below, original, 0, 1.5, 0, 1);

    CBezSurf above(original);
    static_cast<CSurface&>(above).GetPartV(0.5, 0.5);
    EXPECT_EQ(DomainKnots(above.GetKnotsU(), above.GetNu()), (std::vector<double>{0.5, 1, 2}));
    EXPECT_EQ(DomainKnots(above.GetKnotsV(), above.GetNv()), (std::vector<double>{0.5, 1, 2}));
    ExpectSameBezShape(above, original, 0.5, 2, 0.5, 2);
}

TEST(BezSurfEditing, SplitPatchColumnAndRow)
{
    const CBezSurf original = Surface({3, 2}, {2, 1});
    CBezSurf s(original);
    AttachEditMesh(s);
    // The mesh is checked right after this call, before the row is split, so its loss can only
    // come from the column split.
    EXPECT_TRUE(s.SplitPatchColumnAt(1.25));
    EXPECT_EQ(s.GetTrirepGeo(), nullptr);
    EXPECT_TRUE(s.SplitPatchRowAt(0.5));
    EXPECT_EQ(s.GetNu(), 3);
    EXPECT_EQ(s.GetNv(), 3);
    EXPECT_EQ(DomainKnots(s.GetKnotsU(), 3), (std::vector<double>{0, 1, 1.25, 2}));
    EXPECT_EQ(DomainKnots(s.GetKnotsV(), 3), (std::vector<double>{0, 0.5, 1, 2}));
    EXPECT_TRUE(s.CheckPatchMatch());
    ExpectSameBezShape(s, original, 0, 2, 0, 2);

    struct Case {
        double u;
        const char* why;
    };
    // Both directions of the surface have the knots 0, 1, 2, so each value is refused for the same
    // reason as a column and as a row cut.
    const Case refused[] = {{1.0, "a knot already"},
                            {1.0 + 1e-13, "within 1e-12 of a knot"},
                            {-0.5, "before the range: would cut extrapolated geometry"},
                            {2.5, "beyond the range"},
                            {std::nan(""), "not a number"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        CBezSurf t(original);
        EXPECT_FALSE(t.SplitPatchColumnAt(c.u));
        EXPECT_FALSE(t.SplitPatchRowAt(c.u));
        EXPECT_EQ(t.GetNu(), 2);
        EXPECT_EQ(t.GetNv(), 2);
    }
}

TEST(BezSurfEditing, SplitAtUMovesTheSeamAndKeepsLoopsOnTheirGeometry)
{
    CBezSurf s = Tube();
    ASSERT_TRUE(s.IsClosedU());
    // A loop inside span 2, one crossing spans 0 .. 3 and one on the seam's side of span 0.
    const CVertexArray inSpan(std::vector<CVertex>{{2.2, 0.2, 0}, {2.8, 0.2, 0}, {2.8, 0.8, 0}, {2.2, 0.8, 0}, {2.2, 0.2, 0}});
    // This loop straddles the cut at 1.5. Its points at u = 0.5 have to move one period to 4.5,
    // while those at 3.5 stay.
    const CVertexArray wide(std::vector<CVertex>{{0.5, 1.0, 0}, {3.5, 1.0, 0}, {3.5, 1.5, 0}, {0.5, 1.5, 0}, {0.5, 1.0, 0}});
    const CVertexArray atSeam(std::vector<CVertex>{{0, 1.6, 0}, {0.5, 1.6, 0}, {0.5, 1.9, 0}, {0, 1.9, 0}, {0, 1.6, 0}});
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{inSpan, wide, atSeam}));
    // Surface points under the loops, recorded before the cut. Comparing images catches a loop
    // point that was not moved: u = 0.5 gave x = y = 0.5, but the new first patch extrapolated
    // back to 0.5 gives (0.5, 1.5).
    std::vector<CVertex> images;
    for (const CVertexArray& loop : s.GetTrimLoops()->Rows())
        for (const CVertex& p : loop)
            images.push_back(s.Evaluate(p.x, p.y));
    AttachEditMesh(s);

    s.SplitAtU(1.5);
    EXPECT_EQ(s.GetTrirepGeo(), nullptr);
    EXPECT_EQ(s.GetNu(), 5);
    // The old span 0 .. 1 reappears as 4 .. 5 behind the old end, and the cut patch supplies both
    // 1.5 .. 2 and 5 .. 5.5. That makes five spans from four, with the period still 4.
    EXPECT_EQ(DomainKnots(s.GetKnotsU(), 5), (std::vector<double>{1.5, 2, 3, 4, 5, 5.5}));
    // Halfway from (0, 1) to (-1, 0). Both ends of the new range have to meet there, since the
    // surface is still closed.
    ExpectNear(s.Evaluate(1.5, 0), CVertex(-0.5, 0.5, 0));
    ExpectNear(s.Evaluate(5.5, 0), CVertex(-0.5, 0.5, 0));
    // Runs on across all loops, so the split must also keep the number and order of the loop
    // points.
    std::size_t k = 0;
    for (const CVertexArray& loop : s.GetTrimLoops()->Rows())
        for (const CVertex& p : loop) {
            SCOPED_TRACE(k);
            ExpectNear(s.Evaluate(p.x, p.y), images[k++]);
        }

    // The domain rectangle stays the domain rectangle.
    CBezSurf d = Tube();
    d.ResetTrim();
    // The domain becomes 2.5 .. 6.5. Moving the corners singly would take u = 0 to 4, onto the
    // corners already at 4, so the rectangle has to be laid around the new range instead.
    d.SplitAtU(2.5);
    EXPECT_EQ(d.GetTrimType(), TRIM_DOMAIN);
}

TEST(BezSurfEditing, SplitAtVOnATubeClosedInV)
{
    CBezSurf s = Tube();
    // After the swap u is the height and v runs around the ring. CheckClosedV is called before the
    // closed state in v is read.
    s.SwapUV();
    s.CheckClosedV();
    ASSERT_TRUE(s.IsClosedV());
    const CVertexArray loop(std::vector<CVertex>{{0.2, 3.2, 0}, {0.8, 3.2, 0}, {0.8, 3.9, 0}, {0.2, 3.9, 0}, {0.2, 3.2, 0}});
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{loop}));
    s.SplitAtV(2.0);
    EXPECT_EQ(s.GetNv(), 4);
    // 2.0 is already a knot, so no patch is cut: the four patches only change order. The loop lies
    // at v 3.2 .. 3.9, inside the new range.
    EXPECT_EQ(DomainKnots(s.GetKnotsV(), 4), (std::vector<double>{2, 3, 4, 5, 6}));
    for (std::int64_t i = 0; i < loop.GetSize(); ++i) {
        SCOPED_TRACE(i);
        const CVertex& p = (*s.GetTrimLoop(0))[i];
        ExpectNear(s.Evaluate(p.x, p.y), Tube().Evaluate(loop[i].y, loop[i].x));
    }
}

TEST(BezSurfEditing, SplitAtNoOps)
{
    struct Case {
        bool closed;
        double u;
        const char* why;
    };
    // Both kinds of surface have four u spans, so the same checks fit every case. 5.0 is refused
    // and not wrapped around to 1.0. SplitAtV gets the same values, but neither surface is closed
    // in v.
    const Case cases[] = {{false, 1.5, "not closed"},
                          {true, 1e-13, "within 1e-12 of the first knot"},
                          {true, 4 - 1e-13, "within 1e-12 of the last knot"},
                          {true, 5.0, "outside the range"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CBezSurf s = c.closed ? Tube() : Surface({1, 1, 1, 1}, {1});
        ASSERT_EQ(s.IsClosedU(), c.closed);
        AttachEditMesh(s);
        s.SplitAtU(c.u);
        s.SplitAtV(c.u);
        EXPECT_EQ(s.GetNu(), 4);
        EXPECT_TRUE(s.GetKnotsU().IsUniform());
        EXPECT_NE(s.GetTrirepGeo(), nullptr);
    }
}

TEST(BezSurfEditing, MakeSideOrthogonalAlongOneBorder)
{
    const CBezSurf original = Surface({1, 1}, {1, 1});
    const CPlane plane(CVertex(5, 0, 0), CVektor(1, 0, 0));
    CBezSurf s(original);
    // Code 1 addresses the border at the end of u: the last net column moves from x = 2 to the
    // plane x = 5 in both patch rows. The first patch column has to stay bit for bit.
    s.MakeSideOrthogonal(plane, 1);
    for (std::int32_t row = 0; row < 2; ++row) {
        const CPointGrid& net = s.GetPatch(1, row).GetNet();
        EXPECT_NEAR(net(1, 0).x, 5.0, 1e-12);
        EXPECT_NEAR(net(1, 1).x, 5.0, 1e-12);
        EXPECT_EQ(s.GetPatch(0, row).GetNet().Cells(), original.GetPatch(0, row).GetNet().Cells());
    }
    // None of these codes may move a point, so every net is compared exactly.
    const std::int32_t others[] = {0, 3, 6, -1};
    for (std::int32_t code : others) {
        SCOPED_TRACE(code);
        CBezSurf t(original);
        t.MakeSideOrthogonal(plane, code);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(t.GetPatches().Cells()[k].GetNet().Cells(), original.GetPatches().Cells()[k].GetNet().Cells());
    }
}

TEST(BezSurfEditing, ShrinkToTrimOnlyForGeneralLoops)
{
    const CBezSurf original = Surface({1, 1, 1}, {1, 1});
    CBezSurf holes(original);
    holes.ResetTrim();
    // An inner loop on top of the domain rectangle. The outer border is still the full domain, so
    // there is nothing to shrink and all 3 x 2 patches remain.
    const CVertexArray hole(std::vector<CVertex>{{1.2, 0.2, 0}, {1.2, 0.8, 0}, {1.8, 0.8, 0}, {1.8, 0.2, 0}, {1.2, 0.2, 0}});
    ASSERT_EQ(holes.AddInnerTrimLoop(&hole), 1);
    ASSERT_EQ(holes.GetTrimType(), TRIM_DOMAIN_HOLES);
    holes.ShrinkToTrim();
    EXPECT_EQ(holes.GetNu(), 3);
    EXPECT_EQ(holes.GetNv(), 2);

    CBezSurf general(original);
    const CVertexArray outer(std::vector<CVertex>{{0.5, 0.25, 0}, {1.75, 0.25, 0}, {1.75, 0.75, 0}, {0.5, 0.75, 0}, {0.5, 0.25, 0}});
    ASSERT_EQ(general.SetOuterTrimLoop(&outer), 1);
    general.ShrinkToTrim();
    // The loop's box is u 0.5 .. 1.75, v 0.25 .. 0.75. The third patch column and the second patch
    // row lie wholly outside it and are dropped, while the knot 1 in u survives.
    EXPECT_EQ(DomainKnots(general.GetKnotsU(), general.GetNu()), (std::vector<double>{0.5, 1, 1.75}));
    EXPECT_EQ(DomainKnots(general.GetKnotsV(), general.GetNv()), (std::vector<double>{0.25, 0.75}));
    ExpectSameBezShape(general, original, 0.5, 1.75, 0.25, 0.75);
    EXPECT_EQ(general.GetTrimLoop(0)->GetSize(), 5);
}

TEST(BezSurfEditing, ToBezierIsAPlainCopy)
{
    CBezSurf s = Surface({2, 3}, {1});
    s.SetName(CString("Rotsurf"));
    const std::unique_ptr<CGeo> copy = s.ToBezier(0.01);
    ASSERT_NE(copy, nullptr);
    // The result is typed as CGeo, so the cast also proves that the copy is still a CBezSurf.
    const auto* b = dynamic_cast<const CBezSurf*>(copy.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetName(), s.GetName());
    ExpectSameBezShape(*b, s, 0, 2, 0, 1);
}

} // namespace
