#pragma once
// A small curve for the tests of the geometry base, the constructions and the groups: two
// points, a name, and a count of the transforms it received.

#include "geometry/core/Geo.h"
#include "geometry/core/Matrix.h"

class CGeoTestLeaf : public CGeo {
    DECLARE_SERIAL(CGeoTestLeaf)
public:
    CGeoTestLeaf() = default;
    CGeoTestLeaf(const CVertex& a, const CVertex& b) : m_a(a), m_b(b) {}

    void Transform(const CMatrix& m) override
    {
        ++transforms;
        m_a = m.ApplyToPoint(m_a);
        m_b = m.ApplyToPoint(m_b);
    }
    void Reverse() override { std::swap(m_a, m_b); }
    // Straight from a to b, so that the constructions see a line.
    CVektor GetStartTangent() const override { return m_b - m_a; }
    CVertex GetStartPoint() const override { return m_a; }
    CVertex GetEndPoint() const override { return m_b; }
    void SetStartPoint(const CVertex& p) override { m_a = p; }
    void SetEndPoint(const CVertex& p) override { m_b = p; }
    SBox3D GetBoundingBox() const override { return SBox3D::FromTwoPoints(m_a, m_b); }
    void SetName(const CString& name) override { m_name = name; }
    CString GetName() const override { return m_name; }

    int transforms = 0;

private:
    CVertex m_a;
    CVertex m_b{1, 0, 0};
    CString m_name;
};

// A geometry class that CGeo::Clone does not know.
class CGeoTestUncopyable : public CGeo {
    DECLARE_SERIAL(CGeoTestUncopyable)
};
