#pragma once
// Reads shared by the point, curve and surface entities: a real taken directly, a length in
// millimetres, the frame of an axis placement, the check of a size, and a group of copies.

#include "exchange/step/P21Result.h"
#include "exchange/step/STEPEntity.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Matrix.h"

#include <cmath>
#include <memory>
#include <variant>

namespace step_ap242 {

// A radius, length or weight that can size geometry: above zero and finite.
inline bool PositiveFinite(double x)
{
    return x > 0.0 && std::isfinite(x);
}

// A direct read: another kind raises the bad-variant error, which empties only this instance. An
// integer in a real's place is that real.
inline double DirectReal(const SP21Result& value)
{
    if (value.Index() == SP21Result::INTEGER)
        return std::get<SP21Result::INTEGER>(value.GetPayload());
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

// Copies of the geometry of a list's elements, in list order; empty elements are passed over.
inline std::shared_ptr<CGroupArray> CopiesOf(const SP21Result& list)
{
    auto group = std::make_shared<CGroupArray>();
    for (const SP21Result& element : list.GetList()) {
        if (!element.HasValue())
            continue;
        if (const std::shared_ptr<CGeo>& geo = element.GetGeometry())
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(geo.get()))
                group->Add(std::move(copy));
    }
    return group;
}

} // namespace step_ap242
