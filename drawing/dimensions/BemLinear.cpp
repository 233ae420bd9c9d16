/*
 * Lays out straight dimensions: horizontal, vertical and along a given direction. Each measuring
 * constructor takes the value from the first two points and calls Rebuild, which formats the
 * value, places the dimension line by the third point and the line offset, decides whether arrows
 * and text fit between the extension lines, and appends the elements. Rebuild uses the value as it
 * stands and does not measure the points again. One working copy of the style is changed from
 * element to element, and each element copies it as it is at that moment, so the order of these
 * changes matters.
 */
#include "drawing/dimensions/BemLinear.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLayout.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/Line.h"
#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"

#include <cmath>
#include <numbers>
#include <utility>

IMPLEMENT_SERIAL(CBemHorz, CBem, 0)
IMPLEMENT_SERIAL(CBemVert, CBem, 0)
IMPLEMENT_SERIAL(CBemParallel, CBem, 0)

using namespace bem_flags;

namespace bem {

void AppendHorizontalExtensions(std::vector<std::unique_ptr<CBemGde>>& out, SBemStyle& s, std::int32_t flags,
                                const CVertex& p1, const CVertex& p2, double y, double h)
{
    // The caller's working style is changed here and keeps this kind afterwards, so the caller
    // must set the kind again before its next element.
    s.kind = BEM_KIND_LINE;
    const CVertex* p[2] = {&p1, &p2};
    const std::int32_t omit[2] = {kNoFirstExtension, kNoSecondExtension};
    for (int i = 0; i < 2; ++i) {
        if (flags & omit[i])
            continue;
        // The sign of c carries the line past the point's far side. With the point at y = 0, the
        // line at 10 and h = 2, the extension runs from 0 to 11, or from 9 to 11 when short; with
        // the line at -10 it ends at -11.
        const double c = HalfHeightTowards(y - p[i]->y, h);
        const CVertex start = (flags & kShortExtensions) ? CVertex(p[i]->x, y - c, 0) : *p[i];
        out.push_back(std::make_unique<CBemGde>(s, start, CVertex(p[i]->x, y + c, 0)));
    }
}

bool FitsInside(std::int32_t flags, double distance, double arrowLength, double h, double textWidth)
{
    // The forcing flags come before any measuring, and kInside wins when both are set.
    if (flags & kInside)
        return true;
    if (flags & kOutside)
        return false;
    // With h = 2, arrow length 2 and 5 characters (width 5.2), the distance must be at least 4 and
    // more than 6.2, so 7 fits and 6 does not.
    return distance >= 2 * arrowLength && distance > h / 2 + textWidth;
}

double TextWidth(std::int32_t characters, double h)
{
    return characters * kCharWidth * h;
}

} // namespace bem

// ---------------------------------------------------------------- CBemHorz

CBemHorz::CBemHorz()
{
    // Clone picks the class by this byte; left at 0, the dimension could not be cloned.
    m_type = BEM_TYPE_HORZ;
}

CBemHorz::CBemHorz(const SBemStyle& style, const CVertex& p1, const CVertex& p2, const CVertex& t)
    : points{p1, p2, t}
{
    m_style = style;
    m_type = BEM_TYPE_HORZ;
    // Sorting by x keeps the value from being negative and makes the left point the first, which
    // is also the one that the flags for the first extension and arrow refer to. Equal x values
    // stay in the given order and give 0.
    if (points[0].x > points[1].x)
        std::swap(points[0], points[1]);
    m_value = points[1].x - points[0].x;
    Rebuild();
}

// The order of these calls is the stored layout, so reading and writing share it. The line offset
// block sits between points and texts here, while the vertical dimension has none.
void CBemHorz::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    bem::SerializePoints(ar, points.data(), points.size());
    SerializeLineOffset(ar);
    SerializeTexts(ar);
}

