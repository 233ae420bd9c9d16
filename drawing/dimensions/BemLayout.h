#pragma once
// Layout pieces shared by the linear and running dimensions (BemLinear.cpp).

#include "drawing/dimensions/BemStyle.h"
#include "geometry/core/Vertex.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBemGde;

namespace bem {

// Estimated width of one character, in text heights.
inline constexpr double kCharWidth = 0.52;

// Estimated width of a text of that many characters.
double TextWidth(std::int32_t characters, double h);

// Extension lines of a dimension line at height y (kind 11 on s): each from its point to
// half a text height past the line, away from the point; with kShortExtensions one text height
// centred on the line; kNoFirstExtension and kNoSecondExtension leave one out.
void AppendHorizontalExtensions(std::vector<std::unique_ptr<CBemGde>>& out, SBemStyle& s, std::int32_t flags,
                                const CVertex& p1, const CVertex& p2, double y, double h);

// The sizes a measured dimension lays itself out with: text height h, arrow length l, the
// value text's width w (of `characters`), and the gap g between line and text.
struct SMeasures {
    double h;
    double l;
    double w;
    double g;
};
inline SMeasures Measures(const SBemStyle& style, std::int32_t characters)
{
    const double h = style.textHeight;
    return {h, style.arrowLength, TextWidth(characters, h), style.textGapFactor * h};
}

// Whether line, arrows and text go between the extension lines.
bool FitsInside(std::int32_t flags, double distance, double arrowLength, double h, double textWidth);

} // namespace bem
