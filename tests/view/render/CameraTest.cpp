// The camera's math without GL: mouse rotation with its snapping, projections, the inverse round
// trip and the overlay placement.
#include "view/render/Camera.h"

#include "geometry/core/Vektor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tolerance in absolute terms for angles and matrix entries that should match apart from the last
// rounding bits.
constexpr double kExact = 1e-12;     // values built from a few exact operations
constexpr double kRoundTrip = 1e-9;  // a matrix inverted and applied again

// The expected T table entry from a real rotation: turning axis c about axis r by +90 degrees.
int TurnedAxis(int r, int c)
{
    // Table indices run from 0 to 5 and axis codes from 1 to 6, hence the + 1. Codes 1 to 3 are
    // +x, +y, +z and 4 to 6 their opposites, so index 5 means -z.
    const CVektor axis = CVektor::AxisByCode(r + 1);
    const CVektor v = CVektor::AxisByCode(c + 1);
    CMatrix m = CMatrix::Identity4();
    // acos(0) is 90 degrees in radians. Turning +x (c = 0) about +y (r = 1) gives -z, so the loop
    // below returns 5 for that pair.
    m.Rotate(axis, std::acos(0.0));
    const CVektor t = m.ApplyToVector(v);
    for (int k = 0; k < 6; ++k) {
        const CVektor candidate = CVektor::AxisByCode(k + 1);
        // The turned vector carries rounding from the sine and cosine, so it is matched by
        // distance. A result that lies on no axis falls through to -1.
        if ((t - candidate).Length() < kRoundTrip)
            return k;
    }
    return -1;
}

} // namespace

TEST(CameraTest, AxisTurnTableAgreesWithRealRotations)
{
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(testing::Message() << "r " << r << " c " << c);
            // Indices three apart are opposite directions of one line, for example 0 (+x) and 3
            // (-x). Turning about a parallel axis moves nothing, and the table marks those pairs
            // with -1.
            const bool parallel = r % 3 == c % 3;
            EXPECT_EQ(kAxisTurn[r][c], parallel ? -1 : TurnedAxis(r, c));
        }
}

// Each case is one mouse move on a fresh camera. Angles are in degrees, and an angle that passes
// 60 is brought back by 90 while its axis moves to a neighbour: 50 + 15 = 65 becomes -25. The flip
// sign differs between the axes: A flips when the old angle was positive, B when it was negative.
TEST(CameraTest, MouseRotateSnapsFlipsClampsAndLevels)
{
    struct SCase {
        const char* why;
        int a, b;
        double angle1, angle2;
        int dx, dy;
        double step;
        int wantA, wantB;
        double want1, want2;
    };
    // Four rules are traced here. The drag is capped at floor(12 / step) steps but never below
    // one, so step 20 still turns 20. Only the larger of dx and dy counts. A vertical move first
    // brings angle 1 towards 0 by a single step, 40 to 39, and leaves angle 2 alone. Once angle 1
    // reaches 0 within that step, as from 0.5, the same move also tips angle 2: 55 + 10 = 65
    // becomes -25.
    const SCase cases[] = {
        {"a turn past 60 snaps A to T[+y][+x] = -z, flipped to +z (old angle positive)", 1, 2, 50, 0, 1, 0, 15.0,
         3, 2, -25, 0},
        {"the same turn the other way keeps -z (old angle negative)", 1, 2, -50, 0, -1, 0, 15.0, 6, 2, 25, 0},
        {"a big horizontal drag turns at most floor(12 / step) steps", 1, 2, 0, 0, 500, 0, 1.0, 1, 2, 12, 0},
        {"the clamp keeps its sign", 1, 2, 0, 0, -500, 0, 1.0, 1, 2, -12, 0},
        {"a step above 12 degrees still turns one step", 1, 2, 0, 0, 50, 0, 20.0, 1, 2, 20, 0},
        {"a clamp of floor(12 / 2.5) = 4 steps of 2.5 degrees", 1, 2, 0, 0, 100, 0, 2.5, 1, 2, 10, 0},
        {"a mostly vertical drag ignores its horizontal part", 1, 2, 0, 0, 3, 10, 1.0, 1, 2, 0, 10},
        {"a mostly horizontal drag ignores its vertical part", 1, 2, 0, 0, 10, 3, 1.0, 1, 2, 10, 0},
        {"a vertical tip while angle 1 is 40 first levels angle 1 by a step", 1, 2, 40, 55, 0, 10, 1.0, 1, 2, 39, 55},
        {"a negative angle 1 levels towards 0 too", 1, 2, -40, 55, 0, 10, 1.0, 1, 2, -39, 55},
        {"levelled out, the tip snaps B to T[+x][+y] = +z", 1, 2, 0.5, 55, 0, 10, 1.0, 1, 3, 0, -25},
        {"tipping the other way flips B (old angle 2 negative)", 1, 2, 0, -55, 0, -10, 1.0, 1, 6, 0, 25},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CCamera camera;
        camera.SetRotation(c.a, c.b, c.angle1, c.angle2);
        camera.MouseRotate(c.dx, c.dy, c.step);
        EXPECT_EQ(camera.state.axisA, c.wantA);
        EXPECT_EQ(camera.state.axisB, c.wantB);
        EXPECT_NEAR(camera.state.angle1, c.want1, kExact);
        EXPECT_NEAR(camera.state.angle2, c.want2, kExact);
        // The stored matrix must belong to the axes and angles after the snap, so it is compared
        // with one built from the wanted values, converted to radians.
        CMatrix expected;
        expected.SetAxisRotation(c.wantA, c.wantB, c.want1 * M_PI / 180.0, c.want2 * M_PI / 180.0);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(camera.state.rotation(i, j), expected(i, j), kExact);
    }
}

