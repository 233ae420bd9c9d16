#pragma once
// Ready-made bodies: the tube of the roll segments and the box and arrow of the axis marker.
// Each result belongs to the caller.

#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/BezSurf.h"

#include <memory>

// The edge at distance radius from the axis through the origin, revolved a full turn about
// the normalised axis, then moved by position: a NURBS surface named "Tube" (a cylinder of
// that length along the axis only when the axis is +z).
std::unique_ptr<CSurface> CreateTube(const CVertex& position, const CVektor& axis, double radius, double length);
// Six bilinear faces of the box centred at the origin, in the order "Front" (z = +c), "Back",
// "Left" (x = -a), "Right", "Top" (y = +b), "Bottom " (the trailing blank is the name's).
std::unique_ptr<CGroupArray> CreateBox(double sizeX, double sizeY, double sizeZ, const CString& name);
// The arrow of length size along +x: a shaft of radius 0.05 size to 0.7 size, a head of
// radius 0.1 size tapering to the tip, revolved about the x axis; both ends keep a radius of
// 0.001 size.
std::unique_ptr<CBezSurf> CreateArrowSurface(double size, const CString& name);
