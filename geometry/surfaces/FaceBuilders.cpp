// Surfaces from curves by the curve's kind, and surfaces fitted around the boundary of a face: the planar faces of both surface kinds, the
// extruded face, the loop attachment by loop space, and the tangent plane the writers use for
// planar faces.
#include "geometry/surfaces/FaceBuilders.h"

#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Surface.h"

#include "geometry/core/GroupArray.h"
#include "geometry/core/Plane.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/SplineCompatibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The extent of the face's outer loop along the unit direction n, with the holes when asked: a
// face between two circles of a cylinder or cone has an outer loop that is one circle, flat
// along the axis, and only both loops together give its height. Empty without an outer loop or
// a polyline of it.
std::optional<std::pair<double, double>> LoopsExtent(const CFaceLoops& faceLoops, const CVektor& n, bool withHoles)
{
    if (!faceLoops.outerLoop)
        return std::nullopt;
    const auto outer = faceLoops.outerLoop->DirectionalExtent(n);
    if (!outer)
        return std::nullopt;
    double tmin = (outer->first - CVertex()).Dot(n);
    double tmax = (outer->second - CVertex()).Dot(n);
    if (withHoles && faceLoops.innerLoops)
        if (const auto inner = faceLoops.innerLoops->DirectionalExtent(n)) {
            tmin = std::min(tmin, (inner->first - CVertex()).Dot(n));
            tmax = std::max(tmax, (inner->second - CVertex()).Dot(n));
        }
    return std::make_pair(tmin, tmax);
}

// The planes beyond the extent along the unit direction n of the outer loop (with the holes:
// of all loops), with a margin of a tenth of the extent, at most 1. False without an outer loop
// or a polyline of it.
bool ExtentPlanes(const CFaceLoops& faceLoops, const CVektor& n, bool withHoles, CPlane& low, CPlane& high)
{
    const auto extent = LoopsExtent(faceLoops, n, withHoles);
    if (!extent)
        return false;
    const auto [tmin, tmax] = *extent;
    const double m = std::min(0.1 * (tmax - tmin), 1.0);
    low = CPlane(CVertex() + n * (tmin - m), n);
    high = CPlane(CVertex() + n * (tmax + m), n);
    return true;
}

// A band's loop lies in its plane within this share of the loops' size.
constexpr double kBandFlatness = tol::kCoarse;
// A cylinder's band ends on planes at least this steep to the axis (the cosine of the angle
// between plane normal and axis).
constexpr double kBandSteepness = 0.1;

// The points of a loop group, the members' polylines in member order.
std::vector<CVertex> LoopPoints(const CGroupArray& loop)
{
    std::vector<CVertex> points;
    if (const std::unique_ptr<CVertexMatrix> grid = loop.GetPolylineGrid(0, 0.1, kPolylineNoLengthLimit))
        for (const CVertexArray& row : grid->Rows())
            points.insert(points.end(), row.Points().begin(), row.Points().end());
    return points;
}

