/*
 * Builds arcs from points, tangents, lines, circles and radii, and checks the resulting centre,
 * signed radius and end points. A positive radius means counter-clockwise travel and a negative
 * one clockwise, so a wrong sense fails as surely as a wrong position. Simple layouts are compared
 * with hand-computed arcs; the others are checked by the property they must have, namely touching
 * the given curve and running in its direction. The last test passes the same geometry through the
 * general base-class overloads and expects the same arcs as the direct ones, which ties the
 * dispatching to results already checked.
 */
#include "geometry/curves/Circle.h"

#include "geometry/core/Constructions.h"
#include "geometry/curves/Edge.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/Plane.h"
#include "geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kSqrt3 = std::sqrt(3.0);

// The radius is compared with its sign, so the expected value also fixes the direction of travel.
// A constructed arc must also carry the start id -1.
void ExpectArc(const CCircle& arc, const CVertex& centre, double radius, const CVertex& start, const CVertex& end,
               double tol = 1e-12)
{
    ExpectNear(arc.GetCenter(), centre, tol);
    EXPECT_NEAR(arc.GetRadius(), radius, tol);
    ExpectNear(arc.GetStartPoint(), start, tol);
    ExpectNear(arc.GetEndPoint(), end, tol);
    EXPECT_EQ(arc.GetStartId(), -1);
}

// Comparison is exact on purpose: a dispatching form has to end in the same calculation as the
// direct form, not merely in a close result. Ids are not compared.
void ExpectSameArc(const CCircle& a, const CCircle& b)
{
    EXPECT_EQ(a.GetCenter(), b.GetCenter());
    EXPECT_EQ(a.GetRadius(), b.GetRadius());
    EXPECT_EQ(a.GetStartPoint(), b.GetStartPoint());
    EXPECT_EQ(a.GetEndPoint(), b.GetEndPoint());
}

// The arc meets the circle k at `at` tangentially, both running the same way there.
void ExpectContinuesCircle(const CCircle& arc, const CVertex& at, bool atEnd, const CCircle& k)
{
    EXPECT_NEAR((at - k.GetCenter()).Length(), std::fabs(k.GetRadius()), 1e-9);
    const CVektor mine = (atEnd ? arc.GetEndTangent() : arc.GetStartTangent()).Normalized();
    // The probe has k's centre and signed radius but starts at the contact point, so its start
    // tangent is k's direction of travel there. Using k's own start tangent would give the
    // direction at a different point.
    CCircle probe(k.GetCenter(), k.GetRadius());
    probe.SetStartPoint(at);
    const CVektor theirs = probe.GetStartTangent().Normalized();
    // A product of +1 is required, not just magnitude 1: a tangential contact with opposite
    // directions gives -1 and fails.
    EXPECT_NEAR(mine.Dot(theirs), 1.0, 1e-9);
}

// The arc meets the line at `at` moving along the line's direction.
void ExpectFollowsLine(const CCircle& arc, const CVertex& at, bool atEnd, const SLine& line)
{
    EXPECT_NEAR(DistancePointLine(line, at), 0.0, 1e-9);
    const CVektor mine = (atEnd ? arc.GetEndTangent() : arc.GetStartTangent()).Normalized();
    // Only the arc's tangent is normalized here, so the line passed in must have a direction of
    // unit length.
    EXPECT_NEAR(mine.Dot(line.direction), 1.0, 1e-9);
}

TEST(ArcConstructions, ThreePoints)
{
    // Three points yield a full circle: start and end coincide at angle 0, whichever point was
    // given first. The order of the points only sets the sign of the radius, as the clockwise case
    // shows, where the first point is (-1, 0, 0) but the start is (1, 0, 0).
    const CCircle ccw(CVertex(1, 0, 0), CVertex(0, 1, 0), CVertex(-1, 0, 0));
    ExpectArc(ccw, {0, 0, 0}, 1, {1, 0, 0}, {1, 0, 0});
    const CCircle cw(CVertex(-1, 0, 0), CVertex(0, 1, 0), CVertex(1, 0, 0));
    ExpectArc(cw, {0, 0, 0}, -1, {1, 0, 0}, {1, 0, 0});
    const CCircle offCentre(CVertex(3, 1, 0), CVertex(1, 3, 0), CVertex(-1, 1, 0));
    ExpectArc(offCentre, {1, 1, 0}, 2, {3, 1, 0}, {3, 1, 0});
}

