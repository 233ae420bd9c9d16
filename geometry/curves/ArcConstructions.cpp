// The constructors of CCircle from geometric conditions. Each builds in the x-y plane an arc
// whose start lies on the first object and whose end lies on the second; where a line or a
// circle is involved the arc meets it tangentially. Unreachable conditions give invalid arcs
// through the fallback points of the intersection functions.

#include "geometry/curves/Circle.h"

#include "geometry/curves/CircleConstructions.h"
#include "geometry/core/Constructions.h"
#include "geometry/core/Sign.h"
#include "geometry/core/Tolerances.h"

#include <cmath>

namespace {

// Left normal of a direction in the x-y plane.
CVektor LeftNormal(const CVektor& d)
{
    return {-d.y, d.x, 0.0};
}

// Left normal of the x-y part of t, of unit length.
CVektor UnitLeftNormal(const CVektor& t)
{
    CVektor n = LeftNormal(t);
    n.Normalize();
    return n;
}

CVektor FlatUnit(const CVektor& v)
{
    return CVektor(v.x, v.y, 0.0).Normalized();
}

// The line moved by r to its left.
SLine Offset(const SLine& line, double r)
{
    return {line.origin + LeftNormal(line.direction) * r, line.direction};
}

CVertex Midpoint(const CVertex& a, const CVertex& b)
{
    return a + (b - a) * 0.5;
}

// c + a v / |v|: where an arc of radius a about c touches the circle the direction v points to.
CVertex Towards(const CVertex& c, double a, const CVektor& v)
{
    const double length = v.Length();
    return length > 0.0 ? c + v * (a / length) : c;
}

const CCircle* AsCircle(const CGeo& g)
{
    return g.IsCircle() ? DynamicDowncast<CCircle>(&g) : nullptr;
}

} // namespace

// Fills the fields of the arc under construction; it starts as the default arc, which the
// dispatching forms leave as it is for geometries that are no vertex, edge or circle.
struct ArcBuilder {
    static void Set(CCircle& arc, const CVertex& centre, double radius, const CVertex& start, const CVertex& end)
    {
        arc.m_centre = centre;
        arc.m_radius = radius;
        arc.m_start = start;
        arc.m_end = end;
    }

    static void ThreePoints(CCircle& arc, const CVertex& p1, const CVertex& p2, const CVertex& p3)
    {
        const SLine bisector12{Midpoint(p1, p2), LeftNormal(FlatUnit(p2 - p1))};
        const SLine bisector13{Midpoint(p1, p3), LeftNormal(FlatUnit(p3 - p1))};
        arc.m_centre = ClosestPointOfLines(bisector12, bisector13, 0);
        const double a = (arc.m_centre - p1).Length();
        arc.m_radius = (p2 - p1).Cross(p3 - p1).z < 0.0 ? -a : a;
        arc.SetFullCircle();
    }

    // The centre on the normal at `at` (along t) equally far from `at` and `other`.
    static void Tangent(CCircle& arc, const CVertex& at, const CVektor& t, const CVertex& other, const CVertex& start,
                        const CVertex& end)
    {
        const CVektor n = UnitLeftNormal(t);
        const CVektor d = other - at;
        const double denominator = 2.0 * n.Dot(d);
        // The other point on the tangent line: a straight line, no arc.
        if (denominator == 0.0) {
            Set(arc, at, 0.0, start, end);
            return;
        }
        const double radius = (d.x * d.x + d.y * d.y) / denominator;
        Set(arc, at + n * radius, radius, start, end);
    }

    // The centre where the normal at `at` meets the bisector of the corner between the tangent
    // line at `at` and the line; the other end is the centre's foot on the line.
    static void TangentLine(CCircle& arc, const CVertex& at, const CVektor& t, const SLine& line, bool atStart)
    {
        const CVektor u = t.Normalized();
        const CVertex corner = ClosestPointOfLines({at, u}, line, 0);
        const SLine bisector{corner, (u - line.direction).Normalized()};
        const CVertex c = ClosestPointOfLines({at, UnitLeftNormal(t)}, bisector, 0);
        const CVektor& dl = line.direction;
        const double side = dl.x * (at.y - line.origin.y) - dl.y * (at.x - line.origin.x);
        const double a = (at - c).Length();
        const CVertex foot = ProjectPointOnLine(line, c);
        Set(arc, c, side < 0.0 ? -a : a, atStart ? at : foot, atStart ? foot : at);
    }

