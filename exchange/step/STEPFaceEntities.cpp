// Faces, shells and solids: every face one surface trimmed by its bounds and named after the
// face, a shell or surface model a group of copies of its members, a solid a named copy of its
// outer shell. Edges and vertices live on only as the trimming curves of their face.
//
// A face whose builder fails or throws, or one with an edge on a curve that could not be read,
// is the empty value of that face alone: its shell simply lacks it, the log names it, and the
// import goes on. A face bounded by vertex loops alone is its whole closed surface (a sphere,
// a torus).

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPGeometryReads.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/ExtrusionSurface.h"
#include "geometry/surfaces/FaceBuilders.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace step_ap242 {

namespace {

// Face loops given as 3D curves on the surface, trimmed through the triangulation.
constexpr std::int32_t kFaceTrimKind = 8;
constexpr double kExtrusionLength = 100.0;

SP21Result GroupOfCopies(const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || !attributes[1].HasValue())
        return {};
    return SP21Result::FromGeometry(CopiesOf(attributes[1]));
}

// The length of the box diagonal; 0 for a group without points.
double Diagonal(const CGeo& loop)
{
    const SBox3D box = loop.GetBoundingBox();
    if (!(box.xmin <= box.xmax) || !(box.ymin <= box.ymax) || !(box.zmin <= box.zmax))
        return 0.0;
    const double d = std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    return std::isfinite(d) ? d : 0.0;
}

// Outer and inner loops from the bounds in list order; false without an outer loop. The outer
// loop is the largest of the bounds marked outer (the first when all are point-sized), else the
// first strictly largest of all bounds (never a point-sized one); every other bound is a hole,
// in list order. A face between two circles of a cylinder may mark both outer: neither may be
// lost, or the face shrinks to one circle.
bool ClassifyBounds(const std::vector<SP21Result>& bounds, CFaceLoops& loops)
{
    std::vector<const CGroupArray*> groups;
    std::vector<bool> marked;
    for (const SP21Result& bound : bounds) {
        if (bound.Index() != SP21Result::GEOMETRY)
            continue;
        const auto* group = dynamic_cast<const CGroupArray*>(bound.GetGeometry().get());
        if (!group)
            continue;
        groups.push_back(group);
        marked.push_back((bound.flags & 1u) != 0);
    }
    const bool anyMarked = std::find(marked.begin(), marked.end(), true) != marked.end();
    std::size_t chosen = groups.size();
    double largest = 0.0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (anyMarked && !marked[i])
            continue;
        if (chosen == groups.size() && anyMarked)
            chosen = i;
        const double d = Diagonal(*groups[i]);
        if (d > largest) {
            largest = d;
            chosen = i;
        }
    }
    if (chosen == groups.size())
        return false;
    loops.SetOuterLoop(std::make_unique<CGroupArray>(*groups[chosen], 0));
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (i != chosen)
            loops.AddInnerLoop(std::make_unique<CGroupArray>(*groups[i], 0));
    return true;
}

// Every loop turned round: each bound's edges in reverse order, each edge reversed.
void TurnLoops(CFaceLoops& loops)
{
    if (loops.outerLoop)
        loops.outerLoop->Reverse();
    if (loops.innerLoops)
        for (std::int32_t i = 0; i < loops.innerLoops->GetSize(); ++i)
            if (CGeo* loop = loops.innerLoops->GetAt(i))
                loop->Reverse();
}

