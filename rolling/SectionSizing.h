#pragma once
// The section formulas as the contour builders and the property pages apply them to a section
// record: they read its `area`, shape code and round-edge bit, `ratio`, and the explicit top and
// side radii where their flags are set. Same units and failure rule as SectionFormulas.h: no
// errors, NaN for what has no answer, every iteration bounded.

#include "rolling/SectionData.h"
#include "rolling/SectionFormulas.h"

// Square or flat-square area from the edge length s; `round` selects the round-edge outline.
double AreaFromEdge(const SCSData& data, double s, double k, bool round);
// Corner-to-corner width of the square of area A.
double WidthFromArea(const SCSData& data, double A, double k, bool round);
double RhombHeightFromWidth(const SCSData& data, double A, double k, double w);
double RhombWidthFromHeight(const SCSData& data, double A, double k, double h);
double RhombAreaFromSize(const SCSData& data, double w, double h, double k);
double RhombTopRadius(const SCSData& data, double A, double k, double rhoPrime);
double RhombSideRadius(const SCSData& data, double A, double k, double rhoPrime);

// Default sizes of the record's shape at its `area` for fill factor k; 0 for a shape without
// such a size. The rhomb's height passes its ratio to RhombHeightFromWidth in the place of the
// area: stored plans were sized that way.
double HeightFor(const SCSData& data, double k);
double TopRadiusFor(const SCSData& data, double k);
double SideRadiusFor(const SCSData& data, double k);
double DiagonalRadiusFor(const SCSData& data, double k);

// The area and width/height ratio from what the user entered: area A, diameter or edge length d,
// width w, height h, each 0 when not given. Two of them select the mode (area and width, area
// and height, width and height; area alone; diameter alone); a combination without a mode gives
// area 0 and ratio 1. A given value below 0 gives NaN for both.
struct SectionDimensions {
    double area;
    double ratio;
};
SectionDimensions ComputeDimensions(const SCSData& data, double A, double k, double d, double w, double h);
