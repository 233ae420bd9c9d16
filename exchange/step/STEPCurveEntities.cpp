// Curve entities: B-spline curves (simple and complex instances) as NURBS curves, circles as
// exact rational full circles, ellipses as cubic quarter arcs, hyperbolas as exact rational
// arcs of their branch, parabolas as exact quadratic arcs, polylines as NURBS curves of degree
// 1, surface and seam curves as their 3D curve, and lines as a record of point, direction and
// magnitude that edges draw straight. Trimmed curves: STEPTrimmedCurveEntities.cpp.
//
// Curves are built full and placed by their axis placement; the edges that use them trim them.
// A B-spline whose numbers do not fit together is checked before anything is built and gives
// the empty value of its instance.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPGeometryReads.h"
#include "exchange/step/STEPKnots.h"
#include "geometry/core/Grid2D.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Vektor.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Knotenvektor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

namespace step_ap242 {

namespace {

// The numbers of one B-spline curve as read from its attributes (strict reads).
struct SBSplineData {
    std::int32_t degree = 0;
    std::vector<CVertex> points;
    std::string name;
    SStepKnots knots;
    bool knotted = false;
    std::vector<double> weights;
    bool rational = false;
};

// Name, degree and control points: attributes 1 to 3 of B_SPLINE_CURVE.
SBSplineData ReadBase(const std::vector<SP21Result>& attributes)
{
    SBSplineData data;
    data.degree = attributes[1].GetInteger();
    const std::vector<SP21Result>& points = attributes[2].GetList();
    data.points.reserve(points.size());
    for (const SP21Result& p : points)
        data.points.push_back(p.GetPoint());
    data.name = attributes[0].GetString();
    return data;
}

void ReadKnots(SBSplineData& data, const SP21Result& multiplicities, const SP21Result& knots)
{
    ReadMultiplicities(data.knots, multiplicities);
    ReadKnotValues(data.knots, knots);
    data.knotted = true;
}

// A uniform curve's single knots one apart, from -degree on (see UniformStepKnots): its ends
// are not clamped, and the curve is built over the range they imply.
void UniformKnots(SBSplineData& data)
{
    data.knots = UniformStepKnots(data.degree, static_cast<std::int64_t>(data.points.size()));
    data.knotted = true;
}

void ReadWeights(SBSplineData& data, const SP21Result& weights)
{
    for (const SP21Result& w : weights.GetList())
        data.weights.push_back(w.GetReal());
    data.rational = true;
}

// The curve when the numbers fit together: degree 1 .. 15, at least degree + 1 points, as many
// knots as multiplicities, each 1 .. order, summing to points + degree + 1, knots not decreasing,
// one positive finite weight per point. Anything else builds nothing (the empty value).
SP21Result BuildBSpline(const SBSplineData& data)
{
    const std::int64_t degree = data.degree;
    const std::int64_t n = static_cast<std::int64_t>(data.points.size());
    if (degree < 1 || degree >= CCnurb::kMaxOrder || n < degree + 1)
        return {};
    const int order = static_cast<int>(degree + 1);
    CKnotenvektor knots(order, static_cast<int>(n - degree));
    if (data.knotted) {
        std::optional<CKnotenvektor> fitted = StepKnotVector(data.knots, order, n);
        if (!fitted)
            return {};
        knots = std::move(*fitted);
    }
    CGrid2D weights;
    if (data.rational) {
        if (static_cast<std::int64_t>(data.weights.size()) != n)
            return {};
        for (double w : data.weights)
            if (!PositiveFinite(w))
                return {};
        weights = CGrid2D(static_cast<std::uint32_t>(n), 1);
        for (std::int64_t i = 0; i < n; ++i)
            weights(static_cast<std::uint32_t>(i), 0) = data.weights[static_cast<std::size_t>(i)];
    }
    CPointGrid points(static_cast<std::uint32_t>(n), 1);
    for (std::int64_t i = 0; i < n; ++i)
        points(static_cast<std::uint32_t>(i), 0) = data.points[static_cast<std::size_t>(i)];
    auto curve = std::make_shared<CCnurb>(order, points, weights, knots);
    if (data.knotted)
        curve->ClampToDomain(); // end knots of full multiplicity, nothing outside the range
    if (data.rational)
        curve->UpdateRational();
    curve->SetName(StepText(data.name));
    return SP21Result::FromGeometry(std::move(curve));
}

// A hyperbola has no ends: its branch is built out to this far along its imaginary axis, in
// pieces of at most kHyperbolaPiece in its parameter (each one rational quadratic arc), and
// the edges on it trim it to their vertices.
constexpr double kHyperbolaReach = 1.0e5;
constexpr double kHyperbolaPiece = 0.5;

// The branch x = a cosh t, y = b sinh t (z = 0), t in [-reach, reach], exactly: each piece
// [t0, t1] has its ends on the branch, its middle point where their tangents meet, at
// (a cosh m, b sinh m) / cosh h with m the middle and h the half of the piece, weight cosh h.
// Knots are the pieces' parameters, inner ones double.
std::shared_ptr<CCnurb> HyperbolaBranch(double a, double b)
{
    const double reach = std::asinh(kHyperbolaReach / b);
    int pieces = std::clamp(static_cast<int>(std::ceil(2.0 * reach / kHyperbolaPiece)), 2, 256);
    pieces += pieces % 2; // the vertex (t = 0) is a knot: a trimmed curve finds the frame there
    const double h = reach / pieces;
    const auto count = static_cast<std::uint32_t>(2 * pieces + 1);
    CPointGrid points(count, 1);
    CGrid2D weights(count, 1);
    std::vector<double> values;
    std::vector<int> multiplicities;
    for (int i = 0; i <= pieces; ++i) {
        const double t = -reach + 2.0 * h * i;
        points(static_cast<std::uint32_t>(2 * i), 0) = CVertex(a * std::cosh(t), b * std::sinh(t), 0.0);
        weights(static_cast<std::uint32_t>(2 * i), 0) = 1.0;
        values.push_back(t);
        multiplicities.push_back(i == 0 || i == pieces ? 3 : 2);
        if (i == pieces)
            break;
        const double m = t + h, w = std::cosh(h);
        points(static_cast<std::uint32_t>(2 * i + 1), 0) = CVertex(a * std::cosh(m) / w, b * std::sinh(m) / w, 0.0);
        weights(static_cast<std::uint32_t>(2 * i + 1), 0) = w;
    }
    auto curve = std::make_shared<CCnurb>(3, points, weights, CKnotenvektor(values, multiplicities, 3));
    curve->UpdateRational();
    return curve;
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_B_SPLINE_CURVE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 6)
        return {};
    return BuildBSpline(ReadBase(attributes));
}

SP21Result StepEvaluate(const CSTEPEntity_B_SPLINE_CURVE_WITH_KNOTS&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 9)
        return {};
    SBSplineData data = ReadBase(attributes);
    ReadKnots(data, attributes[6], attributes[7]);
    return BuildBSpline(data);
}

