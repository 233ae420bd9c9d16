// Curve entities. So far the line: a record of its point and unit direction, which edges trim.

#include "exchange/step/STEPEntities.h"
#include "geometry/core/Vektor.h"

namespace step_ap242 {

SP21Result StepEvaluate(const CSTEPEntity_LINE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3)
        return {};
    const CVektor direction = attributes[2].GetDirection().Normalized();
    return SP21Result::FromLine(SP21Line{attributes[1].GetPoint(), direction});
}

} // namespace step_ap242
