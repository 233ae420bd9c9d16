#pragma once
// The solid axes marker of the 3D view: three arrows, the outline letters X, Y and Z as
// solids and a box at the origin, meshed for display.

#include "geometry/core/GroupArray.h"

#include <memory>

// The solid letter 'X', 'Y' or 'Z' of height size, standing on the xy plane's letter outline
// between z = -0.2 size and 0.2 size: side wall, bottom face and top face, each named with the
// letter. Null for any other character.
std::unique_ptr<CGroupArray> CreateOutlineLetter(char letter, double size);
// The marker's members in order: X, Y, Z arrows (length size), X, Y, Z letters (0.3 size),
// the "Box" (edges 0.4 size, colour 0x646464); X red 0xFF0000, Y 0x0000FF, Z 0x00FF00.
std::unique_ptr<CGroupArray> CreateMarkerSurfaces(double size);
// CreateMarkerSurfaces, every surface meshed in one parallel pass (chord max(0.001 size,
// 0.001), triangles up to max(0.55 size, 0.01), 35 degrees, TRIDESIGN_DEFAULT). Owned by the
// caller.
std::unique_ptr<CGroupArray> CreateMarkerGeometry(double size);
