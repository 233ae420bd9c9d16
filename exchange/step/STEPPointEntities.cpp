// Points in millimetres, unit directions, scaled vectors, axes and axis placements.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPGeometryReads.h"
#include "geometry/core/Tolerances.h"

#include <cmath>

namespace step_ap242 {

namespace {

double Norm(const CVektor& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The reference direction a placement takes without one: X, or a direction across the axis
// where the axis runs along X.
CVektor DefaultReference(const CVektor& a)
{
    // axis x (1, 0, 0) = (0, a.z, -a.y): parallel to X when that is short.
    if (std::sqrt(a.z * a.z + a.y * a.y) >= tol::kConfusion)
        return CVektor{1.0, 0.0, 0.0};
    const double c[3] = {a.x, a.y, a.z};
    int i = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(c[k]) > std::fabs(c[i]))
            i = k;
    const int j = i == 2 ? 0 : i + 1;
    double r[3] = {0.0, 0.0, 0.0};
    r[i] = -c[j];
    r[j] = c[i];
    return CVektor{r[0], r[1], r[2]};
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_CARTESIAN_POINT&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2)
        return {};
    const std::vector<SP21Result>& coordinates = attributes[1].GetList();
    if (coordinates.empty())
        return {};
    double xyz[3] = {0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < 3 && k < coordinates.size(); ++k)
        xyz[k] = Millimetres(coordinates[k]);
    return SP21Result::FromPoint(CVertex{xyz[0], xyz[1], xyz[2]});
}

SP21Result StepEvaluate(const CSTEPEntity_DIRECTION&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2)
        return {};
    const std::vector<SP21Result>& ratios = attributes[1].GetList();
    if (ratios.size() < 2)
        return {};
    CVektor d{ratios[0].GetReal(), ratios[1].GetReal(), ratios.size() > 2 ? ratios[2].GetReal() : 0.0};
    double length = Norm(d);
    if (length < tol::kNoDirection)
        length = 1.0; // a zero direction stays zero
    return SP21Result::FromDirection(CVektor{d.x / length, d.y / length, d.z / length});
}

SP21Result StepEvaluate(const CSTEPEntity_VECTOR&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3)
        return {};
    const double m = Millimetres(attributes[2]);
    const CVektor& d = attributes[1].GetDirection();
    return SP21Result::FromDirection(CVektor{m * d.x, m * d.y, m * d.z});
}

namespace {

// A placement's location and axis (Z when none is given), from its second and third attributes.
SP21Placement LocatedAxis(const std::vector<SP21Result>& attributes)
{
    SP21Placement placement;
    placement.location = attributes[1].GetPoint();
    placement.axis = CVektor{0.0, 0.0, 1.0};
    if (attributes.size() >= 3 && attributes[2].HasValue())
        placement.axis = attributes[2].GetDirection();
    return placement;
}

} // namespace

// An axis: location and direction; the reference direction is the default one, which nothing
// placed on an axis alone reads.
SP21Result StepEvaluate(const CSTEPEntity_AXIS1_PLACEMENT&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2)
        return {};
    SP21Placement placement = LocatedAxis(attributes);
    placement.refDirection = DefaultReference(placement.axis);
    return SP21Result::FromPlacement(placement);
}

SP21Result StepEvaluate(const CSTEPEntity_AXIS2_PLACEMENT_3D&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2)
        return {};
    SP21Placement placement = LocatedAxis(attributes);
    placement.refDirection = attributes.size() >= 4 && attributes[3].HasValue() ? attributes[3].GetDirection()
                                                                                 : DefaultReference(placement.axis);
    return SP21Result::FromPlacement(placement);
}

} // namespace step_ap242