TEST(CameraTest, ProjectionsAndTheirMatricesBlock)
{
    CCamera camera;
    camera.SetOrthographic(800, 600);
    // One model unit is one pixel with the origin in the window centre, so half of 800 by 600
    // lands on the corner (1, 1).
    const CVertex p = camera.state.projection.ApplyToPoint(CVertex(400, 300, 0));
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    EXPECT_DOUBLE_EQ(p.y, 1.0);

    // Hand-built block: view and model identity, the projection and its inverse in rows.
    const MatricesBlock block = camera.ComputeMatrices();
    // Four 4x4 matrices of 16 floats follow each other. m * 16 + i * 5 is the diagonal of matrix
    // m, which starts as 1 and is overwritten where the projection scales.
    float expected[64] = {};
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 4; ++i)
            expected[m * 16 + i * 5] = 1.0f;
    expected[32] = 2.0f / 800;
    expected[37] = 2.0f / 600;
    expected[42] = -0.00001f;
    // The inverse holds the reciprocals of entries 32, 37 and 42: 800 / 2 = 400, 600 / 2 = 300 and
    // 1 / -0.00001 = -100000.
    expected[48] = 400.0f;
    expected[53] = 300.0f;
    expected[58] = -100000.0f;
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(block[static_cast<std::size_t>(i)], expected[i]);
    }

    camera.SetPerspective(800, 600);
    // Computed in float, because the equality checks below need the same rounding before the value
    // widens to double. The angle is half of a 45 degree vertical field of view.
    const float t = std::tan(static_cast<float>(M_PI) / 8.0f);
    EXPECT_DOUBLE_EQ(camera.state.projection(1, 1), 1.0 / t);
    EXPECT_DOUBLE_EQ(camera.state.projection(0, 0), 1.0 / ((800.0 / 600.0) * t));
    EXPECT_DOUBLE_EQ(camera.state.projection(2, 3), static_cast<double>(-0.20002f));
    EXPECT_EQ(camera.state.projection(3, 3), 0.0);
}

TEST(CameraTest, UnprojectUndoesProjectionViewAndRotation)
{
    CCamera camera;
    camera.SetOrthographic(640, 480);
    camera.SetRotation(2, 3, 25.0, -40.0);
    camera.state.zoom = 2.5f;
    camera.state.pan[0] = 10.0;
    camera.state.pan[1] = -4.0;
    // The returned block is not needed here. The view and the inverse are read from the state
    // afterwards, so the call has to follow the changes to rotation, zoom and pan.
    camera.ComputeMatrices();
    const CVertex model(12.0, -7.5, 3.25);
    CVertex p = camera.state.projection.ApplyToPoint(
        camera.state.view.ApplyToPoint(camera.state.rotation.ApplyToPoint(model)));
    // Unproject works in place: p enters as the projected point and leaves as the model point.
    camera.Unproject(p);
    EXPECT_NEAR(p.x, model.x, kRoundTrip);
    EXPECT_NEAR(p.y, model.y, kRoundTrip);
    EXPECT_NEAR(p.z, model.z, kRoundTrip);

    // The inverse of the block maps the projected point back as well.
    const CVertex q = camera.state.inverse.ApplyToPoint(camera.state.projection.ApplyToPoint(
        camera.state.view.ApplyToPoint(camera.state.rotation.ApplyToPoint(model))));
    EXPECT_NEAR(q.x, model.x, kRoundTrip);
}

TEST(CameraTest, ProjectBoxGivesTheOrderedExtentOfTheCorners)
{
    CCamera camera;
    camera.SetOrthographic(200, 100);
    camera.SetRotation(4, 2, 0.0, 0.0); // x points left: corners swap
    SBox3D box{-50, 100, -10, 20, -5, 5};
    // The box is replaced by its projected extent. Half the window is 100 by 50 units, so x = 100
    // turns into -1 and x = -50 into 0.5, and the minimum comes from the old maximum. In y, -10 /
    // 50 = -0.2 and 20 / 50 = 0.4.
    camera.ProjectBox(box);
    EXPECT_DOUBLE_EQ(box.xmin, -1.0);
    EXPECT_DOUBLE_EQ(box.xmax, 0.5);
    EXPECT_DOUBLE_EQ(box.ymin, -0.2);
    EXPECT_DOUBLE_EQ(box.ymax, 0.4);
    EXPECT_EQ(box.zmin, 0.0);
    EXPECT_EQ(box.zmax, 0.0);
}

TEST(CameraTest, OverlayScale)
{
    float scale = 0;
    double origin[3];
    ComputeOverlayScale(1300, 700, scale, origin);
    EXPECT_EQ(scale, 1.0f);
    // 100 - 1300 / 2 + 1 = -549, the same form as the y line below, which gives -249.
    EXPECT_DOUBLE_EQ(origin[0], -549.0);
    EXPECT_DOUBLE_EQ(origin[1], 100.0 - 350.0 + 1.0);
    EXPECT_EQ(origin[2], 0.0);
    ComputeOverlayScale(0, 0, scale, origin); // a window not yet laid out
    // The scale has a lower bound above zero, so an empty window still yields a finite origin.
    EXPECT_EQ(scale, 0.001f);
    EXPECT_TRUE(std::isfinite(origin[0]));
}
