// Solids with voids: the outer shell and every void's shell, each a group of copies of its
// faces. A void's shell is an oriented closed shell, which turns its faces round where its
// orientation is false (a void's faces face into the void, away from the solid's material).

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPGeometryReads.h"
#include "geometry/core/GroupArray.h"

#include <variant>

namespace step_ap242 {

// (name, faces (derived), closed shell element, orientation)
SP21Result StepEvaluate(const CSTEPEntity_ORIENTED_CLOSED_SHELL&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 4 || attributes[2].Index() != SP21Result::GEOMETRY || !attributes[2].GetGeometry())
        return {};
    std::unique_ptr<CGeo> copy = CGeo::Clone(attributes[2].GetGeometry().get());
    if (!copy)
        return {};
    // A direct read: an orientation that is no logical empties only this shell.
    if (!std::get<SP21Result::LOGICAL>(attributes[3].GetPayload()))
        copy->ReverseV();
    return SP21Result::FromGeometry(std::shared_ptr<CGeo>(std::move(copy)));
}

// (name, outer shell, voids)
SP21Result StepEvaluate(const CSTEPEntity_BREP_WITH_VOIDS&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3 || attributes[1].Index() != SP21Result::GEOMETRY || !attributes[1].GetGeometry())
        return {};
    auto solid = std::make_shared<CGroupArray>();
    if (std::unique_ptr<CGeo> outer = CGeo::Clone(attributes[1].GetGeometry().get()))
        solid->Add(std::move(outer));
    if (attributes[2].Index() == SP21Result::LIST) {
        std::shared_ptr<CGroupArray> voids = CopiesOf(attributes[2]);
        for (std::int32_t i = 0; i < voids->GetSize(); ++i)
            if (std::unique_ptr<CGeo> shell = voids->TakeAt(i))
                solid->Add(std::move(shell));
    }
    // A direct read, as a solid's: a name that is no text empties only this solid.
    solid->SetName(StepText(*std::get<SP21Result::STRING>(attributes[0].GetPayload())));
    return SP21Result::FromGeometry(std::move(solid));
}

} // namespace step_ap242
