#include "geometry/curves/Composite.h"

#include "geometry/core/Grid2D.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/GeoExpect.h"
#include "geometry/core/Pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Largest distance of the chain's points from the circle of radius r about the origin.
double DeviationFromCircle(const CComposite& c, double r)
{
    double worst = 0.0;
    for (std::int32_t i = 0; i < c.GetSize(); ++i)
        for (int k = 0; k <= 20; ++k) {
            const CVertex p = c.GetAt(i)->GetPoint(k / 20.0);
            worst = std::max(worst, std::fabs(std::hypot(p.x, p.y) - r));
        }
    return worst;
}

TEST(SplineApproximateByArcs, CubicArcWithinTolerance)
{
    // Cubic pieces of a half circle of radius 10 deviate from it by about 0.0027 per piece:
    // within 0.01 each piece's circle fits the arc.
    CCseg arc(CVertex(0, 0, 0), 0.0, kPi, 10.0);
    arc.SetColor(0x0000FF);
    arc.SetColor2(0x00FF00);
    arc.SetVisible(0);
    const std::unique_ptr<CComposite> chain = arc.ApproximateByArcs(0.01);
    ASSERT_TRUE(chain);
    ASSERT_GE(chain->GetSize(), 1);
    for (std::int32_t i = 0; i < chain->GetSize(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(chain->GetAt(i)->IsCircle());
        EXPECT_NEAR(chain->GetAt(i)->GetRadius(), 10.0, 0.1);
        if (i + 1 < chain->GetSize())
            ExpectNear(chain->GetAt(i)->GetEndPoint(), chain->GetAt(i + 1)->GetStartPoint(), 1e-9);
    }
    ExpectNear(chain->GetStartPoint(), arc.GetStartPoint(), 1e-9);
    ExpectNear(chain->GetEndPoint(), arc.GetEndPoint(), 1e-9);
    EXPECT_LT(DeviationFromCircle(*chain, 10.0), 0.01);
    EXPECT_EQ(chain->GetColor(), 0x0000FFu);
    EXPECT_EQ(chain->GetColor2(), 0x00FF00u);
    EXPECT_EQ(chain->GetVisible(), 0);

    // A tighter tolerance keeps more pieces, each still within it.
    const std::unique_ptr<CComposite> fine = arc.ApproximateByArcs(1e-5);
    EXPECT_GT(fine->GetSize(), chain->GetSize());
    EXPECT_LT(DeviationFromCircle(*fine, 10.0), 0.003);
}

TEST(SplineApproximateByArcs, StraightSpansMergeDownToTwoEdges)
{
    CPointGrid grid(4, 1);
    const CVertex points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 0, 0}};
    for (int i = 0; i < 4; ++i)
        grid(static_cast<std::uint32_t>(i), 0) = points[i];
    const CCseg line(grid, 3, 1); // three collinear straight spans
    // The merging stops when two intervals are left.
    const std::unique_ptr<CComposite> chain = line.ApproximateByArcs(0.01);
    ASSERT_EQ(chain->GetSize(), 2);
    ASSERT_TRUE(chain->GetAt(0)->IsEdge());
    ASSERT_TRUE(chain->GetAt(1)->IsEdge());
    ExpectNear(chain->GetAt(0)->GetEndPoint(), {2, 0, 0});
    ExpectNear(chain->GetEndPoint(), {5, 0, 0});
}

} // namespace
