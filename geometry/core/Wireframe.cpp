/*
 * Fills and transforms the single-precision polylines drawn for an object, and wraps them in
 * attachments. Points arrive in double precision, are rounded to float and appended to one shared
 * vertex array, while a parallel array records how many belong to each polyline. Since no offsets
 * are stored, both arrays must grow together and in the same order. The free functions hand a
 * finished wireframe by unique ownership to an attachment and then to the object, as the plane's
 * symbol at the end shows.
 */
#include "geometry/core/Wireframe.h"

#include "geometry/core/Geo.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"

#include <cmath>
#include <stdexcept>

CWireframe::CWireframe(std::span<const CVertex> points)
{
    if (points.size() > std::size_t(INT32_MAX))
        throw std::length_error("wireframe polyline beyond int32 points");
    m_vertices.reserve(points.size());
    for (const CVertex& p : points)
        PushPoint(p);
    // Stored even when 0, unlike in AddPolyline, which returns before it touches either array.
    m_counts.push_back(static_cast<std::int32_t>(points.size()));
}

CWireframe::CWireframe(const CWireframe& other)
    : CEntity(other), m_vertices(other.m_vertices), m_counts(other.m_counts), m_flags(other.m_flags & ~kWireframeUploaded)
{
}

void CWireframe::AddPolyline(std::span<const CVertex> points)
{
    if (points.empty())
        return;
    if (points.size() > std::size_t(INT32_MAX))
        throw std::length_error("wireframe polyline beyond int32 points");
    m_counts.push_back(static_cast<std::int32_t>(points.size()));
    for (const CVertex& p : points)
        PushPoint(p);
}

void CWireframe::AddPolyline(const CVertexArray& points)
{
    AddPolyline(std::span<const CVertex>(points.Points()));
}

void CWireframe::AddPolylines(const CVertexMatrix& polylines)
{
    const std::vector<CVertexArray>& rows = polylines.Rows();
    if (rows.empty())
        return;
    // Summed in 64 bits because rows that each fit int32 may not fit together: two of 1.5 billion
    // points make 3 billion, above 2147483647.
    std::int64_t points = 0;
    for (const CVertexArray& row : rows)
        points += row.GetSize();
    Reserve(static_cast<std::int64_t>(rows.size()), points);
    for (const CVertexArray& row : rows)
        AddPolyline(row);
}

void CWireframe::Reserve(std::int64_t polylines, std::int64_t vertices)
{
    // reserve takes a total capacity, hence the current size is added. The test also keeps a
    // negative value from turning into a huge std::size_t.
    if (polylines > 0)
        m_counts.reserve(m_counts.size() + std::size_t(polylines));
    if (vertices > 0)
        m_vertices.reserve(m_vertices.size() + std::size_t(vertices));
}

SBox3D CWireframe::GetBounds() const
{
    SBox3D box; // empty
    for (const SFloat3& v : m_vertices)
        box.Add(CVertex(v.x, v.y, v.z));
    return box;
}

void CWireframe::Transform(const CMatrix& m)
{
    for (SFloat3& v : m_vertices) {
        // All three old coordinates are copied first, because v.x is overwritten before the y and
        // z rows need it.
        const double x = v.x, y = v.y, z = v.z;
        v.x = static_cast<float>(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3));
        v.y = static_cast<float>(m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3));
        v.z = static_cast<float>(m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3));
    }
    m_flags &= ~kWireframeUploaded;
}

std::unique_ptr<CWireframeAttachment> MakeWireframeAttachment(std::unique_ptr<CWireframe> wireframe)
{
    return std::make_unique<CWireframeAttachment>(std::move(wireframe));
}

// A polyline without points still yields an attachment, whose wireframe has no counts and no
// vertices.
std::unique_ptr<CWireframeAttachment> CreateWireframeAttachment(const CVertexArray& polyline)
{
    auto w = std::make_unique<CWireframe>();
    w->AddPolyline(polyline);
    return MakeWireframeAttachment(std::move(w));
}

std::unique_ptr<CWireframeAttachment> CreateWireframeAttachmentFromPolylines(const CVertexMatrix& polylines)
{
    auto w = std::make_unique<CWireframe>();
    w->AddPolylines(polylines);
    return MakeWireframeAttachment(std::move(w));
}

void AttachWireframe(CGeo& geo, std::unique_ptr<CWireframeAttachment> attachment)
{
    if (attachment)
        geo.AddAttachment(std::move(attachment));
}

// ------------------------------------------------------------------ plane

void CPlane::GenWireframe()
{
    // AttachWireframe only adds, so without this a second call would leave two wireframes in the
    // list.
    RemoveWireframe();
    // A circle of radius 0.2 about the origin in the plane, back to the centre and out along
    // the normal: the symbol the views show for a plane.
    constexpr double kStep = 0.3490658503988659; // 20 degrees
    constexpr double kRadius = 0.2;
    CMatrix turn = CMatrix::Identity4();
    const CVektor z(0.0, 0.0, 1.0);
    // A normal along -z gives the zero axis and 180 degrees: the rotation then reflects the
    // circle through the origin, which keeps it in the plane.
    turn.RotateAboutLine(m_origin, z.Cross(m_normal), z.Angle(m_normal));
    // Points 0 to 18 run round the circle, the last at 18 x 20 = 360 degrees to close it; 19 is
    // the centre and 20 the tip of the normal.
    CVertex points[21];
    for (int i = 0; i < 19; ++i) {
        const double a = i * kStep;
        points[i] = turn.ApplyToPoint(
            CVertex(m_origin.x + kRadius * std::cos(a), m_origin.y + kRadius * std::sin(a), m_origin.z));
    }
    points[19] = m_origin;
    points[20] = m_origin + m_normal * 6.0;
    auto w = std::make_unique<CWireframe>();
    w->AddPolyline(std::span<const CVertex>(points));
    AttachWireframe(*this, MakeWireframeAttachment(std::move(w)));
}
