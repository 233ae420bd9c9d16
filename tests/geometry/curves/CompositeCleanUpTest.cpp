#include "geometry/curves/Composite.h"

#include "foundation/Output.h"
#include "foundation/events/UITaskQueue.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Edge.h"
#include "geometry/GeoExpect.h"
#include "geometry/curves/CompositeKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

namespace {

// The texts the clean-up hands to the diagnostics hook while f runs.
template <class F>
std::vector<CString> Diagnostics(F&& f)
{
    RunUITasks();
    std::vector<CString> lines;
    SetOutputCallback([&lines](std::int32_t, const CString& text) { lines.push_back(text); });
    f();
    RunUITasks();
    SetOutputCallback({});
    return lines;
}

// Edge along +x to the origin, a counter-clockwise arc of the radius turning by `turn`
// (several pieces of equal turn when asked), and a long edge going on tangentially.
CComposite EdgeArcsEdge(double radius, double turn, int pieces = 1)
{
    CComposite c;
    c.Add(std::make_unique<CEdge>(CVertex(-10, 0, 0), CVertex(0, 0, 0)));
    const CVertex centre(0, radius, 0);
    for (int i = 0; i < pieces; ++i) {
        const double a0 = -std::numbers::pi / 2 + turn * i / pieces;
        const double a1 = -std::numbers::pi / 2 + turn * (i + 1) / pieces;
        c.Add(std::make_unique<CCircle>(centre, radius, a0, a1));
    }
    const CVertex end = c.GetEndPoint();
    c.Add(std::make_unique<CEdge>(end, end + CVektor(std::cos(turn), std::sin(turn), 0) * 10.0));
    return c;
}

TEST(CompositeCleanUp, RemovesMarkersAndMergesCollinearEdges)
{
    CComposite c(std::vector<CVertex>{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {3, 1, 0}});
    c.InsertAt(1, std::make_unique<CGeoVertex>(CVertex(1, 0, 0)));
    c.GetAt(0)->SetStartId(4);
    c.CleanUp();
    ASSERT_EQ(Kinds(c), "EE");
    ExpectNear(c.GetAt(0)->GetEndPoint(), {3, 0, 0});
    EXPECT_EQ(c.GetAt(0)->GetStartId(), 4);
}

TEST(CompositeCleanUp, RefitsAShortArc)
{
    // Length 0.001, turning 0.5 rad: radius 0.002, refitted to 0.002002 / 0.5.
    CComposite c = EdgeArcsEdge(0.002, 0.5);
    ASSERT_NEAR(c.GetAt(1)->GetLength(), 0.001, 1e-15);
    c.GetAt(1)->SetIdent(3);
    const auto lines = Diagnostics([&c] { c.CleanUp(); });
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(Kinds(c), "EAE");
    EXPECT_NEAR(c.GetAt(1)->GetRadius(), 0.004004, 1e-12);
    EXPECT_NEAR(c.GetAt(1)->GetLength(), 0.002002, 1e-12);
    EXPECT_EQ(c.GetAt(1)->GetIdent(), 3);
    ExpectNear(c.GetAt(0)->GetEndPoint(), c.GetAt(1)->GetStartPoint(), 1e-12);
    ExpectNear(c.GetAt(1)->GetEndPoint(), c.GetAt(2)->GetStartPoint(), 1e-12);
    EXPECT_NEAR(c.GetAt(0)->GetEndPoint().y, 0.0, 1e-15);
}

TEST(CompositeCleanUp, TwoShortArcsBecomeACornerWithAFillet)
{
    // Two arcs of radius 0.003 turning 0.3 rad each (length 0.0009).
    CComposite c = EdgeArcsEdge(0.003, 0.6, 2);
    ASSERT_EQ(Kinds(c), "EAAE");
    c.CleanUp();
    ASSERT_EQ(Kinds(c), "EAE");
    const double radius = 0.002002 / 0.6;
    EXPECT_NEAR(c.GetAt(1)->GetRadius(), radius, 1e-12);
    // The fillet sits in the corner of the run's outer tangents.
    const double tangentLength = radius * std::tan(0.3);
    const CVertex x(0.003 * std::tan(0.3), 0, 0);
    ExpectNear(c.GetAt(0)->GetEndPoint(), x - CVektor(tangentLength, 0, 0), 1e-12);
    ExpectNear(c.GetAt(2)->GetStartPoint(), x + CVektor(std::cos(0.6), std::sin(0.6), 0) * tangentLength, 1e-12);
    ExpectNear(c.GetAt(2)->GetEndPoint(), EdgeArcsEdge(0.003, 0.6, 2).GetEndPoint(), 1e-12);
}

TEST(CompositeCleanUp, ShortEdgeAtARealCornerEndsAndIsReportedOnce)
{
    // A step of 0.001 between two long edges at right angles: nothing can absorb it.
    CComposite c(std::vector<CVertex>{{0, 0, 0}, {10, 0, 0}, {10, 0.001, 0}, {20, 0.001, 0}});
    const auto lines = Diagnostics([&c] { c.CleanUp(); });
    ASSERT_EQ(Kinds(c), "EEE");
    ExpectNear(c.GetAt(1)->GetStartPoint(), {10, 0, 0});
    ExpectNear(c.GetAt(1)->GetEndPoint(), {10, 0.001, 0});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].ToUtf8().find("1 short member"), std::string::npos);
}

