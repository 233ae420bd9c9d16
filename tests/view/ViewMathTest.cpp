// The camera arithmetic and small rules of the 3D view as plain functions.
#include "view/ViewMath.h"

#include "foundation/settings/Tridesign.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Wireframe.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"

#include "testsupport/geometry/FlatPatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Where a model point lands in client pixels (orthographic, the camera's own projection).
std::pair<double, double> ToPixel(CCamera& camera, const CVertex& p, int width, int height)
{
    camera.ComputeMatrices();
    const CMatrix full = CMatrix::Product4(CMatrix::Product4(camera.state.projection, camera.state.view),
                                           camera.state.rotation);
    const CVertex ndc = full.ApplyToPoint(p);
    return {(ndc.x + 1.0) / 2.0 * width, (1.0 - (ndc.y + 1.0) / 2.0) * height};
}

// The model point under a client pixel at z = 0 (rotation identity).
CVertex ModelAt(CCamera& camera, double x, double y, int width, int height)
{
    camera.ComputeMatrices();
    CVertex p(2.0 * x / width - 1.0, 1.0 - 2.0 * y / height, 0.0);
    camera.Unproject(p);
    return p;
}

std::unique_ptr<CBezSurf> MeshedFlatPatch(double x0, double y0, double x1, double y1)
{
    auto s = testsupport::FlatPatch(x0, y0, x1, y1);
    s->GenTrirep(CTridesign(0.1, 1000, 1.5, 4, TRIDESIGN_SUBMIN | TRIDESIGN_EDGE_FLAGS));
    return s;
}

} // namespace

TEST(ViewMath, WheelKeepsTheModelPointUnderTheCursor)
{
    CCamera camera;
    camera.SetOrthographic(200, 100);
    camera.state.zoom = 2.0f;
    camera.state.pan[0] = 5.0;
    for (auto [cursor, delta] : {std::pair{SPoint2{150, 20}, 120}, {SPoint2{3, 97}, -120}, {SPoint2{100, 50}, 1}}) {
        SCOPED_TRACE(testing::Message() << cursor.x << ", " << cursor.y << " delta " << delta);
        const CVertex before = ModelAt(camera, cursor.x, cursor.y, 200, 100);
        const float zoom = camera.state.zoom;
        WheelZoom(camera.state, cursor, 200, 100, delta);
        EXPECT_NEAR(camera.state.zoom, zoom * (delta > 0 ? 1.1 : 1 / 1.1), 1e-5);
        const CVertex after = ModelAt(camera, cursor.x, cursor.y, 200, 100);
        EXPECT_NEAR(after.x, before.x, 1e-4);
        EXPECT_NEAR(after.y, before.y, 1e-4);
    }
    const SViewState kept = camera.state;
    WheelZoom(camera.state, {10, 10}, 200, 100, 0);
    EXPECT_EQ(camera.state.zoom, kept.zoom);
}

TEST(ViewMath, ZoomBoxFillsTheClientAndCoincidingCornersOnlyRecentre)
{
    CCamera camera;
    camera.SetOrthographic(200, 100);
    ZoomBox(camera.state, {20, 10}, {60, 30}, 200, 100); // 40 x 20 box centred at (40, 20)
    EXPECT_FLOAT_EQ(camera.state.zoom, 5.0f);
    const CVertex centre = ModelAt(camera, 100, 50, 200, 100);
    EXPECT_NEAR(centre.x, -60.0, 1e-6); // the box centre was model (-60, 30)
    EXPECT_NEAR(centre.y, 30.0, 1e-6);

    CCamera still;
    still.SetOrthographic(200, 100);
    ZoomBox(still.state, {150, 80}, {150, 80}, 200, 100);
    EXPECT_EQ(still.state.zoom, 1.0f);
    EXPECT_DOUBLE_EQ(still.state.pan[0], -50.0);
    EXPECT_DOUBLE_EQ(still.state.pan[1], 30.0); // pixel row 80 is model y -30
}