// The trimmed face of the geometry by its class; null when the class has no builder or the
// builder gives nothing. A file's loops run with their face on the left, seen from the face's
// normal: the surface's normal in the file for a face of the same sense, the opposite one
// otherwise. A surface trimmed through a mesh takes the part on the left of its loops about
// its own normal (Su x Sv) where the loops alone leave the side open (a loop over both poles
// of a sphere, or round its equator, bounds either half). A sphere's own normal runs against the file's
// (`normalAgainstFile`): a face of the sphere's sense is trimmed by its loops turned round, one
// of opposite sense by its loops as they are. Faces on the other surfaces keep their loops.
std::unique_ptr<CGeo> BuildFace(const CGeo& geometry, CFaceLoops& loops, bool sameSense, bool normalAgainstFile)
{
    if (geometry.IsSurface()) {
        std::unique_ptr<CGeo> copy = CGeo::Clone(&geometry);
        if (!copy || !copy->IsSurface())
            return nullptr;
        if (normalAgainstFile && sameSense)
            TurnLoops(loops);
        static_cast<CSurface&>(*copy).AttachFaceLoops(loops); // model-space loops: trimmed through a mesh
        return copy;
    }
    if (const auto* plane = dynamic_cast<const CPlane*>(&geometry))
        return std::make_unique<CNurbsSurf>(*plane, loops);
    if (const auto* conical = dynamic_cast<const CConical*>(&geometry))
        return conical->CreateTrimmedFace(loops);
    if (const auto* extrusion = dynamic_cast<const CExtrusionSurface*>(&geometry)) {
        if (!extrusion->GetProfile())
            return nullptr;
        const CVektor direction = extrusion->GetDirection().Normalized() * kExtrusionLength;
        std::unique_ptr<CSurface> carrier =
            CreateExtrusion(*extrusion->GetProfile(), direction, CString(L"Intersurf1"));
        if (!carrier)
            return nullptr;
        return carrier->CreateExtrudedFace(extrusion->GetDirection(), loops);
    }
    return nullptr;
}

// Whether the surface ends nowhere: each pair of opposite sides of its parameter range either
// meets as a seam or shrinks into poles (a sphere, a torus), sampled at kWholeSamples points a
// side.
constexpr int kWholeSamples = 16;
// A pole may keep a small ring (the sphere keeps one of a thousandth of its radius): a side
// within this share of the surface's size, and a seam's sides that far apart, count as closed.
constexpr double kWholeShare = 0.005; // a share of the surface's size

bool EndsNowhere(const CSurface& surface, double gap)
{
    const SParamRange r = surface.GetParameterRange();
    const auto side = [&](bool alongV, double at, int k) {
        const double t = static_cast<double>(k) / kWholeSamples;
        return alongV ? surface.Evaluate(at, r.vmin + (r.vmax - r.vmin) * t)
                      : surface.Evaluate(r.umin + (r.umax - r.umin) * t, at);
    };
    for (const bool alongV : {true, false}) {
        const double lo = alongV ? r.umin : r.vmin, hi = alongV ? r.umax : r.vmax;
        bool seam = true, poles = true;
        for (int k = 0; k <= kWholeSamples; ++k) {
            seam = seam && side(alongV, lo, k).DistanceTo(side(alongV, hi, k)) <= gap;
            poles = poles && side(alongV, lo, k).DistanceTo(side(alongV, lo, 0)) <= gap &&
                    side(alongV, hi, k).DistanceTo(side(alongV, hi, 0)) <= gap;
        }
        if (!seam && !poles)
            return false;
    }
    return true;
}

// A face bounded by vertex loops alone is its whole surface, when that surface ends nowhere and
// each vertex lies on it; null otherwise (a vertex cannot bound a face on a surface with a
// border).
std::unique_ptr<CGeo> WholeSurfaceFace(const CGeo& geometry, const std::vector<SP21Result>& bounds)
{
    const auto* surface = dynamic_cast<const CSurface*>(&geometry);
    if (!surface)
        return nullptr;
    const double gap = kWholeShare * Diagonal(*surface);
    if (!(gap > 0.0) || !EndsNowhere(*surface, gap))
        return nullptr;
    CVertexArray vertices;
    for (const SP21Result& bound : bounds) {
        if (bound.Index() != SP21Result::POINT)
            return nullptr;
        vertices.Add(bound.GetPoint());
    }
    if (vertices.IsEmpty())
        return nullptr;
    const std::unique_ptr<CVertexArray> params = surface->ProjectPolylineToParams(vertices);
    if (!params || params->GetSize() != vertices.GetSize())
        return nullptr;
    for (std::int64_t i = 0; i < vertices.GetSize(); ++i)
        if (surface->Evaluate((*params)[i].x, (*params)[i].y).DistanceTo(vertices[i]) > gap)
            return nullptr;
    return CGeo::Clone(surface);
}

