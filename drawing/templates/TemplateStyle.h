// Colours and line types the drawing templates share.
//
// Colour codes are 0x00BBGGRR; a code with bit 24 set names a palette entry by its low byte.
// Line types are the sheet's pens: 1 thin dashed, 2 thin dash-dot, 3 thin dotted, 4 thick solid.
#pragma once

#include "drawing/dimensions/BemStyle.h"

#include <cstdint>

class CGeo;

namespace templatestyle {

inline constexpr std::uint32_t kBlue = 0xff0000;
inline constexpr std::uint32_t kRed = 0x0000ff;
inline constexpr std::uint32_t kPalette24 = 0x1000018;
inline constexpr std::uint32_t kLightMagenta = 0xff9cfa;

inline constexpr std::int32_t kThinDashed = 1;
inline constexpr std::int32_t kThinDashDot = 2;
inline constexpr std::int32_t kThinDotted = 3;
inline constexpr std::int32_t kThickSolid = 4;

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

} // namespace templatestyle