// The plane of a closed loop that runs once round the axis and lies in that plane within
// `flatness`; empty for any other loop.
std::optional<CPlane> PlaneRoundAxis(const std::vector<CVertex>& points, const CVertex& origin, const CVektor& axis,
                                     double flatness)
{
    constexpr double pi = std::numbers::pi;
    if (points.size() < 4 || points.front().DistanceTo(points.back()) > flatness)
        return std::nullopt;
    const CVektor x = axis.Perpendicular().Normalized();
    const CVektor y = axis.Cross(x);
    const auto angle = [&](const CVertex& p) { return std::atan2((p - origin).Dot(y), (p - origin).Dot(x)); };
    double turn = 0.0;
    CVektor normal; // Newell's normal of the polygon
    CVektor sum;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const CVertex& a = points[i];
        const CVertex& b = points[i + 1];
        double d = angle(b) - angle(a);
        d -= 2.0 * pi * std::round(d / (2.0 * pi));
        turn += d;
        normal += CVektor((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        sum += a - CVertex();
    }
    if (std::fabs(std::fabs(turn) - 2.0 * pi) > pi / 2.0 || normal.Length() < tol::kNoDirection)
        return std::nullopt;
    const CPlane plane(CVertex() + sum / static_cast<double>(points.size() - 1), normal.Normalized());
    for (const CVertex& p : points)
        if (std::fabs(plane.GetDistance(p)) > flatness)
            return std::nullopt;
    return plane;
}

// The planes of a face between an outer loop and one hole that each run once round the axis
// (direction n through the outer loop's centre) in a plane at least kBandSteepness steep to it,
// the one nearer the axis' start first; empty for any other loops, and for loops that overlap
// along the axis.
std::optional<std::pair<CPlane, CPlane>> BandPlanes(const CFaceLoops& faceLoops, const CVektor& n)
{
    if (!faceLoops.outerLoop || !faceLoops.innerLoops || faceLoops.outerLoop->GetSize() != 1 ||
        faceLoops.innerLoops->GetSize() != 1)
        return std::nullopt;
    const std::vector<CVertex> outer = LoopPoints(*faceLoops.outerLoop);
    const std::vector<CVertex> inner = LoopPoints(*faceLoops.innerLoops);
    if (outer.empty() || inner.empty())
        return std::nullopt;
    const SBox3D box = faceLoops.outerLoop->GetBoundingBox();
    const double size = std::max(std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin), 1.0);
    const CVertex centre((box.xmin + box.xmax) / 2.0, (box.ymin + box.ymax) / 2.0, (box.zmin + box.zmax) / 2.0);
    std::optional<CPlane> first = PlaneRoundAxis(outer, centre, n, kBandFlatness * size);
    std::optional<CPlane> second = PlaneRoundAxis(inner, centre, n, kBandFlatness * size);
    if (!first || !second)
        return std::nullopt;
    for (const CPlane* plane : {&*first, &*second})
        if (std::fabs(plane->GetNormal().Dot(n)) < kBandSteepness)
            return std::nullopt;
    const auto reach = [&n](const std::vector<CVertex>& points) {
        double lo = (points.front() - CVertex()).Dot(n), hi = lo;
        for (const CVertex& p : points) {
            lo = std::min(lo, (p - CVertex()).Dot(n));
            hi = std::max(hi, (p - CVertex()).Dot(n));
        }
        return std::make_pair(lo, hi);
    };
    const auto [outerLo, outerHi] = reach(outer);
    const auto [innerLo, innerHi] = reach(inner);
    if (outerHi <= innerLo)
        return std::make_pair(*first, *second);
    if (innerHi <= outerLo)
        return std::make_pair(*second, *first);
    return std::nullopt;
}

} // namespace

void CSurface::AttachFaceLoops(const CFaceLoops& faceLoops)
{
    if (faceLoops.loopSpace == LOOPS_IN_PARAMETER_SPACE)
        AttachTrimLoops(faceLoops);
    else if (faceLoops.loopSpace == LOOPS_IN_MODEL_SPACE)
        TriangulateTrimmedFace(faceLoops);
}

void CSurface::FitToLoopExtents(const CFaceLoops& faceLoops, const CVektor& d1, const CVektor& d2)
{
    CPlane low1, high1, low2, high2;
    // A planar face lies within its outer loop: the holes add nothing.
    if (ExtentPlanes(faceLoops, d1.Normalized(), false, low1, high1) && ExtentPlanes(faceLoops, d2.Normalized(), false, low2, high2)) {
        MakeSideOrthogonal(low1, 4);
        MakeSideOrthogonal(high1, 1);
        MakeSideOrthogonal(low2, 5);
        MakeSideOrthogonal(high2, 2);
    }
    AttachFaceLoops(faceLoops);
}

std::unique_ptr<CSurface> CSurface::CreateExtrudedFace(const CVektor& direction, const CFaceLoops& faceLoops) const
{
    std::unique_ptr<CGeo> copy = CGeo::Clone(this);
    if (!copy || !copy->IsSurface())
        return nullptr;
    std::unique_ptr<CSurface> face(static_cast<CSurface*>(copy.release()));
    // Between two loops that each run once round a closed profile, the face is the band between
    // their planes: cut there and left untrimmed. Trimmed instead, each loop runs along the
    // whole width of the parameter plane, and the cut gave either side of it.
    if (face->IsClosedU() || face->IsClosedV())
        if (const auto band = BandPlanes(faceLoops, direction.Normalized())) {
            face->MakeSideOrthogonal(band->first, 5);
            face->MakeSideOrthogonal(band->second, 2);
            return face;
        }
    CPlane low, high;
    // Along the extrusion the loops may be two profiles, neither inside the other.
    if (ExtentPlanes(faceLoops, direction.Normalized(), true, low, high)) {
        face->MakeSideOrthogonal(low, 5);
        face->MakeSideOrthogonal(high, 2);
    }
    face->AttachFaceLoops(faceLoops);
    return face;
}

