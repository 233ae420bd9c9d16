#pragma once
// Turns parsed parameters into evaluation values. So far the literal parameters: "$", "*",
// strings, numbers, enumerations (through the table of named constants), lists and complex
// instances; references and typed parameters need the instance tables and come with them.
//
// A complex instance is handed, whole, to the one entity among its parts that declares
// EvaluateComplex: the most general one below the instance's single root. The attribute values
// of the entity's supertype parts are put in front of its own, so its list reads like that of
// an equivalent simple instance.

#include "exchange/step/STEPEntity.h"

#include <string>
#include <string_view>
#include <vector>

class CSTEPEvaluator {
public:
    explicit CSTEPEvaluator(const CSTEPEntityRegistry& registry = GetStepEntityRegistry()) : m_registry(&registry) {}

    // The value of one parameter, positioned at it.
    SP21Result ParamToResult(const SP21Value& value);

    // An enumeration text (without the dots): its entry of the calling thread's table of named
    // constants (logical T and F, enumeration codes 1 to 25), or the empty value.
    static SP21Result NamedConstant(std::string_view text);

    // The parts of a complex list; parts that are not typed parameters are skipped.
    SP21Result EvaluateComplexInstance(const std::vector<SP21Value>& parts);
    // Among the registered part keywords, the prototype that evaluates the instance: breadth-first
    // from the single root through the children in the order they were noted, the first whose
    // mask holds OP_EVALUATE_COMPLEX. None without exactly one root. A repeated keyword counts once.
    const CSTEPEntity* ChooseComplexEntity(const std::vector<std::string>& keywords) const;
    // Puts the values of the entity's supertype parts in front of its own entry: for each listed
    // supertype in order, first (recursively) its own supertypes' values, then its values. Each
    // part consumed leaves the map; a supertype met again adds nothing; an unregistered listed
    // supertype leaves the map as it was.
    void CollectSupertypeValues(SP21PartialRecords& parts, const CSTEPEntity& entity) const;

private:
    const CSTEPEntityRegistry* m_registry;
};
