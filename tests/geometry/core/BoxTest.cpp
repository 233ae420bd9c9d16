/*
 * Checks the axis-aligned boxes in 2D and 3D: how they are built and merged, what they contain,
 * which chords they meet and how they follow a matrix. Box values are listed as min and max per
 * axis, x first. The empty box, with min above max, runs through several tests as the special case
 * that contains nothing and meets no chord.
 */
#include "geometry/core/Box.h"
#include "geometry/core/Matrix.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

const SBox3D kUnitBox{0, 1, 0, 1, 0, 1};

TEST(SBox3D, EmptyFromPointsAndFromTwoPoints)
{
    // With min at DBL_MAX and max at -DBL_MAX, a first point or box that is merged in replaces
    // every bound, so no separate flag for emptiness is needed here.
    const SBox3D empty = SBox3D::OfPoints({});
    EXPECT_EQ(empty.xmin, DBL_MAX);
    EXPECT_EQ(empty.xmax, -DBL_MAX);
    EXPECT_EQ(empty.zmin, DBL_MAX);
    EXPECT_EQ(empty.zmax, -DBL_MAX);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty, SBox3D());

    // The bounds are ordered per axis: y comes as 5 then 2 and is stored as 2 to 5.
    EXPECT_EQ(SBox3D::FromTwoPoints(CVertex(1, 5, 3), CVertex(4, 2, 3)), (SBox3D{1, 4, 2, 5, 3, 3}));

    const std::vector<CVertex> points = {{1, 2, 3}, {-1, 5, 0}, {2, 0, 1}};
    EXPECT_EQ(SBox3D::OfPoints(points), (SBox3D{-1, 2, 0, 5, 0, 3}));
    EXPECT_EQ(SBox2D::OfPoints(points), (SBox2D{-1, 2, 0, 5}));
    EXPECT_TRUE(SBox2D::OfPoints({}).IsEmpty());

    SBox3D merged = SBox3D::OfPoints(points);
    merged.Add(SBox3D{0, 9, 0, 1, -4, 0});
    EXPECT_EQ(merged, (SBox3D{-1, 9, 0, 5, -4, 3}));
    merged.Add(SBox3D()); // merging the empty box changes nothing
    EXPECT_EQ(merged, (SBox3D{-1, 9, 0, 5, -4, 3}));
}

TEST(SBox3D, ContainmentIsClosed)
{
    EXPECT_TRUE(kUnitBox.Contains(CVertex(1, 1, 1)));
    EXPECT_TRUE(kUnitBox.Contains(CVertex(0, 0.5, 0)));
    // No tolerance is applied, so a point 1e-7 beyond a face is already outside.
    EXPECT_FALSE(kUnitBox.Contains(CVertex(1.0000001, 0.5, 0.5)));
    EXPECT_FALSE(SBox3D().Contains(CVertex()));
    EXPECT_TRUE((SBox2D{0, 1, 0, 1}).Contains(CVertex(1, 0, 99)));
}

