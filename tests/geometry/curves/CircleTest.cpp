/*
 * Exercises arcs as curves: construction, measurement, intersection, trimming, transformation,
 * conversion to polylines and storage. An arc is a centre, two end points and a signed radius
 * whose sign gives the direction, so the same end points describe two different arcs. Positions
 * along it are parameters running from 0 at the start to 1 at the end in the direction of travel,
 * and the parameter tests and the ray and plane tests rely on that. Most tests use quarter, half
 * or full unit circles, whose values follow from simple angles.
 */
#include "geometry/core/Matrix.h"
#include "geometry/curves/Circle.h"

#include "geometry/curves/Edge.h"
#include "geometry/core/GeoVektor.h"
#include "geometry/core/Plane.h"
#include "geometry/core/VertexArray.h"
#include "platform/Archive.h"
#include "geometry/GeoExpect.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace {

// Both coordinates of the 45 degree point on the unit circle, the middle of the quarter below.
const double kR2 = std::sqrt(0.5);

// Counter-clockwise quarter of the unit circle from (1, 0, 0) to (0, 1, 0).
CCircle Quarter(double radius = 1.0)
{
    // The end points stay fixed, so only radii 1 and -1 fit them. With -1 the arc runs the long
    // way round, through 270 degrees.
    return CCircle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, radius);
}

TEST(Circle, DefaultAndSimpleConstructors)
{
    const CCircle created;
    EXPECT_EQ(created.GetRadius(), 0.0);
    EXPECT_EQ(created.GetStartId(), -1);
    EXPECT_FALSE(created.IsValid());
    EXPECT_EQ(created.GetType(), GEO_CIRCLE);

    const CCircle full({1, 2, 5}, -3.0);
    // The start is at angle 0 even for a negative radius: 1 + 3 = 4. The points lie at z = 0
    // although the centre was given with z = 5.
    EXPECT_EQ(full.GetStartPoint(), CVertex(4, 2, 0));
    EXPECT_EQ(full.GetEndPoint(), CVertex(4, 2, 0));
    EXPECT_DOUBLE_EQ(full.GetSweepAngle(), -2 * kPi);
    EXPECT_DOUBLE_EQ(full.GetLength(), 6 * kPi);
    EXPECT_EQ(full.GetTotalArea(), 0.0);

    const CCircle angles({0, 0, 0}, 2.0, kPi / 2, kPi);
    // The exact comparison holds only because tiny cosines are cleared: 2 * cos(pi / 2) computes
    // to about 1e-16.
    EXPECT_EQ(angles.GetStartPoint(), CVertex(0, 2, 0));
    EXPECT_EQ(angles.GetEndPoint(), CVertex(-2, 0, 0));
    EXPECT_DOUBLE_EQ(angles.GetStartAngle(), kPi / 2);
    EXPECT_DOUBLE_EQ(angles.GetEndAngle(), kPi);

    // The new radius is applied along the old directions, so the ends move outwards from the
    // centre. Its sign replaces the old sense without mirroring the points.
    const CCircle concentric(Quarter(), -2.0);
    EXPECT_EQ(concentric.GetStartPoint(), CVertex(2, 0, 0));
    EXPECT_EQ(concentric.GetEndPoint(), CVertex(0, 2, 0));
    EXPECT_EQ(concentric.GetRadius(), -2.0);

    // Nearly equal coordinates are aligned: the start's y becomes the centre's 0, and the end's x
    // becomes the start's 2.0000004. The end is not moved onto the circle; it stays at y = 5
    // despite the radius of 2.
    const CCircle snapped({0, 0, 0}, {2.0000004, 0.0000003, 0}, {2.0000001, 5, 0}, 2.0);
    EXPECT_EQ(snapped.GetStartPoint(), CVertex(2.0000004, 0, 0));
    EXPECT_EQ(snapped.GetEndPoint(), CVertex(2.0000004, 5, 0));
}