TEST(ArcConstructions, TangentStartAndEnd)
{
    // The centre lies on the normal through the start point, here the y axis. A target left of the
    // tangent gives a positive radius, one to the right a negative radius.
    ExpectArc(CCircle(CVertex(0, 0, 0), CVektor(1, 0, 0), CVertex(1, 1, 0)), {0, 1, 0}, 1, {0, 0, 0}, {1, 1, 0});
    ExpectArc(CCircle(CVertex(0, 0, 0), CVektor(1, 0, 0), CVertex(1, -1, 0)), {0, -1, 0}, -1, {0, 0, 0}, {1, -1, 0});
    // With the tangent as last argument it applies to the end point: arriving at (1, 0, 0) while
    // heading down means running clockwise round the origin.
    const CCircle end(CVertex(0, 1, 0), CVertex(1, 0, 0), CVektor(0, -1, 0));
    ExpectArc(end, {0, 0, 0}, -1, {0, 1, 0}, {1, 0, 0});
    EXPECT_EQ(end.GetEndTangent().Normalized(), CVektor(0, -1, 0));
    // An end on the tangent line: no arc, an invalid one without NaN.
    const CCircle straight(CVertex(0, 0, 0), CVektor(1, 0, 0), CVertex(5, 0, 0));
    EXPECT_FALSE(straight.IsValid());
    EXPECT_TRUE(std::isfinite(straight.GetCenter().x) && std::isfinite(straight.GetRadius()));
}

TEST(ArcConstructions, TangentToAndFromLines)
{
    const SLine vertical{{3, -7, 0}, {0, 1, 0}};
    // The tangent has length 2, but only its direction counts. The centre (0, r, 0) must be r away
    // from the line x = 3, which gives r = 3.
    const CCircle toLine(CVertex(0, 0, 0), CVektor(2, 0, 0), vertical);
    ExpectArc(toLine, {0, 3, 0}, 3, {0, 0, 0}, {3, 3, 0});
    ExpectFollowsLine(toLine, toLine.GetEndPoint(), true, vertical);

    const SLine xAxis{{0, 0, 0}, {1, 0, 0}};
    // With the line first, point and tangent describe the end of the arc. Heading up at (3, 3, 0)
    // puts the centre at (3 - r, 3, 0), and touching the x axis requires r = 3.
    const CCircle fromLine(xAxis, CVertex(3, 3, 0), CVektor(0, 1, 0));
    ExpectArc(fromLine, {0, 3, 0}, 3, {0, 0, 0}, {3, 3, 0});
    ExpectFollowsLine(fromLine, fromLine.GetStartPoint(), false, xAxis);
    // From the right of the line the arc turns clockwise.
    const CCircle right(CVertex(0, 0, 0), CVektor(1, 0, 0), SLine{{3, 7, 0}, {0, -1, 0}});
    ExpectArc(right, {0, -3, 0}, -3, {0, 0, 0}, {3, -3, 0});
}

