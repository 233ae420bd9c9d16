// The links of an assembly's product structure, so that the root's walk reaches every part: an
// occurrence hangs below the definition that uses it and names the definition it uses; the
// shape of an occurrence (its context dependent representation) hangs below the occurrence's
// shape definition and names the relationship that places it. Where the parts go is decided
// after evaluation (STEPAssembly.h); these entities build no value of their own.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"

namespace step_ap242 {

namespace {

// The instance an attribute of a simple instance refers to, 0 for none.
std::uint32_t Referred(const CP21Store& store, const SP21Node& typed, std::uint32_t k)
{
    if (store.Count(typed) <= k || store.At(typed, k).kind != P21V_REFERENCE)
        return 0;
    return static_cast<std::uint32_t>(store.At(typed, k).instance);
}

} // namespace

// (id, name, description, relating definition, related definition, reference designator)
void StepLinkPass(const CSTEPEntity_NEXT_ASSEMBLY_USAGE_OCCURRENCE&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator)
{
    evaluator.AddDependant(Referred(evaluator.Store(), typed, 3), static_cast<std::uint32_t>(instance));
}

// (representation relation, represented product relation)
void StepLinkPass(const CSTEPEntity_CONTEXT_DEPENDENT_SHAPE_REPRESENTATION&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator)
{
    evaluator.AddDependant(Referred(evaluator.Store(), typed, 1), static_cast<std::uint32_t>(instance));
}

// A relationship with a transformation is read (what it refers to is reached and built); its
// value is empty, the assembly's walk reads the transformation where it places a part.
SP21Result StepEvaluateComplex(const CSTEPEntity_REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION&,
                               const SP21PartialRecords&)
{
    return {};
}

} // namespace step_ap242
