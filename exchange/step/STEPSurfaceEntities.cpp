// Surface entities: B-spline surfaces (simple and complex instances) as untrimmed NURBS
// surfaces, planes, cylinders, cones and extrusions as unbounded carriers that the face builders
// size to their loops, spheres, tori and revolved curves as complete rational surfaces of
// revolution.
//
// A B-spline surface whose numbers do not fit together, and an analytic surface with a radius
// that is not positive and finite or a zero extrusion, is the empty value of its instance: no
// degenerate surface reaches the face builders.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPGeometryReads.h"
#include "exchange/step/STEPKnots.h"
#include "geometry/core/Grid2D.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Plane.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/Vektor.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/curves/Spline.h"
#include "geometry/surfaces/Conical.h"
#include "geometry/surfaces/ExtrusionSurface.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

namespace step_ap242 {

namespace {

// The numbers of one B-spline surface as read from its attributes (strict reads). Rows are the
// file's rows, one per control point along u, each holding the points along v.
struct SSurfaceData {
    std::int32_t degreeU = 0;
    std::int32_t degreeV = 0;
    std::vector<std::vector<CVertex>> rows;
    std::string name;
    bool knotted = false;
    SStepKnots u;
    SStepKnots v;
    bool rational = false;
    std::vector<std::vector<double>> weights;
};

// Name, degrees and control net: attributes 1 to 4 of B_SPLINE_SURFACE.
SSurfaceData ReadBase(const std::vector<SP21Result>& attributes)
{
    SSurfaceData data;
    data.degreeU = attributes[1].GetInteger();
    data.degreeV = attributes[2].GetInteger();
    const std::vector<SP21Result>& rows = attributes[3].GetList();
    data.rows.reserve(rows.size());
    for (const SP21Result& row : rows) {
        const std::vector<SP21Result>& points = row.GetList();
        std::vector<CVertex>& out = data.rows.emplace_back();
        out.reserve(points.size());
        for (const SP21Result& p : points)
            out.push_back(p.GetPoint());
    }
    data.name = attributes[0].GetString();
    return data;
}

void ReadKnots(SSurfaceData& data, const SP21Result& mu, const SP21Result& mv, const SP21Result& ku,
               const SP21Result& kv)
{
    ReadMultiplicities(data.u, mu);
    ReadMultiplicities(data.v, mv);
    ReadKnotValues(data.u, ku);
    ReadKnotValues(data.v, kv);
    data.knotted = true;
}

// A uniform surface's single knots one apart each way (see UniformStepKnots).
void UniformKnots(SSurfaceData& data)
{
    const auto n = static_cast<std::int64_t>(data.rows.size());
    const auto m = static_cast<std::int64_t>(data.rows.empty() ? 0 : data.rows.front().size());
    data.u = UniformStepKnots(data.degreeU, n);
    data.v = UniformStepKnots(data.degreeV, m);
    data.knotted = true;
}

void ReadWeights(SSurfaceData& data, const SP21Result& weights)
{
    for (const SP21Result& row : weights.GetList()) {
        std::vector<double>& out = data.weights.emplace_back();
        for (const SP21Result& w : row.GetList())
            out.push_back(w.GetReal());
    }
    data.rational = true;
}

bool DegreeFits(std::int64_t degree, std::int64_t count)
{
    return degree >= 1 && degree < CNurbsSurf::kMaxOrder && count >= degree + 1;
}

// The surface when the numbers fit together: every row as long as the first, degrees 1 .. 15,
// at least degree + 1 points each way, knots that fit the net, one positive finite weight per
// point. Anything else builds nothing (the empty value).
SP21Result BuildSurface(const SSurfaceData& data)
{
    const std::int64_t n = static_cast<std::int64_t>(data.rows.size());
    if (n == 0)
        return {};
    const std::int64_t m = static_cast<std::int64_t>(data.rows.front().size());
    for (const std::vector<CVertex>& row : data.rows)
        if (static_cast<std::int64_t>(row.size()) != m)
            return {};
    if (!DegreeFits(data.degreeU, n) || !DegreeFits(data.degreeV, m))
        return {};
    const int orderU = data.degreeU + 1;
    const int orderV = data.degreeV + 1;
    CKnotenvektor knotsU(orderU, static_cast<int>(n - data.degreeU));
    CKnotenvektor knotsV(orderV, static_cast<int>(m - data.degreeV));
    if (data.knotted) {
        std::optional<CKnotenvektor> u = StepKnotVector(data.u, orderU, n);
        std::optional<CKnotenvektor> v = StepKnotVector(data.v, orderV, m);
        if (!u || !v)
            return {};
        knotsU = std::move(*u);
        knotsV = std::move(*v);
    }
    const auto columns = static_cast<std::uint32_t>(n);
    const auto gridRows = static_cast<std::uint32_t>(m);
    CGrid2D weights;
    if (data.rational) {
        if (static_cast<std::int64_t>(data.weights.size()) != n)
            return {};
        for (const std::vector<double>& row : data.weights) {
            if (static_cast<std::int64_t>(row.size()) != m)
                return {};
            for (double w : row)
                if (!PositiveFinite(w))
                    return {};
        }
        weights = CGrid2D(columns, gridRows);
        for (std::uint32_t i = 0; i < columns; ++i)
            for (std::uint32_t j = 0; j < gridRows; ++j)
                weights(i, j) = data.weights[i][j];
    }
    // File row i (along u) becomes grid column i; its points run down the grid rows (along v).
    CPointGrid net(columns, gridRows);
    for (std::uint32_t i = 0; i < columns; ++i)
        for (std::uint32_t j = 0; j < gridRows; ++j)
            net(i, j) = data.rows[i][j];
    CFaceLoops untrimmed;
    untrimmed.loopSpace = 48; // neither loop space: built without trimming
    untrimmed.trimKind = 1;
    auto surface = std::make_shared<CNurbsSurf>(orderU, orderV, knotsU, knotsV, net, untrimmed, CString(L"Nurbssurf"));
    surface->SetName(StepText(data.name));
    // The weights go on before the knots are clamped: the clamping inserts knots, which changes
    // the net and the weights together.
    if (data.rational)
        surface->SetWeights(weights);
    if (data.knotted)
        surface->RemoveRedundantKnots();
    return SP21Result::FromGeometry(std::move(surface));
}

bool AllPresent(const std::vector<SP21Result>& attributes, std::size_t count)
{
    if (attributes.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!attributes[i].HasValue())
            return false;
    return true;
}

SP21Result Conical(const std::vector<SP21Result>& attributes, bool cone)
{
    attributes[0].GetString();
    const SP21Placement& position = attributes[1].GetPlacement();
    const double radius = Millimetres(attributes[2]);
    const double angle = cone ? ConvertMeasure(attributes[3].units->planeAngle, DirectReal(attributes[3])) : 0.0;
    // A cone may meet its apex at the placement (radius 0); a cylinder may not.
    if (!std::isfinite(radius) || radius < 0.0 || (!cone && radius == 0.0) || !std::isfinite(angle))
        return {};
    if (cone && radius == 0.0 && angle == 0.0)
        return {};
    return SP21Result::FromGeometry(
        std::make_shared<CConical>(position.location, position.axis, radius, angle, position.refDirection));
}

SP21Result Torus(const std::vector<SP21Result>& attributes)
{
    const std::string& name = attributes[0].GetString();
    const SP21Placement& position = attributes[1].GetPlacement();
    const double major = Millimetres(attributes[2]);
    const double minor = Millimetres(attributes[3]);
    if (!PositiveFinite(major) || !PositiveFinite(minor))
        return {};
    constexpr double pi = std::numbers::pi;
    // The profile starts and ends at its point nearest the axis.
    CCnurb profile(CCircle(CVertex{major, 0.0, 0.0}, minor, pi, 3.0 * pi));
    profile.Rotate(CVertex{0.0, 0.0, 0.0}, CVektor{1.0, 0.0, 0.0}, pi / 2.0);
    SRevolution revolution;
    revolution.axisPoint = CVertex{0.0, 0.0, 0.0};
    revolution.axisDirection = CVektor{0.0, 0.0, 1.0};
    revolution.startAngle = 0.0;
    revolution.endAngle = 2.0 * pi;
    revolution.orientation = 1;
    std::unique_ptr<CNurbsSurf> surface = CNurbsSurf::Revolve(profile, revolution, StepText(name));
    if (!surface)
        return {};
    surface->Transform(PlacementFrame(position));
    return SP21Result::FromGeometry(std::shared_ptr<CGeo>(std::move(surface)));
}

// The curve a surface of revolution turns, as a NURBS curve; null for a curve of another kind
// (a line, unbounded, is no profile).
std::unique_ptr<CCnurb> Profile(const CGeo* curve)
{
    if (const auto* nurbs = dynamic_cast<const CCnurb*>(curve))
        return std::make_unique<CCnurb>(*nurbs);
    if (const auto* segments = dynamic_cast<const CCseg*>(curve))
        return std::make_unique<CCnurb>(*segments);
    return nullptr;
}

// Whether the profile's control points lie in one plane with the axis: off it by no more than
// a millionth of their reach from the axis's point (the digits a writer keeps), or the confusion
// distance. Only such a profile revolves by the radii of its control points; a point that far off
// the plane moves the surface by no more than that.
bool InPlaneWithAxis(const CCnurb& profile, const CVertex& origin, const CVektor& axis)
{
    constexpr double kOffPlaneShare = 1e-6; // of the reach: the digits a writer keeps of a coordinate
    const CPointGrid& points = profile.GetControlPoints();
    CVektor normal{0.0, 0.0, 0.0};
    double reach = 0.0, off = 0.0;
    for (std::uint32_t i = 0; i < points.GetColumns(); ++i) {
        const CVektor rel = points(i, 0) - origin;
        const CVektor radial = rel - axis * rel.Dot(axis);
        reach = std::max(reach, rel.Length());
        if (normal.Length() == 0.0 && radial.Length() > tol::kConfusion)
            normal = axis.Cross(radial).Normalized();
    }
    if (normal.Length() == 0.0)
        return false; // the profile lies on the axis
    for (std::uint32_t i = 0; i < points.GetColumns(); ++i)
        off = std::max(off, std::fabs((points(i, 0) - origin).Dot(normal)));
    return std::isfinite(reach) && off <= std::max(tol::kConfusion, kOffPlaneShare * reach);
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_B_SPLINE_SURFACE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 8)
        return {};
    return BuildSurface(ReadBase(attributes));
}

SP21Result StepEvaluate(const CSTEPEntity_B_SPLINE_SURFACE_WITH_KNOTS&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 13)
        return {};
    SSurfaceData data = ReadBase(attributes);
    ReadKnots(data, attributes[8], attributes[9], attributes[10], attributes[11]);
    return BuildSurface(data);
}