void CBemHorz::Rebuild()
{
    ClearElements();
    m_style.color = kBemColorMeasured;
    SBemStyle s = m_style;
    // FormatValue has to run before the text element is made: it refreshes m_texts, which that
    // element copies, and its result gives the width used for the fit.
    const auto [h, l, w, g] = bem::Measures(m_style, FormatValue());
    const CVertex& p1 = points[0];
    const CVertex& p2 = points[1];
    const CVertex& t = points[2];

    const double y = t.y + m_style.lineOffsetFactor * h;
    const CVertex d1(p1.x, y, 0);
    const CVertex d2(p2.x, y, 0);
    const double dx = p2.x - p1.x;
    const double mid = (p1.x + p2.x) / 2;

    bem::AppendHorizontalExtensions(m_elements, s, m_style.flags, p1, p2, y, h);
    const bool inside = bem::FitsInside(m_style.flags, dx, l, h, w);
    const bool textRight = !inside && t.x > mid;

    // The text is made before the dimension line because s.flags still holds the dimension's own
    // flags here, among them the one for parentheses; the line replaces them with arrow flags.
    s.kind = BEM_KIND_TEXT;
    s.textAngle = 0.0;
    CVertex anchor(mid, y + g, 0);
    s.alignment = bem_align::kCentreBaseline;
    if (!inside) {
        // The alignment is chosen so that the text ends where the line ends. With p2.x = 3, l = 2
        // and w = 5.2 the anchor is at 12.2, and right-aligned text fills 7 to 12.2, clear of the
        // arrow.
        anchor.x = textRight ? p2.x + 2 * l + w : p1.x - 2 * l - w;
        s.alignment = textRight ? bem_align::kRightBaseline : bem_align::kLeftBaseline;
    }
    AddElement(std::make_unique<CBemGde>(s, anchor, m_texts));

    s.kind = BEM_KIND_DIMENSION_LINE;
    if (inside) {
        // With kHalf the line still spans the full distance but has a head only at the left end.
        s.flags = (m_style.flags & kHalf) ? kArrowAtFirst : kArrowAtFirst | kArrowAtSecond;
        AddElement(std::make_unique<CBemGde>(s, d1, d2));
    } else {
        s.flags = kArrowAtFirst;
        // Each outer line starts at its extension line and runs outwards, so its head points
        // inwards. Only the line on the text's side is longer by w, to run under the text.
        AddElement(std::make_unique<CBemGde>(s, d1, CVertex(p1.x - 2 * l - (textRight ? 0.0 : w), y, 0)));
        AddElement(std::make_unique<CBemGde>(s, d2, CVertex(p2.x + 2 * l + (textRight ? w : 0.0), y, 0)));
    }
}

void CBemHorz::Transform(const CMatrix& m)
{
    bem::TransformPoints(points, m);
}

void CBemHorz::Scale(double f, std::int32_t scaleValue)
{
    bem::ScaleDimension(points, m_value, f, scaleValue);
}

// ---------------------------------------------------------------- CBemVert

CBemVert::CBemVert()
{
    m_type = BEM_TYPE_VERT;
}

CBemVert::CBemVert(const SBemStyle& style, const CVertex& p1, const CVertex& p2, const CVertex& t)
    : points{p1, p2, t}
{
    m_style = style;
    m_type = BEM_TYPE_VERT;
    // Sorting by y makes the lower point the first; Rebuild relies on this when it runs the outer
    // lines down from p1 and up from p2.
    if (points[1].y < points[0].y)
        std::swap(points[0], points[1]);
    m_value = points[1].y - points[0].y;
    Rebuild();
}

void CBemVert::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    bem::SerializePoints(ar, points.data(), points.size());
    SerializeTexts(ar);
}

