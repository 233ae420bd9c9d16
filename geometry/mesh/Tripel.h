#pragma once
// One triangle of a mesh (CTrirep), held by value in the mesh's one triangle array: no
// virtual functions, no heap members, never stored (the runtime class "CTripel" exists only
// so that an archive naming it can create one). Its corners are indices into the mesh's
// parameter points, 3D points and normals. The record holds only what the building of a mesh
// writes (80 bytes; a large mesh holds millions and the first build of a process takes every
// page of them fresh from the system): its box is worked out from the corners when asked, the
// iso tiles and texture coordinates live beside the triangles in the mesh (CTrirep::GetIsoTile,
// GetIsoTexCoords), and the freedom of the parameter points while smoothing is worked out per
// point (CTrirep::CalcPointFreedom). Copies and moves take every field.
//
// Numbering: edge k lies opposite corner k and runs from corner (k + 1) mod 3 to corner
// (k + 2) mod 3; neighbour k shares edge k. Triangles made by tessellation and trimming run
// counterclockwise in the parameter plane. -1 means no neighbour, triangle or point. Every
// operation skips what it cannot reach safely: a corner index outside its array, a missing
// neighbour, a neighbour that is the triangle itself or whose links do not point back.

#include "geometry/core/Box.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

class CPlane;
class CSectionParams;
class CTrirep;

// Edge flags (bits of CTripel::edgeFlags).
inline constexpr std::uint16_t EDGE_NONE = 0;
inline constexpr std::uint16_t EDGE_PRIMARY = 1;     // edge of the structured grid
inline constexpr std::uint16_t EDGE_DOMAIN = 2;      // on the boundary of the tessellated domain
inline constexpr std::uint16_t EDGE_PATCHRAND = 4;   // on a patch border (knot line)
inline constexpr std::uint16_t EDGE_U_DIRECTION = 8; // ends have the same v
inline constexpr std::uint16_t EDGE_V_DIRECTION = 16; // ends have the same u
inline constexpr std::uint16_t EDGE_PARFACE = 32;    // on the trimmed face boundary
inline constexpr std::uint16_t EDGE_OUTERLOOP = 64;  // that boundary edge is of the outer loop
inline constexpr std::uint16_t EDGE_INSIDE = 128;    // boundary copy of the triangle inside
inline constexpr std::uint16_t EDGE_OUTSIDE = 256;   // boundary copy of the triangle outside
inline constexpr std::uint16_t EDGE_SEPARATOR = 512; // kink above 15 degrees
inline constexpr std::uint16_t EDGE_FREEPOINT = 1024;
inline constexpr std::uint16_t EDGE_ALL_FLAGS = 0xFFFF;
// Edges that must not be changed: domain, patch border, face boundary.
inline constexpr std::uint16_t EDGE_FIXED = EDGE_DOMAIN | EDGE_PATCHRAND | EDGE_PARFACE;
static_assert(EDGE_FIXED == 38);

// The direction flags of an edge between the parameter points a and b: EDGE_V_DIRECTION when
// their u differ by less than tol::kParamConfusion, EDGE_U_DIRECTION when their v do.
inline std::uint16_t IsoEdgeFlags(const CVertex& a, const CVertex& b)
{
    std::uint16_t flags = EDGE_NONE;
    if (std::fabs(a.x - b.x) < tol::kParamConfusion)
        flags |= EDGE_V_DIRECTION;
    if (std::fabs(a.y - b.y) < tol::kParamConfusion)
        flags |= EDGE_U_DIRECTION;
    return flags;
}

// The plane of a triangle without the identity of a CPlane object (the contact search asks
// for millions): origin and unit normal, or the zero normal.
struct STrianglePlane {
    CVertex origin;
    CVektor normal;
    double Distance(const CVertex& p) const { return (p - origin).Dot(normal); }
};

class CTripel {
public:
    // Inactive, all fields 0, no neighbours.
    CTripel() = default;

    bool IsVisited() const { return visited != 0; }
    bool IsActive() const { return active != 0; }

    // ---- geometry of the triangle
    CVertex ParamCentroid() const;
    CVertex SpaceCentroid() const;
    // Signed (u, v) area, positive counterclockwise; 0 without parameter points.
    double ParamArea() const;
    double SpaceArea() const;
    // Unit (P1 - P0) x (P2 - P1); (0, 0, 1) when shorter than tol::kNoNormal or without points.
    CVektor Normal() const;
    // Smallest x of the 3D corners (+DBL_MAX without them): the sweep key of the contact search.
    double MinProjection() const;
    // Box of the 3D corners; the empty box when a corner has no point.
    SBox3D Bounds() const;
    // Barycentric weights of x in the corners (taken as vectors, Cramer's rule) applied to the
    // parameter corners; the parameter centroid when |det| <= tol::kRoundOff.
    CVertex MapToParam(const CVertex& x) const;
    // Where the parameter segment s-t meets the line of edge k (by its direction flag).
    CVertex EdgePoint(const CVertex& s, const CVertex& t, int k) const;

