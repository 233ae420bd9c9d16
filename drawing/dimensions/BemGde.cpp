/*
 * Builds the drawable pieces of a dimension. The constructors for points and arcs take over the
 * style, fill a group with edges, curves or circles, and then compute the group's box; marker
 * shapes are unit templates put in place by one matrix. The style must be set before members are
 * added, since flags, sizes and colour are read from it, and the box must be refreshed after the
 * last change to the group. Transform and Scale move the finished geometry along with the two
 * points instead of building it again.
 */
#include "drawing/dimensions/BemGde.h"

#include "geometry/core/Grid2D.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "platform/Archive.h"

#include <cmath>
#include <numbers>

IMPLEMENT_SERIAL(CBemGde, CBem, 0)

namespace {

const CVektor kZAxis(0, 0, 1);

// Scale first, turn second, move last.
CMatrix Placement(const CVertex& at, double angle, double scale)
{
    // The calls stand in the reverse of the order in which they act on a point. In another order
    // the translation itself would be turned or scaled.
    CMatrix m = CMatrix::Identity4();
    m.Translate(at - CVertex()); // left out within tol::kNoLength of the origin
    m.Rotate(kZAxis, angle);
    m.Scale(CVektor(scale, scale, scale));
    return m;
}

} // namespace

CBemGde::CBemGde()
{
    m_type = BEM_TYPE_GDE;
}

CBemGde::CBemGde(const SBemStyle& style, const CVertex& a, const CVertex& b) : m_a(a), m_b(b)
{
    m_style = style;
    m_type = BEM_TYPE_GDE;
    m_group = std::make_unique<CGroupArray>(CString(u"BemGde"));
    // AddMember uses m_group without a check, so the group has to exist by now.
    FillPointGroup();
    UpdateGroupBox();
}

CBemGde::CBemGde(const SBemStyle& style, const CVertex& anchor, const SBemTexts& texts) : m_a(anchor)
{
    m_style = style;
    m_style.kind = BEM_KIND_TEXT;
    m_type = BEM_TYPE_GDE;
    m_texts = texts;
}

CBemGde::CBemGde(const SBemStyle& style, const CCircle& arc) : m_arc(std::make_unique<CCircle>(arc))
{
    m_style = style;
    m_style.kind = BEM_KIND_ARC;
    m_type = BEM_TYPE_GDE;
    m_group = std::make_unique<CGroupArray>();
    // With kNoArc only the curve is left out: the arrow heads are still added and the end points
    // still come from the circle.
    if (!(m_style.flags & bem_flags::kNoArc))
        AddMember(std::make_unique<CCircle>(arc));
    m_a = arc.GetStartPoint();
    m_b = arc.GetEndPoint();
    const CVertex c = arc.GetCenter();
    // Radius 10 and arrow length 2 give half = 0.1 rad.
    const double r = std::fabs(arc.GetRadius());
    // Half the head's angular length lays its chord along the arc; an arc without radius (a
    // running dimension whose line point is its centre) has no length to lay it along.
    const double half = r < tol::kNoLength ? 0.0 : m_style.arrowLength * 0.5 / r;
    if (m_style.flags & bem_flags::kArrowAtFirst)
        AddArrow(m_a, bem::DirectionAngle(m_a - c) - std::numbers::pi / 2 + half);
    if (m_style.flags & bem_flags::kArrowAtSecond)
        AddArrow(m_b, bem::DirectionAngle(m_b - c) - std::numbers::pi / 2 + half);
    UpdateGroupBox();
}

CBemGde::CBemGde(const CBemGde& source)
    : CBem(source), m_a(source.m_a), m_b(source.m_b), m_group(std::make_unique<CGroupArray>())
{
    if (source.m_group) {
        // Clones go in directly and not through AddMember, so the style's colour is not applied
        // again. Null members are skipped.
        for (std::int32_t i = 0; i < source.m_group->GetSize(); ++i)
            if (const CGeo* member = source.m_group->GetAt(i))
                m_group->Add(CGeo::Clone(member));
    }
    UpdateGroupBox();
}

CBemGde::~CBemGde() = default;

void CBemGde::UpdateGroupBox()
{
    m_groupBox = m_group ? m_group->GetBoundingBox() : SBox3D();
}

