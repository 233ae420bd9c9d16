// Curve entities: B-spline curves (simple and complex instances) as NURBS curves, circles as
// exact rational full circles, ellipses as cubic quarter arcs, surface and seam curves as their
// 3D curve, and lines as a record of point and direction that edges draw straight.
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

#include <optional>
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
    if (attributes[1].Index() != SP21Result::GEOMETRY || !attributes[1].GetGeometry() || associated.empty())
        return {};
    std::unique_ptr<CGeo> copy = CGeo::Clone(attributes[1].GetGeometry().get());
    return copy ? SP21Result::FromGeometry(std::move(copy)) : SP21Result();
}

SP21Result StepEvaluate(const CSTEPEntity_LINE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3)
        return {};
    const CVektor direction = attributes[2].GetDirection().Normalized();
    return SP21Result::FromLine(SP21Line{attributes[1].GetPoint(), direction});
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
    return SP21Result::FromGeometry(std::move(curve));
}

SP21Result StepEvaluate(const CSTEPEntity_ELLIPSE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 4)
        return {};
    const double a = Millimetres(attributes[2]);
    const double b = Millimetres(attributes[3]);
    if (!PositiveFinite(a) || !PositiveFinite(b))
        return {};
    const CMatrix frame = PlacementFrame(attributes[1].GetPlacement());
    const CVertex origin{0.0, 0.0, 0.0};
    auto curve = std::make_shared<CCseg>(CCircle(origin, 1.0));
    curve->TransformAbout(CVektor{a, b, 0.0}, origin);
    curve->Transform(frame);
    return SP21Result::FromGeometry(std::move(curve));
}

} // namespace step_ap242
