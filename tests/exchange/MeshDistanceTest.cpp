// The nearest-triangle search the round trips measure with: the distance to one triangle in every
// region around it, and the tree's answer against trying every triangle.

#include "tests/exchange/MeshDistance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

using STriangle = CTriangleDistance::STriangle;

TEST(MeshDistance, ATriangleMeasuresFromItsFaceEdgesAndCorners)
{
    const STriangle t = {CVertex(0, 0, 0), CVertex(2, 0, 0), CVertex(0, 2, 0)};
    const STriangle onALine = {CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(3, 0, 0)};
    const STriangle onAPoint = {CVertex(1, 1, 1), CVertex(1, 1, 1), CVertex(1, 1, 1)};
    const struct {
        const STriangle* triangle;
        CVertex p;
        double squared;
    } cases[] = {
        {&t, {0.5, 0.5, 3}, 9},   // over the face
        {&t, {0.5, 0.5, 0}, 0},   // on it
        {&t, {-1, -1, 0}, 2},     // beyond each corner
        {&t, {3, -1, 0}, 2},
        {&t, {-1, 3, 0}, 2},
        {&t, {1, -1, 1}, 2},      // beyond each edge
        {&t, {-1, 1, 0}, 1},
        {&t, {2, 2, 0}, 2},
        {&onALine, {2, 1, 0}, 1}, // corners on one line: the distance to the line piece
        {&onALine, {4, 0, 0}, 1},
        {&onAPoint, {1, 1, 4}, 9},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SquaredTriangleDistance(c.p, *c.triangle), c.squared, 1e-12)
            << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(MeshDistance, TheTreeFindsWhatTryingEveryTriangleFinds)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-100.0, 100.0), size(-5.0, 5.0);
    std::vector<STriangle> triangles;
    for (int i = 0; i < 3000; ++i) {
        const CVertex a(place(random), place(random), place(random) * 0.1); // a flat slab, as parts are
        triangles.push_back({a, a + CVektor(size(random), size(random), size(random)),
                             a + CVektor(size(random), size(random), size(random))});
    }
    triangles.push_back({CVertex(1, 1, 1), CVertex(NAN, 0, 0), CVertex(0, 0, 0)}); // left out
    const CTriangleDistance tree(triangles);
    triangles.pop_back();
    // Each point alone, and the largest distance of them all asked as the round trips ask it:
    // each point starting from the last one's triangle and content with the largest so far.
    double worst = 0.0, worstAlone = 0.0;
    std::uint32_t hint = 0;
    for (int i = 0; i < 500; ++i) {
        // Points among the triangles, and far outside them.
        const double reach = i % 5 == 0 ? 10.0 : 1.0;
        const CVertex p(place(random) * reach, place(random) * reach, place(random) * 0.2);
        double best = std::numeric_limits<double>::infinity();
        for (const STriangle& t : triangles)
            best = std::min(best, SquaredTriangleDistance(p, t));
        ASSERT_EQ(tree.Distance(p), std::sqrt(best)) << i;
        worstAlone = std::max(worstAlone, std::sqrt(best));
        const double d = tree.Distance(p, hint, worst);
        EXPECT_TRUE(d == std::sqrt(best) || (d >= std::sqrt(best) && d <= worst)) << i;
        worst = std::max(worst, d);
    }
    EXPECT_EQ(worst, worstAlone);
    EXPECT_TRUE(std::isinf(CTriangleDistance(std::vector<STriangle>{}).Distance(CVertex(0, 0, 0))));
}

} // namespace
