// Units, measures and representation contexts: the unit set that travels with every value.

#include "exchange/step/STEPEntities.h"

namespace step_ap242 {

namespace {

// Returns a pointer into the caller's map, so it stays valid only as long as that map does; null
// means the instance has no partial record of that keyword.
const std::vector<SP21Result>* Part(const SP21PartialRecords& parts, std::string_view keyword)
{
    const auto it = parts.find(keyword);
    return it == parts.end() ? nullptr : &it->second;
}

// Named-constant codes onto unit-record codes: EXA 7 .. ATTO 22 are prefixes 2 .. 17; METRE 23,
// RADIAN 24, STERADIAN 25 are units 1, 2, 3.
constexpr std::int32_t kPrefixOffset = 5;
constexpr std::int32_t kUnitOffset = 22;

} // namespace

// Both context texts must be present or the result is empty. The unit assignment is optional:
// without that partial record the units keep their defaults, but a record whose list is missing
// empties the whole context.
SP21Result StepEvaluateComplex(const CSTEPEntity_REPRESENTATION_CONTEXT&, const SP21PartialRecords& parts)
{
    const std::vector<SP21Result>* context = Part(parts, "REPRESENTATION_CONTEXT");
    if (!context || context->size() < 2 || !(*context)[0].HasValue() || !(*context)[1].HasValue())
        return {};
    SP21Units units;
    units.contextId = (*context)[0].GetString();
    units.contextType = (*context)[1].GetString();
    if (const std::vector<SP21Result>* assigned = Part(parts, "GLOBAL_UNIT_ASSIGNED_CONTEXT")) {
        if (assigned->empty() || !(*assigned)[0].HasValue())
            return {};
        for (const SP21Result& element : (*assigned)[0].GetList()) {
            // A unit that gave no value is passed over, so the other units of the context still
            // count.
            if (!element.HasValue())
                continue;
            const SP21Unit& unit = element.GetUnit();
            // The quantity code is the one the named unit's evaluation sets below. If two units
            // share a quantity the later one wins, and a unit of quantity 0 is dropped.
            switch (unit.quantity) {
            case 1: units.length = unit; break;
            case 2: units.planeAngle = unit; break;
            case 3: units.solidAngle = unit; break;
            default: break;
            }
        }
    }
    return SP21Result::FromUnits(std::move(units));
}

SP21Result StepEvaluateComplex(const CSTEPEntity_NAMED_UNIT&, const SP21PartialRecords& parts)
{
    SP21Unit unit;
    unit.quantity = Part(parts, "LENGTH_UNIT")        ? 1
                    : Part(parts, "PLANE_ANGLE_UNIT") ? 2
                    : Part(parts, "SOLID_ANGLE_UNIT") ? 3
                                                      : 0;
    if (const std::vector<SP21Result>* si = Part(parts, "SI_UNIT")) {
        if (si->size() < 2 || !(*si)[1].HasValue())
            return {};
        // An omitted prefix becomes 1, which keeps it apart from 0, the mark of a code outside the
        // prefix range. Code 7 gives 2 and code 22 gives 17.
        if (!(*si)[0].HasValue()) {
            unit.prefix = 1;
        } else {
            const std::int32_t code = (*si)[0].GetEnum();
            unit.prefix = code >= 7 && code <= 22 ? code - kPrefixOffset : 0;
        }
        const std::int32_t name = (*si)[1].GetEnum();
        unit.unit = name >= 23 && name <= 25 ? name - kUnitOffset : 0;
        return SP21Result::FromUnit(unit);
    }
    if (const std::vector<SP21Result>* converted = Part(parts, "CONVERSION_BASED_UNIT")) {
        if (converted->size() < 2 || !(*converted)[1].HasValue())
            return {};
        // The unit of the conversion factor is passed on whole, with its own quantity; the
        // quantity found above is not used here.
        return SP21Result::FromUnit((*converted)[1].GetUnit());
    }
    return SP21Result::FromUnit(unit);
}

SP21Result StepEvaluate(const CSTEPEntity_MEASURE_WITH_UNIT&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || !attributes[0].HasValue() || !attributes[1].HasValue())
        return {};
    const double value = attributes[0].GetReal();
    SP21Unit unit = attributes[1].GetUnit();
    // The value goes into the factor, so conversions built on one another multiply: 25.4 of a unit
    // with factor 1 gives 25.4, and 12 of that gives 304.8.
    unit.factor *= value;
    return SP21Result::FromUnit(unit);
}

namespace {

// A missing value reads as 0.0 here, not as an empty result.
SP21Result Measure(const std::vector<SP21Result>& attributes)
{
    if (attributes.empty() || !attributes[0].HasValue())
        return SP21Result::FromDouble(0.0);
    return SP21Result::FromDouble(attributes[0].GetReal());
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_LENGTH_MEASURE&, const std::vector<SP21Result>& attributes)
{
    return Measure(attributes);
}

SP21Result StepEvaluate(const CSTEPEntity_PLANE_ANGLE_MEASURE&, const std::vector<SP21Result>& attributes)
{
    return Measure(attributes);
}

} // namespace step_ap242
