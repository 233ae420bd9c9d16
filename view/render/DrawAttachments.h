#pragma once
// GPU draw buffers hung on the geometry they show: one per mesh (triangles) and one per
// wireframe (lines). They are made on the first draw, refilled when the owner says its drawn
// form is stale (TRIREP_DRAW_BUFFERS / kWireframeUploaded clear), never copied with the owner
// (they belong to one context), and their names go through the deferred deletion of
// GLObjects.h, so the owner may die on any thread.
//
// Triangle layout, one vertex per distinct corner (point, normal, patch, edge type, iso
// coordinates), tightly packed, and three indices (unsigned 32-bit) per active triangle:
//   positions      3 floats  location 1        static
//   normals        3 floats  location 2        static
//   patch numbers  1 int32   location 3 (int)  static
//   colours        4 floats  location 4, zeros dynamic (vertex colours are written later)
//   edge types     1 int32   location 5 (int)  static  (corner k carries the edge starting at it)
//   iso coords     3 floats  location 6        static  (only when the mesh has iso tiles)
//   indices        the element buffer of the vertex array
// Wire layout: 3 floats a distinct point, at the location of P5's i_position, and two indices
// a segment (GL lines, each segment in its polyline's direction).

#include "foundation/entity/Attachment.h"
#include "view/render/GLObjects.h"

#include <cstdint>
#include <memory>

class CTriDrawBufferAttachment final : public CAttachment {
public:
    bool KeepOnCopy() const override { return false; }
    std::unique_ptr<CAttachment> Clone() const override { return nullptr; }

    std::int32_t vertexCount = 0; // distinct corners
    std::int32_t indexCount = 0;  // three per triangle
    std::unique_ptr<CGLVertexArray> vertexArray;
    std::unique_ptr<CGLBuffer> positions;
    std::unique_ptr<CGLBuffer> indices;
    std::unique_ptr<CGLBuffer> normals;
    std::unique_ptr<CGLBuffer> patchNumbers;
    std::unique_ptr<CGLBuffer> colors;
    std::unique_ptr<CGLBuffer> edgeTypes;
    std::unique_ptr<CGLBuffer> isoCoords; // null without iso data
    bool hasIsoCoords = false;
};

class CWireDrawBufferAttachment final : public CAttachment {
public:
    bool KeepOnCopy() const override { return false; }
    std::unique_ptr<CAttachment> Clone() const override { return nullptr; }

    std::unique_ptr<CGLVertexArray> vertexArray;
    std::unique_ptr<CGLBuffer> positions;
    std::unique_ptr<CGLBuffer> indices;
    std::int32_t indexCount = 0; // two per segment
};