CPlane CSurface::GetTangentPlane() const
{
    const std::int32_t loops = GetTrimLoopCount();
    if (loops > 0) {
        const CVertexArray* last = GetTrimLoop(loops - 1);
        if (!last || last->GetSize() == 0)
            throw CRefusedGeometry("A trim loop without points has no tangent plane.");
        const CVertex p = (*last)[0];
        return CPlane(Evaluate(p.x, p.y), GetNormal(p.x, p.y).Normalized());
    }
    const SParamRange r = GetParameterRange();
    return CPlane(Evaluate(r.umin, r.vmin), GetNormal(r.umin, r.vmax).Normalized());
}

CBezSurf::CBezSurf(const CPlane& plane, const CFaceLoops& faceLoops, const CVektor& direction, const CString& name)
    : CBezSurf(plane.GetStartPoint(), plane.GetStartPoint() + plane.ProjectDirection(direction).u,
               plane.GetStartPoint() + plane.ProjectDirection(direction).v,
               plane.GetStartPoint() + plane.ProjectDirection(direction).u + plane.ProjectDirection(direction).v, name)
{
    const SPlaneFrame f = plane.ProjectDirection(direction);
    ResetKnotsU();
    ResetKnotsV();
    FitToLoopExtents(faceLoops, f.u, f.v);
}

CNurbsSurf::CNurbsSurf(const CPlane& plane, const CFaceLoops& faceLoops)
{
    const SPlaneFrame f = plane.ProjectDirection(CVektor());
    const CVertex o = plane.GetStartPoint();
    m_orderU = m_orderV = 2;
    m_nu = m_nv = 1;
    m_rational = 0;
    m_net = CPointGrid(2, 2);
    m_net(0, 0) = o;
    m_net(1, 0) = o + f.u;
    m_net(0, 1) = o + f.v;
    m_net(1, 1) = o + f.u + f.v;
    ResetKnotsU();
    ResetKnotsV();
    FitToLoopExtents(faceLoops, f.u, f.v);
}

// ---------------------------------------------------------------- surfaces from curves

std::unique_ptr<CSurface> CreateRuled(const CGeo& a, const CGeo& b, const CString& name)
{
    std::array<std::unique_ptr<CGeo>, 2> curves{CGeo::Clone(&a), CGeo::Clone(&b)};
    if (!curves[0] || !curves[1])
        return nullptr;
    MakeSplinesCompatible(curves);
    const CGeo& first = *curves[0];
    const CGeo& second = *curves[1];
    if (first.IsCseg() && second.IsSpline())
        return std::make_unique<CBezSurf>(static_cast<const CSpline&>(first), static_cast<const CSpline&>(second), name);
    if (first.IsCnurb() && second.IsSpline())
        return std::make_unique<CNurbsSurf>(static_cast<const CSpline&>(first), static_cast<const CSpline&>(second), name);
    return nullptr;
}

std::unique_ptr<CSurface> CreateExtrusion(const CGeo& profile, const CVektor& vector, const CString& name)
{
    if (profile.IsEdge())
        return std::make_unique<CBezSurf>(static_cast<const CEdge&>(profile), vector, name);
    if (profile.IsCseg())
        return std::make_unique<CBezSurf>(static_cast<const CCseg&>(profile), vector, name);
    if (profile.IsCnurb())
        return std::make_unique<CNurbsSurf>(static_cast<const CSpline&>(profile), vector, name);
    return nullptr;
}

std::unique_ptr<CSurface> Revolve(const CGeo& profile, const SRevolutionAxis& axis, const CString& name)
{
    const SRevolution rev{axis.origin, axis.direction, axis.startAngle, axis.endAngle, axis.orientation};
    if (profile.IsCseg())
        return std::make_unique<CBezSurf>(static_cast<const CCseg&>(profile), axis, name);
    if (profile.IsCnurb())
        return CNurbsSurf::Revolve(static_cast<const CSpline&>(profile), rev, name);
    std::unique_ptr<CGeo> nurbs;
    if (profile.IsEdge())
        nurbs = profile.ToNurbs();
    else if (profile.IsComposite())
        nurbs = profile.ToNurbsCurve();
    if (!nurbs || !nurbs->IsCnurb())
        return nullptr;
    return CNurbsSurf::Revolve(static_cast<const CSpline&>(*nurbs), rev, name);
}

