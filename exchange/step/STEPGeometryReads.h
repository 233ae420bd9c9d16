#pragma once
// Reads shared by the point, curve and surface entities: a real taken directly, a length in
// millimetres, the frame of an axis placement, and the check of a size.

#include "exchange/step/P21Result.h"
#include "exchange/step/STEPEntity.h"
#include "geometry/core/Matrix.h"

#include <cmath>
#include <variant>

namespace step_ap242 {

// A radius, length or weight that can size geometry: above zero and finite.
inline bool PositiveFinite(double x)
{
    return x > 0.0 && std::isfinite(x);
}

// A direct read: another kind raises the bad-variant error, which empties only this instance.
inline double DirectReal(const SP21Result& value)
{
    return std::get<SP21Result::REAL>(value.GetPayload());
}

// A length measure in the file's length unit, in millimetres.
inline double Millimetres(const SP21Result& value)
{
    return ConvertMeasure(value.units->length, DirectReal(value)) * 1000.0;
}

inline CMatrix PlacementFrame(const SP21Placement& placement)
{
    CMatrix frame;
    frame.SetFrame(placement.location, placement.axis, placement.refDirection);
    return frame;
}

} // namespace step_ap242
