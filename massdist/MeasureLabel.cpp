// Texts and plain layout geometry of the measurement labels.

#include "foundation/StringTable.h"
#include "massdist/MasListItem.h"
#include "massdist/MassDisStrings.h"
#include "platform/CLocaleNumbers.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

// Area of a square section with blended corners per edge².
constexpr double kBlendedSquare = 0.9816825;

} // namespace

// For the point kinds p1[1] holds an area and the equivalent circle or square size is worked out
// from it. An area of 78.54 on a circle label gives 78.5, the unit, then a diameter of 10.0.
void SMDMeasureLabel::FormatText()
{
    double v = 0.0;
    std::uint32_t unit = IDS_MD_UNIT_MM2;
    switch (nKind) {
    case POINT_CIRCLE:
    case POINT_SQUARE:
        v = p1[1];
        break;
    case DISTANCE_X:
        v = std::fabs(p2[0] - p1[0]);
        unit = IDS_MD_UNIT_MM;
        break;
    // The unit stays IDS_MD_UNIT_MM2, because the y axis carries areas and a vertical distance is
    // a difference of two areas.
    case DISTANCE_Y:
        v = std::fabs(p2[1] - p1[1]);
        break;
    default:
        break;
    }
    // Fewer decimals as the value grows: 0.456 prints as 0.46, 12.34 as 12.3 and 1234.6 as 1235.
    // Exactly 1000 still gets one decimal.
    std::string text = platform::FormatC(v < 1.0 ? "%.2f" : v > 1000.0 ? "%.0f" : "%.1f", v);
    text += ' ';
    text += LoadResString(unit).ToUtf8();
    if (nKind == POINT_CIRCLE)
        text += platform::FormatC("; \xE2\x8C\x80%.1f", 2.0 * std::sqrt(v / std::numbers::pi));
    else if (nKind == POINT_SQUARE)
        text += platform::FormatC("; \xE2\xA7\x84%.1f", std::sqrt(v / kBlendedSquare));
    strText = CString(text);
}

// Works in coordinates whose y grows downwards; box is left, top, right, bottom. All sizes derive
// from the mean character width c, so the label scales with its font.
SMDMeasureLabel::SLayout SMDMeasureLabel::Layout(CPoint2D p, CPoint2D q, double textWidth, double textHeight,
                                                 int charCount) const
{
    SLayout out;
    const double a = std::round(textWidth);
    double h = std::round(textHeight);
    // An even height keeps h / 2 whole, so 15 becomes 14 and the box reaches 7 to each side.
    if (std::fmod(h, 2.0) != 0.0)
        h -= 1.0;
    const double c = charCount > 0 ? a / charCount : 0.0;
    const double unit = c / 5.0;
    if (nKind == POINT_CIRCLE || nKind == POINT_SQUARE) {
        // The knee lies one character short of q, on the side facing p. With p.x = 100 and c = 8,
        // q.x = 150 gives 142, q.x = 60 gives 68, and q.x = 105 is too near and keeps 100.
        const double w = p.x + c < q.x ? q.x - c : q.x < p.x - c ? q.x + c : p.x;
        out.leader = {p, {w, q.y}, q};
        const double left = q.x >= p.x ? q.x : q.x - (a + c);
        out.box[0] = left;
        out.box[1] = q.y - h / 2;
        out.box[2] = left + a + c;
        out.box[3] = q.y + h / 2;
        std::vector<CPoint2D> octagon;
        for (int i = 0; i < 8; ++i) {
            const double t = (i + 0.5) * std::numbers::pi / 4.0;
            octagon.emplace_back(p.x + 2 * unit * std::cos(t), p.y + 2 * unit * std::sin(t));
        }
        out.markers.push_back(std::move(octagon));
        return out;
    }
    out.leader = {p, q};
    if (nKind == DISTANCE_X) {
        const CPoint2D foot{(p.x + q.x) / 2, p.y};
        const CPoint2D top{foot.x, foot.y - textHeight / 3};
        out.tick = {foot, top};
        out.box[0] = top.x - (a + c) / 2;
        out.box[1] = top.y - h;
        out.box[2] = top.x + (a + c) / 2;
        out.box[3] = top.y;
    } else {
        const CPoint2D foot{p.x, (p.y + q.y) / 2};
        const CPoint2D end{foot.x + textHeight / 2, foot.y};
        out.tick = {foot, end};
        out.box[0] = end.x;
        out.box[1] = end.y - h / 2;
        out.box[2] = end.x + a + c;
        out.box[3] = end.y + h / 2;
    }
    // Arrow triangles at both ends, inside the span, or outside when the points are close.
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double len = std::hypot(dx, dy);
    // Coincident points have no direction to divide by len, and a label without characters has no
    // arrow size.
    if (len > 0.0 && unit > 0.0) {
        // With c = 10 a span of 25 is below 30 and turns both arrows outwards.
        const double sign = len < 3 * c ? -1.0 : 1.0;
        const auto arrow = [&](CPoint2D end, double ux, double uy) {
            ux *= sign;
            uy *= sign;
            const CPoint2D base{end.x + 6 * unit * ux, end.y + 6 * unit * uy};
            out.markers.push_back({{base.x - unit * uy, base.y + unit * ux},
                                   {base.x + unit * uy, base.y - unit * ux},
                                   {end.x + 10 * unit * ux, end.y + 10 * unit * uy}});
        };
        arrow(p, dx / len, dy / len);
        arrow(q, -dx / len, -dy / len);
    }
    return out;
}