TEST(CompositeCleanUp, ShortEdgeBetweenArcsIsAbsorbed)
{
    // Arc, edge of 0.001, arc: the edge goes, the arcs are refitted to meet in its middle.
    CComposite c;
    c.Add(std::make_unique<CEdge>(CVertex(-10, -1, 0), CVertex(0, -1, 0)));
    c.Add(std::make_unique<CCircle>(CVertex(0, 0, 0), 1.0, -std::numbers::pi / 2, 0.0));
    c.Add(std::make_unique<CEdge>(CVertex(1, 0, 0), CVertex(1, 0.001, 0)));
    c.Add(std::make_unique<CCircle>(CVertex(0, 0.001, 0), 1.0, 0.0, std::numbers::pi / 2));
    c.Add(std::make_unique<CEdge>(CVertex(0, 1.001, 0), CVertex(-10, 1.001, 0)));
    c.GetAt(2)->SetIdent(8);
    c.CleanUp();
    ASSERT_EQ(Kinds(c), "EAAE");
    ExpectNear(c.GetAt(1)->GetEndPoint(), {1, 0.0005, 0}, 1e-9);
    ExpectNear(c.GetAt(2)->GetStartPoint(), {1, 0.0005, 0}, 1e-9);
    EXPECT_EQ(c.GetAt(1)->GetIdent(), 8);
    for (std::int32_t i = 0; i + 1 < c.GetSize(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(c.GetAt(i)->GetEndPoint(), c.GetAt(i + 1)->GetStartPoint(), 1e-9);
        EXPECT_LT(c.GetAt(i)->GetEndTangent().Angle(c.GetAt(i + 1)->GetStartTangent()), 1e-6);
    }
}

TEST(CompositeCleanUp, GrooveWithTinyCornerRadiiEndsWithoutShortMembers)
{
    // Ten flanks whose corner arcs of radius 0.0008 are shorter than 0.002: each is refitted
    // to an arc just above that length, the chain stays joined and tangent at the arcs.
    std::vector<CVertex> points;
    std::vector<double> radii;
    for (int i = 0; i <= 10; ++i) {
        points.emplace_back(8.0 * i, i % 2 ? 6.0 : 0.0, 0.0);
        radii.push_back(0.0008);
    }
    CComposite c(points, radii);
    ASSERT_EQ(c.GetSize(), 19);
    const auto lines = Diagnostics([&c] { c.CleanUp(); });
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(c.GetSize(), 19);
    for (std::int32_t i = 0; i < c.GetSize(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(c.GetAt(i)->GetLength(), 0.002);
        if (i % 2 == 1) {
            ASSERT_TRUE(c.GetAt(i)->IsCircle());
            EXPECT_NEAR(c.GetAt(i)->GetLength(), 0.002002, 1e-12);
        }
        if (i + 1 < c.GetSize()) {
            ExpectNear(c.GetAt(i)->GetEndPoint(), c.GetAt(i + 1)->GetStartPoint(), 1e-12);
            EXPECT_LT(c.GetAt(i)->GetEndTangent().Angle(c.GetAt(i + 1)->GetStartTangent()), 1e-9);
        }
    }
    ExpectNear(c.GetStartPoint(), {0, 0, 0});
    ExpectNear(c.GetEndPoint(), {80, 0, 0});
}

} // namespace
