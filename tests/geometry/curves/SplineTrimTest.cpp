/*
 * Exercises cutting a spline down to the piece between two points, and moving the start of a
 * closed spline to another of its points. Both operations change the curve in place, so the tests
 * read type, name, ends and length back from the same object. A closed curve may be cut across its
 * seam, where end meets start, while an open one is left alone when the points come in reverse
 * order. Square supplies parameters and lengths that can be worked out by hand.
 */
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"

#include "geometry/GeoExpect.h"
#include "geometry/curves/CsegFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>

namespace {

// The unit square from (0, 0) counter-clockwise: closed, parameter = distance travelled.
CCseg Square()
{
    return MakeCseg({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, {1, 1, 1, 1});
}

TEST(TrimBetweenPoints, ClosedCurveAcrossTheSeamKeepsItsClass)
{
    const CCseg square = Square();
    const CCnurb circle(CVertex(0, 0, 0), 0.0, 2 * std::numbers::pi, 1.0);
    std::unique_ptr<CSpline> curves[] = {std::make_unique<CCseg>(square), std::make_unique<CCpoly>(square),
                                         std::make_unique<CCnurb>(square), std::make_unique<CCnurb>(circle)};
    for (auto& c : curves) {
        SCOPED_TRACE(c->GetType());
        ASSERT_TRUE(c->IsClosed(1e-6));
        const bool round = c->IsRational();
        // The square's p1 lies at parameter 1.5 and p2 at 0.5, so the piece from p1 to p2 has to
        // run over the seam at 4 = 0. On the circle they lie a quarter and seven eighths of a turn
        // from the start, so that piece runs forwards without reaching the seam.
        const CVertex p1 = round ? CVertex(0, 1, 0) : CVertex(1, 0.5, 0);
        const CVertex p2 = round ? CVertex(1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0) : CVertex(0.5, 0, 0);
        c->SetName(CString(u"kept"));
        c->SetColor(0x445566);
        const std::int32_t type = c->GetType();
        c->TrimBetweenPoints(p1, p2);
        EXPECT_EQ(c->GetType(), type);
        EXPECT_EQ(c->GetName(), CString(u"kept"));
        EXPECT_EQ(c->GetColor(), 0x445566u);
        ExpectNear(c->GetStartPoint(), p1, 1e-6);
        ExpectNear(c->GetEndPoint(), p2, 1e-6);
        if (round) {
            EXPECT_TRUE(c->IsRational());
            for (int i = 0; i <= 10; ++i) {
                // A polynomial curve cannot follow a circle exactly, so a radius of 1 at eleven
                // evenly spaced parameters shows that the weights came through the cut.
                const CVertex p = c->GetPoint(c->GetT0() + i * (c->GetTn() - c->GetT0()) / 10);
                EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9) << i;
            }
        } else {
            // Over the corners (1, 1), (0, 1) and (0, 0): 0.5 + 1 + 1 + 0.5.
            EXPECT_NEAR(c->GetLength(), 3.0, 1e-9);
            // This point sat at 3.5 before the cut, between p1 and the seam, so finding it again
            // confirms which way round was kept.
            EXPECT_NEAR(c->GetPoint(c->GetParameter(CVertex(0, 0.5, 0))).DistanceTo(CVertex(0, 0.5, 0)), 0.0, 1e-9);
        }
    }
}

TEST(TrimBetweenPoints, OrderOfThePointsAndTheSeam)
{
    // In parameters: 0.5 to 1.5 gives length 1; the seam point could mean 0 or 4 and counts as 4
    // when it is p2, so 4 - 3.5 = 0.5 remains; equal points cut nothing, and the old start stays.
    struct Row {
        const char* why;
        CVertex p1, p2;
        double length;
        CVertex start;
    } rows[] = {
        {"forwards: the piece between", {0.5, 0, 0}, {1, 0.5, 0}, 1.0, {0.5, 0, 0}},
        {"p2 on the seam: the piece up to the end", {0, 0.5, 0}, {0, 0, 0}, 0.5, {0, 0.5, 0}},
        {"the same point twice: whole", {1, 0.5, 0}, {1, 0.5, 0}, 4.0, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        CCseg c = Square();
        c.TrimBetweenPoints(r.p1, r.p2);
        EXPECT_NEAR(c.GetLength(), r.length, 1e-9);
        ExpectNear(c.GetStartPoint(), r.start, 1e-9);
    }
    // An open curve keeps p1 before p2 only.
    CCseg open = MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 1});
    // From 1.5 back to 0.5 nothing is cut. The next call reuses this object and relies on it still
    // being whole.
    open.TrimBetweenPoints(CVertex(1.5, 0, 0), CVertex(0.5, 0, 0));
    EXPECT_NEAR(open.GetLength(), 2.0, 1e-12);
    open.TrimBetweenPoints(CVertex(0.5, 0, 0), CVertex(1.5, 0, 0));
    EXPECT_NEAR(open.GetLength(), 1.0, 1e-12);
}

