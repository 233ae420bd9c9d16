/*
 * Turns free texts and flags into drawable elements. Rebuild empties the element list and derives
 * new elements from the stored points, the style and the value text, so it has to run after a
 * change to any of these. Serialize handles the base part first and then the class's own data, in
 * the same order for writing and reading. The guide text has no Rebuild here and just carries what
 * it loads.
 */
#include "drawing/dimensions/BemText.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLinear.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "platform/Archive.h"

#include <cmath>
#include <numbers>

IMPLEMENT_SERIAL(CBemText, CBem, 0)
IMPLEMENT_SERIAL(CBemFlag, CBem, 0)
IMPLEMENT_SERIAL(CBemGuideText, CBem, 1)

// ---------------------------------------------------------------- CBemText

CBemText::CBemText()
{
    m_type = BEM_TYPE_TEXT;
}

CBemText::CBemText(const SBemStyle& style, const CVertex& anchor_, const CString& text)
    : anchor(anchor_), alignmentCopy(style.alignment), angleCopy(style.textAngle)
{
    m_type = BEM_TYPE_TEXT;
    m_texts.value = text;
    m_style = style;
    m_style.color = kBemColorText;
    // Comes last because it reads the style and the text set above.
    Rebuild();
}

void CBemText::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    bem::SerializePoints(ar, &anchor, 1);
    if (ar.IsStoring()) {
        ar << alignmentCopy << angleCopy << m_texts.value;
        return;
    }
    ar >> alignmentCopy >> angleCopy;
    m_texts.value = ar.ReadCString();
    // The style record is not stored; without this a loaded rotated text would draw level.
    m_style.alignment = alignmentCopy;
    m_style.textAngle = angleCopy;
}

void CBemText::Rebuild()
{
    // Clearing comes before the empty test, so a text that has become empty also loses its old
    // element.
    ClearElements();
    SBemStyle s = m_style;
    if (m_texts.value.IsEmpty())
        return;
    // The angle plus a quarter turn is the text's up direction: at angle 0, factor 0.5 and height
    // 4 the element sits 2 above the anchor.
    const CVektor offset = bem::SnappedDirection(angleCopy + std::numbers::pi / 2);
    s.kind = BEM_KIND_TEXT;
    AddElement(std::make_unique<CBemGde>(s, anchor + offset * (m_style.lineOffsetFactor * m_style.textHeight),
                                         m_texts));
}

void CBemText::Transform(const CMatrix& m)
{
    // Elements from the last Rebuild stay where they are until Rebuild runs again.
    anchor = bem::TransformedPoint(anchor, m);
}

void CBemText::Scale(double f, std::int32_t)
{
    anchor = CVertex(anchor.x * f, anchor.y * f, anchor.z * f);
}

// ---------------------------------------------------------------- CBemFlag

CBemFlag::CBemFlag()
{
    m_type = BEM_TYPE_FLAG;
}

CBemFlag::CBemFlag(const SBemStyle& style, const CVertex& p, const CVertex& q, const CString& label)
    : points{p, q}
{
    m_type = BEM_TYPE_FLAG;
    m_texts.value = label;
    m_style = style;
    m_style.color = kBemColorMeasured;
    Rebuild();
}

void CBemFlag::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    bem::SerializePoints(ar, points.data(), points.size());
    SerializeTexts(ar);
}

void CBemFlag::Rebuild()
{
    // The label's own text height, whatever the flag's style says.
    constexpr double kLabelHeight = 2.5;

    ClearElements();
    const CVertex& p = points[0];
    CVektor d = points[1] - p;
    // Pin and label are both derived from d, so reversing it moves them together to the other side
    // of P.
    if (m_style.flags & bem_flags::kOutside)
        d = -d;
    // The label reads against d. For d = (1, 0) theta is 180 degrees and the text's up side is -y,
    // while nu below is (0, 1): the label lies out along +y with its top towards P.
    const double theta = bem::DirectionAngle(-d);

    SBemStyle s = m_style;
    s.kind = BEM_KIND_PIN;
    AddElement(std::make_unique<CBemGde>(s, p, p + d));

    s.kind = BEM_KIND_TEXT;
    s.textAngle = theta;
    s.textHeight = kLabelHeight;
    s.alignment = bem_align::kCentreTop;
    s.reserved3 = 1;
    // P and Q may coincide in plan. Dividing by 1.0 then leaves nu near zero, and the label lands
    // at P.
    double planar = std::hypot(d.x, d.y);
    if (planar < tol::kNoDirection)
        planar = 1.0;
    const CVektor nu(-d.y / planar, d.x / planar, 0);
    const CVertex label = p + nu * (kLabelHeight * m_style.lineOffsetFactor + m_style.markerSize);
    AddElement(std::make_unique<CBemGde>(s, label, m_texts));
}

void CBemFlag::Transform(const CMatrix& m)
{
    bem::TransformPoints(points, m);
}

void CBemFlag::Scale(double f, std::int32_t)
{
    bem::ScalePoints(points, f);
}

// ---------------------------------------------------------------- CBemGuideText

CBemGuideText::CBemGuideText()
{
    m_type = BEM_TYPE_GUIDE_TEXT;
}

void CBemGuideText::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    if (ar.IsStoring()) {
        ar << std::uint8_t(0);
        return;
    }
    std::uint8_t older = 0;
    ar >> older;
    // The array must be read even though it is dropped, because the text follows it in the
    // archive.
    if (older != 0) {
        // The older form kept a point array that nothing uses any more.
        ar.ReadOwnedObjectAs<CVertexArray>();
        m_texts.value = ar.ReadCString();
    }
}
