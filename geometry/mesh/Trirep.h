#pragma once
// The triangle mesh: the tessellation of a surface, the geometry of an STL file, the merged
// mesh of a group. Flat storage, as the renderer fills its buffers and the STL writer streams
// facets from it: parameter points (u, v, 0), 3D points and normals each one contiguous array
// of 3 doubles per element, and the triangles by value in one array. Triangles index into the
// arrays; the state flags say which derived data are current.
//
// Stored form (class "CTrirep", schema 0, versionable): one int32, written as 1 and ignored
// on loading. A mesh is never stored with its content; it is rebuilt from its surface.

#include "foundation/settings/Tridesign.h"
#include "geometry/core/Geo.h"
#include "geometry/mesh/MeshSurface.h"
#include "geometry/mesh/SectionParams.h"
#include "geometry/mesh/Tripel.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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
    SBox3D GetBoundingBox() const override { return m_box; }
    void SetName(const CString& name) override { m_name = name; }
    CString GetName() const override { return m_name; }
    bool IsDesignSufficient(const CTridesign& design) const override;
    // Area-weighted mean of the active triangles' centroids; the origin without area.
    CVertex GetCentroid() const override;
    void ClearSections() override { m_sections.reset(); }

    // Removes all triangles and points, state 0.
    void Clear();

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
    void Reserve(std::int32_t triangles, std::int32_t params, std::int32_t points, std::int32_t normals);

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

private:
    void RunSections(const CSectionParams& params, bool report);

    CString m_name;
    CMeshSurface* m_owner = nullptr; // observed; null for meshes without surface
    CTridesign m_design;
    SBox3D m_box;
    std::int32_t m_state = 0;
    std::int32_t m_isoStamp = 0;
    std::vector<CVertex> m_params;
    std::vector<CVertex> m_points;
    std::vector<CVektor> m_normals;
    std::vector<CTripel> m_triangles;
    std::unique_ptr<CSectionResult> m_sections; // never copied
};
