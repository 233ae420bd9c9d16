#pragma once
// The triangle mesh: the tessellation of a surface, the geometry of an STL file, the merged
// mesh of a group. Flat storage, as the renderer fills its buffers and the STL writer streams
// facets from it: parameter points (u, v, 0), 3D points and normals each one contiguous array
// of 3 doubles per element, and the triangles by value in one array. Triangles index into the
// arrays; the state flags say which derived data are current.
//
// Stored form (class "CTrirep", schema 0, versionable): one int32, written as 1 and ignored
// on loading. A mesh is never stored with its content; it is rebuilt from its surface.
//
// Where CTrirep lives (in geometry/mesh/):
//   Trirep.cpp:           adding points, normals and triangles, counts, stored form
//   TrirepEdit.cpp:       appending meshes, orientation, marking in a box, iso texture coordinates
//   TrirepEvaluate.cpp:   points from the surface, box, transforms, welding, bytes held
//   TrirepTopology.cpp:   neighbours, degenerate and duplicate triangles, compaction, visit flags
//   TrirepLocate.cpp:     point location by walking, point insertion
//   TrirepRefine.cpp:     points inserted in triangles and on edges, zipping open edges
//   TrirepSwap.cpp:       edge swap passes (3D and parameter plane)
//   TrirepChannels.cpp:   forced edges and constraints, side triangulation
//   TrirepTrim.cpp:       trimming by a loop
//   TrirepRegions.cpp:    components and regions, seams
//   TrirepLoops.cpp:      boundary loops
//   TrirepCoplanar.cpp:   coplanar groups, region boundaries, triangles on planes
//   TrirepNormals.cpp:    normals, edge marks
//   TrirepSmooth.cpp:     point smoothing
//   TrirepSweep.cpp:      first intersection of a sweep
//   TrirepIsoColours.cpp: iso colours and texture tiles
//   TrirepSplit.cpp:      cutting at the box's centre planes
//   MeshSections.cpp:     plane sections
//   MeshWireframe.cpp:    wireframe

#include "foundation/settings/Tridesign.h"
#include "geometry/core/Geo.h"
#include "geometry/core/PointKeyList.h"
#include "geometry/mesh/MeshSurface.h"
#include "geometry/mesh/SectionParams.h"
#include "geometry/mesh/Tripel.h"
#include "platform/LargeArrays.h"

class CMatrix;

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class CVertexArray;
class CVertexMatrix;

static_assert(sizeof(CVertex) == 24 && std::is_standard_layout_v<CVertex>);
static_assert(sizeof(CVektor) == 24 && std::is_standard_layout_v<CVektor>);

// State flags of a mesh.
inline constexpr std::int32_t TRIREP_BUILT = 2;
inline constexpr std::int32_t TRIREP_EVALUATED = 4;
inline constexpr std::int32_t TRIREP_BOX_VALID = 8;
inline constexpr std::int32_t TRIREP_NORMALS_VALID = 16;
inline constexpr std::int32_t TRIREP_FROM_SURFACE = 32;
inline constexpr std::int32_t TRIREP_EDGES_MARKED = 64;
inline constexpr std::int32_t TRIREP_REGIONS_CLASSIFIED = 128;
inline constexpr std::int32_t TRIREP_VISIT_INIT = 256;
inline constexpr std::int32_t TRIREP_ISO_ASSIGNED = 2048;
inline constexpr std::int32_t TRIREP_DRAW_BUFFERS = 4096;

// What happened to a mesh, for the one table of the flags each event sets and clears.
enum class ETrirepEvent {
    Built,           // structured triangles made: the state becomes exactly TRIREP_BUILT
    Merged,
    Evaluated,       // parameter points evaluated into 3D points
    BoxComputed,
    NormalsComputed,
    FromSurface,     // the surface tessellation finished trimming
    EdgesMarked,
    RegionsClassified,
    VisitInit,
    VisitUsed,       // an operation used the visited marks for its own purpose
    IsoAssigned,
    IsoReleased,
    DrawBuffersUploaded,
    Transformed,
    PointInserted,
    Smoothed,
    TrimmedByLoop,
    Copied,
};

struct STrirepFlagChange {
    std::int32_t set;
    std::int32_t cleared;
};
// The flags an event sets and clears (cleared first).
STrirepFlagChange TrirepFlagChange(ETrirepEvent event);