TEST(ArcConstructions, TangentToAndFromCircles)
{
    const CCircle k({5, 3, 0}, 1.0);
    const CCircle toCircle(CVertex(0, 0, 0), CVektor(1, 0, 0), k);
    // The centre is (0, r, 0), and since both curves turn the same way the centres are r - 1
    // apart: 25 + (r - 3)^2 = (r - 1)^2 gives r = 33 / 4 = 8.25.
    EXPECT_NEAR(toCircle.GetRadius(), 8.25, 1e-12);
    ExpectNear(toCircle.GetCenter(), {0, 8.25, 0});
    EXPECT_EQ(toCircle.GetStartPoint(), CVertex(0, 0, 0));
    ExpectContinuesCircle(toCircle, toCircle.GetEndPoint(), true, k);
    EXPECT_TRUE(toCircle.IsValid());

    // The start point inside the circle: the arc touches it from inside.
    const CCircle big({0, 0, 0}, 5.0);
    // The centre is (1 - r, 0, 0) and must lie 5 - r from the origin, so r = 3 and the contact is
    // at (-5, 0, 0).
    const CCircle inside(CVertex(1, 0, 0), CVektor(0, 1, 0), big);
    EXPECT_EQ(inside.GetStartPoint(), CVertex(1, 0, 0));
    ExpectContinuesCircle(inside, inside.GetEndPoint(), true, big);
    EXPECT_NEAR((inside.GetCenter() - big.GetCenter()).Length(), 5 - std::fabs(inside.GetRadius()), 1e-9);

    // The conditions lead to the same circle as for toCircle, but the arc covers the other part of
    // it: from the contact point round to the origin.
    const CCircle fromCircle(k, CVertex(0, 0, 0), CVektor(1, 0, 0));
    EXPECT_EQ(fromCircle.GetEndPoint(), CVertex(0, 0, 0));
    ExpectContinuesCircle(fromCircle, fromCircle.GetStartPoint(), false, k);
    EXPECT_NEAR(fromCircle.GetEndTangent().Normalized().Dot({1, 0, 0}), 1.0, 1e-12);
}

