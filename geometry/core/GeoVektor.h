#pragma once
// A free direction as a geometry object: the direction entities of imported files, and the
// argument against which the direction of a curve is compared (deviation).

#include "geometry/core/Geo.h"

class CGeoVektor : public CGeo {
    DECLARE_SERIAL(CGeoVektor)
public:
    CGeoVektor() = default;
    explicit CGeoVektor(const CVektor& vector) : m_vector(vector) {}

    bool IsVektor() const override { return true; }
    std::int32_t GetType() const override { return GEO_VEKTOR; }
    // The 3x3 block only; the vector is not normalized afterwards.
    void Transform(const CMatrix& m) override;
    CVektor GetStartTangent() const override { return m_vector; }
    CVektor GetEndTangent() const override { return m_vector; }
    // An edge's or arc's deviation from this direction; 0 for anything else.
    double GetDeviation(const CGeo& other) const override;

private:
    CVektor m_vector;
};
