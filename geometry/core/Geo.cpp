/*
 * Gives the geometry base class its neutral behaviour: type tests answer false, measures answer
 * zero, conversions give null and most modifiers do nothing, so a concrete class supplies just
 * what it has. Moving, scaling, rotating and mirroring build a matrix here and hand it to
 * Transform, which is therefore the one place where the geometry itself changes. Copies made
 * through Clone are chosen by run-time class from a shared table that RegisterClone fills; lookups
 * on it run without a lock. Wireframe and triangle mesh hang on the object as attachments, and
 * assignment and destruction have to drop the wireframe.
 */
#include "geometry/core/Geo.h"

#include "foundation/entity/Attachments.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#ifndef NDEBUG
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#endif

// The run-time class defined here is the last CGeo-level stop when Clone climbs from an object's
// own class through its base classes.
IMPLEMENT_SERIAL(CGeo, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

// Registration happens at start-up; lookups happen for every copy, on every thread of a loop.
// Each registration publishes a new immutable snapshot, so a lookup reads one pointer and never
// waits on a lock that the copies of the other threads would take too. Replaced snapshots stay
// alive (a few per class, start-up only) because a lookup may still be reading one.
using CloneMap = std::map<const CRuntimeClass*, CGeo::CloneFunction>;

// Writers hold the lock; readers touch only `current`, which points to the newest map in
// `snapshots` or is null before the first registration.
struct CloneTable {
    std::mutex lock; // serialises registrations
    std::vector<std::unique_ptr<const CloneMap>> snapshots;
    std::atomic<const CloneMap*> current{nullptr};
};

CloneTable& Clones()
{
    // Built on the first call, so a registration made by a static initialiser in another source
    // file finds a finished table whatever the order of initialisation.
    static CloneTable table;
    return table;
}

// Process-wide counter of AssignUniqueName; the first name gets 1.
std::atomic<std::uint32_t> g_nameCounter{0};

#ifndef NDEBUG
std::string Demangled(const std::type_info& type)
{
    int status = 0;
    // The returned buffer comes from malloc and belongs to the caller, so it is freed below, after
    // its text has been copied into the string. If demangling fails, the raw type name is used.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : type.name();
    std::free(name);
    return result;
}

[[noreturn]] void ReportSlicedClone(const CGeo& geo, const CGeo& copy)
{
    std::fprintf(stderr, "CGeo::Clone: %s has no clone registration of its own and would be copied as %s\n",
                 Demangled(typeid(geo)).c_str(), Demangled(typeid(copy)).c_str());
    std::abort();
}
#endif

} // namespace

CGeo::CGeo() = default;

// Selection and highlighting are not taken over here, unlike in the assignment below.
CGeo::CGeo(const CGeo& other)
    : CObject(other), CEntity(other), m_color(other.m_color), m_visible(other.m_visible), m_ident(other.m_ident)
{
}

CGeo& CGeo::operator=(const CGeo& other)
{
    // Without this test a self-assignment would remove the object's own wireframe in the loop
    // below, and with it the one to be copied.
    if (this == &other)
        return *this;
    // Our own wireframe describes the geometry being replaced; the clone of the other's
    // wireframe (taken over below) describes the new one.
    while (GetWireframeAttachment())
        RemoveWireframe();
    // Has to follow the loop: run earlier, the wireframe copied from the other object would be
    // removed along with the old one.
    CopyAttachments(other);
    m_visible = other.m_visible;
    m_selected = other.m_selected;
    m_highlighted = other.m_highlighted;
    m_ident = other.m_ident;
    m_color = other.m_color;
    return *this;
}

CGeo::~CGeo()
{
    RemoveWireframe();
}

// Stores nothing: colour, visibility and ident do not pass through the archive at this level.
void CGeo::Serialize(CArchive&) {}

