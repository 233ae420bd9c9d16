#pragma once
// The one interface of every geometric object: points, vectors, edges, planes, conics, arcs,
// spline curves, composite curves, surfaces, meshes and groups. Importers build CGeo objects,
// groups own them, and the renderer, exporters, drawings and the technology code use them only
// through this interface. Classes override what they can answer; everything else gives the
// neutral answers below (origin, zero vector, 0.0, -1.0, the empty box, null).

#include "foundation/entity/Entity.h"
#include "geometry/core/Box.h"
#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"
#include "platform/CString.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CAttachment;
class CDrawAttachment;
class CGroupArray;
// Only passed by reference (Transform): a change to the matrix need not rebuild every shape.
class CMatrix;
class CPlane;
class CTridesign;
class CTrirep;
class CTrirepAttachment;
class CWireframe;
class CWireframeAttachment;
class CSectionParams;
class CVertexArray;
class CVertexMatrix;
struct SLine;

// Type codes of GetType. 8 (any spline curve) and 13 (any spline surface) are only asked
// through IsType; 4 is accepted as a curve code by ToNurbsCurve.
enum EGeoType : std::int32_t {
    GEO_NONE = 0,
    GEO_VERTEX = 1,
    GEO_VEKTOR = 2,
    GEO_EDGE = 3,
    GEO_CURVE = 4,
    GEO_PLANE = 5,
    GEO_CIRCLE = 6,
    GEO_CONIC = 7,
    GEO_SPLINE = 8,
    GEO_CSEG = 9,
    GEO_CPOLY = 10,
    GEO_CNURB = 11,
    GEO_COMPOSITE = 12,
    GEO_SPLINE_SURFACE = 13,
    GEO_BEZSURF = 14,
    GEO_NURBSSURF = 15,
    GEO_TRIREP = 16,
    GEO_GROUPARRAY = 17,
};

// Colour word without an own colour: the colour setup's colour for the object's state.
inline constexpr std::uint32_t GEO_COLOR_DEFAULT = 0x1000000u;
// The most segments a GetPolyline result has, whatever minimum count or maximum segment
// length is asked for: far beyond what a view or an export needs, and it keeps a wrong
// request from asking for more points than memory holds.
inline constexpr std::int32_t kMaxPolylineSegments = 1000000;
// A maximum segment length for GetPolyline that sets no length limit: only the minimum count
// and the chord tolerance decide (an edge takes a limit below it, a spline one below 999). A
// length of 0 is no such thing for a spline, which then takes its most intervals on every span.
inline constexpr double kPolylineNoLengthLimit = 1000.0;
// The segment count of a polyline for a wanted count: at least 1, at most the cap.
inline std::int32_t PolylineSegmentCount(double wanted)
{
    if (!(wanted > 1.0)) // also NaN
        return 1;
    return wanted < kMaxPolylineSegments ? static_cast<std::int32_t>(wanted) : kMaxPolylineSegments;
}
// SetVisible flag asking a group to pass the call on to its members.
inline constexpr std::uint32_t GEO_VISIBLE_RECURSIVE = 0x1000u;

class CGeo : public CObject, public CEntity {
    DECLARE_SERIAL(CGeo)
public:
    CGeo();
    // New id, kept attachments, ident, visibility and colour; the second colour and the
    // selection and highlight states start fresh.
    CGeo(const CGeo& other);
    CGeo& operator=(const CGeo& other);
    ~CGeo() override;

    // Stores nothing: colour, ident and the flags are not part of the stored form.
    void Serialize(CArchive& ar) override;

