#pragma once
// The camera of a 3D view: a plain copyable view state and the math on it, without GL (the
// renderer uploads what this computes).
//
// Orientation is no free rotation: axis A points right on the screen and axis B up (codes 1 +x,
// 2 +y, 3 +z, 4 -x, 5 -y, 6 -z), turned by angle 1 about B and angle 2 about A, each kept within
// -60..60 degrees by mouse rotation; a drag that turns further snaps the anchor axis to its
// neighbour. Matrices are 4x4 CMatrix (column vectors, translation in the last column).
// The shaders read four of them as row-major floats: view, model part, projection, inverse.

#include "geometry/core/Box.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Vertex.h"

#include <array>
#include <cstdint>

struct SViewState {
    std::int32_t axisA = 1;
    std::int32_t axisB = 2;
    double angle1 = 0.0; // degrees, about B (horizontal mouse motion)
    double angle2 = 0.0; // degrees, about A (vertical mouse motion)
    CMatrix view = CMatrix::Identity4();       // zoom and pan
    CMatrix rotation = CMatrix::Identity4();   // from the axis codes and angles
    CMatrix projection = CMatrix::Identity4();
    CMatrix inverse = CMatrix::Identity4();    // of projection x view x rotation x model
    CMatrix model = CMatrix::Identity4();      // identity except while a proxy is drawn
    double pan[3] = {0.0, 0.0, 0.0};
    float zoom = 1.0f;
};

// The Matrices uniform block: view, model part, projection, inverse, 16 floats each in rows.
using MatricesBlock = std::array<float, 64>;
inline constexpr std::size_t kMatricesBlockBytes = sizeof(MatricesBlock); // 256

class CCamera {
public:
    SViewState state;

    // 45 degree field of view, near 0.1 and far 1000, in single precision.
    void SetPerspective(std::int32_t width, std::int32_t height);
    // The identity scaled by (2 / width, 2 / height, -0.00001).
    void SetOrthographic(std::int32_t width, std::int32_t height);
    // Stores the axis codes and angles (degrees) and rebuilds the rotation.
    void SetRotation(std::int32_t axisA, std::int32_t axisB, double angle1, double angle2);
    // Turns by a mouse motion of (dx, dy) pixels at `step` degrees per pixel, at most
    // max(1, floor(12 / step)) x step per call and axis; an angle beyond 60 degrees snaps the
    // anchor axis, and a vertical tip-over waits until angle 1 has levelled out to one step.
    void MouseRotate(std::int32_t dx, std::int32_t dy, double step);
    // Rebuilds the view matrix from zoom and pan, recomputes the inverse and gives the block.
    MatricesBlock ComputeMatrices();
    // Normalized device coordinates to model coordinates (without the model matrix):
    // inverse projection, inverse view, inverse rotation, each as an affine map.
    void Unproject(CVertex& p) const;
    // The 2D extent (x, y; z zero) of the box's corners through rotation, view and projection.
    void ProjectBox(SBox3D& box) const;
};

// Scale and origin of the view's axis symbol for a client of width x height pixels.
void ComputeOverlayScale(float width, float height, float& scale, double (&origin)[3]);

// T[r][c]: the axis index (0 +x .. 5 -z) of axis c turned by +90 degrees about axis r, or -1
// where c is parallel to r.
extern const std::int8_t kAxisTurn[6][6];