// The iso texture coordinates of one triangle's corners, in corner order.
struct STriangleTexCoords {
    CVertex corner[3];
};

// One facet of the active triangles: unit normal and the three corners.
struct STrirepFacet {
    CVektor normal;
    CVertex corner[3];
};

class CTrirep : public CGeo {
    DECLARE_SERIAL(CTrirep)
public:
    // Empty, the mesh's own default design (criteria 0), no owner.
    CTrirep();
    explicit CTrirep(const CString& name);
    // The design through its clamping assignment; room reserved for positive counts (a reader
    // checks them against its data first).
    CTrirep(const CTridesign& design, std::int32_t triangles, std::int32_t points, std::int32_t normals);
    // Geometry part, owner, design, triangles re-pointed at the copy without iso tiles, box, name, arrays and state without TRIREP_ISO_ASSIGNED. No
    // section result, iso stamp 0.
    CTrirep(const CTrirep& other);
    CTrirep& operator=(const CTrirep&) = delete;
    ~CTrirep() override;

    void Serialize(CArchive& ar) override;

    // ---- geometry interface
    bool IsTrirep() const override { return true; }
    std::int32_t GetType() const override { return GEO_TRIREP; }
    std::int32_t GetElementCount() const override;   // all triangles
    std::int32_t GetTriangleCount() const override;  // active triangles
    // CalcBoundingBox (on a mesh used by one thread at a time), then the stored box.
    SBox3D GetBoundingBox() const override;
    void SetName(const CString& name) override { m_name = name; }
    CString GetName() const override { return m_name; }
    bool IsDesignSufficient(const CTridesign& design) const override;
    // Area-weighted mean of the active triangles' centroids; the origin without area.
    CVertex GetCentroid() const override;
    void ClearSections() override
    {
        m_sections.reset();
        m_sectionPlan.reset();
    }

    // Releases the iso tiles, removes all triangles and points, state 0.
    void Clear();


    // ---- evaluation, welding, normals, edge marks, editing (TrirepEvaluate.cpp,
    // TrirepNormals.cpp, TrirepEdit.cpp). Each does nothing while its state flag says its
    // result is current.
    // The box of the points of the active triangles (evaluating them first).
    void CalcBoundingBox();
    // Every parameter point an active triangle uses, evaluated once on the owner surface;
    // corners of unused parameter points get -1; then welded at tol::kConfusion.
    void EvaluatePoints();
    // Points within the tolerance become one (WeldPoints), the array is compacted and the
    // corners of the active triangles rewritten.
    void WeldVertices(double tolerance);
    // The same for a caller that welds one mesh more than once: `keys`, the points' key list
    // (SortByDistanceToRef), is taken when it has one entry per point (else made afresh) and
    // left as the key list of the welded points, so the next weld needs no sort.
    void WeldVertices(double tolerance, PointKeyList& keys);
    // Notes the mesh as it stands as welded at `tolerance`, cleaned of degenerate triangles and
    // then linked from no links, by a fingerprint of its points and of its triangles' corners,
    // links and activity: any later change of those makes the note stale.
    void NoteWeldedAndLinked(double tolerance);
    // Whether the mesh is as the note saw it, welded at `tolerance` or coarser: a weld at
    // `tolerance` would then merge nothing (no two points are left within it), no triangle is
    // degenerate, and linking afresh gives the links it holds. False without a note.
    bool IsWeldedAndLinked(double tolerance) const;
    // Normals closer than tol::kCoarse share one entry (MergeNearPoints).
    void MergeEqualNormals();
    // Corner normals: of the owner surface in the spans of the triangle's parameter centroid,
    // else the triangle's own; consecutive equal normals shared, zero normals repaired.
    void CalcNormals();
    // EDGE_PARFACE on edges without neighbour, EDGE_SEPARATOR where the kink exceeds 15 degrees.
    void MarkEdges();
    // A free triangle with three new points and one new normal (N, else the corners' normal,
    // else (0, 0, 1)); returns its index.
    std::int32_t AddTriangle(const CVertex& p0, const CVertex& p1, const CVertex& p2, const CVektor& normal);
    // A copy of the other mesh's content appended (null or empty: nothing); the parameter
    // points of this mesh are dropped.
    void Append(const CTrirep* other);
    // Gives the triangles' iso tiles back to the tile store (nothing without a store) and
    // clears the iso stamp; the triangles have no tile after it.
    void ReleaseIsoTiles();
    // Iso texture coordinates of the active triangles' corners in their tiles, into the array
    // beside the triangles (GetIsoTexCoords), made one entry per triangle here.
    void AssignIsoTexCoords();
    // Cuts every active triangle that crosses the centre plane y or z of the mesh's box along
    // it, so that each triangle lies on one side of both planes and NormalizeOrientation's
    // octant gets a clean edge. The mesh becomes free triangles (three points each, its own
    // normal kept; parameter points and neighbour links dropped), evaluated; name and owner
    // stay. Nothing for a mesh without active triangles.
    void SplitAtCentrePlanes();
    // Keeps the triangles lying in the octant box of the mesh's mass, permutes the axes to
    // those of the reference and moves the box corner (xmin, ymax, zmin) to the origin. 1.
    std::int32_t NormalizeOrientation(const CTrirep& reference);
    // Marks the inactive triangles and those whose three points lie in the box; the count of
    // the latter.
    std::int32_t MarkTrianglesInBox(const SBox3D& box);
    // Points by M, normals by its 3 x 3 part (normalised); drops the wireframe.
    void Transform(const CMatrix& m) override;
    // Bytes the arrays hold (their capacities), for the memory budget of meshes.
    std::size_t GetHeldBytes() const;
    // ---- end of evaluation block