// A closed curve begun at another of its points: the same curve, now from and to that point.
TEST(StartAt, AClosedCurveBeginsAtThePointAndStaysTheSameCurve)
{
    const CCnurb circle(CVertex(0, 0, 0), 0.0, 2 * std::numbers::pi, 1.0); // from (1, 0, 0)
    struct Row {
        const char* why;
        std::shared_ptr<CSpline> curve;
        CVertex at;          // the new start
        CVertex halfway;     // the point half the parameter range on
        double length;
    } rows[] = {
        {"square, on a side", std::make_shared<CCseg>(Square()), {1, 0.5, 0}, {0, 0.5, 0}, 4.0},
        {"square, at a corner", std::make_shared<CCseg>(Square()), {1, 1, 0}, {0, 0, 0}, 4.0},
        {"circle, a quarter on", std::make_shared<CCnurb>(circle), {0, 1, 0}, {0, -1, 0}, 2 * std::numbers::pi},
        {"circle, at its start: as it was", std::make_shared<CCnurb>(circle), {1, 0, 0}, {-1, 0, 0}, 2 * std::numbers::pi},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        CSpline& c = *r.curve;
        const std::int32_t type = c.GetType();
        c.SetName(CString(u"kept"));
        c.StartAt(r.at);
        EXPECT_EQ(c.GetType(), type);
        EXPECT_EQ(c.GetName(), CString(u"kept"));
        ExpectNear(c.GetStartPoint(), r.at, 1e-9);
        ExpectNear(c.GetEndPoint(), r.at, 1e-9);
        // The length of a rational curve is measured along a polyline: near, not exact.
        const double near = c.IsRational() ? 0.02 : 1e-9;
        EXPECT_NEAR(c.GetLength(), r.length, near);
        if (c.IsRational()) {
            // Round the same circle, the same way: a quarter on lies a quarter turn further.
            for (int i = 0; i <= 8; ++i) {
                const CVertex p = c.GetPoint(c.GetT0() + i * (c.GetTn() - c.GetT0()) / 8);
                EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9) << i;
            }
        }
        const CVertex m = c.GetPoint(c.GetParameter(r.halfway));
        EXPECT_NEAR(m.DistanceTo(r.halfway), 0.0, 1e-9);
        // Half the way round from the new start.
        std::unique_ptr<CGeo> copy = CGeo::Clone(&c);
        auto& firstHalf = dynamic_cast<CSpline&>(*copy);
        // GetPart shortens the curve it is called on, so it works on a clone and c stays whole.
        // For the square begun at (1, 0.5, 0), the half up to (0, 0.5, 0) measures 0.5 + 1 + 0.5 =
        // 2.
        firstHalf.GetPart(c.GetT0(), c.GetParameter(r.halfway));
        EXPECT_NEAR(firstHalf.GetLength(), r.length / 2, near);
    }
    // An open curve is no loop to begin elsewhere.
    CCseg open = MakeCseg({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 1});
    open.StartAt(CVertex(1, 0, 0));
    ExpectNear(open.GetStartPoint(), CVertex(0, 0, 0), 1e-12);
    EXPECT_NEAR(open.GetLength(), 2.0, 1e-12);
}

} // namespace
