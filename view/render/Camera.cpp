#include "view/render/Camera.h"

#include "geometry/core/Vektor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const std::int8_t kAxisTurn[6][6] = {
    //  +x  +y  +z  -x  -y  -z
    {-1, 2, 4, -1, 5, 1},  // about +x
    {5, -1, 0, 2, -1, 3},  // about +y
    {1, 3, -1, 4, 0, -1},  // about +z
    {-1, 5, 1, -1, 2, 4},  // about -x
    {2, -1, 3, 5, -1, 0},  // about -y
    {4, 0, -1, 1, 3, -1},  // about -z
};

namespace {

constexpr double kMaxAngle = 60.0;        // degrees an anchor may be turned away from its axis
constexpr double kSnapAngle = 90.0;       // degrees between neighbouring anchor axes
constexpr double kMaxTurnPerCall = 12.0;  // degrees a single mouse motion may turn, in steps

int Opposite(int axis)
{
    return axis <= 2 ? axis + 3 : axis - 3;
}

double Sign(double v)
{
    return v < 0.0 ? -1.0 : 1.0;
}

void Store(const CMatrix& m, float* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = static_cast<float>(m(r, c));
}

} // namespace

void CCamera::SetPerspective(std::int32_t width, std::int32_t height)
{
    // Single precision, as the shaders see it: near plane 0.1, far plane 1000.
    const float t = std::tan(std::numbers::pi_v<float> / 8.0f);
    CMatrix& p = state.projection;
    p = CMatrix::Identity4();
    p(0, 0) = 1.0 / ((static_cast<double>(width) / height) * t);
    p(1, 1) = 1.0 / t;
    p(2, 2) = 1.0002f;
    p(2, 3) = -0.20002f;
    p(3, 2) = 1.0;
    p(3, 3) = 0.0;
}

void CCamera::SetOrthographic(std::int32_t width, std::int32_t height)
{
    CMatrix& p = state.projection;
    p = CMatrix::Identity4();
    p(0, 0) = 2.0 / width;
    p(1, 1) = 2.0 / height;
    p(2, 2) = -0.00001;
}

void CCamera::SetRotation(std::int32_t axisA, std::int32_t axisB, double angle1, double angle2)
{
    state.axisA = axisA;
    state.axisB = axisB;
    state.angle1 = angle1;
    state.angle2 = angle2;
    state.rotation.SetAxisRotation(axisA, axisB, angle1 * std::numbers::pi / 180.0, angle2 * std::numbers::pi / 180.0);
}

void CCamera::MouseRotate(std::int32_t dx, std::int32_t dy, double step)
{
    int a = state.axisA - 1;
    int b = state.axisB - 1;
    const double limit = std::max(1.0, std::floor(kMaxTurnPerCall / step)) * step;
    // A mostly straight drag turns about one axis only.
    if (std::abs(dx) * 2 < std::abs(dy))
        dx = 0;
    if (std::abs(dy) * 2 < std::abs(dx))
        dy = 0;
    const double h = std::clamp(dx * step, -limit, limit);
    const double v = std::clamp(dy * step, -limit, limit);

    double angle1 = state.angle1 + h;
    if (std::abs(angle1) > kMaxAngle) {
        a = kAxisTurn[b][a];
        if (state.angle1 > 0.0)
            a = Opposite(a);
        angle1 -= kSnapAngle * Sign(angle1);
    }
    state.angle1 = angle1;

    const double angle2 = state.angle2 + v;
    if (std::abs(angle2) <= kMaxAngle) {
        state.angle2 = angle2;
    } else if (std::abs(state.angle1) <= step) {
        state.angle1 = 0.0;
        b = kAxisTurn[a][b];
        if (state.angle2 < 0.0)
            b = Opposite(b);
        state.angle2 = angle2 - kSnapAngle * Sign(angle2);
    } else {
        // Level out horizontally before tipping over vertically.
        state.angle1 += state.angle1 < 0.0 ? step : -step;
    }
    SetRotation(a + 1, b + 1, state.angle1, state.angle2);
}

MatricesBlock CCamera::ComputeMatrices()
{
    CMatrix m = CMatrix::Product4(state.rotation, state.model);
    CMatrix& v = state.view;
    v = CMatrix::Identity4();
    v.Scale(CVektor(state.zoom, state.zoom, state.zoom));
    v.Translate(CVektor(state.pan[0], state.pan[1], state.pan[2]));
    state.inverse = CMatrix::Product4(CMatrix::Product4(state.projection, v), m);
    state.inverse.Invert();

    MatricesBlock block;
    Store(v, block.data());
    Store(m, block.data() + 16);
    Store(state.projection, block.data() + 32);
    Store(state.inverse, block.data() + 48);
    return block;
}

void CCamera::Unproject(CVertex& p) const
{
    CMatrix projection = state.projection;
    CMatrix view = state.view;
    CMatrix rotation = state.rotation;
    projection.Invert();
    view.Invert();
    rotation.Invert();
    p = rotation.ApplyToPoint(view.ApplyToPoint(projection.ApplyToPoint(p)));
}

void CCamera::ProjectBox(SBox3D& box) const
{
    SBox3D result;
    for (int i = 0; i < 8; ++i) {
        CVertex c((i & 1) ? box.xmax : box.xmin, (i & 2) ? box.ymax : box.ymin, (i & 4) ? box.zmax : box.zmin);
        c = state.projection.ApplyToPoint(state.view.ApplyToPoint(state.rotation.ApplyToPoint(c)));
        result.Add(CVertex(c.x, c.y, 0.0));
    }
    box = result;
}

void ComputeOverlayScale(float width, float height, float& scale, double (&origin)[3])
{
    constexpr float kReferenceWidth = 1300.0f; // the width at which the symbol has its own size
    constexpr float kMinScale = 0.001f;
    constexpr double kInset = 100.0; // pixels from the lower left corner to the symbol's centre
    // The scale is never below kMinScale, so the divisions below are safe.
    scale = std::max(width / kReferenceWidth, kMinScale);
    origin[0] = (kInset - width / 2.0) / scale + 1.0;
    origin[1] = (kInset - height / 2.0) / scale + 1.0;
    origin[2] = 0.0;
}
