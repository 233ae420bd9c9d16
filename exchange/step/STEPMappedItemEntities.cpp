// Mapped items: a representation placed as one item of another. The map holds the placement of
// its origin and the mapped representation's shape; each mapped item is a copy of that shape
// moved from the map's origin onto the item's target.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPPlacementMove.h"
#include "geometry/core/Geo.h"

namespace step_ap242 {

namespace {

[[noreturn]] void Refuse(const SP21Result& value)
{
    throw CSTEPEmptyValue(__LINE__, CSTEPException::kCommon, std::string(), value.line, value.column,
                          "Unexpected value.");
}

} // namespace

// The value is the list (origin, shape); a map of a representation without shape maps nothing.
SP21Result StepEvaluate(const CSTEPEntity_REPRESENTATION_MAP&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || attributes[1].Index() != SP21Result::GEOMETRY || !attributes[1].GetGeometry())
        return {};
    // An origin that is no axis placement (a transformation operator) is not read.
    if (attributes[0].Index() != SP21Result::PLACEMENT)
        Refuse(attributes[0]);
    std::vector<SP21Result> map;
    map.push_back(attributes[0]);
    map.push_back(attributes[1]);
    return SP21Result::FromList(std::move(map));
}

// The origin lies in the mapped representation's space and takes its units: the mapping item
// that reaches this map stamps its own representation's context no further than the map.
void StepLinkPass(const CSTEPEntity_REPRESENTATION_MAP&, std::uint64_t, SP21Node& typed, CSTEPEvaluator& evaluator)
{
    CP21Store& store = evaluator.Store();
    if (store.Count(typed) < 2 || store.At(typed, 0).kind != P21V_REFERENCE ||
        store.At(typed, 1).kind != P21V_REFERENCE)
        return;
    const auto mapped = static_cast<std::uint32_t>(store.At(typed, 1).instance);
    if (mapped == 0 || mapped >= evaluator.InstanceCount())
        return;
    const SP21Node& representation = evaluator.Instance(mapped);
    if (representation.kind != P21V_TYPED || store.Count(representation) < 3)
        return;
    const SP21Node& context = store.At(representation, 2);
    if (context.kind == P21V_REFERENCE && context.instance != 0)
        evaluator.StampContext(store.At(typed, 0), static_cast<std::uint32_t>(context.instance));
}

SP21Result StepEvaluate(const CSTEPEntity_MAPPED_ITEM&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3 || !attributes[1].HasValue())
        return {}; // nothing mapped (the map's own refusal is counted with the map)
    if (attributes[1].Index() != SP21Result::LIST || attributes[1].GetList().size() != 2)
        Refuse(attributes[1]);
    const SP21Result& origin = attributes[1].GetList()[0];
    const SP21Result& shape = attributes[1].GetList()[1];
    if (attributes[2].Index() != SP21Result::PLACEMENT)
        Refuse(attributes[2]);
    const std::optional<CMatrix> move = StepPlacementMove(origin.GetPlacement(), attributes[2].GetPlacement());
    if (!move)
        Refuse(attributes[2]);
    std::unique_ptr<CGeo> copy = CGeo::Clone(shape.GetGeometry().get());
    if (!copy)
        return {};
    copy->Transform(*move);
    return SP21Result::FromGeometry(std::shared_ptr<CGeo>(std::move(copy)));
}

} // namespace step_ap242
