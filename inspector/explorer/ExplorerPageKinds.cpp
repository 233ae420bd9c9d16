// The pages that explorer entries open, by the kind names the entries use. Pages of one element
// of a list get the element's key (an index, a pass, a curve id, a setup's id) and are "this
// entry's" only for that key; the others are shown by class and document.

#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/ViewSetups.h"
#include "inspector/SelectedColorSettings.h"
#include "inspector/SelectedDrawingExport.h"
#include "inspector/SelectedExportSettings.h"
#include "inspector/SelectedFP.h"
#include "inspector/SelectedAutosaveSettings.h"
#include "inspector/SelectedImageExport.h"
#include "inspector/SelectedInitialContactItem.h"
#include "inspector/SelectedIsoColorSettings.h"
#include "inspector/SelectedLanguageSettings.h"
#include "inspector/SelectedMDSettings.h"
#include "inspector/SelectedMassDissCurve.h"
#include "inspector/SelectedPrintSettings.h"
#include "inspector/SelectedProcessControl.h"
#include "inspector/SelectedRP.h"
#include "inspector/SelectedRawMaterial.h"
#include "inspector/SelectedSpineLine.h"
#include "inspector/SelectedTemplateLayout.h"
#include "inspector/SelectedTitleblock.h"
#include "inspector/SelectedToolDimensions.h"
#include "inspector/SelectedViewSettings.h"
#include "inspector/explorer/ExplorerPages.h"

namespace {

// A page made with its key; `valid` says whether the key names an element now.
template <class Page, class Key, class Getter>
void RegisterKeyed(const char* kind, Getter key, std::function<bool(Key)> valid = nullptr, bool byDocument = false)
{
    // Both lambdas copy what they need from the arguments, since the registry keeps them long
    // after this call has returned.
    SExplorerPageKind page;
    page.make = [valid](CTolmirDoc*, std::optional<std::int64_t> k) -> std::unique_ptr<CSelectedObject> {
        // The key is tested first because the check reads it. The check runs each time a page is
        // made, so it judges the list as it is then; without a check, every key is let through.
        if (!k || (valid && !valid(static_cast<Key>(*k))))
            return nullptr;
        // The document is not used here; the entry hands it to the frame together with the page.
        return std::make_unique<Page>(static_cast<Key>(*k));
    };
    page.shows = [key, byDocument](const CSelectedObject& shown, CTolmirDoc* document, std::optional<std::int64_t> k) {
        // A page of another class gives null and so counts as not shown. Classes derived from Page
        // match too, unlike in RegisterExplorerPageClass, which wants the exact class. The key
        // decides next: an entry for pass 2 is not shown while the page reports pass 3.
        const auto* typed = dynamic_cast<const Page*>(&shown);
        return typed && k && static_cast<std::int64_t>(key(*typed)) == *k &&
               (!byDocument || shown.m_pObject == static_cast<void*>(document));
    };
    RegisterExplorerPage(kind, std::move(page));
}

// The lambda runs while the program's static objects are set up; the bool only gives it a place to
// run. The registry's map is created on first use, so the order in which source files are
// initialized does not matter.
const bool registered = [] {
    RegisterExplorerPageClass<CSelectedRP>("CSelectedRP");
    RegisterExplorerPageClass<CSelectedRawMaterial>("CSelectedRawMaterial");
    RegisterExplorerPageClass<CSelectedToolDimensions>("CSelectedToolDimensions");
    RegisterExplorerPageClass<CSelectedProcessControl>("CSelectedProcessControl");
    RegisterExplorerPageClass<CSelectedSpineLine>("CSelectedSpineLine");
    // A position counts within one document. Two open documents can both have a position 2, so the
    // page's document is compared as well; passes and curve ids below are treated the same way.
    RegisterKeyed<CSelectedFP, std::int32_t>(
        "CSelectedFP", [](const CSelectedFP& p) { return p.GetPosition(); }, nullptr, true);
    RegisterExplorerPageClass<CSelectedTemplateLayout>("CSelectedTemplateLayout");
    RegisterExplorerPageClass<CSelectedTitleblock>("CSelectedTitleblock");
    RegisterExplorerPageClass<CSelectedLanguageSettings>("CSelectedLanguageSettings");
    RegisterExplorerPageClass<CSelectedPrintSettings>("CSelectedPrintSettings");
    RegisterExplorerPageClass<CSelectedIsoColorSettings>("CSelectedIsoColorSettings");
    RegisterExplorerPageClass<CSelectedImageExport>("CSelectedImageExport");
    RegisterExplorerPageClass<CSelectedAutosaveSettings>("CSelectedAutosaveSettings");
    RegisterKeyed<CSelectedInitialContactItem, std::int32_t>(
        "CSelectedInitialContactItem", [](const CSelectedInitialContactItem& p) { return p.GetPass(); }, nullptr, true);
    RegisterKeyed<CSelectedMassDissCurve, std::int32_t>(
        "CSelectedMassDissCurve", [](const CSelectedMassDissCurve& p) { return p.GetCurveId(); }, nullptr, true);
    // The setups belong to no document, so class and index alone decide. With 3 setups the indexes
    // 0 to 2 make a page and 3 makes none. A negative key turns into a huge unsigned number and
    // fails the same test.
    RegisterKeyed<CSelectedViewSettings, std::uint64_t>(
        "CSelectedViewSettings", [](const CSelectedViewSettings& p) { return p.GetIndex(); },
        [](std::uint64_t i) { return i < GetViewSetups().setups.size(); });
    // The count is asked for at each call, so profiles added or removed later move the limit; with
    // an empty list no key passes.
    RegisterKeyed<CSelectedMDSettings, std::uint64_t>(
        "CSelectedMDSettings", [](const CSelectedMDSettings& p) { return p.GetIndex(); },
        [](std::uint64_t i) { return i < GetMDProfiles().GetCount(); });
    RegisterKeyed<CSelectedDrawingExport, std::uint64_t>(
        "CSelectedDrawingExport", [](const CSelectedDrawingExport& p) { return p.GetIndex(); },
        [](std::uint64_t i) { return i < GetDrawingExportProfiles().GetCount(); });
    RegisterKeyed<CSelectedExportSettings, std::uint64_t>(
        "CSelectedExportSettings", [](const CSelectedExportSettings& p) { return p.GetIndex(); },
        [](std::uint64_t i) { return i < GetCadExportProfiles().GetCount(); });
    // The key is the setup's id, not its place in the list, so an index test would not do and the
    // list is searched. Keep GetSetupId and GetId on the same numbering, or the page opens but its
    // entry is not marked as shown.
    RegisterKeyed<CSelectedColorSettings, std::int64_t>(
        "CSelectedColorSettings", [](const CSelectedColorSettings& p) { return p.GetSetupId(); },
        [](std::int64_t id) {
            // Empty slots are skipped, and an id that no setup has makes no page.
            for (const auto& setup : GetColorSetups())
                if (setup && setup->GetId() == id)
                    return true;
            return false;
        });
    return true;
}();

} // namespace
