/*
 * Builds the elements of a running dimension from four stored points, the style and the value.
 * Rebuild formats the value first and then branches on the mode bits: either bit leads to the
 * layout around the centre, none to the straight one. Both layouts work on one style copy handed
 * on by reference, so a field set for one element stays in force for the next until it is
 * overwritten. Transform and Scale touch the stored points and value but no elements, which stay
 * as they are until Rebuild.
 */
#include "drawing/dimensions/BemRising.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLayout.h"
#include "drawing/dimensions/BemLinear.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "platform/Archive.h"

#include <cmath>
#include <numbers>

IMPLEMENT_SERIAL(CBemRising, CBem, 0)

using namespace bem_flags;

namespace {

// Distance of the text from the second extension line, and the dot's size, in text heights
// and arrow lengths.
constexpr double kTextShift = 0.4;
constexpr double kDotSize = 0.4;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

int TrailingArcBracketLength(const CString& text)
{
    const std::u16string& s = text.Str();
    const std::size_t n = s.size();
    // The shortest match is a blank, two brackets and one digit, as in " (5)".
    if (n < 4 || s[n - 1] != u')')
        return 0;
    const std::size_t open = s.rfind(u'(');
    if (open == std::u16string::npos || open == 0 || s[open - 1] != u' ')
        return 0;
    // The view excludes both brackets; for " (15.7)" it is "15.7". The closing bracket is the last
    // character, so the length cannot go below zero.
    std::u16string_view number(s.data() + open + 1, n - 1 - (open + 1));
    if (!number.empty() && number.front() == u'-')
        number.remove_prefix(1);
    bool valid = false;
    // Formatting a value that is not finite can yield these words, and such a bracket must be
    // found again too.
    if (number == u"inf" || number == u"nan") {
        valid = true;
    } else {
        std::size_t i = 0;
        while (i < number.size() && IsDigit(number[i]))
            ++i;
        // Digits are required before the point and, if there is one, after it: "16" and "15.7"
        // pass, "16." and ".5" do not.
        valid = i > 0;
        if (valid && i < number.size() && number[i] == u'.') {
            const std::size_t fraction = ++i;
            while (i < number.size() && IsDigit(number[i]))
                ++i;
            valid = i > fraction;
        }
        valid = valid && i == number.size();
    }
    // Counts from the blank before the bracket, so a suffix "° (15.7)" gives 7 and keeps its
    // degree sign when cut.
    return valid ? static_cast<int>(n - (open - 1)) : 0;
}

CBemRising::CBemRising()
{
    m_type = BEM_TYPE_RISING;
}

CBemRising::CBemRising(const SBemStyle& style, const CVertex& p1, const CVertex& p2, const CVertex& t,
                       const CVertex& m)
    : points{p1, p2, t, m}
{
    m_type = BEM_TYPE_RISING;
    m_style = style;
    const CVektor v1 = p1 - m;
    const CVektor v2 = p2 - m;
    double f = v2.Angle(v1);
    // A negative cross product means P1 lies clockwise from P2, so the long way round is taken.
    // With M at the origin, P1 (10, 0) and P2 (0, 10) give 270 degrees; swapped, they give 90.
    if (v2.x * v1.y - v2.y * v1.x < 0)
        f = 2 * std::numbers::pi - f;
    m_value = (m_style.flags & kAngleMode) ? f * 180 / std::numbers::pi : v1.Length() * f;
    Rebuild();
}

void CBemRising::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    bem::SerializePoints(ar, points.data(), points.size());
    SerializeLineOffset(ar);
    SerializeTexts(ar);
}

void CBemRising::Rebuild()
{
    ClearElements();
    m_style.color = kBemColorMeasured;
    SBemStyle s = m_style;
    // Must run before the layout, which may append the arc length to the suffix that formatting
    // can reset.
    FormatValue();
    if (m_style.flags & (kAngleMode | kArcMode))
        RebuildAround(s);
    else
        RebuildStraight(s);
}