void CGeo::ReleaseMembers() {}
void CGeo::DeleteTrirep() {}
bool CGeo::IsValid() const { return true; }
bool CGeo::IsVertex() const { return false; }
bool CGeo::IsVektor() const { return false; }
bool CGeo::IsEdge() const { return false; }
bool CGeo::IsCircle() const { return false; }
bool CGeo::IsConic() const { return false; }
bool CGeo::IsPlane() const { return false; }
bool CGeo::IsSpline() const { return false; }
bool CGeo::IsCnurb() const { return false; }
bool CGeo::IsCpoly() const { return false; }
bool CGeo::IsCseg() const { return false; }
bool CGeo::IsSurface() const { return false; }
bool CGeo::IsBezSurf() const { return false; }
bool CGeo::IsNurbsSurf() const { return false; }
bool CGeo::IsTrirep() const { return false; }
bool CGeo::IsComposite() const { return false; }
bool CGeo::IsMSBO() const { return false; }
bool CGeo::IsGroupArray() const { return false; }
// IsType, the count by type and ToNurbsCurve all go by this value, so a class that keeps GEO_NONE
// gets null from ToNurbsCurve.
std::int32_t CGeo::GetType() const { return GEO_NONE; }
void CGeo::Transform(const CMatrix&) {}
// Compares addresses, not shapes: an equal copy is not contained, and null gives false.
bool CGeo::Contains(const CGeo* geo) const { return geo == this; }
std::int32_t CGeo::GetStartId() const { return 0; }
std::int32_t CGeo::GetEndId() const { return 0; }
void CGeo::SetStartId(std::int32_t) {}
void CGeo::SetEndId(std::int32_t) {}
// The straight distance between the end points, so a curve that ends where it starts gives 0
// however long it is.
double CGeo::GetChordLength() const { return GetStartPoint().DistanceTo(GetEndPoint()); }
bool CGeo::IsClosed(double) const { return false; }
void CGeo::Reverse() {}
double CGeo::GetArea(double, double) const { return 0.0; }
double CGeo::GetTotalArea() const { return 0.0; }
double CGeo::GetVolume(double, double) const { return 0.0; }
double CGeo::GetTotalVolume() const { return 0.0; }
bool CGeo::IsRational() const { return false; }
CVektor CGeo::GetStartTangent() const { return {}; }
CVektor CGeo::GetEndTangent() const { return {}; }
CVertex CGeo::GetStartPoint() const { return {}; }
CVertex CGeo::GetEndPoint() const { return {}; }
CVertex CGeo::GetCenter() const { return {}; }
CVertex CGeo::GetPoint(double) const { return {}; }
CVektor CGeo::GetTangent(double) const { return {}; }
void CGeo::SetStartPoint(const CVertex&) {}
void CGeo::SetEndPoint(const CVertex&) {}
void CGeo::SetStartParameter(double) {}
void CGeo::SetEndParameter(double) {}
void CGeo::TrimStart(const CVertex& p) { SetStartPoint(p); }
void CGeo::TrimEnd(const CVertex& p) { SetEndPoint(p); }
std::int32_t CGeo::GetElementCount() const { return 1; }
std::int32_t CGeo::GetLeafCount() const { return 1; }
void CGeo::SetName(const CString&) {}
void CGeo::SetColor(std::uint32_t color) { m_color = color; }
void CGeo::SetColor2(std::uint32_t color) { m_color2 = color; }

CDrawAttachment* CGeo::SetDrawMode(std::int32_t mode)
{
    CDrawAttachment* draw = GetDrawAttachment();
    draw->SetDrawMode(mode);
    return draw;
}

// Only the lowest bit counts: flags 3 gives visible, flags 2 gives hidden.
void CGeo::SetVisible(std::uint32_t flags) { m_visible = static_cast<std::int32_t>(flags & 1u); }
void CGeo::SetSelected(bool selected) { m_selected = selected ? 1 : 0; }
// Also deselects what is visible, so the earlier selection does not survive the call.
void CGeo::SelectHidden() { SetSelected(!IsVisible()); }

bool CGeo::InvertSelection()
{
    // Works as a toggle only while the field is 0 or 1, which SetSelected maintains. The new state
    // is returned.
    m_selected = 1 - m_selected;
    return m_selected != 0;
}

void CGeo::SetHighlighted(bool highlighted) { m_highlighted = highlighted ? 1 : 0; }
void CGeo::GenWireframe() {}
void CGeo::GenTrirep(const CTridesign&) {}
void CGeo::GenTrirepAuto() {}
SBox3D CGeo::GetBoundingBox() const { return {}; }
std::int32_t CGeo::GetPatchCount() const { return 0; }
std::int32_t CGeo::GetTriangleCount() const { return 0; }
// Objects of classes derived from `cls` count too, whereas the count by type below needs an exact
// match.
std::int32_t CGeo::Count(const CRuntimeClass* cls) const { return IsKindOf(cls) ? 1 : 0; }
std::int32_t CGeo::Count(std::int32_t type) const { return IsType(type) ? 1 : 0; }
bool CGeo::IsType(std::int32_t type) const { return GetType() == type; }
CGeo* CGeo::GetNthOfClass(const CRuntimeClass*, std::int32_t) { return nullptr; }
CGeo* CGeo::GetNthOfType(std::int32_t, std::int32_t) { return nullptr; }
CVertex CGeo::ClosestPointToLine(const SLine&) const { return {}; }
bool CGeo::IsDesignSufficient(const CTridesign&) const { return true; }
CVertex CGeo::GetCentroid() const { return {}; }
bool CGeo::IsHitBySegment(const CGeo&) const { return false; }
void CGeo::DeleteSelected() {}
void CGeo::FlipNormal() {}
void CGeo::CleanUp() {}
void CGeo::ShrinkToTrim() {}
void CGeo::ResetTrim() {}
void CGeo::ReverseU() {}
void CGeo::ReverseV() {}
void CGeo::PrepareAlongAxis(double, std::int32_t, std::int32_t, double) {}
void CGeo::CircleToCseg() {}
std::unique_ptr<CGeo> CGeo::ToBezier(double) const { return nullptr; }

