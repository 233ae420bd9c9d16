#include "geometry/core/Box.h"
#include "geometry/core/RectClipper.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Polyline = std::vector<CVertex>;

const SBox2D kBox{0, 2, 0, 2};

// True when `actual` is `expected` started at another point (same cyclic order).
bool SameCycle(const Polyline& actual, const Polyline& expected)
{
    if (actual.size() != expected.size())
        return false;
    const std::size_t n = actual.size();
    if (n == 0)
        return true;
    for (std::size_t shift = 0; shift < n; ++shift) {
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i)
            same = actual[(i + shift) % n] == expected[i];
        if (same)
            return true;
    }
    return false;
}

// The clipped polygon of a closed result: its points without the closing repetition.
Polyline OpenCycle(const Polyline& closed)
{
    EXPECT_GE(closed.size(), 2u);
    EXPECT_EQ(closed.front(), closed.back()) << "result is not closed";
    return Polyline(closed.begin(), closed.end() - 1);
}

TEST(ClipPolyline, ClosedPolygonsComeBackClippedAndClosed)
{
    struct Case {
        const char* name;
        Polyline input;
        Polyline expected; // one cycle, without the closing point
    };
    const Case cases[] = {
        {"square over one corner",
         {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}},
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"square around the box",
         {{-1, -1, 0}, {3, -1, 0}, {3, 3, 0}, {-1, 3, 0}, {-1, -1, 0}},
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
        {"triangle cut at the right",
         {{1, 0.5, 0}, {3, 1, 0}, {1, 1.5, 0}, {1, 0.5, 0}},
         {{1, 0.5, 0}, {2, 0.75, 0}, {2, 1.25, 0}, {1, 1.5, 0}}},
    };
    for (const Case& c : cases) {
        Polyline polyline = c.input;
        EXPECT_TRUE(kBox.ClipPolyline(polyline)) << c.name;
        EXPECT_TRUE(SameCycle(OpenCycle(polyline), c.expected)) << c.name;
    }
}

TEST(ClipPolyline, InsideIsLeftUntouchedAndEmptyGivesFalse)
{
    const Polyline inside = {{0.1, 0.3, 1}, {0, 0, 2}, {2, 2, 3}, {1.9999999, 0.7, 4}};
    Polyline polyline = inside;
    EXPECT_FALSE(kBox.ClipPolyline(polyline));
    ASSERT_EQ(polyline.size(), inside.size());
    EXPECT_EQ(std::memcmp(polyline.data(), inside.data(), inside.size() * sizeof(CVertex)), 0);

    Polyline empty;
    EXPECT_FALSE(kBox.ClipPolyline(empty));
    EXPECT_TRUE(empty.empty());
}

TEST(ClipPolyline, WhollyOutsideComesBackEmpty)
{
    Polyline beyondRight = {{3, 0, 0}, {4, 1, 0}, {5, 0, 0}};
    EXPECT_TRUE(kBox.ClipPolyline(beyondRight));
    EXPECT_TRUE(beyondRight.empty());

    Polyline belowCorner = {{3, 1, 0}, {1, -3, 0}, {4, -1, 0}}; // crosses x = 2 below the box
    EXPECT_TRUE(kBox.ClipPolyline(belowCorner));
    EXPECT_TRUE(belowCorner.empty());
}

TEST(ClipPolyline, OpenInputIsClippedAsAPolygonAndStaysOpen)
{
    // The closing segment (back from (1,4) to (1,1)) is clipped like the others.
    const Polyline input = {{1, 1, 0}, {3, 1, 0}, {1, 4, 0}};
    Polyline clipped;
    EXPECT_TRUE(kBox.ClipPolyline(input, clipped));
    EXPECT_TRUE(SameCycle(clipped, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}));

    Polyline untouched = {{9, 9, 9}};
    EXPECT_FALSE(kBox.ClipPolyline(Polyline{{1, 1, 0}, {1.5, 1, 0}}, untouched));
    EXPECT_EQ(untouched, (Polyline{{9, 9, 9}}));
}

TEST(CRectClipper, CrossingsCarryZOfThePreviousPoint)
{
    Polyline sink;
    CRectClipper clipper(SBox2D{-5, 1, -5, 5}, sink);
    clipper.AddPoint(CVertex(0, 0, 5));
    clipper.AddPoint(CVertex(2, 0, 9));
    EXPECT_TRUE(clipper.Flush());
    // Going out at x = 1 carries z = 5; coming back on the closing segment carries z = 9.
    EXPECT_TRUE(SameCycle(sink, {{0, 0, 5}, {1, 0, 5}, {1, 0, 9}}));
}

TEST(CRectClipper, OutputStartsAtALaterPointOfTheInputCycle)
{
    Polyline sink;
    CRectClipper clipper(kBox, sink);
    const Polyline input = {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}};
    for (const CVertex& p : input)
        clipper.AddPoint(p);
    EXPECT_FALSE(clipper.Flush());
    // Each of the four stages holds its first point back until the flush: a shift by four.
    EXPECT_EQ(sink, (Polyline{input[1], input[2], input[0]}));
}

} // namespace
