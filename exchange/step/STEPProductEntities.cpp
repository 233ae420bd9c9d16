// The product chain down to the root PRODUCT_DEFINITION, the shape representation's group and
// the link passes that wire them together and stamp contexts on representation items.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"
#include "geometry/core/GroupArray.h"

namespace step_ap242 {

namespace {

// Makes a new group on each call, so two products that fall back to this never share one.
SP21Result EmptyProduct()
{
    return SP21Result::FromProduct(std::string(), std::string(), std::make_shared<CGroupArray>());
}

// A product value read strictly from an attribute that must be present.
SP21Result ProductOf(const std::vector<SP21Result>& attributes, std::size_t minimum)
{
    // Callers pass a minimum of 3 or more, which keeps index 2 in range. A missing reference gives
    // an empty product, not an empty value.
    if (attributes.size() < minimum || !attributes[2].HasValue())
        return EmptyProduct();
    // The null group is a placeholder that the assignment below replaces together with both
    // strings.
    SP21Result copy = SP21Result::FromProduct(std::string(), std::string(), nullptr);
    copy.GetProduct() = attributes[2].GetProduct(); // shares the group
    return copy;
}

// Registers the instance under the entity its third parameter names, against the direction of the
// reference in the file: #30 naming #20 there is added as a dependant of #20. Anything but a
// reference in that place registers nothing.
void AddDependantOfThird(std::uint64_t instance, const SP21Node& typed, CSTEPEvaluator& evaluator)
{
    const CP21Store& store = evaluator.Store();
    if (store.Count(typed) >= 3 && store.At(typed, 2).kind == P21V_REFERENCE)
        evaluator.AddDependant(static_cast<std::uint32_t>(store.At(typed, 2).instance),
                               static_cast<std::uint32_t>(instance));
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_PRODUCT&, const std::vector<SP21Result>& attributes)
{
    // A product lacking either of its first two attributes loses both strings and becomes the
    // empty product.
    if (attributes.size() < 4 || !attributes[0].HasValue() || !attributes[1].HasValue())
        return EmptyProduct();
    return SP21Result::FromProduct(attributes[0].GetString(), attributes[1].GetString(), std::make_shared<CGroupArray>());
}

// Passes on the product found in its third attribute; PRODUCT_DEFINITION does the same one step
// further up, so strings and group travel along the chain.
SP21Result StepEvaluate(const CSTEPEntity_PRODUCT_DEFINITION_FORMATION&, const std::vector<SP21Result>& attributes)
{
    return ProductOf(attributes, 3);
}

SP21Result StepEvaluate(const CSTEPEntity_PRODUCT_DEFINITION&, const std::vector<SP21Result>& attributes)
{
    return ProductOf(attributes, 4);
}

SP21Result StepEvaluate(const CSTEPEntity_SHAPE_REPRESENTATION&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3 || !attributes[1].HasValue())
        return {};
    // The items stay owned by their shared pointers, while the group takes sole ownership of what
    // it is given, hence the clones. Items that are not geometry, hold null or yield no clone are
    // skipped.
    auto group = std::make_shared<CGroupArray>();
    for (const SP21Result& item : attributes[1].GetList())
        if (item.Index() == SP21Result::GEOMETRY && item.GetGeometry())
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(item.GetGeometry().get()))
                group->Add(std::move(copy));
    return SP21Result::FromGeometry(std::move(group));
}

void StepLinkPass(const CSTEPEntity_REPRESENTATION&, std::uint64_t, SP21Node& typed, CSTEPEvaluator& evaluator)
{
    CP21Store& store = evaluator.Store();
    // The shape representation's value reads only the geometry of its items.
    if (store.Count(typed) >= 2)
        CSTEPEvaluator::MarkGeometryItems(store.At(typed, 1));
    // The count is tested before index 2 is read. Items are stamped only when they form a list and
    // the context is a reference to a non-zero instance.
    if (store.Count(typed) >= 3 && store.At(typed, 1).kind == P21V_LIST && store.At(typed, 2).kind == P21V_REFERENCE &&
        store.At(typed, 2).instance != 0)
        evaluator.StampContext(store.At(typed, 1), static_cast<std::uint32_t>(store.At(typed, 2).instance));
}

void StepLinkPass(const CSTEPEntity_PRODUCT_DEFINITION_SHAPE&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator)
{
    AddDependantOfThird(instance, typed, evaluator);
}

void StepLinkPass(const CSTEPEntity_STYLED_ITEM&, std::uint64_t instance, SP21Node& typed, CSTEPEvaluator& evaluator)
{
    AddDependantOfThird(instance, typed, evaluator);
}

// Joins a definition to its representation: with parameters (#30, #35), this instance becomes a
// dependant of #30, and a copy link is added between #30 and #35. Both references are checked
// first, so neither registration is made without the other.
void StepLinkPass(const CSTEPEntity_SHAPE_DEFINITION_REPRESENTATION&, std::uint64_t instance, SP21Node& typed,
                  CSTEPEvaluator& evaluator)
{
    const CP21Store& store = evaluator.Store();
    if (store.Count(typed) < 2 || store.At(typed, 0).kind != P21V_REFERENCE || store.At(typed, 1).kind != P21V_REFERENCE)
        return;
    const auto definition = static_cast<std::uint32_t>(store.At(typed, 0).instance);
    evaluator.AddDependant(definition, static_cast<std::uint32_t>(instance));
    evaluator.AddValueLink(definition, static_cast<std::uint32_t>(store.At(typed, 1).instance), CSTEPEvaluator::LINK_COPY);
}

// Hands the shape's geometry up to the product in its third attribute, the same one the link pass
// registered it under. Without a value of its own the product keeps the group it had.
void StepPostPass(const CSTEPEntity_PRODUCT_DEFINITION_SHAPE&, SP21Result& own, const std::vector<SP21Result*>& referenced)
{
    if (referenced.size() < 3 || !referenced[2] || !own.HasValue())
        return;
    // A definition of a type the reader does not build is empty: nothing to give the shape to.
    if (!referenced[2]->HasValue())
        return;
    // Replaces the product's pointer and does not fill the group it pointed to, so product and
    // shape now hold the same geometry object.
    const std::shared_ptr<CGeo>& geometry = own.GetGeometry();
    referenced[2]->GetProduct().geometry = geometry;
}

} // namespace step_ap242