    // ---- iso colours (TrirepIsoColours.cpp). One tile of the registered store per patch of
    // the owner surface that holds active triangles; without owner, triangles or store nothing.
    // Gives every active triangle the tile of its patch (tiles taken in triangle order) and
    // its texture coordinates; sets TRIREP_ISO_ASSIGNED, also when no triangle is active. A
    // store running out of tiles throws CMemoryAllocateException after the tiles taken so far
    // went back.
    void AssignIsoTextureTiles();
    // Fills the tiles with the request's quantity (line_mode; 0 none) in two parallel loops;
    // nothing when it is the quantity last computed (the iso stamp, cleared with the tiles).
    void CalcIsoColors(const SIsoColorSettings& request);
    // ---- end of iso colours

    // ---- fields
    CMeshSurface* GetOwner() const { return m_owner; }
    void SetOwner(CMeshSurface* owner) { m_owner = owner; }
    const CTridesign& GetDesign() const { return m_design; }
    void SetDesign(const CTridesign& design) { m_design = design; }
    void SetBox(const SBox3D& box) { m_box = box; }
    std::int32_t GetState() const { return m_state; }
    bool Has(std::int32_t flags) const { return (m_state & flags) == flags; }
    void Note(ETrirepEvent event);
    std::int32_t GetIsoStamp() const { return m_isoStamp; }
    void SetIsoStamp(std::int32_t stamp) { m_isoStamp = stamp; }
    const CSectionResult* GetSectionResult() const { return m_sections.get(); }
    void SetSectionResult(std::unique_ptr<CSectionResult> result) { m_sections = std::move(result); }

