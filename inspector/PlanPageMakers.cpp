// The project pages fill the page-maker slots of their kinds at start-up, so that views and
// the pass-plan editor can show them without knowing their classes.

#include "document/TolmirDoc.h"
#include "inspector/PageFactory.h"
#include "inspector/SelectedFP.h"
#include "inspector/SelectedMassDissCurve.h"
#include "inspector/SelectedRP.h"
#include "inspector/SelectedRawMaterial.h"
#include "inspector/SelectedSpineLine.h"
#include "inspector/SelectedToolDimensions.h"
#include "massdist/Massenverteilung.h"

namespace {

template <class Page>
PageMaker Plain()
{
    return [](CTolmirDoc&, std::int64_t) -> std::unique_ptr<CSelectedObject> { return std::make_unique<Page>(); };
}

bool RegisterPlanPageMakers()
{
    SetPageMaker(EPageKind::RollingPosition, Plain<CSelectedRP>());
    SetPageMaker(EPageKind::SpineLine, Plain<CSelectedSpineLine>());
    SetPageMaker(EPageKind::ToolDimensions, Plain<CSelectedToolDimensions>());
    SetPageMaker(EPageKind::RawMaterial, Plain<CSelectedRawMaterial>());
    SetPageMaker(EPageKind::FinishedProduct, [](CTolmirDoc&, std::int64_t index) -> std::unique_ptr<CSelectedObject> {
        return std::make_unique<CSelectedFP>(index < 0 ? 0 : static_cast<std::int32_t>(index));
    });
    // A curve page keeps the curve's id: the index is read once, under the document lock.
    SetPageMaker(EPageKind::MassDistCurve, [](CTolmirDoc& doc, std::int64_t index) -> std::unique_ptr<CSelectedObject> {
        CCPOwnerLock lock(&doc);
        CMassenverteilung* md = doc.GetMassenverteilung();
        if (!md || index < 0 || index >= md->Curves().GetSize())
            return nullptr;
        return std::make_unique<CSelectedMassDissCurve>(md->Curves()[index].GetId());
    });
    return true;
}

const bool registered = RegisterPlanPageMakers();

} // namespace
