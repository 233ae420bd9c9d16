#include "geometry/curves/CurveJoin.h"

#include "geometry/core/GeoVertex.h"
#include "geometry/core/Plane.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"

#include "geometry/GeoExpect.h"
#include "geometry/core/Pi.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// A quarter arc of radius 2 about the origin from (2, 0) to (0, 2), and an edge going on from
// its end: the contour pieces an importer chains.
struct ArcAndEdge {
    CCircle arc{CVertex(0, 0, 0), 2.0, 0.0, kPi / 2};
    CEdge edge{CVertex(0, 2, 0), CVertex(-3, 2, 0)};
};

TEST(JoinCurves, ArcAndEdgeJoinThroughTheArcsBezierForm)
{
    // An arc has no ToBezier (null): the join takes its CCseg form instead of dereferencing it.
    ArcAndEdge f;
    ASSERT_EQ(f.arc.ToBezier(0.01), nullptr);
    const std::unique_ptr<CSpline> joined = JoinCurves(&f.arc, &f.edge, 2, 0.001);
    ASSERT_NE(joined, nullptr);
    ASSERT_TRUE(joined->IsCseg());
    const auto arcSegs = static_cast<const CCseg&>(*f.arc.ToCseg()).GetSegmentCount();
    EXPECT_EQ(joined->GetSegmentCount(), arcSegs + 1);
    ExpectNear(joined->GetStartPoint(), CVertex(2, 0, 0), 1e-9);
    ExpectNear(joined->GetEndPoint(), CVertex(-3, 2, 0), 1e-9);
    ExpectNear(joined->GetPoint(joined->GetT0() + 0.5 * (joined->GetKnots().SpanKnot(arcSegs) - joined->GetT0())),
               CVertex(std::sqrt(2.0), std::sqrt(2.0), 0), 1e-3);
    // The inputs stay as they were.
    ExpectNear(f.edge.GetStartPoint(), CVertex(0, 2, 0));
    ExpectNear(f.arc.GetEndPoint(), CVertex(0, 2, 0), 1e-12);
}

TEST(JoinCurves, RationalPartnerMakesBothNurbsAndKeepsTheArcExact)
{
    ArcAndEdge f;
    const CCnurb exact(f.arc);
    ASSERT_TRUE(exact.IsRational());
    for (const CGeo* arc : {static_cast<const CGeo*>(&exact), static_cast<const CGeo*>(&f.arc)}) {
        SCOPED_TRACE(arc->IsCnurb() ? "CCnurb arc" : "CCircle (ToNurbs)");
        const std::unique_ptr<CSpline> joined =
            JoinCurves(&exact, arc == &exact ? static_cast<const CGeo*>(&f.edge) : arc, 0, 0.001);
        ASSERT_NE(joined, nullptr);
        ASSERT_TRUE(joined->IsCnurb());
        EXPECT_TRUE(joined->IsRational());
        ExpectNear(joined->GetStartPoint(), CVertex(2, 0, 0), 1e-9);
        // Every point of the first piece lies on the circle.
        const double mid = 0.5 * (joined->GetT0() + joined->GetTn());
        for (double s : {0.1, 0.3, 0.45}) {
            const CVertex p = joined->GetPoint(joined->GetT0() + s * (mid - joined->GetT0()));
            EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-9);
        }
    }
}