    // ---- flat storage: read-only spans, edits in place, appends returning the new index
    std::span<const CVertex> GetParamPoints() const { return m_params; }
    std::span<const CVertex> GetPoints() const { return m_points; }
    std::span<const CVektor> GetNormals() const { return m_normals; }
    std::span<const CTripel> GetTriangles() const { return m_triangles; }
    // The iso texture coordinates by triangle position, as AssignIsoTexCoords last set them:
    // empty before, and a triangle beyond the end (added since) has none, read as the origin.
    // Kept apart from the triangles, which every build of a mesh writes: only the iso-colour
    // display needs them. Dropped by Clear, not copied with the mesh.
    std::span<const STriangleTexCoords> GetIsoTexCoords() const { return m_isoTexCoords; }
    // The iso tile of the triangle at a position (0 none): AssignIsoTextureTiles gives them,
    // ReleaseIsoTiles takes them back. Kept beside the triangles like the texture coordinates:
    // a triangle added since, or a position outside the list, has none. Not copied with the
    // mesh (a copy starts without tiles); SetIsoTile makes room up to the position.
    std::int32_t GetIsoTile(std::int32_t triangle) const
    {
        return triangle >= 0 && std::size_t(triangle) < m_isoTiles.size() ? m_isoTiles[std::size_t(triangle)] : 0;
    }
    void SetIsoTile(std::int32_t triangle, std::int32_t tile);
    // For a caller about to reorder the triangles, before it moves any: the iso tile and texture
    // coordinates of the triangle at position i go to newPosition[i] (one entry per triangle, a
    // permutation of them).
    void MoveIsoTexCoords(std::span<const std::int32_t> newPosition);
    std::span<CVertex> ParamPoints() { return m_params; }
    std::span<CVertex> Points() { return m_points; }
    std::span<CVektor> Normals() { return m_normals; }
    // References stay valid until the next append of the same kind.
    std::span<CTripel> Triangles() { return m_triangles; }
    std::int32_t AddParamPoint(const CVertex& p);
    std::int32_t AddPoint(const CVertex& p);
    std::int32_t AddNormal(const CVektor& n);
    // The copy joins this mesh at the end (mesh and index set); returns its index.
    std::int32_t AddTriangle(const CTripel& t);
    // The triangle itself joins the mesh, iso tile included.
    std::int32_t AddTriangle(CTripel&& t);
    // `count` default triangles join the mesh at the end (mesh and index set) to be filled in
    // place; the span stays valid until the next triangle append. Nothing for count <= 0.
    std::span<CTripel> AppendTriangles(std::int32_t count);
    // `count` parameter points (0, 0, 0) join at the end to be set in place; the span stays
    // valid until the next parameter point append. Nothing for count <= 0.
    std::span<CVertex> AppendParamPoints(std::int32_t count);
    void Reserve(std::int32_t triangles, std::int32_t params, std::int32_t points, std::int32_t normals);
    // The pages of the room beyond the ends of the triangle, parameter point, point and normal
    // arrays backed now, slice by slice in a parallel loop, contents unchanged: a reader about to
    // fill a large mesh takes its page faults on all threads instead of on the one that fills it,
    // and a builder filling fresh memory takes them in a few requests instead of one trip into
    // the kernel per page. Room the allocator had already backed is only looked up.
    void PopulateRoom();

    // The active triangles whose corners all exist, in array order, in one linear pass: the
    // draw buffers and the STL facets. The normal is the triangle's own.
    template <class F>
    void ForEachActiveFacet(F&& f) const
    {
        const std::size_t n = m_points.size();
        for (const CTripel& t : m_triangles) {
            if (!t.active)
                continue;
            const std::int32_t a = t.point[0], b = t.point[1], c = t.point[2];
            if (a < 0 || b < 0 || c < 0 || std::size_t(a) >= n || std::size_t(b) >= n || std::size_t(c) >= n)
                continue;
            f(STrirepFacet{t.Normal(), {m_points[a], m_points[b], m_points[c]}});
        }
    }
    // The same facets appended to out (room reserved once).
    void AppendActiveFacets(std::vector<STrirepFacet>& out) const;

    // ---- wireframe and plane sections (MeshWireframe.cpp, MeshSections.cpp)
    // One closed 4-point polyline per active triangle; an all-inactive mesh gets an empty one.
    void GenWireframe() override;
    // Nothing for an invisible mesh (its old result stays); else a new result with one entry
    // per plane, traced in parallel (dynamic schedule, one plane per chunk).
    void SectionByPlanes(const CSectionParams& params) override;
    // 2 for an invisible mesh; else reports the range n and position 1, sections, reports
    // "Processing cutting planes: %d / %d" about every n / 100 planes from the calling
    // thread, and returns 0.
    std::int32_t SectionByPlanesReport(const CSectionParams& params) override;
    // The positions of plane index's polylines; null without result, outside the family, or
    // for a plane that missed the mesh.
    std::unique_ptr<CVertexMatrix> GetSection(std::int32_t index) const override;
    // Planes [first, first + count) of the family only, every other plane left without
    // polylines, each plane traced as SectionByPlanes traces it: a caller that walks a family
    // block by block holds one block's polylines at a time. The triangles' plane ranges are
    // worked out on the family's first block and kept, with the tracing buffers and the previous
    // block's point buffers, until ClearSections, another family or another triangle storage or
    // count (a mesh whose triangles are moved in between must be cleared of its sections first).
    // Nothing for an invisible mesh.
    void SectionPlaneBlock(const CSectionParams& params, std::int32_t first, std::int32_t count);
    // The same block by block, for a caller that reads each plane's polylines once, as soon as
    // they are traced: nothing is stored. PlanSectionBlock readies planes [first, first + count)
    // for a team of `threads` (planned as SectionPlaneBlock plans); SectionOfPlannedBlock then
    // writes plane i's polylines, as SectionPlaneBlock would store them, into `out` (emptied
    // first; nothing for a plane outside the block, an invisible mesh or a thread index outside
    // the team). The planes of a block may be traced at the same time by the team's threads,
    // each passing its own index; nothing else may use the mesh meanwhile.
    void PlanSectionBlock(const CSectionParams& params, std::int32_t first, std::int32_t count, int threads);
    void SectionOfPlannedBlock(std::int32_t i, int thread, CPlaneSection& out);

