// Replacing the finished product while keeping the technology of the matching columns.

#include "rolling/Fertigprodukt.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"

#include <vector>

namespace {

// A finished product holding copies of the product's positions.
std::unique_ptr<CFertigprodukt> FinishedCopy(const CWalzprodukt& from)
{
    // The cold-dimensions flag is carried over only from a finished product; any other source
    // leaves the default of 1. Empty places are skipped, so the copy can be shorter than its
    // source.
    auto out = std::make_unique<CFertigprodukt>();
    if (const auto* finished = dynamic_cast<const CFertigprodukt*>(&from))
        out->SetColdDimensions(finished->GetColdDimensions());
    for (int k = 0; k < from.GetSize(); ++k)
        if (const CWalzposition* p = from.GetAt(k))
            out->AddPosition(CWalzposition::CWalzpositionCopy(*p));
    return out;
}

} // namespace

// Returns 1 when the plan was changed and 0 when it was left alone. New columns are first matched
// to old ones, then the finished product is replaced, then every earlier pass is rebuilt in the
// new order, and only then are the derived values recomputed.
int CKaliberplan::SetFinishedProduct(const CWalzprodukt& proposed)
{
    CWalzprodukt* current = GetLastProduct();
    if (!m_products || m_passCount == 0 || !current)
        return 0; // nothing to apply it to
    if (CFertigprodukt::IsEqual(*current, proposed))
        return 0;
    const int N = m_passCount;
    // Matching and contour updates run on copies, so the proposed product stays as it was and the
    // plan's own is untouched until it is replaced.
    std::unique_ptr<CFertigprodukt> old = FinishedCopy(*current);
    std::unique_ptr<CFertigprodukt> fresh = FinishedCopy(proposed);
    const int n = fresh->GetSize();

    // Maps a new column to its old one, with -1 for no match. Old columns A, B, C and new columns
    // A, C give 0, 2, and each pass then keeps its positions 0 and 2.
    std::vector<int> match(static_cast<std::size_t>(n), -1);
    std::vector<bool> changed(static_cast<std::size_t>(n), false);
    for (int k = 0; k < n; ++k) {
        CWalzposition* p = fresh->GetAt(k);
        const int m = p ? old->FindBestMatch(*p) : -1;
        match[static_cast<std::size_t>(k)] = m;
        CWalzposition* source = m >= 0 ? old->GetAt(m) : nullptr;
        // A score of 0 or less means the match does not differ, so the position stays as proposed
        // and its column is not recalculated.
        if (!source || !p || source->DifferenceScore(*p) <= 0)
            continue;
        changed[static_cast<std::size_t>(k)] = true;
        // The technology of the match with the new position's own shape, area and extent.
        SRPParams params = source->GetParams();
        params.length = p->GetParams().length;
        params.fillet_radius = p->GetParams().fillet_radius;
        p->SetParams(params);
        CQuerschnitt* from = source->GetQuerschnitt();
        CQuerschnitt* to = p->GetQuerschnitt();
        if (from && to) {
            // Both contours are brought up to date first, so that the record copied next holds
            // their current results.
            from->UpdateProductContour();
            from->UpdateToolContour();
            SCSData data = from->GetCSdata();
            data.type = to->GetCSdata().type;
            data.target_area = to->GetCSdata().target_area;
            to->SetCSdata(data, 1);
        }
    }
    fresh->InvalidateProductSide(-1);
    ReplaceFinishedProduct(N, std::move(fresh));
    AddDirty(DIRTY_GEOMETRY | DIRTY_TOOLS | DIRTY_PRODUCTS);
    SetToolsBuilt(false);

    // Every pass follows the new column order.
    for (int j = 0; j < N; ++j) {
        const CWalzprodukt* pass = GetProduct(j);
        if (!pass)
            continue;
        // The positions are copied into a new product before the replacement, because they are
        // read from the very pass being replaced.
        auto product = std::make_unique<CWalzprodukt>();
        for (int k = 0; k < n; ++k) {
            const int m = match[static_cast<std::size_t>(k)];
            if (const CWalzposition* p = m >= 0 ? pass->GetAt(m) : nullptr)
                product->AddPosition(CWalzposition::CWalzpositionCopy(*p));
        }
        ReplaceFinishedProduct(j, std::move(product));
    }
    LinkChildren();
    // The index k counts new columns, so this must wait until all passes are in the new order and
    // linked.
    for (int k = 0; k < n; ++k)
        if (changed[static_cast<std::size_t>(k)])
            RecalcPasses(k);
    old.reset();
    DistributeStockArea();
    RecomputeVolumes();
    RecomputeLengths();
    for (int j = 2; j < n; ++j)
        UpdateColumn(j);
    return 1;
}