TEST(ArcConstructions, GivenRadiusFromAndToPointsAndLines)
{
    const SLine xAxis{{0, 0, 0}, {1, 0, 0}};
    const double h = kSqrt3 / 2;
    // The centre must be 1 above the axis and 1 away from (0, 1.5, 0), so x = +h or -h with h =
    // sqrt(1 - 0.25). The choice +h gives a sweep of 120 degrees; -h would give 240.
    const CCircle pointToLine(CVertex(0, 1.5, 0), xAxis, 1.0);
    ExpectArc(pointToLine, {h, 1, 0}, 1, {0, 1.5, 0}, {h, 0, 0});
    ExpectFollowsLine(pointToLine, pointToLine.GetEndPoint(), true, xAxis);
    // In the opposite direction -h is the candidate with the 120 degree sweep.
    const CCircle lineToPoint(xAxis, CVertex(0, 1.5, 0), 1.0);
    ExpectArc(lineToPoint, {-h, 1, 0}, 1, {-h, 0, 0}, {0, 1.5, 0});
    ExpectFollowsLine(lineToPoint, lineToPoint.GetStartPoint(), false, xAxis);

    // Half the chord is 1, so the centre is sqrt(4 - 1) off it: to the left of the way from start
    // to end for a positive radius, to the right for a negative one. The sweep is 60 degrees.
    ExpectArc(CCircle(CVertex(-1, 0, 0), CVertex(1, 0, 0), 2.0), {0, kSqrt3, 0}, 2, {-1, 0, 0}, {1, 0, 0});
    EXPECT_NEAR(CCircle(CVertex(-1, 0, 0), CVertex(1, 0, 0), 2.0).GetSweepAngle(), std::acos(-1.0) / 3, 1e-12);
    ExpectArc(CCircle(CVertex(-1, 0, 0), CVertex(1, 0, 0), -2.0), {0, -kSqrt3, 0}, -2, {-1, 0, 0}, {1, 0, 0});
    // The points are 2 apart but a radius of 0.5 spans only 1. The centre is then set one radius
    // from the start towards the end, which leaves the end 1.5 away from it, so the arc keeps its
    // data but is not valid.
    const CCircle outOfReach(CVertex(-1, 0, 0), CVertex(1, 0, 0), 0.5);
    ExpectArc(outOfReach, {-0.5, 0, 0}, 0.5, {-1, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(outOfReach.IsValid());
}

TEST(ArcConstructions, FilletsBetweenLines)
{
    const SLine l1{{0, 0, 0}, {1, 0, 0}};
    const SLine l2{{5, 0, 0}, {0, 1, 0}};
    // The centre is the crossing of both lines shifted sideways by the radius, to the left for a
    // positive one: y = 1 and x = 4. With -1 both shift to the right, giving (6, -1, 0).
    ExpectArc(CCircle(l1, l2, 1.0), {4, 1, 0}, 1, {4, 0, 0}, {5, 1, 0});
    ExpectArc(CCircle(l1, l2, -1.0), {6, -1, 0}, -1, {6, 0, 0}, {5, -1, 0});
    // Offsets meeting 3e-7 off the y axis: the centre lands exactly on it.
    const SLine l3{{1 + 3e-7, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(CCircle(l1, l3, 1.0).GetCenter().x, 0.0);
    // Parallel lines: an arc, however meaningless, without NaN.
    const CCircle parallel(l1, SLine{{0, 5, 0}, {1, 0, 0}}, 1.0);
    EXPECT_TRUE(std::isfinite(parallel.GetCenter().x) && std::isfinite(parallel.GetEndPoint().y));
}

TEST(ArcConstructions, FilletsWithCircles)
{
    const CCircle k1({0, 0, 0}, 1.0), k2({3, 0, 0}, 1.0);
    const double h = std::sqrt(1.75);
    const CCircle twoCircles(k1, k2, -1.0);
    // A clockwise arc between counter-clockwise circles touches them from outside, so its centre
    // is 1 + 1 = 2 from both: x = 1.5 and y = -sqrt(4 - 2.25). With equal radii the contacts lie
    // halfway between the centres.
    ExpectArc(twoCircles, {1.5, -h, 0}, -1, {0.75, -h / 2, 0}, {2.25, -h / 2, 0});

    // Line into a circle and circle into a line: tangent to both, on the given side.
    const SLine xAxis{{0, 0, 0}, {1, 0, 0}};
    const CCircle k({6, 2.5, 0}, 3.0);
    // The arc lies inside k, so its centre is 3 - 1 = 2 from k's centre and 1 above the axis. The
    // height difference of 1.5 leaves x = 6 +- sqrt(4 - 2.25); the order of the arguments picks
    // one of the two, as the checks on x below show.
    const CCircle lineToCircle(xAxis, k, 1.0);
    EXPECT_EQ(lineToCircle.GetRadius(), 1.0);
    EXPECT_NEAR(DistancePointLine(xAxis, lineToCircle.GetCenter()), 1.0, 1e-12);
    ExpectFollowsLine(lineToCircle, lineToCircle.GetStartPoint(), false, xAxis);
    EXPECT_NEAR((lineToCircle.GetEndPoint() - k.GetCenter()).Length(), 3.0, 1e-12);
    EXPECT_NEAR((lineToCircle.GetCenter() - k.GetCenter()).Length(), 2.0, 1e-12);

    const CCircle circleToLine(k, xAxis, 1.0);
    EXPECT_NEAR(circleToLine.GetCenter().x, 6 - std::sqrt(1.75), 1e-12); // the nearer crossing
    EXPECT_NEAR(DistancePointLine(xAxis, circleToLine.GetCenter()), 1.0, 1e-12);
    ExpectFollowsLine(circleToLine, circleToLine.GetEndPoint(), true, xAxis);
    EXPECT_NEAR((circleToLine.GetStartPoint() - k.GetCenter()).Length(), 3.0, 1e-12);
    EXPECT_NEAR(lineToCircle.GetCenter().x, 6 + std::sqrt(1.75), 1e-12); // the farther crossing

    // Radius forms between a point and a circle touch the circle.
    const CCircle k5({5, 0, 0}, 2.0);
    const CCircle pointToCircle(CVertex(0, 0, 0), k5, -2.0);
    EXPECT_NEAR((pointToCircle.GetCenter() - CVertex(0, 0, 0)).Length(), 2.0, 1e-12);
    // Opposite senses touch from outside, so the centres are 2 + 2 = 4 apart.
    EXPECT_NEAR((pointToCircle.GetCenter() - k5.GetCenter()).Length(), 4.0, 1e-12);
    EXPECT_NEAR((pointToCircle.GetEndPoint() - k5.GetCenter()).Length(), 2.0, 1e-12);
    const CCircle circleToPoint(k5, CVertex(0, 0, 0), -2.0);
    EXPECT_EQ(circleToPoint.GetEndPoint(), CVertex(0, 0, 0));
    EXPECT_NEAR((circleToPoint.GetCenter() - CVertex(0, 0, 0)).Length(), 2.0, 1e-12);
    EXPECT_NEAR((circleToPoint.GetStartPoint() - k5.GetCenter()).Length(), 2.0, 1e-12);
}

TEST(ArcConstructions, DispatchingFormsMatchTheDirectOnes)
{
    const CVertex s(0, 1.5, 0), e(3, 1, 0);
    const CGeoVertex vertex(e);
    const CEdge edge({0, 0, 0}, {2, 0, 0});
    const CEdge wall({5, -1, 0}, {5, 4, 0});
    const SLine edgeLine = LineOfGeo(edge);
    const CCircle circle({6, 2.5, 0}, 3.0);
    const CVektor t(1, 0, 0);

    // The casts are needed to reach the overloads that take a CGeo and choose by its kind at run
    // time. Without them an argument such as the circle would bind to the direct overload, and the
    // test would compare that with itself.
    ExpectSameArc(CCircle(s, t, static_cast<const CGeo&>(vertex)), CCircle(s, t, e));
    ExpectSameArc(CCircle(s, t, static_cast<const CGeo&>(wall)), CCircle(s, t, LineOfGeo(wall)));
    ExpectSameArc(CCircle(s, t, static_cast<const CGeo&>(circle)), CCircle(s, t, circle));
    ExpectSameArc(CCircle(static_cast<const CGeo&>(vertex), s, t), CCircle(e, s, t));
    ExpectSameArc(CCircle(static_cast<const CGeo&>(edge), s, t), CCircle(edgeLine, s, t));

    ExpectSameArc(CCircle(s, static_cast<const CGeo&>(vertex), 2.0), CCircle(s, e, 2.0));
    ExpectSameArc(CCircle(s, static_cast<const CGeo&>(edge), 1.0), CCircle(s, edgeLine, 1.0));
    ExpectSameArc(CCircle(edgeLine, static_cast<const CGeo&>(wall), 1.0), CCircle(edgeLine, LineOfGeo(wall), 1.0));
    ExpectSameArc(CCircle(edgeLine, static_cast<const CGeo&>(circle), 1.0), CCircle(edgeLine, circle, 1.0));
    ExpectSameArc(CCircle(circle, static_cast<const CGeo&>(edge), 1.0), CCircle(circle, edgeLine, 1.0));
    ExpectSameArc(CCircle(circle, static_cast<const CGeo&>(vertex), 2.0), CCircle(circle, e, 2.0));

    ExpectSameArc(CCircle(static_cast<const CGeo&>(vertex), static_cast<const CGeo&>(edge), 1.0),
                  CCircle(e, edgeLine, 1.0));
    ExpectSameArc(CCircle(static_cast<const CGeo&>(edge), static_cast<const CGeo&>(wall), 1.0),
                  CCircle(edgeLine, LineOfGeo(wall), 1.0));
    ExpectSameArc(CCircle(static_cast<const CGeo&>(circle), static_cast<const CGeo&>(vertex), 2.0),
                  CCircle(circle, e, 2.0));
    // The named functions take the edges themselves and must agree with the constructors working
    // on the edges' lines.
    ExpectSameArc(CCircle::RadiusFromEdge(edge, circle, 1.0), CCircle(edgeLine, circle, 1.0));
    ExpectSameArc(CCircle::FilletEdgeToEdge(edge, wall, 1.0), CCircle(edgeLine, LineOfGeo(wall), 1.0));

    // Geometry that is no vertex, edge or circle gives the default arc.
    const CPlane plane({0, 0, 0}, {0, 0, 1});
    // One unsuitable argument is enough, in either position: the valid point, edge or tangent
    // beside the plane must leave no trace in the result.
    const CCircle arcs[] = {CCircle(s, plane, 1.0), CCircle(plane, edge, 1.0), CCircle(s, t, static_cast<const CGeo&>(plane)),
                            CCircle(static_cast<const CGeo&>(plane), e, t), CCircle(edgeLine, plane, 1.0)};
    for (const CCircle& arc : arcs) {
        EXPECT_EQ(arc.GetRadius(), 0.0);
        EXPECT_EQ(arc.GetCenter(), CVertex());
        EXPECT_FALSE(arc.IsValid());
    }
}

} // namespace
