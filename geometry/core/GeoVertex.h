#pragma once
// A point as a geometry object: point entities of imported files, the marker a composite curve
// leaves where a member collapsed to a point, the point case of the arc constructions.

#include "geometry/core/Geo.h"

class CGeoVertex : public CGeo {
    DECLARE_SERIAL(CGeoVertex)
public:
    // Dynamic creation (archive loading): the origin with both ids 0.
    CGeoVertex() = default;
    // Both ids -1 (none).
    explicit CGeoVertex(const CVertex& point) : m_startId(-1), m_endId(-1), m_point(point) {}

    bool IsVertex() const override { return true; }
    std::int32_t GetType() const override { return GEO_VERTEX; }
    void Transform(const CMatrix& m) override;
    std::int32_t GetStartId() const override { return m_startId; }
    std::int32_t GetEndId() const override { return m_endId; }
    void SetStartId(std::int32_t id) override { m_startId = id; }
    void SetEndId(std::int32_t id) override { m_endId = id; }
    CVertex GetStartPoint() const override { return m_point; }
    CVertex GetEndPoint() const override { return m_point; }
    CVertex GetCenter() const override { return m_point; }
    CVertex GetPoint(double) const override { return m_point; }
    void SetStartPoint(const CVertex& p) override;
    void SetEndPoint(const CVertex& p) override;
    SBox3D GetBoundingBox() const override { return SBox3D::FromTwoPoints(m_point, m_point); }

private:
    std::int32_t m_startId = 0;
    std::int32_t m_endId = 0;
    CVertex m_point;
};