SP21Result Face(const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 4)
        return {};
    const std::vector<SP21Result>& bounds = attributes[1].GetList();
    // An edge drawn as a chord in place of a curve the reader could not read would trim the
    // face wrongly: the face is left out and named instead.
    for (const SP21Result& bound : bounds)
        if (bound.flags & SP21Result::kCurveUnread)
            return {};
    CFaceLoops loops; // owns both loop groups: they go with it, whatever the outcome
    loops.loopSpace = LOOPS_IN_MODEL_SPACE;
    loops.trimKind = kFaceTrimKind;
    const bool edgeBounds = ClassifyBounds(bounds, loops);
    if (attributes[2].Index() != SP21Result::GEOMETRY || !attributes[2].GetGeometry())
        return {};
    std::unique_ptr<CGeo> face;
    try {
        face = edgeBounds ? BuildFace(*attributes[2].GetGeometry(), loops, attributes[3].GetLogical(),
                                      (attributes[2].flags & SP21Result::kNormalAgainstFile) != 0)
                          : WholeSurfaceFace(*attributes[2].GetGeometry(), bounds);
    } catch (const CGeoException&) {
        return {}; // refused data: this face only, the shell goes on without it
    } catch (const CRefusedGeometry&) {
        return {};
    } catch (const std::bad_variant_access&) {
        return {};
    }
    if (!face)
        return {};
    // A face whose border strays from its own bounds was not trimmed as they say (left whole,
    // cut short, or trimmed by the wrong side): it is reported as not built, never handed on.
    // A face whose border leaves part of its bounds away was cut short: it is kept, and named.
    bool short_ = false;
    if (const auto* surface = dynamic_cast<const CSurface*>(face.get()); surface) {
        const double tolerance = FaceBorderTolerance(loops);
        if (FaceBorderDeviation(*surface, loops, tolerance) > tolerance)
            return {};
        short_ = FaceLoopsUncovered(*surface, loops, tolerance) > tolerance;
    }
    face->SetName(StepText(attributes[0].GetString()));
    if (!attributes[3].GetLogical())
        face->ReverseV();
    SP21Result result = SP21Result::FromGeometry(std::shared_ptr<CGeo>(std::move(face)));
    if (short_)
        result.flags |= SP21Result::kCutShort;
    return result;
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_CONNECTED_FACE_SET&, const std::vector<SP21Result>& attributes)
{
    return GroupOfCopies(attributes);
}

SP21Result StepEvaluate(const CSTEPEntity_SHELL_BASED_SURFACE_MODEL&, const std::vector<SP21Result>& attributes)
{
    return GroupOfCopies(attributes);
}

SP21Result StepEvaluate(const CSTEPEntity_MANIFOLD_SOLID_BREP&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || attributes[1].Index() != SP21Result::GEOMETRY || !attributes[1].GetGeometry())
        return {};
    std::unique_ptr<CGeo> copy = CGeo::Clone(attributes[1].GetGeometry().get());
    if (!copy)
        return {};
    // A direct read: a name that is no text empties only this solid.
    copy->SetName(StepText(*std::get<SP21Result::STRING>(attributes[0].GetPayload())));
    return SP21Result::FromGeometry(std::shared_ptr<CGeo>(std::move(copy)));
}

SP21Result StepEvaluate(const CSTEPEntity_FACE_SURFACE&, const std::vector<SP21Result>& attributes)
{
    return Face(attributes);
}

} // namespace step_ap242
