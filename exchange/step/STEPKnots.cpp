/*
 * Gathers the knots of one direction, read from lists or generated, and builds a knot vector only
 * once they are shown to fit. Both reads append, so they need a fresh SStepKnots. The empty result
 * of UniformStepKnots needs no check of its own, because StepKnotVector refuses empty knots.
 */
#include "exchange/step/STEPKnots.h"

#include <cmath>

namespace step_ap242 {

void ReadMultiplicities(SStepKnots& data, const SP21Result& multiplicities)
{
    for (const SP21Result& m : multiplicities.GetList())
        data.multiplicities.push_back(m.GetInteger());
}

void ReadKnotValues(SStepKnots& data, const SP21Result& knots)
{
    for (const SP21Result& k : knots.GetList())
        data.knots.push_back(k.GetReal());
}

SStepKnots UniformStepKnots(std::int64_t degree, std::int64_t count)
{
    SStepKnots data;
    if (degree < 1 || count <= degree || degree + count >= CKnotenvektor::kMaxKnots)
        return data;
    const auto knots = static_cast<std::size_t>(count + degree + 1);
    data.multiplicities.assign(knots, 1);
    data.knots.reserve(knots);
    // Degree 3 and count 5 give the 9 knots -3 to 5, which equals count + order for order 4.
    for (std::int64_t j = -degree; j <= count; ++j)
        data.knots.push_back(static_cast<double>(j));
    return data;
}

std::optional<CKnotenvektor> StepKnotVector(const SStepKnots& data, int order, std::int64_t count)
{
    if (data.knots.size() != data.multiplicities.size() || data.knots.empty())
        return std::nullopt;
    std::int64_t sum = 0;
    std::int64_t run = 0; // multiplicity of the current value, over equal successive entries
    for (std::size_t k = 0; k < data.knots.size(); ++k) {
        // The finite test has to come before the comparisons below: a NaN compares false and would
        // slip through them.
        if (data.multiplicities[k] < 1 || data.multiplicities[k] > order || !std::isfinite(data.knots[k]))
            return std::nullopt;
        if (k > 0 && data.knots[k] < data.knots[k - 1])
            return std::nullopt;
        // With order 4, a value listed twice with multiplicities 3 and 2 makes a run of 5 and is
        // refused, though each entry alone would pass.
        run = (k > 0 && data.knots[k] == data.knots[k - 1]) ? run + data.multiplicities[k] : data.multiplicities[k];
        if (run > order)
            return std::nullopt;
        sum += data.multiplicities[k];
    }
    if (sum != count + order)
        return std::nullopt;
    std::vector<int> multiplicities(data.multiplicities.begin(), data.multiplicities.end());
    return CKnotenvektor(data.knots, multiplicities, order);
}

} // namespace step_ap242