SP21Result StepEvaluate(const CSTEPEntity_RATIONAL_B_SPLINE_SURFACE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 9)
        return {};
    SSurfaceData data = ReadBase(attributes);
    ReadWeights(data, attributes[8]);
    return BuildSurface(data);
}

SP21Result StepEvaluate(const CSTEPEntity_UNIFORM_SURFACE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 8)
        return {};
    SSurfaceData data = ReadBase(attributes);
    UniformKnots(data);
    return BuildSurface(data);
}

SP21Result StepEvaluateComplex(const CSTEPEntity_B_SPLINE_SURFACE&, const SP21PartialRecords& parts)
{
    const auto base = parts.find("B_SPLINE_SURFACE");
    if (base == parts.end() || base->second.size() < 8)
        return {};
    SSurfaceData data = ReadBase(base->second);
    if (const auto knotted = parts.find("B_SPLINE_SURFACE_WITH_KNOTS"); knotted != parts.end()) {
        const std::vector<SP21Result>& k = knotted->second;
        // Without all four knot lists the uniform knots stay.
        if (AllPresent(k, 4) && k.size() >= 5)
            ReadKnots(data, k[0], k[1], k[2], k[3]);
    } else if (parts.contains("UNIFORM_SURFACE")) {
        UniformKnots(data);
    }
    if (const auto rational = parts.find("RATIONAL_B_SPLINE_SURFACE"); rational != parts.end()) {
        if (rational->second.empty() || !rational->second[0].HasValue())
            return {};
        ReadWeights(data, rational->second[0]);
    }
    return BuildSurface(data);
}