// Curve classes convert themselves; the spline class is above this layer.
std::unique_ptr<CGeo> CGeo::ToCseg() const { return nullptr; }

// Passes only the listed curve types on to ToNurbs; any other type gets null here, even if its own
// ToNurbs could convert it.
std::unique_ptr<CGeo> CGeo::ToNurbsCurve() const
{
    switch (GetType()) {
    case GEO_EDGE:
    case GEO_CURVE:
    case GEO_CIRCLE:
    case GEO_CONIC:
    case GEO_CSEG:
    case GEO_CPOLY:
    case GEO_CNURB:
        return ToNurbs();
    default:
        return nullptr;
    }
}

std::unique_ptr<CGeo> CGeo::ToNurbs() const { return nullptr; }
CString CGeo::GetName() const { return {}; }

std::uint32_t CGeo::AssignUniqueName(const CString& baseName)
{
    // The atomic increment hands each caller its own number, also when several threads name
    // objects at once.
    const std::uint32_t counter = ++g_nameCounter;
    CString stem = GetName();
    if (stem.IsEmpty())
        stem = baseName.IsEmpty() ? CString(u"Id") : baseName;
    // An existing name is extended, not replaced: "Wall" with counter 7 becomes "Wall_7", and a
    // second call with counter 8 makes it "Wall_7_8". A class that keeps the empty SetName above
    // stores nothing, but the number is still used up and returned.
    SetName(stem + CString::Format("_%u", counter));
    return counter;
}

double CGeo::GetParameter(const CVertex&) const { return -1.0; }
double CGeo::GetLength() const { return 0.0; }
double CGeo::GetRadius() const { return 0.0; }
// Together with GetMaxY this is an inverted, empty range: taking the minimum and maximum over
// several objects, one without extent changes neither.
double CGeo::GetMinY() const { return DBL_MAX; }
double CGeo::GetMaxY() const { return -DBL_MAX; }
double CGeo::GetMaxDistanceToLine(const SLine&) const { return 0.0; }
double CGeo::GetDistance(const CVertex&) const { return 0.0; }
double CGeo::IntersectPlane(const CPlane&) const { return -1.0; }
double CGeo::IntersectRay(const SLine&) const { return -1.0; }
double CGeo::GetSegmentHit(const CGeo&) const { return -1.0; }
double CGeo::GetDeviation(const CGeo&) const { return 0.0; }
std::unique_ptr<CVertexArray> CGeo::GetPolyline(std::int32_t, double, double) const { return nullptr; }
std::unique_ptr<CVertexMatrix> CGeo::GetPolylineGrid(std::int32_t, double, double) const { return nullptr; }
void CGeo::SectionByPlanes(const CSectionParams&) {}
std::int32_t CGeo::SectionByPlanesReport(const CSectionParams&) { return 0; }
std::unique_ptr<CVertexMatrix> CGeo::GetSection(std::int32_t) const { return nullptr; }
void CGeo::ClearSections() {}

void CGeo::ScaleAbout(const CVektor& factors, const CVertex& centre)
{
    // Subtracting the default vertex turns the centre into a vector that Translate accepts.
    const CVektor toCentre = centre - CVertex();
    CMatrix m = CMatrix::Identity4();
    // The order of the three calls matters. The centre stays fixed when the last call acts on a
    // point first: with centre x = 10 and factor 2, x = 12 goes to 2, then 4, then 14.
    m.Translate(toCentre);
    m.Scale(factors);
    m.Translate(-toCentre);
    Transform(m);
}

void CGeo::Translate(const CVektor& v)
{
    // A shift below the limit leaves the geometry untouched and skips Transform, so many tiny
    // shifts do not add up to a larger one.
    if (v.Length() < tol::kNoLength)
        return;
    CMatrix m = CMatrix::Identity4();
    m.Translate(v);
    Transform(m);
}

