#pragma once
// Builds a CCseg field by field, without its constructors: points, degrees and (optionally)
// explicit knots, exactly as given, so that a test can also make curves no constructor makes
// (degree 15 segments, empty spans, invalid counts).

#include "geometry/curves/Cseg.h"

#include <vector>

class CsegFixture : public CCseg {
public:
    // knots empty: uniform 0 .. n.
    CsegFixture(std::vector<CVertex> points, std::vector<std::uint8_t> degrees, std::vector<double> knots = {})
    {
        const auto n = static_cast<int>(degrees.size());
        m_segments = n;
        m_points = static_cast<std::int32_t>(points.size());
        GetControlPoints() = CPointGrid(static_cast<std::uint32_t>(points.size()), 1);
        GetControlPoints().Cells() = std::move(points);
        GetOrder() = COrder(std::move(degrees));
        if (knots.empty())
            m_knots = CKnotenvektor(0, n);
        else
            m_knots.SetKnots(0, std::move(knots));
        CalcSegmentStarts();
    }
    void SetSegmentCount(std::int32_t n) { m_segments = n; }
};

inline CCseg MakeCseg(std::vector<CVertex> points, std::vector<std::uint8_t> degrees, std::vector<double> knots = {})
{
    return CsegFixture(std::move(points), std::move(degrees), std::move(knots));
}