    // ---- first-intersection search (TrirepSweep.cpp; internals in TrirepSweep.h)
    // Reorders the triangles by their smallest 3D x (CTripel::MinProjection), keeping the order
    // of equal keys; inactive triangles count as +DBL_MAX and go last. Triangles move whole
    // (iso tile and texture coordinates with them); positions and neighbour links are rewritten,
    // -1 and links outside the list become -1. Points, normals and state stay.
    void SortTrianglesForSweep();
    // Whether an active triangle of a crosses an active triangle of b (CTripel::IntersectTriangle).
    // Needs current mesh boxes; nobody else may touch either mesh meanwhile.
    // Boxes apart (different meshes): false, nothing sorted. Else both meshes come back sorted
    // for the sweep (positions held before are stale), and on true a contact point in the
    // parameter plane of a's triangle goes to contact when it is not null. The two sorts and the
    // sweep run as parallel loops (platform/ParallelFor); the pair that gives the point is the
    // one of a's triangle first in the sweep order, at every thread count.
    static bool FindFirstIntersection(CTrirep& a, CTrirep& b, CVertex* contact);

    // ---- trimming by parameter loops and the optimisation passes (TrirepTrim.cpp,
    // TrirepLocate.cpp, TrirepChannels.cpp, TrirepSwap.cpp, TrirepSmooth.cpp). Parameter
    // plane throughout except SwapPass3D; triangles by position, -1 for none.
    // The hit distances are taken with each parameter divided by the owner's range in that
    // direction where the range is below 1.
    struct SPointLocation {
        std::int32_t vertex = -1;   // parameter point within a squared (u, v) distance of tol::kParamVertexHit
        std::int32_t triangle = -1; // triangle holding the point; -1 outside the mesh
        std::int32_t edge = -1;     // its edge within a squared distance of tol::kParamEdgeHit
    };
    // A corner of a side polygon of a forced edge, with the polygon edge that leads to it.
    struct SSideVertex {
        std::int32_t point = -1;
        std::int32_t outer = -1; // triangle outside the polygon across that edge
        std::uint16_t flags = 0;
    };
    // Cuts the mesh along a parameter loop: marks its segments EDGE_PARFACE with EDGE_INSIDE
    // on the left and EDGE_OUTSIDE on the right; removes nothing.
    void TrimByLoop(const CVertexArray& loop);
    // Index of the point inserted (or of the coinciding point found); -1 outside the mesh.
    std::int32_t InsertPoint(const CVertex& point, std::int32_t start);
    SPointLocation LocatePoint(const CVertex& point, std::int32_t start) const;
    std::int32_t WalkToPoint(std::int32_t point, std::int32_t start) const;
    std::int32_t FindEdgeTriangle(std::int32_t a, std::int32_t b, std::int32_t start) const;
    std::int32_t MarkLoopEdge(std::int32_t a, std::int32_t b, std::int32_t start);
    std::int32_t FindEnteredTriangle(std::int32_t a, std::int32_t b, std::int32_t start) const;
    std::int32_t InsertConstraint(std::int32_t a, std::int32_t b, std::int32_t start);
    // The channel holds the positions of the triangles that a to b crosses, in order.
    std::int32_t ForceEdge(std::int32_t a, std::int32_t b, const std::vector<std::int32_t>& channel);
    // Fills records taken from the end of freeRecords; -1 (nothing written) when the polygon
    // has no ear of positive area.
    std::int32_t TriangulateSide(const std::vector<SSideVertex>& polygon, std::vector<std::int32_t>& freeRecords);
    void SwapPassParam();
    void SwapPass3D();
    // Number of points moved in the last iteration.
    std::int32_t SmoothPoints();
    // The same with only the corners of the given triangles (positions; others are skipped) and
    // the points up to two edges from them free to move: the rest of the mesh stays as it is.
    std::int32_t SmoothPointsNear(std::span<const std::int32_t> triangles);