TEST(JoinCurves, PointAndCurve)
{
    const CCseg line(CVertex(0, 0, 0), CVertex(4, 0, 0));
    struct Row {
        const char* why;
        CVertex point;
        bool pointFirst;
        int segments;
        CVertex start, end;
    } rows[] = {
        {"a point on the start is the start", {5e-7, 0, 0}, true, 1, {0, 0, 0}, {4, 0, 0}},
        {"a point before the start adds a line in front", {-1, 1, 0}, true, 2, {-1, 1, 0}, {4, 0, 0}},
        {"a point on the end is the end", {4, 5e-7, 0}, false, 1, {0, 0, 0}, {4, 0, 0}},
        {"a point after the end adds a line behind", {5, 1, 0}, false, 2, {0, 0, 0}, {5, 1, 0}},
        {"the start does not absorb a point that comes second", {0, 0, 0}, false, 2, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const CGeoVertex point(r.point);
        const std::unique_ptr<CSpline> joined =
            r.pointFirst ? JoinCurves(&point, &line, 0, 1e-6) : JoinCurves(&line, &point, 0, 1e-6);
        ASSERT_NE(joined, nullptr);
        ASSERT_TRUE(joined->IsCseg());
        EXPECT_EQ(joined->GetSegmentCount(), r.segments);
        ExpectNear(joined->GetStartPoint(), r.start, 1e-6);
        ExpectNear(joined->GetEndPoint(), r.end, 1e-6);
    }
}

TEST(JoinCurves, PointWithOtherCurveKinds)
{
    const CGeoVertex far(CVertex(10, 10, 0));
    // An edge and a non-rational NURBS curve are taken as Bezier segments and get the line.
    const CEdge edge(CVertex(0, 0, 0), CVertex(1, 0, 0));
    const CCnurb plain(CVertex(0, 0, 0), CVertex(1, 0, 0));
    for (const CGeo* c : {static_cast<const CGeo*>(&edge), static_cast<const CGeo*>(&plain)}) {
        const std::unique_ptr<CSpline> joined = JoinCurves(c, &far, 0, 1e-6);
        ASSERT_NE(joined, nullptr);
        EXPECT_TRUE(joined->IsCseg());
        EXPECT_EQ(joined->GetSegmentCount(), 2);
        ExpectNear(joined->GetEndPoint(), far.GetStartPoint());
    }
    // A rational curve keeps its form; the point is dropped.
    const CCnurb arc(CVertex(0, 0, 0), 0.0, kPi / 2, 1.0);
    std::unique_ptr<CSpline> joined = JoinCurves(&far, &arc, 0, 1e-6);
    ASSERT_NE(joined, nullptr);
    ASSERT_TRUE(joined->IsCnurb());
    EXPECT_EQ(joined->GetPointCount(), arc.GetPointCount());
    ExpectNear(joined->GetStartPoint(), CVertex(1, 0, 0), 1e-12);
    // An arc has no Bezier form of its own: it gets its CCseg form and the line.
    const CCircle circle(CVertex(0, 0, 0), 1.0, 0.0, kPi / 2);
    joined = JoinCurves(&circle, &far, 0, 1e-6);
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(joined->IsCseg());
    ExpectNear(joined->GetEndPoint(), far.GetStartPoint());
    // Two points: the line between them.
    joined = JoinCurves(&far, &far, 0, 1e-6);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetSegmentCount(), 1);
}

TEST(JoinCurves, MembersThatConvertToNothing)
{
    const CPlane plane(CVertex(0, 0, 0), CVektor(0, 0, 1));
    const CEdge edge(CVertex(0, 0, 0), CVertex(1, 0, 0));
    std::unique_ptr<CSpline> joined = JoinCurves(&plane, &edge, 0, 1e-6);
    ASSERT_NE(joined, nullptr) << "the edge alone";
    EXPECT_EQ(joined->GetSegmentCount(), 1);
    ExpectNear(joined->GetEndPoint(), CVertex(1, 0, 0));
    EXPECT_EQ(JoinCurves(&plane, &plane, 0, 1e-6), nullptr);
    EXPECT_EQ(JoinCurves(nullptr, nullptr, 0, 1e-6), nullptr);
    const CGeoVertex point(CVertex(0, 0, 0));
    EXPECT_EQ(JoinCurves(&point, &plane, 0, 1e-6), nullptr);
    // A rational partner: the plane has no NURBS form either.
    const CCnurb arc(CVertex(0, 0, 0), 0.0, kPi / 2, 1.0);
    joined = JoinCurves(&plane, &arc, 0, 1e-6);
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(joined->IsCnurb());
}

TEST(JoinCurves, PolynomialCurveJoinsAsBezierSegments)
{
    // CCpoly has no ToBezier either; its CCseg form joins. The line a0 = (0,0,0), a1 = (2,0,0).
    CPointGrid coeffs(2, 1);
    coeffs.Cells() = {CVertex(0, 0, 0), CVertex(2, 0, 0)};
    const CCpoly poly(1, coeffs, 1, CKnotenvektor(0, 1));
    const CCseg line(CVertex(2, 0, 0), CVertex(2, 3, 0));
    const std::unique_ptr<CSpline> joined = JoinCurves(&poly, &line, 0, 1e-6);
    ASSERT_NE(joined, nullptr);
    ASSERT_TRUE(joined->IsCseg());
    EXPECT_EQ(joined->GetSegmentCount(), 2);
    ExpectNear(joined->GetStartPoint(), CVertex(0, 0, 0));
    ExpectNear(joined->GetEndPoint(), CVertex(2, 3, 0));
}

} // namespace