TEST(SBox3D, ChordTest)
{
    struct Case {
        CVertex a;
        CVertex b;
        bool hit;
    };
    // The corner case follows x + y = 2 at z = 1 and meets the box only at its midpoint; with 2.1
    // the midpoint is (1.05, 1.05, 1). In the last case x allows the parameters 0.5 to 1 and z
    // allows 1/3 to 2/3, so 0.5 to 2/3 remains.
    const Case cases[] = {
        {{-1, 0.5, 0.5}, {2, 0.5, 0.5}, true},   // through two faces
        {{-1, 2, 0}, {2, 2, 0}, false},          // passes above
        {{2, 0, 1}, {0, 2, 1}, true},            // touches only the corner (1, 1, 1)
        {{2.1, 0, 1}, {0, 2.1, 1}, false},       // misses the corner
        {{0.5, 0.5, 0.5}, {0.6, 0.6, 0.6}, true}, // wholly inside
        {{0.5, 0.5, 0.5}, {5, -3, 9}, true},     // one end inside
        {{-1, -1, -1}, {2, 2, 2}, true},         // diagonal through
        {{2, 2, 2}, {3, -1, 0.5}, false},        // outside, on two sides in turn
        {{-1, 0.5, 2}, {1, 0.5, -1}, true},      // clipped at x = 0, then at z = 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnitBox.IntersectsChord(c.a, c.b), c.hit) << c.a.x << "," << c.a.y << "," << c.a.z;
        // Swapping the ends must not change the answer.
        EXPECT_EQ(kUnitBox.IntersectsChord(c.b, c.a), c.hit) << "reversed";
    }
    EXPECT_FALSE(SBox3D().IntersectsChord(CVertex(-1, -1, -1), CVertex(1, 1, 1)));

    // The curve form takes the chord from the start point to the end point.
    struct Chord {
        CVertex GetStartPoint() const { return {-1, 0.5, 0.5}; }
        CVertex GetEndPoint() const { return {2, 0.5, 0.5}; }
    };
    // Chord derives from nothing: the two point getters are enough for this overload.
    EXPECT_TRUE(kUnitBox.IntersectsChord(Chord()));

    // In 2D z is not tested.
    const SBox2D square{0, 1, 0, 1};
    EXPECT_TRUE(square.IntersectsChord(CVertex(-1, 0.5, 50), CVertex(2, 0.5, -50)));
    EXPECT_FALSE(square.IntersectsChord(CVertex(-1, 2, 0), CVertex(2, 2, 0)));
    EXPECT_TRUE(square.IntersectsChord(CVertex(2, 0, 7), CVertex(0, 2, 7)));
}

TEST(SBox3D, TransformBoundsTheMovedCorners)
{
    CMatrix m = CMatrix::Identity4();
    m.Translate(CVektor(10, 0, 0));
    // The rotation, though added last, acts first: the unit square turned by 45 degrees spans -r/2
    // to r/2 in x and 0 to r in y, and the shift then adds 10 to x. The new box encloses the
    // turned corners, so it is wider than the old one.
    m.Rotate(CVektor(0, 0, 1), std::numbers::pi / 4);
    SBox3D box = kUnitBox;
    box.Transform(m);
    const double r = std::sqrt(2.0);
    EXPECT_NEAR(box.xmin, 10 - r / 2, 1e-15);
    EXPECT_NEAR(box.xmax, 10 + r / 2, 1e-15);
    EXPECT_NEAR(box.ymin, 0, 1e-15);
    EXPECT_NEAR(box.ymax, r, 1e-15);
    EXPECT_EQ(box.zmin, 0);
    EXPECT_EQ(box.zmax, 1);

    SBox2D flat{0, 2, 0, 1};
    CMatrix mirror = CMatrix::Identity4();
    // Mirroring at x = 0 turns 0 and 2 into 0 and -2, so min and max have to be found anew.
    mirror.Mirror(CVertex(0, 0, 0), CVektor(1, 0, 0));
    mirror.Translate(CVektor(0, 0, 5)); // z is dropped
    flat.Transform(mirror);
    EXPECT_EQ(flat, (SBox2D{-2, 0, 0, 1}));
}

TEST(SBox3D, SlabAroundThePlaneOnTheDominantAxis)
{
    // The normal's largest component by magnitude picks the axis. Here that is z, bounded to 5 ±
    // 2, and the slight tilt is ignored; the other axes stay unbounded.
    const SBox3D slab = SBox3D::Slab(CVertex(3, 4, 5), CVektor(0, 0.1, 1), 2.0);
    EXPECT_EQ(slab.zmin, 3.0);
    EXPECT_EQ(slab.zmax, 7.0);
    EXPECT_EQ(slab.xmin, -DBL_MAX);
    EXPECT_EQ(slab.xmax, DBL_MAX);
    EXPECT_EQ(slab.ymin, -DBL_MAX);
    EXPECT_EQ(slab.ymax, DBL_MAX);

    // The sign of the normal does not matter: -1 outweighs 0.5, so x is bounded to 3 ± 0.5.
    const SBox3D sideways = SBox3D::Slab(CVertex(3, 4, 5), CVektor(-1, 0.5, 0), 0.5);
    EXPECT_EQ(sideways.xmin, 2.5);
    EXPECT_EQ(sideways.xmax, 3.5);
    EXPECT_EQ(sideways.zmax, DBL_MAX);
}

} // namespace