void CGeo::Rotate(const CVertex& point, const CVektor& axis, double angle)
{
    // The absolute value keeps negative angles working; only a turn close to zero in either
    // direction is skipped.
    if (std::fabs(angle) < tol::kNoAngle)
        return;
    CMatrix m = CMatrix::Identity4();
    m.RotateAboutLine(point, axis, angle);
    Transform(m);
}

// The normal is passed on as given, without being normalised here, so the caller must supply
// length 1.
void CGeo::Mirror(const CVertex& origin, const CVektor& unitNormal)
{
    CMatrix m = CMatrix::Identity4();
    m.Mirror(origin, unitNormal);
    Transform(m);
}

CWireframeAttachment* CGeo::GetWireframeAttachment() const
{
    return FindAttachment<CWireframeAttachment>();
}

CTrirepAttachment* CGeo::GetTrirepAttachment() const
{
    return FindAttachment<CTrirepAttachment>();
}

CEntity* CGeo::GetWireframeEntity() const
{
    const CWireframeAttachment* a = GetWireframeAttachment();
    return a ? a->GetEntity() : nullptr;
}

CGeo* CGeo::GetTrirepGeo() const
{
    const CTrirepAttachment* a = GetTrirepAttachment();
    // Null therefore has two meanings: no mesh is attached, or the attached entity is not a CGeo.
    return a ? dynamic_cast<CGeo*>(a->GetEntity()) : nullptr;
}

void CGeo::RemoveWireframe()
{
    // Takes off the one attachment the lookup finds, which is why the assignment calls this in a
    // loop. With no wireframe, the argument is null.
    RemoveAttachment(GetWireframeAttachment());
}

// Returns null for a null input, when neither the class nor any of its bases is registered, or
// when the registered function itself gives null.
std::unique_ptr<CGeo> CGeo::Clone(const CGeo* geo, std::int32_t flag)
{
    if (!geo)
        return nullptr;
    CloneFunction clone = nullptr;
    // The acquire pairs with the release in RegisterClone, so a thread that sees the new pointer
    // also sees the finished map behind it. The climb stops at the first entry, so the most
    // derived registration wins.
    if (const CloneMap* byClass = Clones().current.load(std::memory_order_acquire))
        for (const CRuntimeClass* c = geo->GetRuntimeClass(); c && !clone; c = c->m_pBaseClass) {
            const auto it = byClass->find(c);
            if (it != byClass->end())
                clone = it->second;
        }
    if (!clone)
        return nullptr;
    std::unique_ptr<CGeo> copy = clone(*geo, flag);
#ifndef NDEBUG
    // A class that forgot its own registration (or its own run-time class) would come back
    // as its base class, losing its data without a word.
    if (copy) {
        const CGeo& made = *copy;
        // typeid on a reference to a polymorphic object gives its actual class, so a copy made by
        // a base class's function is caught here.
        if (typeid(made) != typeid(*geo))
            ReportSlicedClone(*geo, made);
    }
#endif
    return copy;
}

void CGeo::RegisterClone(const CRuntimeClass* cls, CloneFunction clone)
{
    CloneTable& t = Clones();
    // Held from reading the old map to publishing the new one: otherwise two registrations could
    // start from the same map and the later one would lose the earlier one's entry.
    std::lock_guard<std::mutex> guard(t.lock);
    const CloneMap* old = t.current.load(std::memory_order_relaxed);
    // Starts from all earlier entries; registering a class again replaces its function in the new
    // map only.
    auto next = std::make_unique<CloneMap>(old ? *old : CloneMap {});
    (*next)[cls] = clone;
    // The map must be complete by now, as readers may use it from this moment without a lock.
    t.current.store(next.get(), std::memory_order_release);
    // Moving the pointer hands over ownership but leaves the map at its address, so `current`
    // stays valid.
    t.snapshots.push_back(std::move(next));
}

// The attachment takes over the mesh together with a function that copies it. That function
// receives a plain CEntity and goes through Clone, so the copy gets the mesh's registered class;
// an entity that is not a CGeo casts to null and yields null.
std::unique_ptr<CTrirepAttachment> MakeTrirepAttachment(std::unique_ptr<CGeo> mesh)
{
    const auto copy = [](const CEntity& e) -> std::unique_ptr<CEntity> {
        return CGeo::Clone(dynamic_cast<const CGeo*>(&e));
    };
    return std::make_unique<CTrirepAttachment>(std::move(mesh), copy);
}
