// Colours and line types the drawing templates share.
//
// Colour codes are 0x00BBGGRR; a code with bit 24 set names a palette entry by its low byte.
// Line types are the sheet's pens: 1 thin dashed, 2 thin dash-dot, 3 thin dotted, 4 thick solid.
#pragma once

#include "drawing/dimensions/BemStyle.h"
#include "geometry/core/Pi.h"

#include <cstdint>
#include <memory>
#include <numbers>

class CCseg;
class CGeo;

namespace templatestyle {

inline constexpr std::uint32_t kBlue = 0xff0000;
inline constexpr std::uint32_t kRed = 0x0000ff;
inline constexpr std::uint32_t kPalette24 = 0x1000018;
inline constexpr std::uint32_t kLightMagenta = 0xff9cfa;
// The colour of the contour lines of sections and products.
inline constexpr std::uint32_t kContourColor = kPalette24;

inline constexpr std::int32_t kThinDashed = 1;
inline constexpr std::int32_t kThinDashDot = 2;
inline constexpr std::int32_t kThinDotted = 3;
inline constexpr std::int32_t kThickSolid = 4;

// Section type bits of a section whose lower half is not the upper one mirrored.
inline constexpr std::uint32_t kSpecialSectionBits = 0x180;

// Spacing of the parallel lines that hatch a cut tool body.
inline constexpr double kHatchSpacing = 10.0;

// The longest leader of a radius note on a contour (pass and product templates): the leader
// point lies min(cap, |r|) from the arc point towards the centre.
inline constexpr double kRadiusLeaderCap = 15.0;
// The same for the corner and transition radii of the tool drawing.
inline constexpr double kToolRadiusLeaderCap = 12.0;

// A template's title text stands this many times the layout's text height.
inline constexpr double kTitleHeightFactor = 1.666;

// The style of a template's title text: no flags, markers of size 1, upright text of
// kTitleHeightFactor x `textHeight` with one decimal.
inline SBemStyle TitleTextStyle(double arrowLength, double textHeight, std::int32_t alignment,
                                double lineOffsetFactor = 0.0)
{
    SBemStyle st;
    st.kind = 0;
    st.flags = 0;
    st.lineOffsetFactor = lineOffsetFactor;
    st.arrowLength = arrowLength;
    st.markerSize = 1.0;
    st.textHeight = kTitleHeightFactor * textHeight;
    st.textAngle = 0.0;
    st.textGapFactor = 0.25;
    st.alignment = alignment;
    st.decimals = 1;
    st.overrideSwitch = 0;
    return st;
}

// Sets the line type on the element and, for a group, on every member at any depth.
void SetLineTypeRecursive(CGeo& geo, std::int32_t type);

// Projects the element onto the plane z = 0.
void Flatten(CGeo& geo);

// Sets the element's colour and its own line type (a group's members keep theirs).
void Style(CGeo& geo, std::uint32_t colour, std::int32_t lineType);
// Sets the element's colour and the line type on it and, for a group, on every member.
void StyleWithMembers(CGeo& geo, std::uint32_t colour, std::int32_t lineType);

// The curve as a Bezier curve: a CCseg as it is, another curve converted; null when there is
// none or it has no Bezier form.
std::unique_ptr<CCseg> AsCseg(std::unique_ptr<CGeo> g);

} // namespace templatestyle
