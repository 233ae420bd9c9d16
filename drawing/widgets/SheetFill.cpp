/*
 * Rebuilds the sheet's pages from the plan's drawings and reuses widgets of the previous fill.
 * FillTemplateContainer() takes the old children out, walks products 0 to P, opens pages as the
 * layout type asks and hands the shown drawings to add(), which keeps or makes a widget.
 * DisplayedPassNumber() turns a product into the pass number with which the layout is asked what
 * to show. Wireframes come last, once the container is filled.
 */
#include "drawing/widgets/SheetFill.h"

#include "drawing/dimensions/Bem.h"
#include "drawing/templates/Schablone.h"
#include "drawing/widgets/TemplateContainer.h"
#include "geometry/core/GroupArray.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <memory>
#include <unordered_map>
#include <utility>

namespace {

// The tool drawing and the front view of a product are asked for in mode 6.
constexpr unsigned kProductViewMode = 6;

const CSchablone* AsTemplate(const CCachedDrawing* drawing) { return dynamic_cast<const CSchablone*>(drawing); }

} // namespace

// With three pre-passes, indices 1 to 3 give 0 and index 4 gives 1; without pre-passes, index 1
// gives 0 and index 2 gives 1.
int DisplayedPassNumber(const CKaliberplan& plan, int pass)
{
    const CWalzprodukt* product = plan.GetProduct(pass);
    const int index = product ? plan.GetPassIndex(product) : -1;
    if (index < 0)
        return -1;
    if (index == 0)
        return 0;
    const int k = plan.GetPrePassCount();
    if (k == 0)
        return index - 1;
    return index > k ? index - k : 0;
}

SSheetFillCounts FillTemplateContainer(C2DTemplateContainer& container, CKaliberplan& plan,
                                       const SSheetSources& sources)
{
    using namespace template_kind;
    SSheetFillCounts counts;
    const STemplateLayout& layout = container.GetLayout();
    const int type = layout.layoutType;
    const bool cold = type == 4 || type == 6 || type == 8;

    // The previous widgets by the serial of their source; a source may be on several pages. A
    // kept widget returns to its unscaled state, so the next layout starts as with a new copy.
    std::unordered_multimap<std::uint64_t, std::unique_ptr<C2DTemplate>> previous;
    // Ownership moves only after the cast succeeds. release() destroys nothing, so t stays valid
    // whichever argument is evaluated first.
    for (auto& w : container.TakeChildren())
        if (auto* t = dynamic_cast<C2DTemplate*>(w.get()))
            previous.emplace(t->GetSourceSerial(),
                             std::unique_ptr<C2DTemplate>(static_cast<C2DTemplate*>(w.release())));

    auto add = [&](const CSchablone* source, int kind, double scale) {
        if (!source)
            return;
        // A match leaves the map before it is tested, so one old widget cannot serve two pages. If
        // its scale differs or it cannot return to its unscaled state, it is destroyed here and a
        // new copy is made.
        if (auto it = previous.find(source->GetSerial()); it != previous.end()) {
            std::unique_ptr<C2DTemplate> kept = std::move(it->second);
            previous.erase(it);
            if (kept->GetInitialScale() == scale && kept->ReturnToUnscaled()) {
                container.AddChild(std::move(kept), kind);
                ++counts.kept;
                return;
            }
        }
        container.AddChild(std::make_unique<C2DTemplate>(*source, scale), kind);
        ++counts.made;
    };

    const int P = plan.GetPassCount();
    const CWalzprodukt* last = plan.GetLastProduct();
    const int positions = last ? last->GetSize() : 0;
    int pages = 0;
    for (int H = 0; H <= P; ++H) {
        // With P = 5, types 0 to 2 give five pages (passes 1 to 5), types 3 and 4 one page for
        // pass 5, types 7 and 8 one page for products 0 to 5, and other types six pages, one per
        // product.
        bool open = true;
        if (type >= 0 && type <= 2) {
            if (H == 0)
                continue;
        } else if (type == 3 || type == 4) {
            if (H < P)
                continue;
        } else if (type == 7 || type == 8) {
            open = H == 0;
        }
        if (open) {
            // Counts opened pages, not passes: in types 0 to 2, pass 1 is page 0.
            const int page = pages++;
            container.BeginGroup();
            const std::pair<int, const CSchablone*> elements[] = {
                {kFrame, sources.frame},
                {kPageBorder, sources.pageBorder},
                {kCutAndBendMarks, sources.cutAndBend},
                {kStapleMarkers, sources.stapleMarkers},
                {kTitleBlock, sources.titleBlock ? sources.titleBlock(page) : nullptr},
            };
            for (const auto& [kind, source] : elements)
                if (layout.IsElementShown(-1, kind))
                    add(source, kind, 1.0);
        }
        CWalzprodukt* product = plan.GetProduct(H);
        if (!product)
            continue;
        const int n = DisplayedPassNumber(plan, H);
        if (layout.IsElementShown(n, kToolDrawing))
            if (const CSchablone* d = AsTemplate(product->GetToolDrawing(layout, kProductViewMode)))
                add(d, d->kind, layout.GetScaleForKind(d->kind));
        if (layout.IsElementShown(n, kFrontViewDimensioned))
            if (const CSchablone* d = AsTemplate(product->GetDrawing(layout, kProductViewMode)))
                add(d, d->kind, layout.GetScaleForKind(d->kind));
        if (layout.IsElementShown(n, kProductDrawing))
            if (const CSchablone* d = AsTemplate(product->GetProductDrawing(layout, cold)))
                add(d, d->kind, layout.GetScaleForKind(d->kind));
        const bool passTemplates = layout.IsElementShown(n, kPassTemplate);
        const bool toolTemplates = layout.IsElementShown(n, kPassTemplateSection);
        // Product 0 gives at most one position template, later products up to as many as the last
        // product has positions. LayoutPassRows() deals the templates out to its rows by the same
        // count, in the order they are added here.
        const int count = H == 0 ? std::min(positions, 1) : positions;
        for (int i = 0; i < count && i < product->GetSize(); ++i) {
            CWalzposition* position = product->GetAt(i);
            if (!position)
                continue;
            // Pass templates win when both kinds are shown.
            CCachedDrawing* drawing = passTemplates   ? position->GetTemplate(layout, cold)
                                      : toolTemplates ? position->GetToolTemplate(layout)
                                                      : nullptr;
            auto* d = dynamic_cast<CSchablone*>(drawing);
            if (!d)
                continue;
            // The switches are set on the plan's cached drawing itself, so this has to come before
            // add() makes a new widget from it.
            if (!passTemplates)
                if (CGroupArray* members = d->GetGeometry())
                    for (std::int32_t m = 0; m < members->GetSize(); ++m) {
                        CGeo* member = members->GetAt(m);
                        if (member && member->GetIdent() == 0)
                            member->SetVisible(sources.showProductContour ? 1u : 0u);
                        else if (member && member->GetIdent() == 1)
                            member->SetVisible(sources.showPreviousContour ? 1u : 0u);
                    }
            // Every annotation is shown on the sheet except the flag labels.
            for (const auto& bem : d->GetDimensions())
                bem->SetVisible(bem->GetType() == BEM_TYPE_FLAG ? 0 : 1);
            add(d, d->kind, layout.GetScaleForKind(d->kind));
        }
    }
    // Old widgets that found no use are still in previous and are destroyed on return.
    counts.wireframes = GenTemplateWireframesMT(container);
    return counts;
}