std::unique_ptr<CBezSurf> CreateToolConeSurface(double a, double b, const CString& name)
{
    const CVertex points[] = {{0.01, 0, -a}, {b, 0, -a}, {0.01, 0, 0}, {b, 0, a}, {0.01, 0, a}};
    CPointGrid grid(5, 1);
    for (std::uint32_t i = 0; i < 5; ++i)
        grid(i, 0) = points[i];
    const CCseg profile(grid, 4, 1);
    SRevolutionAxis axis;
    axis.origin = CVertex(0, 0, 0);
    axis.direction = CVektor(0, 0, 1);
    axis.startAngle = 0.0;
    axis.endAngle = 6.283185307179586;
    axis.orientation = 1;
    return std::make_unique<CBezSurf>(profile, axis, name);
}

std::unique_ptr<CNurbsSurf> CConical::CreateTrimmedFace(const CFaceLoops& faceLoops) const
{
    if (!faceLoops.outerLoop)
        return nullptr;
    const CVektor& x = m_axis;
    const auto extent = LoopsExtent(faceLoops, x, true);
    if (!extent)
        return nullptr;
    const auto [tmin, tmax] = *extent;
    if (std::unique_ptr<CNurbsSurf> band = CreateBandFace(faceLoops, tmin))
        return band;
    double v = 0.1 * (tmax - tmin);
    double w = -v;
    const double ta = std::tan(m_halfAngle);
    if (ta != 0.0) {
        // Keep both planes where the cone is at least 0.001 wide.
        const double s = (m_origin - CVertex()).Dot(x) + (0.001 - m_radius) / ta;
        v = std::max(v, s - tmax);
        w = std::max(w, s - tmin);
    }
    std::unique_ptr<CNurbsSurf> face = CNurbsSurf::MakeCone(*this, 100.0);
    face->MakeSideOrthogonal(CPlane(CVertex() + x * (tmin + w), x), 5);
    face->MakeSideOrthogonal(CPlane(CVertex() + x * (tmax + v), x), 2);
    face->AttachFaceLoops(faceLoops);
    return face;
}

std::unique_ptr<CNurbsSurf> CConical::CreateBandFace(const CFaceLoops& faceLoops, double tmin) const
{
    if (!faceLoops.outerLoop || !faceLoops.innerLoops || faceLoops.outerLoop->GetSize() != 1 ||
        faceLoops.innerLoops->GetSize() != 1)
        return nullptr;
    const SBox3D box = faceLoops.outerLoop->GetBoundingBox();
    const double size = std::max(std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin), 1.0);
    const double flatness = kBandFlatness * size;
    const std::vector<CVertex> outer = LoopPoints(*faceLoops.outerLoop);
    const std::vector<CVertex> inner = LoopPoints(*faceLoops.innerLoops);
    std::optional<CPlane> low = PlaneRoundAxis(outer, m_origin, m_axis, flatness);
    std::optional<CPlane> high = PlaneRoundAxis(inner, m_origin, m_axis, flatness);
    if (!low || !high)
        return nullptr;
    // Each loop on its own side: the one nearer the axis' start ends the face there.
    const auto axial = [this](const std::vector<CVertex>& points, bool largest) {
        double t = (points.front() - CVertex()).Dot(m_axis);
        for (const CVertex& p : points)
            t = largest ? std::max(t, (p - CVertex()).Dot(m_axis)) : std::min(t, (p - CVertex()).Dot(m_axis));
        return t;
    };
    const bool outerLow = axial(outer, true) <= axial(inner, false);
    if (!outerLow && axial(inner, true) > axial(outer, false))
        return nullptr; // the loops overlap along the axis
    if (!outerLow)
        std::swap(low, high);
    const double ta = std::tan(m_halfAngle);
    // The planes by pointer: no braced list of copies of geometry objects in a range-for
    // (scripts/check-braced-loops.sh). g++ 12 at -O2 and above devirtualises the destructor calls
    // of such a list's copies into unreachable code and drops everything after the loop, here
    // the face itself; clang, or g++ with -fno-devirtualize, compile it right.
    for (const CPlane* plane : {&*low, &*high}) {
        const double steepness = std::fabs(plane->GetNormal().Dot(m_axis));
        // A cone's band ends across the axis; a cylinder's on any steep plane.
        if (ta != 0.0 ? steepness < 1.0 - tol::kStraight : steepness < kBandSteepness)
            return nullptr;
    }
    // Where the cone narrows below 0.001 the general face keeps its distance from the apex.
    if (ta != 0.0 && tmin < (m_origin - CVertex()).Dot(m_axis) + (0.001 - m_radius) / ta)
        return nullptr;
    std::unique_ptr<CNurbsSurf> face = CNurbsSurf::MakeCone(*this, 100.0);
    face->MakeSideOrthogonal(*low, 5);
    face->MakeSideOrthogonal(*high, 2);
    return face;
}
