#pragma once
// The line geometry the views draw for an object: polylines in single precision, held by a
// CWireframeAttachment in the object's attachment list. Vertices are three floats each, one
// contiguous array; counts are signed 32-bit, one per polyline, the vertices of polyline k
// following directly on those of polyline k - 1 (the counts sum to the vertex count).
// Flag kWireframeUploaded says that the renderer's line buffer holds the current vertices; a
// new or copied wireframe starts without it and Transform clears it.
//
// GenWireframe of an object removes its old wireframe first, builds the new polylines and
// attaches the result at the head of the list (AttachWireframe); an object whose class gives
// nothing is left without one.

#include "foundation/entity/Entity.h"
#include "geometry/core/Box.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Vertex.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CGeo;
class CVertexArray;
class CVertexMatrix;
class CWireframeAttachment;

inline constexpr std::uint32_t kWireframeUploaded = 2;

struct SFloat3 {
    float x, y, z;
};
static_assert(sizeof(SFloat3) == 12);

class CWireframe : public CEntity {
public:
    CWireframe() = default;
    // One polyline of all the points; its count is stored even when there are none.
    explicit CWireframe(std::span<const CVertex> points);
    // A new entity with the same vertices and counts and flag kWireframeUploaded clear.
    CWireframe(const CWireframe& other);
    CWireframe& operator=(const CWireframe&) = delete;
    ~CWireframe() override = default;

    // Appends one polyline; one without points is ignored (no count).
    void AddPolyline(std::span<const CVertex> points);
    void AddPolyline(const CVertexArray& points);
    // The rows in order (room reserved once); rows without points leave no count.
    void AddPolylines(const CVertexMatrix& polylines);
    // Room for more polylines and vertices (counts checked non-negative).
    void Reserve(std::int64_t polylines, std::int64_t vertices);

    // Minimum and maximum over all vertices; the empty box without vertices.
    SBox3D GetBounds() const;
    // The 3 x 4 part of the matrix applied in double precision (no division by the fourth
    // row), stored as floats; clears kWireframeUploaded.
    void Transform(const CMatrix& m);

    std::span<const SFloat3> GetVertices() const { return m_vertices; }
    std::span<const std::int32_t> GetCounts() const { return m_counts; }
    std::uint32_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint32_t flags) { m_flags = flags; }

private:
    void PushPoint(const CVertex& p)
    {
        m_vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
    }

    std::vector<SFloat3> m_vertices;
    std::vector<std::int32_t> m_counts;
    std::uint32_t m_flags = 0;
};

// An attachment holding a new wireframe of the polyline / of the rows.
std::unique_ptr<CWireframeAttachment> CreateWireframeAttachment(const CVertexArray& polyline);
std::unique_ptr<CWireframeAttachment> CreateWireframeAttachmentFromPolylines(const CVertexMatrix& polylines);
std::unique_ptr<CWireframeAttachment> MakeWireframeAttachment(std::unique_ptr<CWireframe> wireframe);
// Puts the attachment at the head of the object's list (null does nothing).
void AttachWireframe(CGeo& geo, std::unique_ptr<CWireframeAttachment> attachment);