SP21Result StepEvaluate(const CSTEPEntity_RATIONAL_B_SPLINE_CURVE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 7 || !attributes[6].HasValue())
        return {};
    SBSplineData data = ReadBase(attributes);
    ReadWeights(data, attributes[6]);
    return BuildBSpline(data);
}

SP21Result StepEvaluate(const CSTEPEntity_UNIFORM_CURVE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 6)
        return {};
    SBSplineData data = ReadBase(attributes);
    UniformKnots(data);
    return BuildBSpline(data);
}

SP21Result StepEvaluateComplex(const CSTEPEntity_B_SPLINE_CURVE&, const SP21PartialRecords& parts)
{
    const auto base = parts.find("B_SPLINE_CURVE");
    if (base == parts.end() || base->second.size() < 6)
        return {};
    SBSplineData data = ReadBase(base->second);
    if (const auto knotted = parts.find("B_SPLINE_CURVE_WITH_KNOTS"); knotted != parts.end()) {
        if (knotted->second.size() < 3)
            return {};
        ReadKnots(data, knotted->second[0], knotted->second[1]);
    } else if (parts.contains("UNIFORM_CURVE")) {
        UniformKnots(data);
    }
    if (const auto rational = parts.find("RATIONAL_B_SPLINE_CURVE"); rational != parts.end()) {
        if (rational->second.empty() || !rational->second[0].HasValue())
            return {};
        ReadWeights(data, rational->second[0]);
    }
    return BuildBSpline(data);
}

