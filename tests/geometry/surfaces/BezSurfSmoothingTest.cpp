#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Line.h"
#include "geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One patch row along x with the given u degrees, flat in z = 0 except where `bump` lifts a
// point row 0 entry: y = row, x = point index.
CBezSurf Row(std::vector<std::uint8_t> du, std::uint8_t dv = 1)
{
    std::uint32_t columns = 1;
    for (auto d : du)
        columns += d;
    CPointGrid net(columns, dv + 1u);
    for (std::uint32_t r = 0; r <= dv; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            net(c, r) = CVertex(c, r, 0);
    const std::vector<std::uint8_t> v{dv};
    return CBezSurf(net, du, v, nullptr);
}

// A stand-in mesh that knows its centroid and box.
class CFakeMesh : public CGeo {
public:
    CVertex GetCentroid() const override { return {7, 8, 9}; }
    SBox3D GetBoundingBox() const override { return SBox3D::FromTwoPoints({0, 0, 0}, {1, 1, 0}); }
};

TEST(BezSurfSmoothing, JointBetweenCurvedPatchesMovesHalfway)
{
    CBezSurf s = Row({3, 3});
    // Lift the joint of every point row off the line through its neighbours.
    for (std::int32_t r = 0; r < 2; ++r) {
        CPointGrid row = s.GetPointRow(r);
        row(3, 0).y += 1.0;
        ASSERT_TRUE(s.SetPointRow(r, row));
    }
    s.AddAttachment(MakeTrirepAttachment(std::make_unique<CGeoVertex>()));
    s.SmoothPatchJoins();
    EXPECT_EQ(s.GetTrirepGeo(), nullptr);
    EXPECT_EQ(s.GetPatch(0, 0).GetDegreeV(), 3);
    const CPointGrid row = s.GetPointRow(0);
    ExpectNear(row(3, 0), {3, 0.5, 0});
    ExpectNear(row(2, 0), {2, 0.5, 0});
    ExpectNear(row(4, 0), {4, 0.5, 0});
    ExpectNear(row(0, 0), {0, 0, 0});
    EXPECT_TRUE(s.CheckPatchMatch());
}

TEST(BezSurfSmoothing, NextToAStraightPatchTheCurvedSideIsProjected)
{
    CBezSurf s = Row({2, 1});
    CPointGrid row = s.GetPointRow(0);
    row(1, 0) = CVertex(1, 0.4, 0);  // the curved patch's last inner point
    row(3, 0) = CVertex(3, 1, 0);    // the straight patch rises at 45 degrees
    ASSERT_TRUE(s.SetPointRow(0, row));
    s.SmoothPatchJoins();
    const CPointGrid out = s.GetPointRow(0);
    ExpectNear(out(2, 0), {2, 0, 0});
    ExpectNear(out(3, 0), {3, 1, 0});
    ExpectNear(out(1, 0), {1.7, -0.3, 0}); // (1, 0.4) onto the line y = x - 2
}

TEST(BezSurfSmoothing, OnePatchOnlyRaisesItsVDegree)
{
    CBezSurf s = Row({2});
    const CVertex before = s.Evaluate(0.3, 0.6);
    s.SmoothPatchJoins();
    EXPECT_EQ(s.GetPatch(0, 0).GetDegreeV(), 3);
    ExpectNear(s.Evaluate(0.3, 0.6), before);
}

TEST(BezSurfQueries, Planarity)
{
    EXPECT_TRUE(Row({1}).IsPlanar());
    EXPECT_FALSE(Row({1, 1}).IsPlanar()) << "two flat patches";
    EXPECT_FALSE(Row({2}).IsPlanar()) << "degree product above 1";
    EXPECT_FALSE(CBezSurf().IsPlanar());
    CBezSurf twisted = Row({1});
    twisted.Patches()(0, 0).GetNet()(1, 1).z = 0.1;
    EXPECT_FALSE(twisted.IsPlanar());
}

TEST(BezSurfQueries, ClosestPatchCentroidAndCentroid)
{
    CBezSurf s = Row({1, 1, 1});
    // A line along z through (2.4, 0.5): nearest to patch 2's centroid (2.5, 0.5).
    ExpectNear(s.ClosestPointToLine(SLine{{2.4, 0.5, 7}, {0, 0, 3}}), {2.5, 0.5, 0});
    // Halfway between patches 0 and 1: the first.
    ExpectNear(s.ClosestPointToLine(SLine{{1.0, 0.5, 0}, {0, 0, 1}}), {0.5, 0.5, 0});
    ExpectNear(CBezSurf().ClosestPointToLine(SLine{{1, 1, 1}, {0, 0, 1}}), {0, 0, 0});

    ExpectNear(s.GetCentroid(), {1.5, 0.5, 0});
    s.AddAttachment(MakeTrirepAttachment(std::make_unique<CFakeMesh>()));
    ExpectNear(s.GetCentroid(), {7, 8, 9});
    ExpectNear(CBezSurf().GetCentroid(), {0, 0, 0});
}

TEST(BezSurfQueries, BoundingBoxOfAFlatSurfaceHoldsAllControlPoints)
{
    CBezSurf s = Row({2, 1});
    EXPECT_EQ(s.GetBoundingBox(), SBox3D::FromTwoPoints({0, 0, 0}, {3, 1, 0})) << "no mesh: the control points";
    s.AddAttachment(MakeTrirepAttachment(std::make_unique<CFakeMesh>()));
    EXPECT_EQ(s.GetBoundingBox(), SBox3D::FromTwoPoints({0, 0, 0}, {3, 1, 0}));
    EXPECT_TRUE(CBezSurf().GetBoundingBox().IsEmpty());
}

} // namespace
