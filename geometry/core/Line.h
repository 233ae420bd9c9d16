#pragma once
// An unbounded line or a ray: origin and direction. Operations expect a unit direction unless
// they say otherwise; as a ray only points at or ahead of the origin count.

#include "geometry/core/Vertex.h"

struct SLine {
    CVertex origin;
    CVektor direction;
};
