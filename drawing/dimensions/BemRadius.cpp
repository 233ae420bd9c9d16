/*
 * Lays out the note of an arc as text, leader and optional cross, and keeps the data of two angle
 * dimensions that build no elements here. For the note, Rebuild throws the old elements away and
 * derives new ones from the three points, the style and the value. Transform and Scale change only
 * stored data, so the drawing follows at the next Rebuild. Each Serialize uses one sequence of
 * calls for loading and storing, which makes that sequence the file layout.
 */
#include "drawing/dimensions/BemRadius.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLayout.h"
#include "drawing/dimensions/BemLinear.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/Line.h"
#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

IMPLEMENT_SERIAL(CBemRadius, CBem, 0)
IMPLEMENT_SERIAL(CBemAngular, CBem, 0)
IMPLEMENT_SERIAL(CBemWinkel, CBem, 0)

using namespace bem_flags;

namespace {

// Directions from 90.01 degrees up to (not including) 270 degrees get their text turned by
// half a turn, so that it never reads upside down.
constexpr double kFlipFrom = 1.570970859720096;
constexpr double kFlipTo = 4.71238898038469;

} // namespace

// ---------------------------------------------------------------- CBemRadius

CBemRadius::CBemRadius()
{
    m_type = BEM_TYPE_RADIUS;
}

std::unique_ptr<CBemRadius> CreateRadiusDimension(const SBemStyle& style, const CVertex& arcPoint,
                                                  const CVertex& leaderPoint, const CVertex& centre)
{
    auto note = std::make_unique<CBemRadius>();
    note->points = {arcPoint, leaderPoint, centre};
    note->Style() = style;
    note->SetValue(arcPoint.DistanceTo(centre));
    // Comes last because it formats the value and lays out from the points and style set above.
    note->Rebuild();
    return note;
}

void CBemRadius::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    bem::SerializePoints(ar, points.data(), points.size());
    SerializeTexts(ar);
}

void CBemRadius::Rebuild()
{
    ClearElements();
    // Set ahead of the copy below and of FormatValue, so both see the prefix bit and the colour.
    m_style.flags |= kRadiusPrefix;
    m_style.color = kBemColorMeasured;
    SBemStyle s = m_style;
    const std::int32_t n = FormatValue();
    const double h = m_style.textHeight;
    const double l = m_style.arrowLength;
    const CVertex& p1 = points[0];
    const CVertex& p2 = points[1];
    const CVertex& c = points[2];

    // Estimated width from the character count, plus one text height as margin.
    const double textLength = (n * bem::kCharWidth + 1) * h;
    CVektor d = p1 - p2;
    const double length = d.Length();
    // Coinciding points give no direction; dividing by their distance would spoil every coordinate
    // derived from d.
    if (length >= tol::kNoDirection)
        d /= length;
    if (m_style.flags & kOutside)
        d = -d;
    double theta = bem::DirectionAngle(d);
    // The leader reaches P2 or farther if the text needs room: with arrow 3, text 12 and P2 at
    // distance 10 it is 15 long, with P2 at 20 it is 20.
    const double leader = std::max(l + textLength, length);
    CVertex q = p1 - d * leader;

    double b = h / 4;
    std::int32_t alignment = bem_align::kLeftBaseline;
    // Turned text reads against d, so its right end takes the anchor and the offset changes sign.
    // It still covers the leader and stays on its upper side. A direction of 180 degrees becomes
    // 0, one of 120 becomes 300.
    if (theta >= kFlipFrom && theta < kFlipTo) {
        b = -b;
        alignment = bem_align::kRightBaseline;
        theta = theta < std::numbers::pi ? theta + std::numbers::pi : theta - std::numbers::pi;
    }
    const CVertex anchor = q + CVektor(-d.y, d.x, 0) * b;
    // Moved only after the anchor is fixed, so the text keeps its place while the line ends one
    // arrow length from the centre.
    if (m_style.flags & kHalf)
        q = c - d * l; // a diameter: the leader runs through the centre

    s.kind = BEM_KIND_TEXT;
    s.textAngle = theta;
    s.textHeight = h;
    s.alignment = alignment;
    AddElement(std::make_unique<CBemGde>(s, anchor, m_texts));

    s.kind = BEM_KIND_DIMENSION_LINE;
    s.flags = m_style.flags | kArrowAtFirst;
    AddElement(std::make_unique<CBemGde>(s, p1, q));

    if (m_style.flags & kCentreCross) {
        s.kind = BEM_KIND_CROSS;
        AddElement(std::make_unique<CBemGde>(s, c, p1));
    }
}

void CBemRadius::Transform(const CMatrix& m)
{
    bem::TransformPoints(points, m);
}

void CBemRadius::Scale(double f, std::int32_t scaleValue)
{
    bem::ScalePoints(points, f);
    if (scaleValue)
        m_value *= f;
}

// ---------------------------------------------------------------- CBemAngular

CBemAngular::CBemAngular()
{
    m_type = BEM_TYPE_ANGULAR;
}

void CBemAngular::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    bem::SerializePoints(ar, points.data(), points.size());
    SerializeTexts(ar);
}

void CBemAngular::Transform(const CMatrix& m)
{
    bem::TransformPoints(points, m);
}

void CBemAngular::Scale(double f, std::int32_t scaleValue)
{
    bem::ScalePoints(points, f);
    if (scaleValue)
        m_value *= f;
}

double CBemAngular::GetArcRadius() const
{
    const CVektor u1 = (points[1] - points[0]).Normalized();
    const CVektor u2 = (points[3] - points[2]).Normalized();
    // One minus the squared cosine is the squared sine of the angle between the legs: 1 for
    // perpendicular legs, 0 for parallel ones, whether they point the same or opposite ways.
    const double cosine = u1.Dot(u2);
    CVertex vertex;
    if (1 - cosine * cosine > tol::kParallel)
        vertex = ClosestPointOfLines(SLine{points[0], u1}, SLine{points[2], u2}, 0);
    else
        vertex = CVertex(0.5 * (points[0].x + points[2].x), 0.5 * (points[0].y + points[2].y),
                         0.5 * (points[0].z + points[2].z));
    return vertex.DistanceTo(points[4]) + m_style.lineOffsetFactor * m_style.textHeight;
}

// ---------------------------------------------------------------- CBemWinkel

void CBemWinkel::Serialize(CArchive& ar)
{
    // Its points are no longer kept: fifteen zeros stand in their place.
    constexpr int kDroppedDoubles = 15;
    SerializeBase(ar);
    // Loading must consume these doubles, or SerializeTexts would start reading in the middle of
    // them.
    for (int i = 0; i < kDroppedDoubles; ++i) {
        if (ar.IsStoring()) {
            ar << 0.0;
        } else {
            double skipped = 0.0;
            ar >> skipped;
        }
    }
    SerializeTexts(ar);
}
