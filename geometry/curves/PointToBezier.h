#pragma once
// The Bezier form of a point geometry. It lives with the curves because the point class sits
// in the core, which cannot see CCseg: CGeoVertex::ToBezier stays the core's null, and code
// of the curves layer and above that needs a point as a curve calls this.

#include <memory>

class CCseg;
class CGeoVertex;

// A new degenerate one-line CCseg with the point as both start and end; the colour is not
// copied.
std::unique_ptr<CCseg> PointToBezier(const CGeoVertex& vertex);
