#pragma once
// The knots of one B-spline direction as a file gives them, shared by the curve and surface
// entities: strict reads of the two lists, and the check that they fit a net of a given order
// and point count before a knot vector is built from them.

#include "exchange/step/P21Result.h"
#include "geometry/curves/Knotenvektor.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace step_ap242 {

struct SStepKnots {
    std::vector<std::int32_t> multiplicities;
    std::vector<double> knots;
};

// Each a separate read so that callers keep the order of their attributes (the first value of
// the wrong kind names its own place in the error).
void ReadMultiplicities(SStepKnots& data, const SP21Result& multiplicities);
void ReadKnotValues(SStepKnots& data, const SP21Result& knots);

// The knots a uniform B-spline implies (ISO 10303-42): each single, -degree, 1 - degree, ..., count
// (count + degree + 1 of them), so the curve runs over [0, count - degree]. Nothing is built for a
// degree below 1 or a count not above the degree.
SStepKnots UniformStepKnots(std::int64_t degree, std::int64_t count);

// The knot vector when the knots fit: as many knots as multiplicities, each 1 .. order, summing
// to count + order, knots finite and not decreasing, a value listed again adding up to no more
// than the order. Anything else gives nothing.
std::optional<CKnotenvektor> StepKnotVector(const SStepKnots& data, int order, std::int64_t count);

} // namespace step_ap242
