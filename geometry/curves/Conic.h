#pragma once
// A conic arc: the coefficients of A x^2 + B x y + C y^2 + D x + E y + F = 0 in its own x-y
// plane and its two end points. The IGES reader makes one and converts it at once into an
// exact rational curve. Transforming it leaves it unchanged.

#include "geometry/core/Geo.h"
#include "geometry/core/Line.h"

class CConic : public CGeo {
    DECLARE_SERIAL(CConic)
public:
    enum EKind : std::int32_t { KIND_NONE = 0, KIND_ELLIPSE = 1, KIND_PARABOLA = 2, KIND_HYPERBOLA = 3 };

    // Kind 0, all coefficients 0, both ends at the origin.
    CConic() = default;
    // As read from an exchange file: coefficients scaled by their largest magnitude, ends put
    // at z = 0 and snapped to near integers, kind from the sign of A C - B^2 / 4.
    CConic(double a, double b, double c, double d, double e, double f, const CVertex& start, const CVertex& end);

    bool IsConic() const override { return true; }
    std::int32_t GetType() const override { return GEO_CONIC; }
    CVektor GetStartTangent() const override { return TangentAt(m_start.x, m_start.y); }
    CVektor GetEndTangent() const override { return TangentAt(m_end.x, m_end.y); }
    CVertex GetStartPoint() const override { return m_start; }
    CVertex GetEndPoint() const override { return m_end; }
    // Only an ellipse in standard position (B = D = E = 0) is evaluated; other kinds give the
    // origin and the zero vector.
    CVertex GetPoint(double t) const override;
    CVektor GetTangent(double t) const override;
    void SetStartPoint(const CVertex& p) override { m_start = p; }
    void SetEndPoint(const CVertex& p) override { m_end = p; }
    // A new CCseg of at most 12 cubics over the parameters 0 .. pi/2 (CsegConstructionConversions.cpp).
    std::unique_ptr<CGeo> ToCseg() const override;
    // A new exact rational quadratic CCnurb (CnurbConversions.cpp).
    std::unique_ptr<CGeo> ToNurbs() const override;

    // Unit tangent at a point: the gradient turned by +90 degrees; the chord when the gradient
    // vanishes.
    CVektor TangentAt(double x, double y) const;
    // The first crossing ahead of the line's origin when both lie ahead, else the larger root.
    CVertex IntersectLine(const SLine& line) const;

    std::int32_t GetKind() const { return m_kind; }
    // A, B, C, D, E, F.
    const double* GetCoefficients() const { return m_coefficients; }

private:
    // Semi-axes of the ellipse in standard position; 0 where the coefficients give none.
    double SemiAxisX() const;
    double SemiAxisY() const;

    std::int32_t m_kind = KIND_NONE;
    double m_coefficients[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    CVertex m_start;
    CVertex m_end;
};