    // ---- planes and other triangles (3D)
    // Not cut when all corners lie strictly on one side, or when exactly one or all three lie
    // on the plane; cut otherwise (both sides, or an edge in the plane).
    bool IsCutByPlane(const STrianglePlane& plane) const;
    bool IsCutByPlane(const CPlane& plane) const;
    // The plane through corner 0 with the triangle's normal.
    STrianglePlane Plane() const;
    // Whether two triangles cross (boxes of their corners, mutual plane cuts, overlap of the two
    // cut intervals along the common line by more than tol::kNoLength).
    bool IntersectTriangle(const CTripel& other) const;
    // The segment where two crossing triangles meet, along n1 x n2; false when a triangle
    // has no crossing with the other's plane.
    bool IntersectionSegment(const CTripel& other, CVertex& start, CVertex& end) const;
    // Crossings of the edges (0, 1, 2) with the plane, each with the neighbour across its edge
    // (-1 when the crossing is a corner on the plane). 0 when at least two were found (the
    // first two are given; a corner on the plane is met by both its edges), else 5.
    int IntersectPlane(const STrianglePlane& plane, CVertex& first, std::int32_t& firstNeighbour,
                       CVertex& second, std::int32_t& secondNeighbour) const;
    // The same for a triangle given by copies of its 3D corners and neighbours (in its corner
    // order): computed the same way, so the same bits.
    static int IntersectPlaneAt(const CVertex (&corners)[3], const std::int32_t (&neighbours)[3],
                                const STrianglePlane& plane, CVertex& first, std::int32_t& firstNeighbour,
                                CVertex& second, std::int32_t& secondNeighbour);
    // First and last plane index of the family that can cut the triangle, stored in
    // work[0] and [1] (last -1: none).
    void GetSectionIndexRange(const CSectionParams& family);

    // ---- connectivity (parameter plane; TestEdgeSwap and FlipKeepsAngle in 3D)
    bool CanFlipEdge(int k) const;
    // Replaces edge k by the other diagonal of the quadrilateral with the neighbour across it.
    // Nothing when that neighbour is missing or does not point back.
    void FlipEdge(int k);
    bool FlipIfNotDelaunay(int k);
    bool TestEdgeSwap(int k) const;
    bool FlipKeepsAngle(int k) const;
    void MoveVertexOntoEdge(int k, std::int32_t vertex, const CVertex& position);
    // Points each neighbour's matching edge back at this triangle.
    void UpdateNeighbours();

    // The neighbour across edge k when it exists and points back (its edge index in `back`).
    CTripel* LinkedNeighbour(int k, int& back) const;

    // ---- fields
    CTrirep* mesh = nullptr;          // the mesh holding the triangle (observed)
    std::int32_t index = 0;           // own position in the mesh's triangle array
    std::int32_t patch = 0;           // patch number handed to the renderer
    std::int32_t param[3] = {0, 0, 0};    // parameter corners
    std::int32_t point[3] = {0, 0, 0};    // 3D corners
    std::int32_t normal[3] = {0, 0, 0};   // normal corners
    std::int32_t neighbour[3] = {-1, -1, -1};
    // Work values of the mesh operations: region numbers (work[0]), the plane index range of
    // a section family (work[0], work[1]).
    std::int32_t work[2] = {0, 0};
    std::uint16_t edgeFlags[3] = {0, 0, 0};
    std::uint8_t visited = 0;
    std::uint8_t active = 0;

private:
    // FlipEdge with the linked neighbour across edge k already read (`other`, whose edge j it is).
    void FlipEdgeWith(int k, CTripel& other, int j);
};

static_assert(std::is_standard_layout_v<CTripel> && !std::is_polymorphic_v<CTripel>);
static_assert(sizeof(CTripel) == 80, "the triangle record grows every mesh: keep what only some use beside it");

// The plane of a triangle as a geometry object: origin its corner 0, normal Normal()
// normalised, the zero vector when not above tol::kNoNormal long.
CPlane PlaneOfTriangle(const CTripel& triangle);