SP21Result StepEvaluate(const CSTEPEntity_PLANE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2)
        return {};
    const SP21Placement& position = attributes[1].GetPlacement();
    if (!(position.axis.Length() > 0.0))
        return {};
    return SP21Result::FromGeometry(std::make_shared<CPlane>(position.location, position.axis));
}

SP21Result StepEvaluate(const CSTEPEntity_CYLINDRICAL_SURFACE&, const std::vector<SP21Result>& attributes)
{
    if (!AllPresent(attributes, 3))
        return {};
    return Conical(attributes, false);
}

SP21Result StepEvaluate(const CSTEPEntity_CONICAL_SURFACE&, const std::vector<SP21Result>& attributes)
{
    if (!AllPresent(attributes, 4))
        return {};
    return Conical(attributes, true);
}

SP21Result StepEvaluate(const CSTEPEntity_SPHERICAL_SURFACE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3)
        return {};
    const SP21Placement& position = attributes[1].GetPlacement();
    const double radius = Millimetres(attributes[2]);
    const std::string& name = attributes[0].GetString();
    if (!PositiveFinite(radius))
        return {};
    auto sphere = std::make_shared<CNurbsSurf>(CVertex{0.0, 0.0, 0.0}, radius, StepText(name));
    sphere->Transform(PlacementFrame(position));
    // The file's sphere has its normal pointing outwards, this one inwards: its faces' loops
    // are turned for the trimming (see the face builder).
    SP21Result result = SP21Result::FromGeometry(std::move(sphere));
    result.flags |= SP21Result::kNormalAgainstFile;
    return result;
}