    static void TangentCircle(CCircle& arc, const CVertex& at, const CVektor& t, const CCircle& k, bool atStart)
    {
        const CVertex kc = k.GetCenter();
        const double rk = k.GetRadius();
        const CVektor u = t.Normalized();
        const CVektor w(kc.x - at.x, kc.y - at.y, 0.0);
        const double q = rk * rk - (w.x * w.x + w.y * w.y);
        const double h = DistancePointLine({at, u}, kc);
        double o;
        double m;
        if (h > std::fabs(rk)) {
            // The tangent line passes the circle: the arc's sense decides inner or outer contact.
            o = w.x * u.y - w.y * u.x > 0.0 ? -1.0 : 1.0;
            m = o * rk > 0.0 ? -1.0 : 1.0;
        } else if (q > 0.0) {
            o = rk;
            m = -1.0;
        } else {
            o = -rk;
            m = 1.0;
        }
        const double so = SignOf(o);
        const CVektor nn = LeftNormal(u) * so;
        const double denominator = 2.0 * (-nn.Dot(w) - m * std::fabs(rk));
        const double radius = denominator != 0.0 ? so * q / denominator : 0.0;
        Set(arc, at + nn * std::fabs(radius), radius, at, at);
        const CVertex touch = CircleCircleIntersection(k, arc, 0.0);
        if (atStart)
            arc.m_end = touch;
        else
            arc.m_start = touch;
    }

    static void RadiusPointToPoint(CCircle& arc, const CVertex& s, const CVertex& e, double r)
    {
        const SLine bisector{Midpoint(s, e), CVektor(r * (e.y - s.y), -r * (e.x - s.x), 0.0).Normalized()};
        Set(arc, LineCircleIntersection(bisector, CCircle(s, r), 0.0), r, s, e);
    }

    static void RadiusPointToLine(CCircle& arc, const CVertex& s, const SLine& line, double r)
    {
        const CVertex c = CircleLineIntersection(CCircle(s, r), Offset(line, r), 0.0);
        Set(arc, c, r, s, c - LeftNormal(line.direction) * r);
    }

    // Where an arc of radius r about c touches the circle k (inside, outside or enclosing it).
    static CVertex TouchOnCircle(const CVertex& c, double r, const CCircle& k)
    {
        return Towards(c, std::fabs(r), (c - k.GetCenter()) * SignOf(r * (k.GetRadius() - r)));
    }

    static void RadiusPointToCircle(CCircle& arc, const CVertex& s, const CCircle& k, double r)
    {
        const CVertex c = CircleCircleIntersection(CCircle(s, -r), CCircle(k, k.GetRadius() - r), r);
        Set(arc, c, r, s, TouchOnCircle(c, r, k));
    }

    static void RadiusLineToPoint(CCircle& arc, const SLine& line, const CVertex& e, double r)
    {
        const CVertex c = LineCircleIntersection(Offset(line, r), CCircle(e, r), 0.0);
        Set(arc, c, r, ProjectPointOnLine(line, c), e);
    }

    static void FilletLineToLine(CCircle& arc, const SLine& l1, const SLine& l2, double r)
    {
        CVertex c = ClosestPointOfLines(Offset(l1, r), Offset(l2, r), 0);
        // Contours symmetric about an axis keep their centres exactly on it.
        if (std::fabs(c.x) < tol::kConfusion)
            c.x = 0.0;
        if (std::fabs(c.y) < tol::kConfusion)
            c.y = 0.0;
        Set(arc, c, r, c - LeftNormal(l1.direction) * r, c - LeftNormal(l2.direction) * r);
    }