    // --- the virtual operations, in interface order ---
    virtual void ReleaseMembers();
    virtual void DeleteTrirep();
    virtual bool IsValid() const;
    virtual bool IsVertex() const;
    virtual bool IsVektor() const;
    virtual bool IsEdge() const;
    virtual bool IsCircle() const;
    virtual bool IsConic() const;
    virtual bool IsPlane() const;
    virtual bool IsSpline() const;
    virtual bool IsCnurb() const;
    virtual bool IsCpoly() const;
    virtual bool IsCseg() const;
    virtual bool IsSurface() const;
    virtual bool IsBezSurf() const;
    virtual bool IsNurbsSurf() const;
    virtual bool IsTrirep() const;
    virtual bool IsComposite() const;
    virtual bool IsMSBO() const;
    virtual bool IsGroupArray() const;
    virtual std::int32_t GetType() const;
    // 4x4 homogeneous transform, translation in the last column.
    virtual void Transform(const CMatrix& m);
    virtual bool Contains(const CGeo* geo) const;
    virtual std::int32_t GetStartId() const;
    virtual std::int32_t GetEndId() const;
    virtual void SetStartId(std::int32_t id);
    virtual void SetEndId(std::int32_t id);
    virtual double GetChordLength() const;
    virtual bool IsClosed(double tolerance) const;
    virtual void Reverse();
    // Integral of y dx between x0 <= x1 (clipped to the curve's x range) and over the curve.
    virtual double GetArea(double x0, double x1) const;
    virtual double GetTotalArea() const;
    // Volume of revolution about the x axis, pi y^2 dx.
    virtual double GetVolume(double x0, double x1) const;
    virtual double GetTotalVolume() const;
    virtual bool IsRational() const;
    virtual CVektor GetStartTangent() const;
    virtual CVektor GetEndTangent() const;
    virtual CVertex GetStartPoint() const;
    virtual CVertex GetEndPoint() const;
    virtual CVertex GetCenter() const;
    virtual CVertex GetPoint(double t) const;
    virtual CVektor GetTangent(double t) const;
    virtual void SetStartPoint(const CVertex& p);
    virtual void SetEndPoint(const CVertex& p);
    virtual void SetStartParameter(double t);
    virtual void SetEndParameter(double t);
    virtual void TrimStart(const CVertex& p);
    virtual void TrimEnd(const CVertex& p);
    virtual std::int32_t GetElementCount() const;
    virtual std::int32_t GetLeafCount() const;
    virtual void SetName(const CString& name);
    virtual void SetColor(std::uint32_t color);
    virtual void SetColor2(std::uint32_t color);
    // Sets the mode of the drawing state (created when missing); returns that state.
    virtual CDrawAttachment* SetDrawMode(std::int32_t mode);
    // visible := bit 0 of the flags; groups pass it on when GEO_VISIBLE_RECURSIVE is set.
    virtual void SetVisible(std::uint32_t flags);
    virtual void SetSelected(bool selected);
    virtual void SelectHidden();
    // Toggles the selection; returns the new state.
    virtual bool InvertSelection();
    virtual void SetHighlighted(bool highlighted);
    virtual void GenWireframe();
    virtual void GenTrirep(const CTridesign& design);
    virtual void GenTrirepAuto();
    virtual SBox3D GetBoundingBox() const;
    virtual std::int32_t GetPatchCount() const;
    virtual std::int32_t GetTriangleCount() const;
    // This object (and, for groups, the objects below it) of the class or derived from it.
    virtual std::int32_t Count(const CRuntimeClass* cls) const;
    virtual std::int32_t Count(std::int32_t type) const;
    virtual bool IsType(std::int32_t type) const;
    // Not owned by the caller.
    virtual CGeo* GetNthOfClass(const CRuntimeClass* cls, std::int32_t n);
    virtual CGeo* GetNthOfType(std::int32_t type, std::int32_t n);
    virtual CVertex ClosestPointToLine(const SLine& line) const;
    virtual bool IsDesignSufficient(const CTridesign& design) const;
    virtual CVertex GetCentroid() const;
    virtual bool IsHitBySegment(const CGeo& segment) const;
    virtual void DeleteSelected();
    virtual void FlipNormal();
    virtual void CleanUp();
    virtual void ShrinkToTrim();
    virtual void ResetTrim();
    virtual void ReverseU();
    virtual void ReverseV();
    // Bends around the rotation axis with the radius, the arc axis coordinate as arc length.
    virtual void PrepareAlongAxis(double radius, std::int32_t rotationAxis, std::int32_t arcAxis, double tolerance);
    virtual void CircleToCseg();
    // Conversions return a new object owned by the caller, or null when the class cannot.
    virtual std::unique_ptr<CGeo> ToBezier(double tolerance) const;
    virtual std::unique_ptr<CGeo> ToCseg() const;
    virtual std::unique_ptr<CGeo> ToNurbsCurve() const;
    virtual std::unique_ptr<CGeo> ToNurbs() const;
    virtual CString GetName() const;
    // Names the object stem + "_<counter>"; returns the counter value.
    virtual std::uint32_t AssignUniqueName(const CString& baseName);
    virtual double GetParameter(const CVertex& p) const;
    virtual double GetLength() const;
    virtual double GetRadius() const;
    virtual double GetMinY() const;
    virtual double GetMaxY() const;
    virtual double GetMaxDistanceToLine(const SLine& line) const;
    virtual double GetDistance(const CVertex& p) const;
    virtual double IntersectPlane(const CPlane& plane) const;
    virtual double IntersectRay(const SLine& ray) const;
    virtual double GetSegmentHit(const CGeo& segment) const;
    virtual double GetDeviation(const CGeo& other) const;
    // A new polyline, or null. It has at most kMaxPolylineSegments segments.
    virtual std::unique_ptr<CVertexArray> GetPolyline(std::int32_t minSegments, double tolerance,
                                                      double maxLength) const;
    virtual std::unique_ptr<CVertexMatrix> GetPolylineGrid(std::int32_t minSegments, double tolerance,
                                                           double maxLength) const;
    virtual void SectionByPlanes(const CSectionParams& params);
    virtual std::int32_t SectionByPlanesReport(const CSectionParams& params);
    // A copy of section result i, or null.
    virtual std::unique_ptr<CVertexMatrix> GetSection(std::int32_t index) const;
    virtual void ClearSections();

