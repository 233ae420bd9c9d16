#pragma once
// A running dimension: measures from an origin P1 to a point P2, marks the origin with a dot and
// the measured end with one arrow, and stands its text at the end of the second extension line,
// along it. Straight mode (a horizontal distance, its line at T.y shifted by line offset factor
// x text height); angle mode (bem_flags::kAngleMode, the angle about the centre M in degrees)
// and arc mode (kArcMode) draw an arc of radius |M - T|. With both mode bits the arc length on
// the radius of P1 follows in brackets: " (15.7)". Each rebuild first takes off a trailing
// bracket of that form, so the text shows exactly one however often it is rebuilt (templates
// rebuild on every scale) and whether or not the suffix came from a file.

#include "drawing/dimensions/Bem.h"

class CBemRising : public CBem {
    DECLARE_SERIAL(CBemRising)
public:
    CBemRising();
    // Value from the counter-clockwise angle f from P2 - M to P1 - M: degrees with kAngleMode,
    // else the arc length |P1 - M| f; rebuilds.
    CBemRising(const SBemStyle& style, const CVertex& p1, const CVertex& p2, const CVertex& t, const CVertex& m);
    CBemRising(const CBemRising&) = default;

    void Serialize(CArchive& ar) override;
    // Extension line 1, 2 (kind 11), text, dimension line or arc, dot.
    void Rebuild() override;
    void Transform(const CMatrix& m) override;
    void Scale(double f, std::int32_t scaleValue) override; // the value too when asked, every mode

    std::array<CVertex, 4> points{}; // P1, P2, line point T, centre M

private:
    void RebuildStraight(SBemStyle& s);
    void RebuildAround(SBemStyle& s);
};

// Length of a trailing " (number)" as the arc-length bracket writes it, or 0.
int TrailingArcBracketLength(const CString& text);
