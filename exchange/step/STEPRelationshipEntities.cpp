// Shape representation relationships: whichever of the two representations the root reaches
// pulls in the relationship, whose attributes pull in the other; after evaluation both share one
// group holding the geometry of both.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"

namespace step_ap242 {

void StepLinkPass(const CSTEPEntity_SHAPE_REPRESENTATION_RELATIONSHIP&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator)
{
    const CP21Store& store = evaluator.Store();
    if (store.Count(typed) < 4 || store.At(typed, 2).kind != P21V_REFERENCE || store.At(typed, 3).kind != P21V_REFERENCE)
        return;
    const auto self = static_cast<std::uint32_t>(instance);
    const auto rep1 = static_cast<std::uint32_t>(store.At(typed, 2).instance);
    const auto rep2 = static_cast<std::uint32_t>(store.At(typed, 3).instance);
    evaluator.AddDependant(rep1, self);
    evaluator.AddValueLink(rep1, rep2, CSTEPEvaluator::LINK_MERGE);
    evaluator.AddDependant(rep2, self);
}

} // namespace step_ap242
