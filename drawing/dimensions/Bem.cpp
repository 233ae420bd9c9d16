/*
 * Turns a dimension's style, value and texts into the string it shows, estimates the space that
 * string takes, and joins the boxes of the display elements into one extent. FormatValue writes
 * the value text; the display text, its length and the text box are derived from the stored texts
 * on each call, so it has to run after a change of the value or the format flags. Text elements
 * hold their own copies of style and texts, so GetExtents sees such a change only once the
 * elements are made anew.
 */
#include "drawing/dimensions/Bem.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLayout.h"
#include "foundation/StringHelpers.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"
#include "platform/Archive.h"

#include <cmath>
#include <numbers>
#include <utility>

IMPLEMENT_SERIAL(CBem, CObject, 0)

namespace {

// Estimated descent below the baseline, in text heights.
constexpr double kDescent = 0.2;

bool IsFinite(const SBox2D& box)
{
    return std::isfinite(box.xmin) && std::isfinite(box.xmax) && std::isfinite(box.ymin) && std::isfinite(box.ymax);
}

} // namespace

CBem::CBem() = default;

CBem::CBem(const CBem& source)
    : CObject(source), m_style(source.m_style), m_type(source.m_type), m_texts(source.m_texts),
      m_value(source.m_value), m_visible(source.m_visible), m_reserved(source.m_reserved)
{
    // The list owns its elements through unique_ptr, so they are copied one by one, and a later
    // rebuild of either dimension leaves the other's drawing alone.
    m_elements.reserve(source.m_elements.size());
    for (const auto& element : source.m_elements)
        m_elements.push_back(std::make_unique<CBemGde>(*element));
}

// Defined here, where CBemGde is a complete type: the class header only declares it, and deleting
// the owned elements needs its destructor.
CBem::~CBem()
{
    ClearElements();
}

void CBem::ClearElements()
{
    m_elements.clear();
}

void CBem::AddElement(std::unique_ptr<CBemGde> element)
{
    m_elements.push_back(std::move(element));
}

void CBem::Serialize(CArchive& ar)
{
    SerializeBase(ar);
}

void CBem::SerializeBase(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << std::uint16_t(0) << m_style.textHeight << m_style.lineOffsetFactor;
    } else {
        // The word is dropped but must be read, or the doubles after it would start two bytes
        // early.
        std::uint16_t ignored = 0;
        ar >> ignored >> m_style.textHeight >> m_style.lineOffsetFactor;
    }
}

// On loading this overwrites the factor that SerializeBase has read, so the later copy in the
// record counts.
void CBem::SerializeLineOffset(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << std::uint16_t(0) << m_style.lineOffsetFactor;
    } else {
        std::uint16_t ignored = 0;
        ar >> ignored >> m_style.lineOffsetFactor;
    }
}

void CBem::SerializeTexts(CArchive& ar)
{
    for (CString* text : {&m_texts.value, &m_texts.prefix, &m_texts.suffix, &m_texts.override}) {
        if (ar.IsStoring())
            ar << *text;
        else
            *text = ar.ReadCString();
    }
}

CString CBem::GetDisplayText() const
{
    if (m_style.overrideSwitch != 0)
        return m_texts.override;
    CString text = m_texts.prefix + m_texts.value + m_texts.suffix;
    if (m_style.flags & bem_flags::kParentheses)
        return u"(" + text + u")";
    return text;
}

std::int32_t CBem::GetDisplayTextLength() const
{
    if (m_style.overrideSwitch != 0)
        return m_texts.override.GetLength();
    // Has to follow the same cases as GetDisplayText: "R" and "12.5" without a suffix give 5, or 7
    // with the parentheses.
    const std::int32_t n = m_texts.prefix.GetLength() + m_texts.value.GetLength() + m_texts.suffix.GetLength();
    return (m_style.flags & bem_flags::kParentheses) ? n + 2 : n;
}

std::int32_t CBem::FormatValue()
{
    using namespace bem_flags;
    // Only with both flags is the number doubled, a value of 12.5 being shown as 25; m_value
    // itself stays.
    const bool doubled = (m_style.flags & kDiameterPrefix) && (m_style.flags & kHalf);
    m_texts.value = DoubleToString((doubled ? 2.0 : 1.0) * m_value, m_style.decimals);
    if (m_style.flags & kRadiusPrefix)
        m_texts.prefix = u"R";
    if (m_style.flags & kDegreeSuffix)
        m_texts.suffix = u"\u00B0";
    // Tested after the radius flag, so the diameter sign wins when both are set.
    if (m_style.flags & kDiameterPrefix)
        m_texts.prefix = u"\u00D8";
    return GetDisplayTextLength();
}