TEST(ViewMath, FitLeavesThreePixelsAndRefusesBoxesWithoutSize)
{
    CCamera camera;
    camera.SetOrthographic(206, 106);
    SBox3D box;
    box.Add(CVertex(10, 20, 0));
    box.Add(CVertex(60, 120, 4));
    ASSERT_TRUE(ZoomToFit(camera, box, 206, 106, false));
    EXPECT_FLOAT_EQ(camera.state.zoom, 1.0f); // min(200 / 50, 100 / 100)
    const auto [x0, y0] = ToPixel(camera, CVertex(35, 120, 0), 206, 106);
    EXPECT_NEAR(y0, 3.0, 1e-6);
    EXPECT_NEAR(x0, 103.0, 1e-6);

    const SViewState before = camera.state;
    SBox3D infinite;
    infinite.Add(CVertex(0, 0, 0));
    infinite.Add(CVertex(std::numeric_limits<double>::infinity(), 1, 0));
    for (const SBox3D& bad : {SBox3D(), infinite}) {
        EXPECT_FALSE(ZoomToFit(camera, bad, 206, 106, false));
        EXPECT_EQ(camera.state.zoom, before.zoom);
        EXPECT_EQ(camera.state.pan[0], before.pan[0]);
    }
    SBox3D point;
    point.Add(CVertex(1, 2, 3));
    ASSERT_TRUE(ZoomToFit(camera, point, 206, 106, false));
    EXPECT_EQ(camera.state.zoom, 1.0f); // no size: scale 1, centred
    EXPECT_DOUBLE_EQ(camera.state.pan[1], -2.0);

    SBox3D huge;
    huge.Add(CVertex(0, 0, 0));
    huge.Add(CVertex(1e9, 1e9, 0));
    ASSERT_TRUE(ZoomToFit(camera, huge, 206, 106, false));
    EXPECT_FLOAT_EQ(camera.state.zoom, 0.01f);
}

TEST(ViewMath, RotationKeepsTheCentredModelPoint)
{
    CCamera camera;
    camera.SetOrthographic(100, 100);
    camera.state.pan[0] = -7.0;
    camera.state.pan[1] = 3.0;
    camera.state.pan[2] = -2.0;
    // The model point at the view centre: R^-1 (-pan).
    const auto centre = [&] {
        CMatrix inverse = camera.state.rotation;
        inverse.Invert();
        return inverse.ApplyToPoint(CVertex(-camera.state.pan[0], -camera.state.pan[1], -camera.state.pan[2]));
    };
    const CVertex before = centre();
    RotateAboutCentre(camera, 10, 0);
    EXPECT_DOUBLE_EQ(camera.state.angle1, 10.0);
    const CVertex after = centre();
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_NEAR(after.z, before.z, 1e-9);
}

TEST(ViewMath, FaceViewLooksAlongTheFaceAndShiftLooksTheOtherWay)
{
    const CMatrix identity = CMatrix::Identity4();
    const auto plain = FaceViewAxes(identity, CVektor(0, 0, 1), false);
    const auto shifted = FaceViewAxes(identity, CVektor(0, 0, 1), true);
    EXPECT_EQ(plain, (std::pair{1, 2}));    // +x right, +y up: looking at the +z face
    EXPECT_EQ(shifted, (std::pair{1, 5}));  // +x right, -y up: z points away, looking from -z
    // A face parallel to the screen-right axis: the negated up axis serves as the new right.
    EXPECT_EQ(FaceViewAxes(identity, CVektor(1, 0, 0), false), (std::pair{5, 6}));
    EXPECT_EQ(FaceViewAxes(identity, CVektor(1, 0, 0), true), (std::pair{5, 3}));
    EXPECT_EQ(NearestAxisCode(CVektor(0.1, -0.9, 0.2)), 5);
    EXPECT_EQ(NearestAxisCode(CVektor(0, 0, 3)), 3);
}

TEST(ViewMath, ContrastScaleBarAndRenderFlags)
{
    EXPECT_EQ(ContrastColor(0x000000), 0xFFFFFFu);
    EXPECT_EQ(ContrastColor(0xF0F0F0), 0x000000u);
    EXPECT_EQ(ContrastColor(0x808080), 0x000000u); // 128: nearer white by squares
    EXPECT_EQ(ContrastColor(0x7F7F7F), 0xFFFFFFu);
    EXPECT_EQ(ContrastColor(0xFF0000), 0xFFFFFFu); // pure blue lies nearer black
    const struct {
        double units, value, length;
        const char* text;
    } bars[] = {
        {150, 160, 160, "160 mm"},  {200, 210, 157.5, "210 mm"},  {7.25, 7.25, 150, "7.2 mm"},
        {99.6, 99.6, 150, "100 mm"}, {1234, 1300, 150 * 1300.0 / 1234, "1300 mm"},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(b.units);
        const SScaleBar bar = MakeScaleBar(1500, 1000, b.units); // 150 pixels stand for `units` mm
        EXPECT_DOUBLE_EQ(bar.value, b.value);
        EXPECT_NEAR(bar.length, b.length, 1e-9);
        EXPECT_EQ(bar.text, b.text);
        EXPECT_EQ(bar.tick, 5);
        EXPECT_EQ(bar.margin, 60);
    }
    EXPECT_EQ(ToggleRenderFlag(2, 2), 2);
    EXPECT_EQ(ToggleRenderFlag(8, 8), 8);
    EXPECT_EQ(ToggleRenderFlag(3, 2), 1);
    EXPECT_EQ(ToggleRenderFlag(1, 8), 9);
}

