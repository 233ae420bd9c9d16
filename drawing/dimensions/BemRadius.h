#pragma once
// Radius and angle dimensions. CBemRadius is the radius or diameter note of an arc: a leader
// from the arc point with the arrow head on it, the value text along the leader and, with
// bem_flags::kCentreCross, a cross at the centre (left out of the note's extents). CBemAngular
// holds the data of an angle between two lines (each leg the line through its two points, the
// arc through T); it draws nothing itself, the drawing export computes its arc. CBemWinkel is
// an older angle dimension that project files may hold: it keeps only its texts.

#include "drawing/dimensions/Bem.h"

class CBemRadius : public CBem {
    DECLARE_SERIAL(CBemRadius)
public:
    CBemRadius();
    CBemRadius(const CBemRadius&) = default;

    void Serialize(CArchive& ar) override;
    // Sets kRadiusPrefix on the dimension itself (it stays set); elements: text, leader (kind 7
    // with an arrow at the arc point), and the centre cross when asked.
    void Rebuild() override;
    void Transform(const CMatrix& m) override;
    void Scale(double f, std::int32_t scaleValue) override;

    std::array<CVertex, 3> points{}; // arc point P1, leader point P2, centre C
};

// A radius note with a copy of the style, value |P1 - C|, rebuilt; owned by the caller.
std::unique_ptr<CBemRadius> CreateRadiusDimension(const SBemStyle& style, const CVertex& arcPoint,
                                                  const CVertex& leaderPoint, const CVertex& centre);

class CBemAngular : public CBem {
    DECLARE_SERIAL(CBemAngular)
public:
    CBemAngular();
    CBemAngular(const CBemAngular&) = default;

    void Serialize(CArchive& ar) override;
    void Transform(const CMatrix& m) override;
    void Scale(double f, std::int32_t scaleValue) override;

    // Distance of the arc point from the legs' crossing (the middle of the two first points
    // for parallel legs), plus line offset factor x text height.
    double GetArcRadius() const;

    std::array<CVertex, 5> points{}; // P1, P2 (first leg), P3, P4 (second leg), arc point T
};

class CBemWinkel : public CBem {
    DECLARE_SERIAL(CBemWinkel)
public:
    CBemWinkel() = default; // class code 0: CBem::Clone gives null for it

    void Serialize(CArchive& ar) override;
};