    // Fillet between a line and a circle; the end on the line when the line comes second.
    static void FilletLineCircle(CCircle& arc, const SLine& line, const CCircle& k, double r, bool lineFirst)
    {
        const CCircle shrunk(k, k.GetRadius() - r);
        const SLine offset = Offset(line, r);
        const CVertex c = lineFirst ? LineCircleIntersection(offset, shrunk, r) : CircleLineIntersection(shrunk, offset, r);
        const CVertex onLine = c - LeftNormal(line.direction) * r;
        constexpr double kConcentric = tol::kLengthRounding; // centre offset times radius: rounding
        const bool concentric = (c - k.GetCenter()).Length() * std::fabs(r) < kConcentric;
        const CVertex onCircle = concentric ? onLine : TouchOnCircle(c, r, k);
        Set(arc, c, r, lineFirst ? onLine : onCircle, lineFirst ? onCircle : onLine);
    }

    static void RadiusCircleToPoint(CCircle& arc, const CCircle& k, const CVertex& e, double r)
    {
        const CVertex c = CircleCircleIntersection(CCircle(k, k.GetRadius() - r), CCircle(e, -r), r);
        Set(arc, c, r, TouchOnCircle(c, r, k), e);
    }

    static void FilletCircleToCircle(CCircle& arc, const CCircle& k1, const CCircle& k2, double r)
    {
        const CVertex c = CircleCircleIntersection(CCircle(k1, r - k1.GetRadius()), CCircle(k2, r - k2.GetRadius()), r);
        const double a = std::fabs(r);
        const CVertex start = Towards(c, a, (k1.GetCenter() - c) * SignOf(r * (r - k1.GetRadius())));
        const CVertex end = Towards(c, a, (k2.GetCenter() - c) * SignOf(r * (r - k2.GetRadius())));
        Set(arc, c, r, start, end);
    }

    static void FromPoint(CCircle& arc, const CVertex& s, const CGeo& g, double r)
    {
        if (g.IsVertex())
            RadiusPointToPoint(arc, s, g.GetStartPoint(), r);
        else if (g.IsEdge())
            RadiusPointToLine(arc, s, LineOfGeo(g), r);
        else if (const CCircle* k = AsCircle(g))
            RadiusPointToCircle(arc, s, *k, r);
    }

    static void FromLine(CCircle& arc, const SLine& line, const CGeo& g, double r)
    {
        if (g.IsVertex())
            RadiusLineToPoint(arc, line, g.GetStartPoint(), r);
        else if (g.IsEdge())
            FilletLineToLine(arc, line, LineOfGeo(g), r);
        else if (const CCircle* k = AsCircle(g))
            FilletLineCircle(arc, line, *k, r, true);
    }

    static void FromCircle(CCircle& arc, const CCircle& k, const CGeo& g, double r)
    {
        if (g.IsVertex())
            RadiusCircleToPoint(arc, k, g.GetStartPoint(), r);
        else if (g.IsEdge())
            FilletLineCircle(arc, LineOfGeo(g), k, r, false);
        else if (const CCircle* k2 = AsCircle(g))
            FilletCircleToCircle(arc, k, *k2, r);
    }
};

CCircle::CCircle(const CVertex& p1, const CVertex& p2, const CVertex& p3)
{
    ArcBuilder::ThreePoints(*this, p1, p2, p3);
}

CCircle::CCircle(const CVertex& s, const CVektor& t, const CVertex& e)
{
    ArcBuilder::Tangent(*this, s, t, e, s, e);
}

CCircle::CCircle(const CVertex& s, const CVertex& e, const CVektor& t)
{
    ArcBuilder::Tangent(*this, e, t, s, s, e);
}

CCircle::CCircle(const CVertex& s, const CVektor& t, const SLine& line)
{
    ArcBuilder::TangentLine(*this, s, t, line, true);
}

CCircle::CCircle(const SLine& line, const CVertex& e, const CVektor& t)
{
    ArcBuilder::TangentLine(*this, e, t, line, false);
}