    // ---- topology (TrirepTopology.cpp, TrirepRegions.cpp, TrirepLoops.cpp)
    // Neighbour links are found through the table of each point's triangles; every pair is
    // linked once, from the earlier triangle to the first later one sharing the edge (a link
    // already in the later one is overwritten). A neighbour link that does not point back counts
    // as absent everywhere below; corners of -1 are skipped.
    void LinkTriangleNeighbours();  // by point corners; an edge with equal ends is skipped
    void LinkParamNeighbours();     // by parameter corners
    // EDGE_V_DIRECTION where both parameter ends have u within tol::kParamConfusion, EDGE_U_DIRECTION for v.
    void MarkIsoEdges();
    std::int32_t CountUsedPoints() const;
    std::int32_t FindUnvisitedTriangle() const;
    std::int32_t FindUnvisitedBoundaryTriangle() const;
    // (a, b) for every neighbour b >= a of a, in triangle and slot order; room for at least
    // `room` pairs reserved.
    std::vector<std::pair<std::int32_t, std::int32_t>> CollectNeighbourPairs(std::size_t room = 0) const;
    // map[0 .. largest parameter corner] := new index of each used point (index order) or -1.
    std::int32_t MapUsedParamPoints(std::vector<std::int32_t>& map, bool activeOnly) const;
    // Removes the triangles whose visited mark is set (joining the neighbours across a
    // collapsed parameter edge), keeps the others in order and compacts both point arrays.
    void RemoveDegenerateTriangles();
    // Marks triangles with two equal point corners or a 3D area below tol::kConfusion, then removes them.
    void MarkDegenerate();
    // Marks every later triangle with the same three point corners (any order), then removes them.
    void RemoveDuplicateTriangles();
    // Drops the 3D points no triangle uses; point corners renumbered in index order.
    void CompactPoints();
    // Marks := not active; TRIREP_VISIT_INIT says the marks hold that.
    void InitVisitedFlags();
    void InvertActiveTriangles();
    // Regions separated by EDGE_PARFACE edges, numbered into work[0]; returns their count.
    std::int32_t LabelComponents();
    // (active regions, inactive regions), alternating across trim edges from the first border
    // triangle; once per mesh (TRIREP_REGIONS_CLASSIFIED).
    std::pair<std::int32_t, std::int32_t> ClassifyRegions();
    // Deactivates every active component (LabelComponents) but the one of the largest parameter
    // area, and clears the trim edges left between inactive triangles (true when it cleared
    // any). A component joined to a kept one through a shared corner (a loop that touches
    // itself there) stays as well when alsoKeep accepts the parameter middle of its largest
    // triangle. `kept` receives the number of active components kept.
    bool KeepLargestComponent(const std::function<bool(const CVertex&)>& alsoKeep = {}, std::int32_t* kept = nullptr);
    // The trim edges of active triangles on the left of their loop (EDGE_INSIDE alone) less
    // those on the right (EDGE_OUTSIDE alone), as TrimByLoop marked them: below 0 when the
    // active triangles lie mostly on the loops' right.
    std::int64_t TrimSideBalance() const;
    bool CheckSeamBoundary(int direction) const;
    bool FindSeamParameter(int direction, double& value) const;
    // Parameter-space loops of EDGE_PARFACE edges around the active triangles; null when none.
    std::unique_ptr<CVertexMatrix> ExtractBoundaryLoops();
    // The loop through the first trim edge of triangle t, closed. A walk that has not come back
    // after three steps per triangle (a mesh not oriented or not manifold) ends there and gives
    // the points it reached.
    std::unique_ptr<CVertexArray> TraceBoundaryLoop(std::int32_t t);
    std::unique_ptr<CVertexArray> TraceNextLoop(std::int32_t t);

    // ---- planar pieces (TrirepCoplanar.cpp): the planar faces of a mesh export and the
    // stripping of a loaded mesh's symmetry and end planes.
    // Regions of linked active triangles whose corners lie within the tolerance of the plane
    // of the region's largest triangle, numbered 1 .. count into work[0]; returns the
    // count. Inactive triangles keep their values.
    std::int32_t GroupCoplanarTriangles(double tolerance);
    // The boundary of region i grown around its linked triangles in one pass, as the end
    // points of its edges, closed. Taken as it comes: where the walk met itself it goes out
    // and back along interior edges (a hole is reached that way) and a notch filled by one
    // triangle repeats a point. Null when no active triangle has the number.
    std::unique_ptr<CVertexArray> GetRegionBoundary(std::int32_t region);
    // Removes the triangles within 0.1 of z = 0, y = 0, x = xmin and x = xmax (the box taken
    // once, before any is removed) and the inactive ones; the remembered box stays.
    void RemoveTrianglesOnPlanes();

