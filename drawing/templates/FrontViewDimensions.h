#pragma once
// The dimensions of the roll segment's front view (template "FRONTVIEW"): segment width, the
// face offset of the impression, the tongue on the face x = -c and the feather-key groove on
// the face x = c with their chamfers and ground radii, and the roll's diameters.
//
// The view's x axis runs across the segment (faces at x = -c and x = c), its y axis radially
// from the roll axis. All sizes come from the plan's roll dimensions; the builder reads the
// plan, the product and the layout and writes only the template, so several run at once on
// different products. It needs no lock and keeps no state.

#include "rolling/Walzenabmessung.h"

struct STemplateLayout;

// The roll sizes the front view is dimensioned with (mm; alpha in radians).
struct SFrontViewSizes {
    double R1 = 0;    // outer radius
    double R2 = 0;    // shaft radius
    double Rin = 0;   // R1 - half the flash gap
    double c = 0;     // half the segment width
    double m = 0;     // 0.1 c: the dimension lines' distance from the roll
    double alpha = 0; // segment angle
    double k1 = 0;    // inner groove radius
    double k2 = 0;    // outer groove radius
    double km = 0;    // (k1 + k2) / 2
    double U = 0;     // feather-key depth; 0 or less: no groove
    double ch = 0;    // chamfer depth
    double rg = 0;    // groove ground radius
    double Q = 0;     // tongue depth; 0 or less: no tongue
    double kt = 0;    // inner tongue radius
};

// The roll-dimension entry of a pass: max(0, pass - max(prePasses, 1)), at most the last
// segment (a pass beyond the segments uses the last one, as the product's segment index does).
int FrontViewSegmentEntry(int passIndex, int prePasses);
SFrontViewSizes FrontViewSizes(const STDData& rolls, int entry);

// Above this distance of the segment angle from pi the diameters are half dimensions from the
// axis (the view shows only the upper half of the roll).
inline constexpr double kFrontViewHalfDiameterAngle = 0.0017453292519943296; // 0.1 degree
