#pragma once
// Linear dimensions: the distance between two points with two extension lines, a dimension
// line with arrow heads and the value text. CBemHorz measures along x (its line at the height
// of the line point T, shifted by line offset factor x text height), CBemVert along y (at T.x),
// CBemParallel along the direction angle phi (its line through T). The other coordinate of T
// (for CBemParallel: the side of T) picks the side of the text when it does not fit between
// the extension lines.
//
// Rebuild sets the colour to kBemColorMeasured and formats the value; the elements are, in
// order, extension line 1 and 2 (kind 11), then for CBemHorz and CBemVert the text (kind 1) and
// the dimension line(s) (kind 7), for CBemParallel the dimension line(s) and then the text.
// Inside (line, arrows and text between the extension lines) when bem_flags::kInside is set;
// else outside with kOutside; else inside when the distance is at least two arrow lengths and
// more than half a text height plus the estimated text width.

#include "drawing/dimensions/Bem.h"

class CBemHorz : public CBem {
    DECLARE_SERIAL(CBemHorz)
public:
    CBemHorz();
    // Orders the points by x; value = P2.x - P1.x; rebuilds.
    CBemHorz(const SBemStyle& style, const CVertex& p1, const CVertex& p2, const CVertex& t);
    CBemHorz(const CBemHorz&) = default;

    void Serialize(CArchive& ar) override;
    void Rebuild() override;
    void Transform(const CMatrix& m) override;
    void Scale(double f, std::int32_t scaleValue) override;

    std::array<CVertex, 3> points{}; // P1, P2, T
};

class CBemVert : public CBem {
    DECLARE_SERIAL(CBemVert)
public:
    CBemVert();
    // Orders the points by y; value = P2.y - P1.y; rebuilds.
    CBemVert(const SBemStyle& style, const CVertex& p1, const CVertex& p2, const CVertex& t);
    CBemVert(const CBemVert&) = default;

    void Serialize(CArchive& ar) override;
    void Rebuild() override;
    void Transform(const CMatrix& m) override;
    void Scale(double f, std::int32_t scaleValue) override;

    std::array<CVertex, 3> points{}; // P1, P2, T
};

class CBemParallel : public CBem {
    DECLARE_SERIAL(CBemParallel)
public:
    CBemParallel();
    // value = |u . (P2 - P1)| with u = (cos phi, sin phi); rebuilds. The layout expects P1 on
    // the +u side of P2.
    CBemParallel(const SBemStyle& style, const CVertex& p1, const CVertex& p2, const CVertex& t, double phi);
    CBemParallel(const CBemParallel&) = default;

    void Serialize(CArchive& ar) override;
    void Rebuild() override;
    void Transform(const CMatrix& m) override;
    void Scale(double f, std::int32_t scaleValue) override;

    std::array<CVertex, 3> points{}; // P1, P2, T
    double angle = 0.0;              // phi, radians; never turned by Transform
};

// Shared by the classes that transform or scale their stored points.
namespace bem {
template <std::size_t N>
void TransformPoints(std::array<CVertex, N>& points, const CMatrix& m)
{
    for (CVertex& p : points)
        p = TransformedPoint(p, m);
}
template <std::size_t N>
void ScalePoints(std::array<CVertex, N>& points, double f)
{
    for (CVertex& p : points)
        p = CVertex(p.x * f, p.y * f, p.z * f);
}
// Scale of a dimension: its points by f, and its value with them when scaleValue is set.
template <std::size_t N>
void ScaleDimension(std::array<CVertex, N>& points, double& value, double f, std::int32_t scaleValue)
{
    ScalePoints(points, f);
    if (scaleValue)
        value *= f;
}
} // namespace bem