void CBemVert::Rebuild()
{
    ClearElements();
    m_style.color = kBemColorMeasured;
    SBemStyle s = m_style;
    const auto [h, l, w, g] = bem::Measures(m_style, FormatValue());
    const CVertex& p1 = points[0];
    const CVertex& p2 = points[1];
    const CVertex& t = points[2];

    const double x = t.x + m_style.lineOffsetFactor * h;
    const CVertex d1(x, p1.y, 0);
    const CVertex d2(x, p2.y, 0);
    const double dy = std::fabs(p2.y - p1.y);
    const double mid = (p1.y + p2.y) / 2;

    s.kind = BEM_KIND_LINE;
    const CVertex* p[2] = {&p1, &p2};
    const std::int32_t omit[2] = {kNoFirstExtension, kNoSecondExtension};
    for (int i = 0; i < 2; ++i) {
        if (m_style.flags & omit[i])
            continue;
        // The same rule as for horizontal extensions with the axes exchanged: c is positive when
        // the line lies to the right of the point, so the extension ends beyond the line.
        const double c = bem::HalfHeightTowards(x - p[i]->x, h);
        const CVertex start = (m_style.flags & kShortExtensions) ? CVertex(x - c, p[i]->y, 0) : *p[i];
        AddElement(std::make_unique<CBemGde>(s, start, CVertex(x + c, p[i]->y, 0)));
    }

    const bool inside = bem::FitsInside(m_style.flags, dy, l, h, w);
    const bool textUp = !inside && t.y > mid;

    s.kind = BEM_KIND_TEXT;
    s.textAngle = std::numbers::pi / 2; // reading upwards
    s.textHeight = h;
    // Text turned by 90 degrees has its upper side towards -x, so the gap is subtracted to keep
    // the text off the line.
    CVertex anchor(x - g, mid, 0);
    s.alignment = bem_align::kCentreBaseline;
    if (!inside) {
        // Along upward text, right-aligned means ending at the top. Above p2 the text therefore
        // ends at the anchor, and below p1 it starts there.
        anchor.y = textUp ? p2.y + 2 * l + w : p1.y - 2 * l - w;
        s.alignment = textUp ? bem_align::kRightBaseline : bem_align::kLeftBaseline;
    }
    AddElement(std::make_unique<CBemGde>(s, anchor, m_texts));

    s.kind = BEM_KIND_DIMENSION_LINE;
    if (inside) {
        if (!(m_style.flags & kHalf)) {
            s.flags = kArrowAtFirst | kArrowAtSecond;
            // The third point chooses the end with the head. With p1.y = 0, p2.y = 10, l = 2 and
            // t.y = 3 the line runs from 0 to 12 with its head at 0; with t.y = 8 it runs from -2
            // to 10 with its head at 10.
            AddElement(std::make_unique<CBemGde>(s, d1, d2));
        } else if (mid > t.y) {
            // One arrow; the line runs one arrow length past the other point.
            s.flags = kArrowAtFirst;
            AddElement(std::make_unique<CBemGde>(s, d1, CVertex(x, p2.y + l, 0)));
        } else {
            s.flags = kArrowAtSecond;
            AddElement(std::make_unique<CBemGde>(s, CVertex(x, p1.y - l, 0), d2));
        }
    } else {
        s.flags = kArrowAtFirst;
        AddElement(std::make_unique<CBemGde>(s, d1, CVertex(x, p1.y - 2 * l - (textUp ? 0.0 : w), 0)));
        AddElement(std::make_unique<CBemGde>(s, d2, CVertex(x, p2.y + 2 * l + (textUp ? w : 0.0), 0)));
    }
}

void CBemVert::Transform(const CMatrix& m)
{
    bem::TransformPoints(points, m);
}

void CBemVert::Scale(double f, std::int32_t scaleValue)
{
    bem::ScaleDimension(points, m_value, f, scaleValue);
}

// ---------------------------------------------------------------- CBemParallel

CBemParallel::CBemParallel()
{
    m_type = BEM_TYPE_PARALLEL;
}

CBemParallel::CBemParallel(const SBemStyle& style, const CVertex& p1, const CVertex& p2, const CVertex& t,
                           double phi)
    : points{p1, p2, t}, angle(phi)
{
    m_style = style;
    m_type = BEM_TYPE_PARALLEL;
    const CVektor u = bem::SnappedDirection(phi);
    // The value is the length of p2 - p1 projected on the direction, whatever the order of the
    // points. For (0, 0) and (3, 4), angle 0 gives 3, and only the direction of the connecting
    // line gives the full 5.
    m_value = std::fabs(u.x * (p2.x - p1.x) + u.y * (p2.y - p1.y));
    Rebuild();
}

// The angle goes between points and texts, and both branches must keep it there, or the texts
// would be read from the wrong place.
void CBemParallel::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    bem::SerializePoints(ar, points.data(), points.size());
    if (ar.IsStoring())
        ar << angle;
    else
        ar >> angle;
    SerializeTexts(ar);
}