void CBemRising::RebuildStraight(SBemStyle& s)
{
    const double h = m_style.textHeight;
    const double g = m_style.textGapFactor * h;
    const CVertex& p1 = points[0];
    const CVertex& p2 = points[1];
    const double y = points[2].y + m_style.lineOffsetFactor * h;
    const CVertex d1(p1.x, y, 0);
    const CVertex d2(p2.x, y, 0);
    const double c2 = bem::HalfHeightTowards(y - p2.y, h);

    bem::AppendHorizontalExtensions(m_elements, s, m_style.flags, p1, p2, y, h);

    s.kind = BEM_KIND_TEXT;
    s.textAngle = m_style.textAngle + std::numbers::pi / 2;
    // The text grows away from P2: upwards from its left end when the line lies above P2,
    // otherwise downwards from its right end.
    s.alignment = c2 > 0 ? bem_align::kLeftBaseline : bem_align::kRightBaseline;
    const double sign = c2 > 0 ? 1.0 : -1.0;
    AddElement(std::make_unique<CBemGde>(s, CVertex(p2.x + kTextShift * h, y + c2 + g * sign, 0), m_texts));

    s.kind = BEM_KIND_DIMENSION_LINE;
    // Replaces all flags of the style, leaving one arrow, at the measured end d2.
    s.flags = kArrowAtSecond;
    AddElement(std::make_unique<CBemGde>(s, d1, d2));

    s.kind = BEM_KIND_DOT;
    s.markerSize = kDotSize * m_style.arrowLength;
    s.color = m_style.color;
    AddElement(std::make_unique<CBemGde>(s, d1, d2));
}

void CBemRising::RebuildAround(SBemStyle& s)
{
    const double h = m_style.textHeight;
    const double g = m_style.textGapFactor * h;
    const CVertex& p1 = points[0];
    const CVertex& p2 = points[1];
    const CVertex& m = points[3];
    // The line offset factor moves only the straight line; this radius is taken from T alone.
    const double r = m.DistanceTo(points[2]);
    const CVektor u[2] = {(p1 - m).Normalized(), (p2 - m).Normalized()};
    const double alpha2 = bem::DirectionAngle(p2 - m);

    if ((m_style.flags & kAngleMode) && (m_style.flags & kArcMode)) {
        // Without kDegreeSuffix nothing else resets the suffix: take off the bracket of an
        // earlier rebuild (or of the file) so that the text shows exactly one.
        CString& suffix = m_texts.suffix;
        if (const int old = TrailingArcBracketLength(suffix))
            suffix = suffix.Left(suffix.GetLength() - old);
        // An angle of 90 degrees with P1 at distance 10 from M adds " (15.7)" at one decimal. This
        // has to precede the text element, which is made from m_texts.
        suffix += CString::Format(" (%.*f)", m_style.decimals, m_value * std::numbers::pi / 180 * m.DistanceTo(p1));
    }

    const CVertex* p[2] = {&p1, &p2};
    CVertex ends[2];
    s.kind = BEM_KIND_LINE;
    const std::int32_t omit[2] = {kNoFirstExtension, kNoSecondExtension};
    for (int i = 0; i < 2; ++i) {
        const double c = bem::HalfHeightTowards(r - m.DistanceTo(*p[i]), h);
        // Computed even for an omitted extension line, because the text is placed from ends[1].
        ends[i] = m + u[i] * (r + c);
        if (!(m_style.flags & omit[i]))
            AddElement(std::make_unique<CBemGde>(s, *p[i], ends[i]));
    }
    const CVertex a1 = m + u[0] * r;
    const CVertex a2 = m + u[1] * r;

    s.kind = BEM_KIND_TEXT;
    s.textAngle = alpha2;
    s.alignment = bem_align::kLeftBaseline;
    // Shifted along the leg by the gap and clockwise across it by 0.4 text heights; for a leg
    // pointing straight up that is to the right, as in the straight layout.
    AddElement(std::make_unique<CBemGde>(s, ends[1] + u[1] * g + CVektor(u[1].y, -u[1].x, 0) * (kTextShift * h),
                                         m_texts));

    // Runs from the P2 side to the P1 side, the sense in which the constructor measures, so the
    // arrow at the first point marks the measured end.
    const CCircle arc(m, a2, a1, r); // snaps its points
    s.flags = kArrowAtFirst | (m_style.flags & kNoArc);
    AddElement(std::make_unique<CBemGde>(s, arc));

    s.kind = BEM_KIND_DOT;
    s.flags = 0;
    s.markerSize = kDotSize * m_style.arrowLength;
    s.color = m_style.color;
    AddElement(std::make_unique<CBemGde>(s, a1, a2));
}

void CBemRising::Transform(const CMatrix& m)
{
    bem::TransformPoints(points, m);
}

void CBemRising::Scale(double f, std::int32_t scaleValue)
{
    bem::ScaleDimension(points, m_value, f, scaleValue);
}