    // --- state kept by every object ---
    std::uint32_t GetColor() const { return m_color; }
    std::uint32_t GetColor2() const { return m_color2; }
    std::int32_t GetVisible() const { return m_visible; }
    bool IsVisible() const { return m_visible != 0; }
    std::int32_t GetIdent() const { return m_ident; }
    void SetIdent(std::int32_t ident) { m_ident = ident; }
    bool IsSelected() const { return m_selected != 0; }
    bool IsHighlighted() const { return m_highlighted != 0; }

    // --- operations built on Transform ---
    // Scales about a centre: translate(centre) * scale(factors) * translate(-centre).
    void ScaleAbout(const CVektor& factors, const CVertex& centre);
    void TransformAbout(const CVektor& factors, const CVertex& centre) { ScaleAbout(factors, centre); }
    // Nothing for a vector shorter than tol::kNoLength.
    void Translate(const CVektor& v);
    // About the line through the point along the axis; nothing for |angle| < tol::kNoAngle.
    void Rotate(const CVertex& point, const CVektor& axis, double angle);
    // Reflection at the plane through the origin point with the unit normal.
    void Mirror(const CVertex& origin, const CVektor& unitNormal);
    template <class Plane>
        requires requires(const Plane& p) { p.GetStartPoint(); p.GetNormal(); }
    void Mirror(const Plane& plane)
    {
        Mirror(plane.GetStartPoint(), plane.GetNormal());
    }

    // --- derived data hung on the object ---
    // The first attachment of the kind (the most recently added), or null.
    CWireframeAttachment* GetWireframeAttachment() const;
    CTrirepAttachment* GetTrirepAttachment() const;
    // The wireframe / mesh held by the first such attachment, or null. The typed forms are
    // templates so that they compile where the wireframe and mesh classes are known.
    CEntity* GetWireframeEntity() const;
    CGeo* GetTrirepGeo() const;
    template <class W = CWireframe>
    W* GetWireframe() const
    {
        return static_cast<W*>(GetWireframeEntity());
    }
    template <class T = CTrirep>
    T* GetTrirep() const
    {
        return static_cast<T*>(GetTrirepGeo());
    }
    // Removes (and deletes) the first wireframe attachment, when there is one.
    void RemoveWireframe();

    // --- place in a tree (GroupOperations.cpp) ---
    // The group under root (root included) whose array directly holds object, and the index
    // of that slot in slot when asked; null when object is not in the tree or root is no group.
    static CGroupArray* FindParentGroup(const CGeo* object, CGeo* root, std::int32_t* slot = nullptr);
    // The entity ids of the selection: this object's own id when it is selected, else, for a
    // group, those of its members in order; nothing else.
    std::vector<std::int64_t> CollectSelectedIds() const;

    // --- deep copy by type ---
    // A new copy made by the copy constructor of the object's class, or null for a class
    // without one (CGeo itself, CConical, ...: nothing up their base chain is registered).
    // Every copyable class registers its own copy: one that would be copied as a registered
    // base class stops debug builds with a message (release builds copy it as that base).
    // The flag goes unchanged to the copies of nested groups.
    static std::unique_ptr<CGeo> Clone(const CGeo* geo, std::int32_t flag = 0);
    using CloneFunction = std::unique_ptr<CGeo> (*)(const CGeo& geo, std::int32_t flag);
    // Called once per copyable class at start-up (IMPLEMENT_GEO_CLONE).
    static void RegisterClone(const CRuntimeClass* cls, CloneFunction clone);

private:
    std::uint32_t m_color = GEO_COLOR_DEFAULT;
    std::uint32_t m_color2 = GEO_COLOR_DEFAULT;
    std::int32_t m_visible = 1;
    std::int32_t m_ident = -1;
    std::int32_t m_selected = 0;
    std::int32_t m_highlighted = 0;
};

// A triangulation attachment holding the mesh; its clone deep-copies the mesh with CGeo::Clone.
std::unique_ptr<CTrirepAttachment> MakeTrirepAttachment(std::unique_ptr<CGeo> mesh);

// Registers the copy constructor of a geometry class for CGeo::Clone (in its .cpp file).
#define IMPLEMENT_GEO_CLONE(class_name)                                                                     \
    namespace {                                                                                             \
    const bool cloneRegistered_##class_name = (CGeo::RegisterClone(RUNTIME_CLASS(class_name),              \
                                                   [](const CGeo& g, std::int32_t) -> std::unique_ptr<CGeo> { \
                                                       return std::make_unique<class_name>(                 \
                                                           static_cast<const class_name&>(g));              \
                                                   }),                                                      \
                                               true);                                                       \
    }