SP21Result StepEvaluate(const CSTEPEntity_TOROIDAL_SURFACE&, const std::vector<SP21Result>& attributes)
{
    if (!AllPresent(attributes, 4))
        return {};
    return Torus(attributes);
}

SP21Result StepEvaluate(const CSTEPEntity_DEGENERATE_TOROIDAL_SURFACE&, const std::vector<SP21Result>& attributes)
{
    if (!AllPresent(attributes, 5))
        return {};
    attributes[4].GetLogical(); // read, but either side gives the same surface
    return Torus(attributes);
}

SP21Result StepEvaluate(const CSTEPEntity_SURFACE_OF_LINEAR_EXTRUSION&, const std::vector<SP21Result>& attributes)
{
    if (!AllPresent(attributes, 3))
        return {};
    const CGeo* curve = attributes[1].Index() == SP21Result::GEOMETRY ? attributes[1].GetGeometry().get() : nullptr;
    const CVektor& direction = attributes[2].GetDirection();
    if (!dynamic_cast<const CSpline*>(curve))
        return {};
    const double length = direction.Length();
    if (!PositiveFinite(length))
        return {};
    auto surface = std::make_shared<CExtrusionSurface>(*curve, direction);
    if (!surface->GetProfile())
        return {};
    return SP21Result::FromGeometry(std::move(surface));
}

// The swept curve turned once around the axis: u runs around the axis from the curve, v along
// the curve. A curve that is no bounded spline, or one that leaves the plane through the axis
// (its surface is no revolution of its control points), is the empty value.
SP21Result StepEvaluate(const CSTEPEntity_SURFACE_OF_REVOLUTION&, const std::vector<SP21Result>& attributes)
{
    if (!AllPresent(attributes, 3))
        return {};
    const std::string& name = attributes[0].GetString();
    const CGeo* curve = attributes[1].Index() == SP21Result::GEOMETRY ? attributes[1].GetGeometry().get() : nullptr;
    const SP21Placement& axis = attributes[2].GetPlacement();
    std::unique_ptr<CCnurb> profile = Profile(curve);
    if (!profile || !(axis.axis.Length() > 0.0) || !InPlaneWithAxis(*profile, axis.location, axis.axis))
        return {};
    SRevolution revolution;
    revolution.axisPoint = axis.location;
    revolution.axisDirection = axis.axis;
    revolution.startAngle = 0.0;
    revolution.endAngle = 2.0 * std::numbers::pi;
    revolution.orientation = 1;
    std::unique_ptr<CNurbsSurf> surface = CNurbsSurf::Revolve(*profile, revolution, StepText(name));
    if (!surface)
        return {};
    return SP21Result::FromGeometry(std::shared_ptr<CGeo>(std::move(surface)));
}

} // namespace step_ap242