SP21Result StepEvaluate(const CSTEPEntity_SURFACE_CURVE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 4)
        return {};
    const std::vector<SP21Result>& associated = attributes[2].GetList();
    attributes[3].GetEnum();
    if (associated.empty())
        return {};
    if (attributes[1].Index() == SP21Result::LINE)
        return SP21Result::FromLine(attributes[1].GetLine()); // its edges are drawn straight
    if (attributes[1].Index() != SP21Result::GEOMETRY || !attributes[1].GetGeometry())
        return {};
    std::unique_ptr<CGeo> copy = CGeo::Clone(attributes[1].GetGeometry().get());
    if (!copy)
        return {};
    SP21Result result = SP21Result::FromGeometry(std::move(copy));
    result.flags = attributes[1].flags & (SP21Result::kAngleConic | SP21Result::kHyperbolaBranch);
    return result;
}

SP21Result StepEvaluate(const CSTEPEntity_LINE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3)
        return {};
    const CVektor& vector = attributes[2].GetDirection();
    return SP21Result::FromLine(SP21Line{attributes[1].GetPoint(), vector.Normalized(), vector.Length()});
}

SP21Result StepEvaluate(const CSTEPEntity_CIRCLE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3)
        return {};
    const double r = Millimetres(attributes[2]);
    if (!PositiveFinite(r))
        return {};
    const CMatrix frame = PlacementFrame(attributes[1].GetPlacement());
    auto curve = std::make_shared<CCnurb>(CCircle(CVertex{0.0, 0.0, 0.0}, r));
    curve->Transform(frame);
    SP21Result result = SP21Result::FromGeometry(std::move(curve));
    result.flags |= SP21Result::kAngleConic;
    return result;
}

namespace {

// The two semi-axes of a conic (its third and fourth attributes), in millimetres; none unless
// both are positive and finite.
std::optional<std::pair<double, double>> SemiAxes(const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 4)
        return std::nullopt;
    const double a = Millimetres(attributes[2]);
    const double b = Millimetres(attributes[3]);
    if (!PositiveFinite(a) || !PositiveFinite(b))
        return std::nullopt;
    return std::pair{a, b};
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_ELLIPSE&, const std::vector<SP21Result>& attributes)
{
    const auto axes = SemiAxes(attributes);
    if (!axes)
        return {};
    const auto [a, b] = *axes;
    const CMatrix frame = PlacementFrame(attributes[1].GetPlacement());
    const CVertex origin{0.0, 0.0, 0.0};
    auto curve = std::make_shared<CCseg>(CCircle(origin, 1.0));
    curve->TransformAbout(CVektor{a, b, 0.0}, origin);
    curve->Transform(frame);
    SP21Result result = SP21Result::FromGeometry(std::move(curve));
    result.flags |= SP21Result::kAngleConic;
    return result;
}

// The branch round the placement's X axis: semi-axis along X, imaginary semi-axis along Y.
SP21Result StepEvaluate(const CSTEPEntity_HYPERBOLA&, const std::vector<SP21Result>& attributes)
{
    const auto axes = SemiAxes(attributes);
    if (!axes)
        return {};
    const auto [a, b] = *axes;
    std::shared_ptr<CCnurb> curve = HyperbolaBranch(a, b);
    curve->Transform(PlacementFrame(attributes[1].GetPlacement()));
    SP21Result result = SP21Result::FromGeometry(std::move(curve));
    result.flags |= SP21Result::kHyperbolaBranch;
    return result;
}

