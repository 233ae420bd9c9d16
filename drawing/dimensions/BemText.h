#pragma once
// Text annotations that show no measured value. CBemText is a free text (a title, a note, an
// imported drawing note) held in the value text; its alignment and angle are kept as copies,
// which are what the project file stores. CBemFlag is a numbered flag: a pin on a contour point
// whose stem stands 90 degrees counter-clockwise from the direction P -> Q, and its label beyond
// the pin's head. CBemGuideText is a guide text that project files may hold; it draws nothing.
// None of them formats or scales its value.

#include "drawing/dimensions/Bem.h"

class CBemText : public CBem {
    DECLARE_SERIAL(CBemText)
public:
    // Anchor at the origin, alignment copy 8, angle copy 0.
    CBemText();
    // Takes the alignment and angle copies from the style, colour kBemColorText; rebuilds.
    CBemText(const SBemStyle& style, const CVertex& anchor, const CString& text);
    CBemText(const CBemText&) = default;

    // Loading also puts the stored alignment and angle into the style record, so that a loaded
    // text draws as it was made; nothing stored changes.
    void Serialize(CArchive& ar) override;
    // No element for an empty text; else one text element, moved from the anchor by line
    // offset factor x text height perpendicular to the angle copy.
    void Rebuild() override;
    void Transform(const CMatrix& m) override; // the anchor; the angle copy is not turned
    void Scale(double f, std::int32_t scaleValue) override; // the anchor only

    CVertex anchor;
    std::int32_t alignmentCopy = bem_align::kLeftBottom;
    double angleCopy = 0.0;
};

class CBemFlag : public CBem {
    DECLARE_SERIAL(CBemFlag)
public:
    CBemFlag();
    // Colour kBemColorMeasured; rebuilds.
    CBemFlag(const SBemStyle& style, const CVertex& p, const CVertex& q, const CString& label);
    CBemFlag(const CBemFlag&) = default;

    void Serialize(CArchive& ar) override;
    // Pin element, then the label (height 2.5, centred with its top at the stem's head).
    void Rebuild() override;
    void Transform(const CMatrix& m) override;
    void Scale(double f, std::int32_t scaleValue) override; // the points only

    std::array<CVertex, 2> points{}; // P, direction point Q
};

class CBemGuideText : public CBem {
    DECLARE_SERIAL(CBemGuideText)
public:
    CBemGuideText();
    CBemGuideText(const CBemGuideText&) = default;

    // Schema 1: a presence byte, written as 0; an older file's nonzero byte is followed by a
    // point array (read and discarded) and the text.
    void Serialize(CArchive& ar) override;
};
