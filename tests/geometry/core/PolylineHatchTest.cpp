/*
 * Checks the hatching of a polygon with parallel lines, and the projection helper
 * ProjectionExtent. HatchLines takes a reference point that one of the lines passes through, an
 * angle and a spacing, and returns a flat array in which points 2i and 2i + 1 are the ends of one
 * segment. The table compares whole results, including their order. The other tests cover spacings
 * that give no lines and a reference so far away that line numbers exceed the precision of a
 * double.
 */
#include "geometry/core/PolylineAlgorithms.h"
#include "geometry/core/VertexArray.h"

#include "geometry/GeoExpect.h"
#include "PolyPoints.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

TEST(PolylineHatch, PairsOfEveryLineThroughThePolygon)
{
    struct Case {
        const char* why;
        CVertexArray polygon;
        CVertex reference;
        double angle;
        double spacing;
        CVertexArray pairs;
    };
    // The lines lie at y = 0.1 + 0.25k. Only k = 0 to 3 meet the square, since k = -1 gives -0.15
    // and k = 4 gives 1.1.
    const CVertexArray squarePairs = Poly({{0, 0.1, 0}, {1, 0.1, 0}, {0, 0.35, 0}, {1, 0.35, 0},
                                           {0, 0.6, 0}, {1, 0.6, 0}, {0, 0.85, 0}, {1, 0.85, 0}});
    // Lines that only touch a tip give no pair. In the first restart case y = 0 and y = 1 meet the
    // polygon in one vertex each, while y = 0.25 enters on the edge from (1, 1) to (0.25, 0) at x
    // = 0.25 + 0.75 * 0.25 = 0.4375.
    const Case cases[] = {
        {"horizontal lines through the reference", kUnitSquare, {0, 0.1, 0}, 0.0, 0.25, squarePairs},
        {"the reference's place along the lines does not matter", kUnitSquare, {100, 0.1, 0}, 0.0, 0.25,
         squarePairs},
        {"vertical lines, ordered along the normal (-1, 0)", kUnitSquare, {0.1, 0, 0}, std::numbers::pi / 2, 0.25,
         Poly({{0.85, 0, 0}, {0.85, 1, 0}, {0.6, 0, 0}, {0.6, 1, 0}, {0.35, 0, 0}, {0.35, 1, 0},
               {0.1, 0, 0}, {0.1, 1, 0}})},
        {"a line leaving and re-entering a notch gives two pairs",
         Poly({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {2, 2, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}}),
         {0, 0.5, 0}, 0.0, 1.0,
         Poly({{0, 0.5, 0}, {3, 0.5, 0}, {0, 1.5, 0}, {1, 1.5, 0}, {2, 1.5, 0}, {3, 1.5, 0}})},
        {"the restart after a crossing lands on a vertex where no further crossing is found: the line ends",
         Poly({{0.25, 0, 0}, {0.751, 0.25, 0}, {0.75, 0.25, 0}, {1, 0.5, 0}, {1, 1, 0}, {0.25, 0, 0}}),
         {0, 0, 0}, 0.0, 0.25,
         Poly({{0.4375, 0.25, 0}, {0.75, 0.25, 0}, {0.625, 0.5, 0}, {1, 0.5, 0}, {0.8125, 0.75, 0}, {1, 0.75, 0}})},
        {"the same inside the polygon: no segment runs on past the polygon",
         Poly({{0.25, 0.5, 0}, {0.251, 0.5, 0}, {0.75, 0.75, 0}, {0.001, 1, 0}, {0.5, 0.75, 0}, {0.25, 0.5, 0}}),
         {0, 0, 0}, 0.0, 0.25, Poly({{0.5, 0.75, 0}, {0.75, 0.75, 0}})},
        {"a crossing where the edge search cut the slanted edge is kept (y = 1.25 from 0.75 to 1.1)",
         Poly({{1.25, 1.5, 0}, {0.5, 0.25, 0}, {0.75, 1.25, 0}, {0.75, 1.75, 0}, {1.25, 1.5, 0}}), {0, 0, 0}, 0.0,
         0.25,
         Poly({{0.5625, 0.5, 0}, {0.65, 0.5, 0}, {0.625, 0.75, 0}, {0.8, 0.75, 0}, {0.6875, 1, 0}, {0.95, 1, 0},
               {0.75, 1.25, 0}, {1.1, 1.25, 0}, {0.75, 1.5, 0}, {1.25, 1.5, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::unique_ptr<CVertexArray> hatch = CVertexArray::HatchLines(c.polygon, c.reference, c.angle, c.spacing);
        ASSERT_TRUE(hatch);
        EXPECT_EQ(hatch->GetGrowBy(), 10);
        // Guards the indexing of c.pairs in the loop below.
        ASSERT_EQ(hatch->GetSize(), c.pairs.GetSize());
        for (std::int64_t i = 0; i < hatch->GetSize(); ++i)
            ExpectNear((*hatch)[i], c.pairs[i], 1e-12);
    }
}

// Unusable input still yields an array, an empty one, and not a null pointer. NaN needs its own
// case because it fails every ordered comparison, so a test like spacing <= 0 does not catch it.
TEST(PolylineHatch, UnusableSpacingGivesNoLines)
{
    // A spacing of 1e-9 would ask for 10^9 lines across the unit square.
    for (double spacing : {0.0, -0.25, std::nan(""), 1e-9}) {
        SCOPED_TRACE(spacing);
        const std::unique_ptr<CVertexArray> hatch = CVertexArray::HatchLines(kUnitSquare, {0, 0, 0}, 0.0, spacing);
        ASSERT_TRUE(hatch);
        EXPECT_TRUE(hatch->IsEmpty());
    }
}

TEST(PolylineHatch, FarReferenceEnds)
{
    // Line indices near 1e18, where adding 1 to a double changes nothing: the lines are still
    // counted off, and they land on the polygon's box.
    const CVertexArray square = Poly({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}});
    // The first line to meet the square has an index of about 1e17 / 0.1 = 1e18, where
    // neighbouring doubles are 128 apart.
    const std::unique_ptr<CVertexArray> hatch = CVertexArray::HatchLines(square, {0, -1e17, 0}, 0.0, 0.1);
    ASSERT_TRUE(hatch);
    EXPECT_FALSE(hatch->IsEmpty());
    // Doubles near 1e17 are 16 apart, so exact heights 0.1 apart cannot be expected here; only the
    // box is checked.
    for (const CVertex& p : *hatch)
        EXPECT_TRUE(p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 100) << p.x << " " << p.y;
}

TEST(PolylineHatch, ProjectionExtentScalesTheUnitDirection)
{
    // Along y the points project to 2, 0 and -1. The direction (0, 2, 0) has to be normalised
    // first, or the extremes would come out as -2 and 4.
    const CVertex pts[] = {{1, 2, 0}, {-3, 0, 5}, {2, -1, 1}};
    const auto [low, high] = ProjectionExtent({0, 2, 0}, pts);
    ExpectNear(low, {0, -1, 0});
    ExpectNear(high, {0, 2, 0});
    // Without points the extremes keep their start values, so low lies above high, which no real
    // set of points produces.
    const auto [none, noneHigh] = ProjectionExtent({1, 0, 0}, {});
    EXPECT_EQ(none.x, DBL_MAX);
    EXPECT_EQ(noneHigh.x, -DBL_MAX);
}
