#pragma once
// A display element of a dimension: a text (kind 1, drawn from its own copies of the texts and
// style) or a piece of geometry built once at construction into an owned group: a dimension
// line with arrow heads (7), a cross (8), a pin (9), an arc with arrow heads (10), a line (11)
// or a dot (12); any other kind gives an empty group. Every member takes the style's colour.
// Elements made from points have a group named "BemGde"; arc elements and copies an unnamed
// one; text elements, default-made and loaded elements none. Only arc elements keep their circle. A loaded element keeps only its
// points and the base block (Bem.h), so it draws nothing.
//
// The marker templates (arrow triangle, cross, pin) are constant tables: builders run on
// worker threads and need no lock and no start-up order. A template is placed by a matrix that
// scales it, then turns it, then moves it (the move left out within tol::kNoLength of the
// origin).

#include "drawing/dimensions/Bem.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Circle.h"

namespace bem_templates {
// Half width of the arrow head at unit length: tan 7.5 degrees to seven decimals.
inline constexpr double kArrowHalfWidth = 0.1316525; // not a tolerance
// Closed triangle, tip at the origin, head along -x.
inline constexpr std::array<CVertex, 4> kArrow{{{0, 0, 0}, {-1, kArrowHalfWidth, 0}, {-1, -kArrowHalfWidth, 0}, {0, 0, 0}}};
// Two edges: vertical, then horizontal.
inline constexpr std::array<CVertex, 4> kCross{{{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}}};
// A rhombus of half diagonal 0.2 about the origin and a stem from its top to (0, 1).
inline constexpr std::array<CVertex, 7> kPin{
    {{0, 0, 0}, {0, 0.2, 0}, {-0.2, 0, 0}, {0, -0.2, 0}, {0.2, 0, 0}, {0, 0.2, 0}, {0, 1, 0}}};
} // namespace bem_templates

class CBemGde : public CBem {
    DECLARE_SERIAL(CBemGde)
public:
    // Kind 0, both points at the origin, no group.
    CBemGde();
    // The style's kind decides what the group holds.
    CBemGde(const SBemStyle& style, const CVertex& a, const CVertex& b);
    // A text element (kind 1 whatever the style says) at the anchor; no group.
    CBemGde(const SBemStyle& style, const CVertex& anchor, const SBemTexts& texts);
    // An arc element (kind 10); A and B are the arc's start and end.
    CBemGde(const SBemStyle& style, const CCircle& arc);
    // CBem part and points; always a new unnamed group of clones of the source's members
    // (empty when the source had none). The arc is not copied: nothing reads it.
    CBemGde(const CBemGde& source);
    ~CBemGde() override;

    void Serialize(CArchive& ar) override;
    void Transform(const CMatrix& m) override;
    void Scale(double f, std::int32_t scaleValue) override;

    std::int32_t GetKind() const { return m_style.kind; }
    const CVertex& GetA() const { return m_a; }
    const CVertex& GetB() const { return m_b; }
    // The circle an arc element was made from; null for the other kinds (they keep none, so
    // that an element costs no geometry object it does not draw).
    const CCircle* GetArc() const { return m_arc.get(); }
    const CGroupArray* GetGroup() const { return m_group.get(); }
    // The group's bounding box, kept with every change of the group so that the extents of a
    // template read one box per element instead of visiting every member.
    const SBox3D& GetGroupBox() const { return m_groupBox; }

private:
    void FillPointGroup();
    void AddArrow(const CVertex& tip, double angle);
    void AddMember(std::unique_ptr<CGeo> geo);
    void UpdateGroupBox();

    CVertex m_a;
    CVertex m_b;
    std::unique_ptr<CCircle> m_arc; // arc elements only
    std::unique_ptr<CGroupArray> m_group;
    SBox3D m_groupBox; // empty without a group
};