namespace {

// A parabola has no ends either: it is built out until it is this far from its vertex, along
// its axis or across it, in at most kParabolaPieces quadratic arcs.
constexpr double kParabolaReach = 1.0e5;
constexpr double kParabolaPiece = 0.5;
constexpr int kParabolaPieces = 256;

// x = f u^2, y = 2 f u (z = 0) exactly: each piece [u0, u1] a quadratic arc (not rational) whose
// middle point (f u0 u1, f (u0 + u1)) is where the tangents at its ends meet. The knots are the
// pieces' parameters, inner ones double, so the curve's parameter is the file's u.
std::shared_ptr<CCnurb> ParabolaArc(double f)
{
    const double reach = std::min(kParabolaReach / (2.0 * std::fabs(f)), std::sqrt(kParabolaReach / std::fabs(f)));
    const int pieces = std::clamp(static_cast<int>(std::ceil(2.0 * reach / kParabolaPiece)), 2, kParabolaPieces);
    const double h = 2.0 * reach / pieces;
    const auto count = static_cast<std::uint32_t>(2 * pieces + 1);
    CPointGrid points(count, 1);
    std::vector<double> values;
    std::vector<int> multiplicities;
    for (int i = 0; i <= pieces; ++i) {
        const double u = i == pieces ? reach : -reach + h * i;
        points(static_cast<std::uint32_t>(2 * i), 0) = CVertex(f * u * u, 2.0 * f * u, 0.0);
        values.push_back(u);
        multiplicities.push_back(i == 0 || i == pieces ? 3 : 2);
        if (i == pieces)
            break;
        const double v = i + 1 == pieces ? reach : -reach + h * (i + 1);
        points(static_cast<std::uint32_t>(2 * i + 1), 0) = CVertex(f * u * v, f * (u + v), 0.0);
    }
    return std::make_shared<CCnurb>(3, points, CGrid2D(), CKnotenvektor(values, multiplicities, 3));
}

} // namespace

// Round the placement's X axis, opening towards +X for a positive focal distance.
SP21Result StepEvaluate(const CSTEPEntity_PARABOLA&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3)
        return {};
    const double f = Millimetres(attributes[2]);
    if (!std::isfinite(f) || f == 0.0)
        return {};
    std::shared_ptr<CCnurb> curve = ParabolaArc(f);
    curve->Transform(PlacementFrame(attributes[1].GetPlacement()));
    return SP21Result::FromGeometry(std::move(curve));
}

// Straight pieces through the points, piece i over the parameters [i, i + 1] (from 0).
SP21Result StepEvaluate(const CSTEPEntity_POLYLINE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2)
        return {};
    const std::vector<SP21Result>& list = attributes[1].GetList();
    if (list.size() < 2 || list.size() > static_cast<std::size_t>(CKnotenvektor::kMaxKnots) - 2)
        return {};
    const auto count = static_cast<std::uint32_t>(list.size());
    CPointGrid points(count, 1);
    std::vector<double> values(count);
    std::vector<int> multiplicities(count, 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        points(i, 0) = list[i].GetPoint();
        values[i] = static_cast<double>(i);
    }
    multiplicities.front() = multiplicities.back() = 2;
    return SP21Result::FromGeometry(
        std::make_shared<CCnurb>(2, points, CGrid2D(), CKnotenvektor(values, multiplicities, 2)));
}

// A trim's parameter: the bare number; a trimmed curve reads it in its basis curve's terms.
SP21Result StepEvaluate(const CSTEPEntity_PARAMETER_VALUE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.empty())
        return {};
    return SP21Result::FromDouble(DirectReal(attributes[0]));
}

} // namespace step_ap242
