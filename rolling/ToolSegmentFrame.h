#pragma once
// The measures of one roll segment in the frame of its roll (roll axis = z, the product's
// centre line on the circle of radius R at +y, the segment running from +y towards +x through
// theta = L / R), and what the segment faces read off the groove surface. Shared by the groove
// surface, the segment faces and their tests.

#include "geometry/core/Tolerances.h"

class CBezSurf;

// Chord tolerance of the segment faces' edges mapped from parameter segments, mm.
inline constexpr double kEdgeChord = tol::kMappedCurveChord;

struct STSFrame {
    double R = 0.0;            // outer_diameter / 2: the product's centre line
    double r = 0.0;            // inner_diameter / 2: the bore
    double h = 0.0;            // (outer_diameter - flash_size) / 2: the barrel, the flash land
    double w = 0.0;            // half the segment width
    double L = 0.0;            // tool segment length
    double theta = 0.0;        // L / R
    double cornerRadius = 0.0; // inner front corner radius of the segment
    bool developed = false;    // laid out straight along +x instead of wrapped
};

struct SParamBox {
    double ua = 0.0, ub = 0.0, va = 0.0, vb = 0.0;
};

// The segment's sweep about the roll axis: from +y through theta, turning clockwise about +z
// (ToolSegments.cpp).
struct SRevolutionAxis;
SRevolutionAxis SegmentSweep(const STSFrame& f);

// The surface's parameter domain (ToolSegments.cpp).
SParamBox ParamBoxOf(const CBezSurf& s);

// Whether a groove surface carries the filleted front and the strip down to the bore: its
// first v row then lies in the front plane. The front, side and mid-plane faces ask the
// surface itself, so a corner that could not be filleted gives a segment closed as if it had
// no radius, and a clone for the other roll answers the same.
bool HasFilletedFront(const CBezSurf& groove);

// A corner radius at or below this leaves the groove's front corner sharp.
inline constexpr double kSharpCornerRadius = 0.099;

// On a groove surface in its roll frame before it is reversed (ToolSegmentFront.cpp): the
// fillet of radius f between the groove and the front plane x = 0, as a patch row "Bezsurf"
// and a closing row in front of the groove from the first v knot past the fillet on; then the
// flat strip "Rollersurf" from the front edge down to the bore radius r (or 0.1 below the
// edge's deepest point, whichever is lower). Each returns false and leaves the surface as it
// was when it cannot be built (no fillet section for some sample, no knot to cut at).
bool FilletGrooveFrontCorner(CBezSurf& s, double f);
bool AddRollerFrontStrip(CBezSurf& s, double r);