TEST(Circle, SweepLengthPointTangentAndParameter)
{
    const CCircle ccw = Quarter(1.0), cw = Quarter(-1.0);
    EXPECT_DOUBLE_EQ(ccw.GetSweepAngle(), kPi / 2);
    EXPECT_DOUBLE_EQ(cw.GetSweepAngle(), -3 * kPi / 2);
    EXPECT_DOUBLE_EQ(cw.GetLength(), 3 * kPi / 2);
    ExpectNear(ccw.GetPoint(0.5), {kR2, kR2, 0});
    EXPECT_EQ(ccw.GetPoint(1.0), CVertex(0, 1, 0));
    // Half of the clockwise sweep is 135 degrees, which leads to the lower left.
    ExpectNear(cw.GetPoint(0.5), {-kR2, -kR2, 0});
    EXPECT_EQ(ccw.GetStartTangent(), CVektor(0, 1, 0));
    EXPECT_EQ(cw.GetStartTangent(), CVektor(0, -1, 0));
    EXPECT_EQ(ccw.GetEndTangent(), CVektor(-1, 0, 0));

    struct Case {
        CVertex p;
        double t;
    };
    // One unit of parameter is the sweep of 90 degrees, and points off the arc continue the scale
    // on the nearer side: (0, -1) is 90 degrees before the start, hence -1 and not 3.
    const Case cases[] = {{{kR2, kR2, 0}, 0.5}, {{0, -1, 0}, -1.0}, {{-1, 0, 0}, 2.0}, {{1, 0, 0}, 0.0}, {{0, 1, 0}, 1.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(ccw.GetParameter(c.p), c.t, 1e-12);
}

TEST(Circle, FullCircleParameterWhereverItsStartLies)
{
    // Start at angle 0 (as SetFullCircle makes it) and at 90 degrees: both give finite
    // parameters in [0.5, 1.5]; the first half turn after the start lies above 1.
    const CCircle atZero({0, 0, 0}, 1.0);
    // A quarter turn after the start would be 0.25; the range adds one whole turn, giving 1.25.
    // Three quarters stay at 0.75.
    EXPECT_NEAR(atZero.GetParameter({0, 1, 0}), 1.25, 1e-12);
    EXPECT_NEAR(atZero.GetParameter({0, -1, 0}), 0.75, 1e-12);
    const CCircle atTop({0, 0, 0}, 1.0, kPi / 2, kPi / 2);
    EXPECT_NEAR(atTop.GetParameter({1, 0, 0}), 0.75, 1e-12);
    EXPECT_NEAR(atTop.GetParameter({-1, 0, 0}), 1.25, 1e-12);
    const CCircle clockwise({0, 0, 0}, -1.0, kPi / 2, kPi / 2);
    // Same start and same point as in the 0.75 case above, but running clockwise the point comes a
    // quarter turn after the start.
    EXPECT_NEAR(clockwise.GetParameter({1, 0, 0}), 1.25, 1e-12);
}

TEST(Circle, Validity)
{
    EXPECT_FALSE(CCircle({0, 0, 0}, 1e-7).IsValid());
    // The start is 0.002 off the circle, more than the check allows. The next case has a sweep
    // close to zero, which is invalid too, while coinciding ends of a full circle are accepted.
    EXPECT_FALSE(CCircle({0, 0, 0}, {1.002, 0, 0}, {0, 1, 0}, 1.0).IsValid());
    EXPECT_FALSE(CCircle({0, 0, 0}, 1.0, 0.0, 1e-9).IsValid());
    EXPECT_TRUE(CCircle({0, 0, 0}, 1.0).IsValid());
    EXPECT_TRUE(Quarter().IsValid());
}

TEST(Circle, AreaAndVolumeOfHalfCircles)
{
    const CCircle upperCw({0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, -1.0);
    // The area is the one between the arc and the x axis, and the volume comes from turning it
    // about that axis: a half disc gives a unit sphere.
    EXPECT_NEAR(upperCw.GetTotalArea(), kPi / 2, 1e-12);
    EXPECT_NEAR(upperCw.GetTotalVolume(), 4 * kPi / 3, 1e-12);
    EXPECT_NEAR(upperCw.GetArea(-0.5, 0.5), std::sqrt(0.75) / 2 + kPi / 6, 1e-12);
    // The limits are cut to the arc's own x range of -1 to 1, so a range wholly outside it gives
    // 0.
    EXPECT_NEAR(upperCw.GetArea(-5, 5), kPi / 2, 1e-12);
    EXPECT_EQ(upperCw.GetArea(2, 5), 0.0);
    CCircle reversed = upperCw;
    reversed.Reverse();
    EXPECT_EQ(reversed.GetRadius(), 1.0);
    // The reversed arc covers the same curve from right to left and counts as 0, not as a negative
    // area.
    EXPECT_EQ(reversed.GetTotalArea(), 0.0);
    EXPECT_EQ(reversed.GetTotalVolume(), 0.0);
    // The lower half (counter-clockwise) above the axis at y = 3: area 6 - pi/2.
    const CCircle lowerCcw({0, 3, 0}, {-1, 3, 0}, {1, 3, 0}, 1.0);
    EXPECT_NEAR(lowerCcw.GetTotalArea(), 6 - kPi / 2, 1e-12);
    // Volume of revolution of y = 3 - sqrt(1 - x^2): pi (2 * 9 + 4/3 - 6 * pi / 2).
    EXPECT_NEAR(lowerCcw.GetTotalVolume(), kPi * (18 + 4.0 / 3 - 3 * kPi), 1e-10);
    EXPECT_EQ(CCircle().GetTotalArea(), 0.0);
}

TEST(Circle, ExtentsAndBoundingBox)
{
    // Counter-clockwise from (-1, 0) to (1, 0) leads through the bottom, so the minimum comes from
    // inside the arc and the maximum from its ends.
    const CCircle lowerHalf({0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 1.0);
    EXPECT_DOUBLE_EQ(lowerHalf.GetMinY(), -1.0);
    EXPECT_DOUBLE_EQ(lowerHalf.GetMaxY(), 0.0);
    EXPECT_EQ(Quarter().GetMinY(), 0.0);
    const SBox3D quarterBox = CCircle({0, 0, 4}, {1, 0, 4}, {0, 1, 4}, 1.0).GetBoundingBox();
    EXPECT_EQ(quarterBox, (SBox3D{0, 1, 0, 1, 4, 4}));
    // A full circle spans its whole box.
    const SBox3D fullBox = CCircle({1, 1, 0}, 2.0).GetBoundingBox();
    EXPECT_EQ(fullBox, (SBox3D{-1, 3, -1, 3, 0, 0}));
    EXPECT_DOUBLE_EQ(CCircle({0, 0, 0}, 1.0, kPi / 2, kPi / 2).GetMinY(), -1.0);

    const CCircle upper({0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 1.0);
    // Both ends lie on the line, so the distance must come from the top of the arc. In the next
    // case it is the 45 degree point that is farthest.
    EXPECT_DOUBLE_EQ(upper.GetMaxDistanceToLine({{0, 0, 0}, {1, 0, 0}}), 1.0);
    EXPECT_DOUBLE_EQ(Quarter().GetMaxDistanceToLine({{0, 0, 0}, {kR2, -kR2, 0}}), 1.0);
    EXPECT_DOUBLE_EQ(CCircle({0, 0, 0}, 1.0).GetMaxDistanceToLine({{0, -5, 0}, {1, 0, 0}}), 6.0);
    // The distance is measured from the circle and signed: 3 - 1 = 2 outside, 0.5 - 1 = -0.5
    // inside.
    EXPECT_DOUBLE_EQ(upper.GetDistance({0, 3, 0}), 2.0);
    EXPECT_DOUBLE_EQ(upper.GetDistance({0, 0.5, 0}), -0.5);
}

TEST(Circle, RayAndPlaneIntersections)
{
    const CCircle upper({0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 1.0);
    // The first crossing along the ray counts. At height 0.5 it is at 150 degrees from the left
    // and at 30 degrees from the right, divided by the sweep of 180. The value -1 means no hit,
    // also when only the absent lower half would be met.
    EXPECT_NEAR(upper.IntersectRay({{-5, 0.5, 0}, {1, 0, 0}}), 5.0 / 6, 1e-12);
    EXPECT_NEAR(upper.IntersectRay({{5, 0.5, 0}, {-1, 0, 0}}), 1.0 / 6, 1e-12);
    EXPECT_EQ(upper.IntersectRay({{-5, -0.5, 0}, {1, 0, 0}}), -1.0);
    EXPECT_EQ(upper.IntersectRay({{5, 0.5, 0}, {1, 0, 0}}), -1.0); // behind the ray
    EXPECT_NEAR(upper.IntersectRay({{-5, 1.0000001, 0}, {1, 0, 0}}), 0.5, 1e-6); // touching
    EXPECT_EQ(upper.IntersectRay({{-5, 1.1, 0}, {1, 0, 0}}), -1.0);
    // A full circle is hit on both halves, with the parameters GetPoint takes.
    const CCircle full({0, 0, 0}, 1.0);
    // Here the parameters lie between 0 and 1: the top is 0.25, whereas GetParameter reports 1.25
    // for the same point.
    EXPECT_NEAR(full.IntersectRay({{0, -5, 0}, {0, 1, 0}}), 0.75, 1e-12);
    EXPECT_NEAR(full.IntersectRay({{0, 5, 0}, {0, -1, 0}}), 0.25, 1e-12);

    // x = 0.5 is reached at 60 degrees, a third of the half turn. A plane that contains the whole
    // arc has no single crossing and gives -1.
    EXPECT_NEAR(upper.IntersectPlane(CPlane({0.5, 0, 0}, {1, 0, 0})), 1.0 / 3, 1e-12);
    EXPECT_EQ(upper.IntersectPlane(CPlane({5, 0, 0}, {1, 0, 0})), -1.0);
    EXPECT_EQ(upper.IntersectPlane(CPlane({0, 0, 0}, {0, 0, 1})), -1.0);
}

TEST(Circle, ChangesTrimsAndTransforms)
{
    CCircle arc = Quarter();
    arc.SetStartId(3);
    arc.SetEndId(4);
    arc.Reverse();
    // Reversing swaps the points and the sign of the radius, but the ids stay with their ends: the
    // start keeps 3.
    EXPECT_EQ(arc.GetStartId(), 3);
    EXPECT_EQ(arc.GetRadius(), -1.0);
    EXPECT_EQ(arc.GetStartPoint(), CVertex(0, 1, 0));

    CCircle trimmed = Quarter();
    trimmed.SetEndPoint({0, 5, 0}); // projected onto the circle
    EXPECT_EQ(trimmed.GetEndPoint(), CVertex(0, 1, 0));
    trimmed.TrimStart({-1, 0.0001, 0}); // beyond the end: shrinks to nothing
    EXPECT_EQ(trimmed.GetStartPoint(), trimmed.GetEndPoint());
    CCircle cut = Quarter();
    // The target lies about 27 degrees before the start. Moving the end there would turn the
    // quarter into nearly a full turn, so it stops at the start instead.
    cut.TrimEnd({1, -0.5, 0}); // before the start
    EXPECT_EQ(cut.GetEndPoint(), CVertex(1, 0, 0));
    CCircle half = Quarter();
    half.SetStartParameter(0.5);
    ExpectNear(half.GetStartPoint(), {kR2, kR2, 0});

    CCircle mirrored = Quarter();
    CMatrix mirror = CMatrix::Identity4();
    // Mirroring reverses the sense of rotation, so the radius must change sign along with the
    // points, or the arc would run the other way round.
    mirror.Mirror(CVertex(0, 0, 0), CVektor(0, 1, 0));
    mirrored.Transform(mirror);
    EXPECT_EQ(mirrored.GetRadius(), -1.0);
    ExpectNear(mirrored.GetEndPoint(), {0, -1, 0});

    CCircle moved({0, 0, 5}, {1, 0, 5}, {0, 1, 5}, 1.0);
    CMatrix m = CMatrix::Identity4();
    m.Translate({1, 0, 2});
    m.Rotate({0, 0, 1}, kPi / 2);
    m.Scale({3, 3, 3});
    // The step added last acts first: the start offset (1, 0) is scaled to (3, 0), rotated to (0,
    // 3) and then shifted to (1, 3). The expected z is 0, not 3 * 5 + 2 = 17, because the result
    // is flattened.
    moved.Transform(m);
    EXPECT_NEAR(moved.GetRadius(), 3.0, 1e-12);
    ExpectNear(moved.GetCenter(), {1, 0, 0});
    ExpectNear(moved.GetStartPoint(), {1, 3, 0});
}

TEST(Circle, PolylineOnePointPerThreeDegrees)
{
    const CCircle quarter({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, 10.0);
    struct Case {
        int minSegments;
        std::int64_t points;
    };
    // 90 degrees in steps of 3 make 30 segments and 31 points. A larger minimum overrides that: 60
    // segments, 61 points.
    for (const Case& c : {Case{0, 31}, Case{60, 61}}) {
        const std::unique_ptr<CVertexArray> polyline = quarter.GetPolyline(c.minSegments, 0.1, 5);
        ASSERT_EQ(polyline->GetSize(), c.points);
        const double step = kPi / 2 / (c.points - 1);
        ExpectNear((*polyline)[1], {10 * std::cos(step), 10 * std::sin(step), 0});
        EXPECT_EQ((*polyline)[c.points - 1], CVertex(0, 10, 0));
    }
    const CCircle twoDegrees({0, 0, 0}, 1.0, 0.0, 2 * kPi / 180);
    // An arc shorter than one step still gets one segment, which means two points.
    EXPECT_EQ(twoDegrees.GetPolyline(0, 0.1, 5)->GetSize(), 2);
    EXPECT_EQ(CCircle({0, 0, 0}, -1.0).GetPolyline(0, 0.1, 5)->GetSize(), 121);
}

TEST(Circle, PolylineCountCappedLikeTheEdge)
{
    // Edges and arcs honour a minimum segment count up to the same cap, and stop there.
    const CEdge edge({0, 0, 0}, {10, 0, 0});
    const CCircle arc = Quarter();
    struct Case {
        std::int32_t minSegments;
        std::int64_t points;
    };
    // One segment more than the cap is never produced, even for the largest 32-bit request; the
    // point count is one above the segment count.
    const Case cases[] = {{500, 501}, {kMaxPolylineSegments, kMaxPolylineSegments + 1},
                          {std::numeric_limits<std::int32_t>::max(), kMaxPolylineSegments + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minSegments);
        // Both curves go through the base class, so one loop checks the two implementations. The
        // casts give the list entries a common type.
        for (const CGeo* curve : {static_cast<const CGeo*>(&edge), static_cast<const CGeo*>(&arc)}) {
            const std::unique_ptr<CVertexArray> polyline = curve->GetPolyline(c.minSegments, 0.1, 1000);
            ASSERT_EQ(polyline->GetSize(), c.points);
            EXPECT_EQ((*polyline)[c.points - 1], curve->GetEndPoint());
        }
    }
}

TEST(Circle, DeviationFromOtherCurves)
{
    const CCircle quarter = Quarter();
    EXPECT_NEAR(quarter.GetDeviation(Quarter()), 0.0, 1e-12);
    // The end points agree, but the middles of the two arcs lie on opposite sides of the centre, 2
    // apart.
    EXPECT_GT(quarter.GetDeviation(Quarter(-1.0)), 1.0);
    EXPECT_EQ(quarter.GetDeviation(CPlane()), 0.0);
    // A straight chord against an edge along it: only the bending of the arc counts.
    const CEdge chord({1, 0, 0}, {0, 1, 0});
    // The middle of the arc is 1 - 0.707 = 0.293 from the chord, which fits the bounds. They are
    // wide, so they do not fix how the deviation is sampled.
    const double fromEdge = quarter.GetDeviation(chord);
    EXPECT_GT(fromEdge, 0.0);
    EXPECT_LT(fromEdge, 0.5);
    // The measure must not depend on which curve is asked, whatever the two kinds are.
    EXPECT_DOUBLE_EQ(chord.GetDeviation(quarter), fromEdge);
    EXPECT_DOUBLE_EQ(CGeoVektor({-1, 1, 0}).GetDeviation(quarter), quarter.GetDeviation(CGeoVektor({-1, 1, 0})));
}

TEST(Circle, ArchiveHoldsOnlyTheClassReference)
{
    CCircle arc = Quarter(5.0);
    arc.SetStartId(2);
    CArchive out(CArchive::store);
    out.WriteObject(&arc);
    // The expected bytes end with the class name, so neither radius nor points nor ids are stored.
    const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, 'C', 'C', 'i', 'r', 'c', 'l', 'e'};
    EXPECT_EQ(out.GetData(), expected);
    EXPECT_TRUE(RUNTIME_CLASS(CCircle)->IsVersionable());

    CArchive in(std::span<const std::uint8_t>(out.GetData()));
    const std::unique_ptr<CObject> read = in.ReadOwnedObject(RUNTIME_CLASS(CGeo));
    const auto* circle = DynamicDowncast<CCircle>(read.get());
    // Stops the test here on a wrong type, since the checks below dereference the pointer.
    ASSERT_NE(circle, nullptr);
    // Reading back therefore gives a default circle, not the stored radius of 5 and start id of 2.
    EXPECT_EQ(circle->GetRadius(), 0.0);
    EXPECT_EQ(circle->GetStartPoint(), CVertex());
    EXPECT_EQ(circle->GetStartId(), -1);

    // Cloning does carry the radius and the ids over, so it cannot be replaced by writing to an
    // archive and reading back.
    const std::unique_ptr<CGeo> copy = CGeo::Clone(&arc);
    ASSERT_TRUE(copy && copy->IsCircle());
    EXPECT_EQ(copy->GetRadius(), 5.0);
    EXPECT_EQ(copy->GetStartId(), 2);
}

} // namespace