    // ---- local refinement and gap closing (TrirepRefine.cpp). Room for the new triangles is
    // reserved before any is copied.
    // Splits t into three at parameter point p (t keeps edge 0, the two copies at the end
    // edges 1 and 2).
    void InsertPointInTriangle(std::int32_t t, std::int32_t p);
    // Splits t and its neighbour across edge k at parameter point p; returns p without a
    // neighbour, else the neighbour's slot that pointed to t.
    std::int32_t InsertPointOnEdge(std::int32_t t, int k, std::int32_t p);
    // The same on the point corners.
    void InsertPointOnEdge3D(std::int32_t t, int k, std::int32_t p);
    // Freedom mask of each parameter point 0 .. the largest parameter corner into mask (1 may
    // move in u, 2 in v; 3 for a point no fixed edge reaches); returns the number of masks that
    // are not 0.
    std::int32_t CalcPointFreedom(std::vector<std::uint8_t>& mask) const;
    std::int32_t CountOpenEdges() const;
    // Closes gaps up to 0.2 mm between open edges of a merged mesh, linked (a link is what
    // closes an edge; the passes that change it link it again). At most as many passes as
    // the mesh had open edges; false when that bound ended the work (the mesh as far as it got).
    // `changed`, when given, tells whether any pass merged or split.
    bool ZipOpenEdges(bool* changed = nullptr);
    // Room for `extra` more triangles, growing geometrically so repeated splits stay linear;
    // exactly that room when `exact` (the caller knows how many come).
    void ReserveMoreTriangles(std::int32_t extra, bool exact = false);
    // One pass of ZipOpenEdges; whether it merged or split.
    bool ZipPass();

private:
    // SmoothPoints, limited to the points near the triangles when `near` is not null.
    std::int32_t Smooth(const std::span<const std::int32_t>* near);
    // The points compacted to the representatives of a weld (map: each point's), the corners of
    // the active triangles rewritten.
    void CompactWelded(std::vector<std::int32_t>& map);
    // KeepLargestComponent: marks in `keeps` (one entry a component) the active components
    // joined to marked ones through shared corners that alsoKeep accepts; returns how many.
    std::int32_t KeepJoinedComponents(std::vector<std::uint8_t>& keeps,
                                      const std::function<bool(const CVertex&)>& alsoKeep) const;
    // MergeEqualNormals with the largest normal corner of the triangles already known.
    void MergeEqualNormals(std::int32_t largestCorner);
    void RunSections(const CSectionParams& params, bool report);
    struct SSectionPlan;                          // MeshSections.cpp
    // The family planned (afresh when it or the triangle storage changed), the block's
    // triangles picked, tracing state for a team of `threads`.
    SSectionPlan& PlanBlock(const CSectionParams& params, std::int32_t first, std::int32_t count, int threads);

    CString m_name;
    CMeshSurface* m_owner = nullptr; // observed; null for meshes without surface
    CTridesign m_design;
    SBox3D m_box;
    std::int32_t m_state = 0;
    std::int32_t m_isoStamp = 0;
    // NoteWeldedAndLinked: the tolerance (below 0 without a note) and the fingerprint.
    double m_weldedAt = -1.0;
    std::uint64_t m_weldedPrint = 0;
    // The four arrays that grow with the mesh live in memory advised for large pages.
    template <class T>
    using LargeArray = std::vector<T, platform::LargeArrayAllocator<T>>;
    LargeArray<CVertex> m_params;
    LargeArray<CVertex> m_points;
    LargeArray<CVektor> m_normals;
    LargeArray<CTripel> m_triangles;
    std::vector<STriangleTexCoords> m_isoTexCoords;
    std::vector<std::int32_t> m_isoTiles;
    std::unique_ptr<CSectionResult> m_sections; // never copied
    std::shared_ptr<SSectionPlan> m_sectionPlan;  // never copied; shared_ptr: the type is private to MeshSections.cpp
};