SBox2D CBem::GetTextExtents(double scale) const
{
    // Text height 10, scale 1 and 4 characters give h = 10 and w = 20.8. Centred on the baseline,
    // the box then runs from -10.4 to 10.4 across and from -2 to 8 upwards.
    const double h = m_style.textHeight / scale;
    const double w = GetDisplayTextLength() * bem::kCharWidth * h;
    SBox2D box{std::min(0.0, w), std::max(0.0, w), std::min(0.0, h), std::max(0.0, h)};

    double sx = 0.0;
    const std::int32_t horizontal = m_style.alignment & bem_align::kHorizontalMask;
    if (horizontal == bem_align::kCentre)
        sx = w / 2;
    else if (horizontal == bem_align::kRight)
        sx = w;
    double sy = 0.0;
    const std::int32_t vertical = m_style.alignment & bem_align::kVerticalMask;
    if (vertical == bem_align::kBaseline)
        sy = kDescent * h;
    else if (vertical == bem_align::kTop)
        sy = h;
    box.xmin -= sx;
    box.xmax -= sx;
    box.ymin -= sy;
    box.ymax -= sy;

    // The shift above has put the anchor at the origin, so this turns the box about the anchor.
    // Turning before the shift would move slanted text off its anchor.
    if (std::fabs(m_style.textAngle) >= tol::kNoAngle) {
        CMatrix m = CMatrix::Identity4();
        m.Rotate(CVektor(0, 0, 1), m_style.textAngle);
        box.Transform(m);
    }
    return box;
}

SBox2D CBem::GetExtents() const
{
    SBox2D result;
    for (const auto& element : m_elements) {
        const std::int32_t kind = element->GetKind();
        // The cross of a radius dimension is still an element but does not widen the extents.
        if (m_type == BEM_TYPE_RADIUS && kind == BEM_KIND_CROSS)
            continue;
        SBox2D box;
        if (kind == BEM_KIND_TEXT) {
            box = element->GetTextExtents(1.0);
            // The text box is relative to the anchor, so the anchor's position is added to it.
            const CVertex& anchor = element->GetA();
            box.xmin += anchor.x;
            box.xmax += anchor.x;
            box.ymin += anchor.y;
            box.ymax += anchor.y;
        } else if (element->GetGroup()) {
            const SBox3D& b = element->GetGroupBox();
            if (b.IsEmpty())
                box = SBox2D{0, 0, 0, 0};
            else
                box = SBox2D{std::min(b.xmin, b.xmax), std::max(b.xmin, b.xmax), std::min(b.ymin, b.ymax),
                             std::max(b.ymin, b.ymax)};
        } else {
            continue;
        }
        // One damaged point read from a file must not spoil the extents of a whole template.
        if (!IsFinite(box))
            continue;
        result.xmin = std::min(result.xmin, box.xmin);
        result.xmax = std::max(result.xmax, box.xmax);
        result.ymin = std::min(result.ymin, box.ymin);
        result.ymax = std::max(result.ymax, box.ymax);
    }
    return result;
}

namespace bem {

double DirectionAngle(const CVektor& d)
{
    // Angle gives the unsigned angle, at most pi, so directions below the x axis are taken from
    // the full turn: (0, -1) gives pi / 2 and returns 3 pi / 2.
    const double a = CVektor(1, 0, 0).Angle(d);
    return d.y < 0.0 ? 2 * std::numbers::pi - a : a;
}

CVertex TransformedPoint(const CVertex& p, const CMatrix& m)
{
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// No count is stored, so a reader must ask for as many points as were written.
void SerializePoints(CArchive& ar, CVertex* points, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (ar.IsStoring())
            ar << points[i].x << points[i].y << points[i].z;
        else
            ar >> points[i].x >> points[i].y >> points[i].z;
    }
}

CVektor SnappedDirection(double angle)
{
    // In doubles cos(pi / 2) comes out near 6e-17 instead of 0. Clearing such remainders keeps
    // directions along an axis exact.
    CVektor u(std::cos(angle), std::sin(angle), 0);
    if (std::fabs(u.x) < tol::kRoundOff)
        u.x = 0;
    if (std::fabs(u.y) < tol::kRoundOff)
        u.y = 0;
    return u;
}

} // namespace bem
