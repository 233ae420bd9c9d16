// The drawing caches a sheet needs, filled in one parallel loop before the sheet is laid out
// (CKaliberplan::BuildDrawingsParallel, see Kaliberplan.h).
//
// A drawing builder reads its product, the product's positions and the plan, and writes only
// the drawing it builds. Whatever could write more is done serially before the loop: building
// a contour frees its product's tool caches and the next pass's neighbouring geometry, and the
// derived geometry of a product sends change hints. With every contour and every product up
// to date the accessors inside the loop find nothing to rebuild but the drawings themselves.

#include "platform/ParallelFor.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

namespace {

// Segments beyond the fifth are always included.
constexpr int kSelectableSegments = 5;
constexpr unsigned kToolDrawingFlags = CACHE_UPPER_GROOVE;

} // namespace

void CKaliberplan::BuildDrawingsParallel(int kind, std::span<const bool, 5> selected, const STemplateLayout& layout)
{
    if (!m_products)
        return;
    const int count = static_cast<int>(m_products->size());
    // Contours first, in product order: a groove built here drops its own product's tool
    // surfaces and the next pass's neighbouring position geometry.
    for (int i = 0; i < count; ++i) {
        CWalzprodukt* p = GetProduct(i);
        if (!p)
            continue;
        for (int j = 0; j < p->GetSize(); ++j)
            if (CWalzposition* pos = p->GetAt(j))
                if (CQuerschnitt* q = pos->GetQuerschnitt())
                    q->UpdateToolContour();
    }
    ForEachPass([](CWalzprodukt* p) { p->UpdateGeometry(); });
    const bool tools = kind >= 0 && kind <= 2;
    if (tools)
        EnsureSurfacesParallel();

    // The segment number before the limit to five segments.
    const int pre = GetPrePassCount();
    const auto segment = [pre](int pass) {
        if (pass <= 0)
            return 0;
        if (pre == 0)
            return pass - 1;
        return pass > pre ? pass - pre : 0;
    };
    CHintDeferral deferral(*this, count);
    platform::ParallelFor(count, platform::ParallelSchedule::kDynamic, [&](std::int64_t index, int) {
        const int i = static_cast<int>(index);
        CWalzprodukt* p = GetProduct(i);
        if (!p)
            return;
        const int n = segment(i);
        if (n < kSelectableSegments && !selected[static_cast<std::size_t>(n)])
            return;
        const CHintDeferral::CIteration scope(deferral, i);
        if (tools)
            p->GetToolDrawing(layout, kToolDrawingFlags);
        if (kind == 1 || kind == 2)
            p->GetDrawing(layout, kToolDrawingFlags);
        const bool cold = kind == 4 || kind == 8;
        if (kind >= 2 && kind <= 8)
            p->GetProductDrawing(layout, cold);
        for (int j = 0; j < p->GetSize(); ++j) {
            CWalzposition* pos = p->GetAt(j);
            const CQuerschnitt* q = pos ? pos->GetQuerschnitt() : nullptr;
            if (!q)
                continue;
            // A contour that could not be built would be tried again, and its failure reaches
            // the next pass: such a position waits for the serial rebuild.
            if (tools && q->GetCSdata().groove_valid == 1)
                pos->GetToolTemplate(layout);
            else if (kind >= 3 && kind <= 8 && q->GetCSdata().product_valid == 1)
                pos->GetTemplate(layout, cold);
        }
    });
    deferral.Replay();
}