void CBemParallel::Rebuild()
{
    // A point this close to the dimension line has no direction towards it.
    constexpr double kOnLine = tol::kConfusion;

    ClearElements();
    m_style.color = kBemColorMeasured;
    SBemStyle s = m_style;
    const auto [h, l, w, g] = bem::Measures(m_style, FormatValue());
    const CVertex& p1 = points[0];
    const CVertex& p2 = points[1];
    const CVertex& t = points[2];

    const CVektor u = bem::SnappedDirection(angle);
    // This is u turned by 90 degrees to the left, so a positive line offset and the text gap both
    // go to the left of the direction.
    const CVektor nv(-u.y, u.x, 0);
    const CVertex q = t + nv * (m_style.lineOffsetFactor * h);
    CVertex d[2];
    CVektor e[2];
    const CVertex* p[2] = {&p1, &p2};
    for (int i = 0; i < 2; ++i) {
        // d[i] is where the perpendicular through the measured point meets the dimension line.
        d[i] = ClosestPointOfLines(SLine{q, u}, SLine{*p[i], nv}, 1);
        const CVektor toLine = d[i] - *p[i];
        if (toLine.SquaredLength() <= kOnLine) {
            e[i] = -nv;
        } else {
            e[i] = CVektor(toLine.x, toLine.y, 0);
            const double planar = std::hypot(toLine.x, toLine.y);
            // A difference that lies almost wholly in z has no usable planar length, and dividing
            // by it would blow the direction up.
            if (planar >= tol::kNoDirection)
                e[i] /= planar;
        }
    }
    const CVertex md(0.5 * (d[0].x + d[1].x), 0.5 * (d[0].y + d[1].y), 0.5 * (d[0].z + d[1].z));

    s.kind = BEM_KIND_LINE;
    const std::int32_t omit[2] = {kNoFirstExtension, kNoSecondExtension};
    for (int i = 0; i < 2; ++i) {
        if (m_style.flags & omit[i])
            continue;
        const CVertex start = (m_style.flags & kShortExtensions) ? d[i] - e[i] * (h / 2) : *p[i];
        AddElement(std::make_unique<CBemGde>(s, start, d[i] + e[i] * (h / 2)));
    }

    const bool inside = bem::FitsInside(m_style.flags, d[0].DistanceTo(d[1]), l, h, w);
    const CVertex mp(0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y), 0.5 * (p1.z + p2.z));
    // As nv is u turned by 90 degrees, both terms are projections on u, measured from the middle
    // of the two points. With u = (1, 0), p1.x = 10 and p2.x = 0, a third point at x = 8 gives s1
    // = 5 and sT = 3, so it lies on the side of p1.
    const double s1 = (p1.x - mp.x) * nv.y - (p1.y - mp.y) * nv.x;
    const double sT = (t.x - mp.x) * nv.y - (t.y - mp.y) * nv.x;
    const bool firstSide = (s1 > 0 && sT > 0) || (s1 <= 0 && sT <= 0);

    s.kind = BEM_KIND_DIMENSION_LINE;
    CVertex textPoint = md;
    std::int32_t alignment = bem_align::kCentreBaseline;
    if (inside && !(m_style.flags & kHalf)) {
        s.flags = kArrowAtFirst | kArrowAtSecond;
        AddElement(std::make_unique<CBemGde>(s, d[0], d[1]));
    } else if (inside && firstSide) {
        s.flags = kArrowAtFirst;
        // With u = (1, 0), d[0] at x = 10, d[1] at x = 0 and l = 2, the line runs from 10 to 3,
        // one arrow length past the middle, and the text is centred at 7.5.
        AddElement(std::make_unique<CBemGde>(s, d[0], md - u * l));
        textPoint = CVertex(0.5 * (d[0].x + md.x), 0.5 * (d[0].y + md.y), 0.5 * (d[0].z + md.z));
    } else if (inside) {
        s.flags = kArrowAtSecond;
        AddElement(std::make_unique<CBemGde>(s, md + u * l, d[1]));
        textPoint = CVertex(0.5 * (d[1].x + md.x), 0.5 * (d[1].y + md.y), 0.5 * (d[1].z + md.z));
    } else if (firstSide) {
        s.flags = kArrowAtFirst;
        AddElement(std::make_unique<CBemGde>(s, d[0], d[0] + u * (w + 2 * l)));
        AddElement(std::make_unique<CBemGde>(s, d[1], d[1] - u * (2 * l)));
        // The text ends at the far end of the longer line, so it fills the last w of it and leaves
        // 2 * l free next to d[0].
        textPoint = d[0] + u * (w + 2 * l);
        alignment = bem_align::kRightBaseline;
    } else {
        s.flags = kArrowAtFirst;
        AddElement(std::make_unique<CBemGde>(s, d[0], d[0] + u * (2 * l)));
        AddElement(std::make_unique<CBemGde>(s, d[1], d[1] - u * (w + 2 * l)));
        textPoint = d[1] - u * (w + 2 * l);
        alignment = bem_align::kLeftBaseline;
    }

    // The text comes after the dimension line here, so the line's arrow flags must not stand in
    // for the dimension's own (parentheses, doubled value) on the text element.
    s.flags = m_style.flags;
    s.kind = BEM_KIND_TEXT;
    s.textAngle = angle;
    s.textHeight = h;
    s.alignment = alignment;
    AddElement(std::make_unique<CBemGde>(s, textPoint + nv * g, m_texts));
}

void CBemParallel::Transform(const CMatrix& m)
{
    bem::TransformPoints(points, m);
}

void CBemParallel::Scale(double f, std::int32_t scaleValue)
{
    bem::ScaleDimension(points, m_value, f, scaleValue);
}