TEST(ViewMath, RectangleSelectsSurfacesWithAVertexStrictlyInsideAndRejectsByBox)
{
    CGroupArray scene;
    CGeo* left = nullptr;
    for (int i = 0; i < 4; ++i) {
        auto patch = MeshedFlatPatch(-40 + 20 * i, -5, -30 + 20 * i, 5);
        if (i == 0)
            left = patch.get();
        scene.Add(std::move(patch));
    }
    CCamera camera;
    camera.SetOrthographic(100, 100);
    camera.ComputeMatrices();
    // Client x = model x + 50: patch 0 covers pixels 10..20.
    std::int64_t looked = SelectByRectangle(scene, camera.state, {5, 40}, {25, 60}, 100, 100, true);
    EXPECT_TRUE(left->IsSelected());
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(scene.GetAt(i)->IsSelected());
    EXPECT_EQ(looked, 1);
    EXPECT_EQ(SelectByRectangle(scene, camera.state, {5, 40}, {25, 60}, 100, 100, false), 4);
    EXPECT_TRUE(left->IsSelected());
    // Corners exactly on the rectangle's edge are not inside.
    SelectByRectangle(scene, camera.state, {20, 45}, {30, 55}, 100, 100, true);
    EXPECT_FALSE(left->IsSelected());
}

TEST(ViewMath, TheShownBoxTakesMeshesNotTheirSurfacesAndRecursesIntoGroups)
{
    // A plane reaching to x = 5000 whose mesh covers only the unit square at the origin, as a
    // trimmed face on a large carrier (a flat mesh box once made the surface fall back to its
    // control net); a bare surface beside it counts by its own box.
    auto square = std::make_unique<CTrirep>();
    for (const CVertex& p : {CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(1, 1, 0), CVertex(0, 1, 0)}) {
        square->AddParamPoint(p);
        square->AddPoint(p);
    }
    for (const auto& corners : {std::array{0, 1, 2}, std::array{0, 2, 3}}) {
        CTripel t;
        t.active = 1;
        for (int k = 0; k < 3; ++k)
            t.param[k] = t.point[k] = corners[std::size_t(k)];
        square->AddTriangle(t);
    }
    auto carrier = testsupport::FlatPatch(0.0, 0.0, 5000.0, 5000.0);
    carrier->AddAttachment(MakeTrirepAttachment(std::move(square)));
    auto inner = std::make_unique<CGroupArray>();
    inner->Add(std::move(carrier));
    CGroupArray scene;
    scene.Add(std::move(inner));
    SBox3D box = ShownBoundingBox(scene);
    EXPECT_NEAR(box.xmin, 0.0, 1e-9);
    EXPECT_NEAR(box.xmax, 1.0, 1e-9);
    EXPECT_NEAR(box.ymax, 1.0, 1e-9);

    scene.Add(testsupport::FlatPatch(-3.0, 0.0, -2.0, 2.0));
    box = ShownBoundingBox(scene);
    EXPECT_NEAR(box.xmin, -3.0, 1e-9);
    EXPECT_NEAR(box.ymax, 2.0, 1e-9);
    EXPECT_NEAR(box.xmax, 1.0, 1e-9);
}

// A face whose mesh lost part of it still shows its whole boundary as wireframe: the fit takes
// both, so no drawn line runs off the view (an imported part's handle once did, after Zoom all).
TEST(ViewMath, TheShownBoxTakesTheWireframeBesideTheMesh)
{
    auto face = testsupport::FlatPatch(0.0, 0.0, 1.0, 1.0);
    face->GenTrirep(CTridesign(0.1, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    ASSERT_NE(face->GetTrirep(), nullptr);
    const CVertex boundary[] = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}};
    AttachWireframe(*face, MakeWireframeAttachment(std::make_unique<CWireframe>(boundary)));
    const SBox3D box = ShownBoundingBox(*face);
    EXPECT_NEAR(box.xmin, 0.0, 1e-6);
    EXPECT_NEAR(box.xmax, 3.0, 1e-6);
    EXPECT_NEAR(box.ymax, 1.0, 1e-6);
}