CCircle::CCircle(const CVertex& s, const CVektor& t, const CCircle& k)
{
    ArcBuilder::TangentCircle(*this, s, t, k, true);
}

CCircle::CCircle(const CCircle& k, const CVertex& e, const CVektor& t)
{
    ArcBuilder::TangentCircle(*this, e, t, k, false);
}

CCircle::CCircle(const CVertex& s, const CVektor& t, const CGeo& g)
{
    if (g.IsVertex())
        ArcBuilder::Tangent(*this, s, t, g.GetStartPoint(), s, g.GetStartPoint());
    else if (g.IsEdge())
        ArcBuilder::TangentLine(*this, s, t, LineOfGeo(g), true);
    else if (const CCircle* k = AsCircle(g))
        ArcBuilder::TangentCircle(*this, s, t, *k, true);
}

CCircle::CCircle(const CGeo& g, const CVertex& e, const CVektor& t)
{
    if (g.IsVertex())
        ArcBuilder::Tangent(*this, e, t, g.GetStartPoint(), g.GetStartPoint(), e);
    else if (g.IsEdge())
        ArcBuilder::TangentLine(*this, e, t, LineOfGeo(g), false);
    else if (const CCircle* k = AsCircle(g))
        ArcBuilder::TangentCircle(*this, e, t, *k, false);
}

CCircle::CCircle(const CVertex& s, const CVertex& e, double r)
{
    ArcBuilder::RadiusPointToPoint(*this, s, e, r);
}

CCircle::CCircle(const CVertex& s, const SLine& line, double r)
{
    ArcBuilder::RadiusPointToLine(*this, s, line, r);
}

CCircle::CCircle(const CVertex& s, const CCircle& k, double r)
{
    ArcBuilder::RadiusPointToCircle(*this, s, k, r);
}

CCircle::CCircle(const SLine& line, const CVertex& e, double r)
{
    ArcBuilder::RadiusLineToPoint(*this, line, e, r);
}

CCircle::CCircle(const SLine& l1, const SLine& l2, double r)
{
    ArcBuilder::FilletLineToLine(*this, l1, l2, r);
}

CCircle::CCircle(const SLine& line, const CCircle& k, double r)
{
    ArcBuilder::FilletLineCircle(*this, line, k, r, true);
}

CCircle::CCircle(const CCircle& k, const CVertex& e, double r)
{
    ArcBuilder::RadiusCircleToPoint(*this, k, e, r);
}

CCircle::CCircle(const CCircle& k, const SLine& line, double r)
{
    ArcBuilder::FilletLineCircle(*this, line, k, r, false);
}

CCircle::CCircle(const CCircle& k1, const CCircle& k2, double r)
{
    ArcBuilder::FilletCircleToCircle(*this, k1, k2, r);
}

CCircle::CCircle(const CVertex& s, const CGeo& g, double r)
{
    ArcBuilder::FromPoint(*this, s, g, r);
}

CCircle::CCircle(const SLine& line, const CGeo& g, double r)
{
    ArcBuilder::FromLine(*this, line, g, r);
}

CCircle::CCircle(const CCircle& k, const CGeo& g, double r)
{
    ArcBuilder::FromCircle(*this, k, g, r);
}

CCircle::CCircle(const CGeo& a, const CGeo& b, double r)
{
    if (a.IsVertex())
        ArcBuilder::FromPoint(*this, a.GetStartPoint(), b, r);
    else if (a.IsEdge())
        ArcBuilder::FromLine(*this, LineOfGeo(a), b, r);
    else if (const CCircle* k = AsCircle(a))
        ArcBuilder::FromCircle(*this, *k, b, r);
}

CCircle CCircle::RadiusFromEdge(const CGeo& edge, const CGeo& g, double r)
{
    return CCircle(LineOfGeo(edge), g, r);
}

CCircle CCircle::FilletEdgeToEdge(const CGeo& a, const CGeo& b, double r)
{
    return CCircle(LineOfGeo(a), LineOfGeo(b), r);
}