void CBemGde::AddMember(std::unique_ptr<CGeo> geo)
{
    geo->SetColor(static_cast<std::uint32_t>(m_style.color));
    m_group->Add(std::move(geo));
}

// With the tip at (5, 5), angle 0 and arrow length 2, the back corners land at about (3, 5.263)
// and (3, 4.737).
void CBemGde::AddArrow(const CVertex& tip, double angle)
{
    const CMatrix m = Placement(tip, angle, m_style.arrowLength);
    // Four template points make three edges; the last point repeats the first, which closes the
    // triangle.
    for (std::size_t i = 0; i + 1 < bem_templates::kArrow.size(); ++i)
        AddMember(std::make_unique<CEdge>(bem::TransformedPoint(bem_templates::kArrow[i], m),
                                          bem::TransformedPoint(bem_templates::kArrow[i + 1], m)));
}

void CBemGde::FillPointGroup()
{
    switch (m_style.kind) {
    case BEM_KIND_DIMENSION_LINE:
        // Each head points away from the other end. For A = (0, 0) and B = (10, 0) the angle at A
        // is pi, so the tip sits on A and the head lies over the line.
        if (m_style.flags & bem_flags::kArrowAtFirst)
            AddArrow(m_a, bem::DirectionAngle(m_a - m_b));
        if (m_style.flags & bem_flags::kArrowAtSecond)
            AddArrow(m_b, bem::DirectionAngle(m_b - m_a));
        AddMember(std::make_unique<CEdge>(m_a, m_b));
        break;
    case BEM_KIND_CROSS: {
        const CMatrix m = Placement(m_a, 0.0, m_style.markerSize);
        // The points are taken in pairs, so no edge joins the end of the vertical stroke to the
        // start of the horizontal one.
        for (std::size_t i = 0; i < bem_templates::kCross.size(); i += 2)
            AddMember(std::make_unique<CEdge>(bem::TransformedPoint(bem_templates::kCross[i], m),
                                              bem::TransformedPoint(bem_templates::kCross[i + 1], m)));
        break;
    }
    case BEM_KIND_PIN: {
        const CMatrix m = Placement(m_a, bem::DirectionAngle(m_b - m_a), m_style.markerSize);
        // One polyline draws the whole pin: it passes the top of the rhombus twice, the second
        // time to go on into the stem.
        CPointGrid points(static_cast<std::uint32_t>(bem_templates::kPin.size()), 1);
        for (std::uint32_t i = 0; i < bem_templates::kPin.size(); ++i)
            points(i, 0) = bem::TransformedPoint(bem_templates::kPin[i], m);
        AddMember(std::make_unique<CCseg>(points, static_cast<int>(bem_templates::kPin.size()) - 1, 1));
        break;
    }
    case BEM_KIND_LINE:
        AddMember(std::make_unique<CEdge>(m_a, m_b));
        break;
    case BEM_KIND_DOT:
        AddMember(std::make_unique<CCircle>(m_a, m_style.markerSize * 0.5));
        break;
    default:
        break; // nothing to draw: an empty group
    }
}

void CBemGde::Serialize(CArchive& ar)
{
    SerializeBase(ar);
    // Reading goes through a local array, so a record that breaks off among the points throws
    // before m_a and m_b change.
    CVertex points[2] = {m_a, m_b};
    bem::SerializePoints(ar, points, 2);
    if (ar.IsLoading()) {
        m_a = points[0];
        m_b = points[1];
    }
}

void CBemGde::Transform(const CMatrix& m)
{
    m_a = bem::TransformedPoint(m_a, m);
    m_b = bem::TransformedPoint(m_b, m);
    if (m_group)
        m_group->Transform(m);
    UpdateGroupBox();
}

void CBemGde::Scale(double f, std::int32_t scaleValue)
{
    m_a = CVertex(m_a.x * f, m_a.y * f, m_a.z * f);
    m_b = CVertex(m_b.x * f, m_b.y * f, m_b.z * f);
    // The group is scaled about the origin, as the points are, so both stay together.
    if (m_group)
        m_group->TransformAbout(CVektor(f, f, f), CVertex());
    UpdateGroupBox();
    if (scaleValue)
        m_value *= f;
}
