/*
 * Holds the pass list of a roll plan and the operations that keep its products, positions and back
 * pointers consistent. Passes are addressed by list index, and the pass count is kept apart from
 * the list size, so lookups go through bounds-checked getters that may return null. Whatever is
 * stored here gets its pointer to the plan at once, or later through LinkChildren. Edits of the
 * finished product's columns are carried to the other passes first, and volumes and lengths are
 * recomputed afterwards.
 */
#include "rolling/Kaliberplan.h"

#include "platform/InvalidArgException.h"
#include "rolling/Fertigprodukt.h"

#include <algorithm>

IMPLEMENT_SERIAL(CKaliberplan, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

constexpr double kMinPositionLength = 5.0; // what moving a boundary leaves of a position

} // namespace

// Only the snapshot receives stock and roll values here; the plan's own stock, rolls and product
// list stay null until they are set, so the getters must cope with that.
CKaliberplan::CKaliberplan()
{
    CAusgangsmaterial::InitData(m_snapshot.stock);
    InitRollDimensions(m_snapshot.rolls);
}

CKaliberplan::~CKaliberplan()
{
    // Takes the products down through DeleteProducts while the list is still reachable, instead of
    // leaving them to the vector's destructor.
    Clear();
    m_3dProducts.reset();
    m_3dTools.reset();
}

// The pass count, the options, the snapshot and the 3D groups survive this call.
void CKaliberplan::Clear()
{
    DeleteProducts();
    m_stock.reset();
    m_limits.reset();
    m_rolls.reset();
    m_dirty = 0;
}

void CKaliberplan::DeleteProducts()
{
    if (!m_products)
        return;
    // From the back, each out of the list before it goes: the sections of a product being
    // deleted look up their neighbours in the list.
    while (!m_products->empty()) {
        std::unique_ptr<CWalzprodukt> product = std::move(m_products->back());
        m_products->pop_back();
        product.reset();
    }
    m_products.reset();
}

void CKaliberplan::TruncateProducts()
{
    if (!m_products) {
        m_products = std::make_unique<ProductList>();
        m_products->emplace_back();
    } else if (m_products->size() > 1) {
        // The last product is taken out first so that DeleteProducts cannot reach it; it then
        // becomes index 0 of a fresh list.
        std::unique_ptr<CWalzprodukt> last = std::move(m_products->back());
        m_products->pop_back();
        DeleteProducts();
        m_products = std::make_unique<ProductList>();
        m_products->push_back(std::move(last));
    }
    m_passCount = 0;
}

void CKaliberplan::LinkChildren()
{
    if (m_stock)
        m_stock->SetPlan(this);
    if (m_rolls)
        m_rolls->SetPlan(this);
    if (m_products)
        for (const auto& product : *m_products)
            if (product)
                product->SetPlan(this);
}

// The previous stock is destroyed by the assignment, so pointers obtained from GetStock before the
// call are no longer usable.
void CKaliberplan::SetStock(std::unique_ptr<CAusgangsmaterial> stock)
{
    m_stock = std::move(stock);
    if (m_stock)
        m_stock->SetPlan(this);
}

void CKaliberplan::SetRollDimensions(std::unique_ptr<CWalzenabmessung> rolls)
{
    m_rolls = std::move(rolls);
    if (m_rolls)
        m_rolls->SetPlan(this);
}

double CKaliberplan::GetWarmFactor() const
{
    if (!m_stock)
        return 1.0;
    const SRMData& d = m_stock->GetData();
    // With an expansion of 0.015 and a shrinkage of 0.005 the factor is 1.010.
    return 1.0 + d.thermal_expansion - d.thermal_shrinkage;
}

// An index inside the list can still give null, because ReplaceFinishedProduct may leave empty
// slots when it grows the list.
CWalzprodukt* CKaliberplan::GetProduct(int pass) const
{
    if (!m_products || pass < 0 || pass >= static_cast<int>(m_products->size()))
        return nullptr;
    return (*m_products)[static_cast<std::size_t>(pass)].get();
}

CWalzprodukt* CKaliberplan::GetLastProduct() const
{
    if (!m_products || m_products->empty())
        return nullptr;
    return m_products->back().get();
}

CWalzposition* CKaliberplan::GetPosition(int pass, int index) const
{
    const CWalzprodukt* product = GetProduct(pass);
    if (!product)
        AfxThrowInvalidArgException();
    if (index < 0 || index >= product->GetSize())
        return nullptr;
    return product->GetAt(index);
}

int CKaliberplan::GetPassIndex(const CObject* product) const
{
    // Tested before the list, so a finished product that is not stored in this plan, such as a
    // working copy, still maps to the last pass.
    if (product && product->IsKindOf(RUNTIME_CLASS(CFertigprodukt)))
        return m_passCount;
    if (!m_products || !product)
        return -1;
    for (std::size_t i = 0; i < m_products->size(); ++i)
        if ((*m_products)[i].get() == product)
            return static_cast<int>(i);
    return -1;
}

const SCSData& CKaliberplan::GetSectionData(int pass, int index) const
{
    const CWalzprodukt* product = GetProduct(pass);
    if (!product)
        AfxThrowInvalidArgException();
    // The position index is not checked here, unlike in GetPosition; only a missing pass throws.
    return product->GetSectionData(index);
}

std::pair<int, int> CKaliberplan::GetSelectedPosition() const
{
    if (m_products)
        for (std::size_t i = 0; i < m_products->size(); ++i) {
            const CWalzprodukt* product = (*m_products)[i].get();
            for (int j = 0; product && j < product->GetSize(); ++j) {
                const CWalzposition* p = product->GetAt(j);
                if (p && p->GetQuerschnitt() && p->GetQuerschnitt()->GetSelected())
                    return {static_cast<int>(i), j};
            }
        }
    return {-1, -1};
}

void CKaliberplan::SetSelectedPosition(int pass, int position)
{
    if (!m_products)
        return;
    for (std::size_t i = 0; i < m_products->size(); ++i) {
        const CWalzprodukt* product = (*m_products)[i].get();
        for (int j = 0; product && j < product->GetSize(); ++j) {
            const CWalzposition* p = product->GetAt(j);
            // Every section is written, not just the old and new selection, so at most one stays
            // selected whatever the state before.
            if (p && p->GetQuerschnitt())
                p->GetQuerschnitt()->SetSelected(static_cast<int>(i) == pass && j == position ? 1 : 0);
        }
    }
}

// The visitor is also called with null for empty slots, and it must not add or remove products,
// which would invalidate the running loop.
void CKaliberplan::ForEachPass(const std::function<void(CWalzprodukt*)>& visit) const
{
    if (m_products)
        for (const auto& product : *m_products)
            visit(product.get());
}

std::span<double> CKaliberplan::GetReductions(std::span<double> out, int position) const
{
    // With six passes the caller needs seven values; entries beyond that are left untouched. A
    // pass missing from the list throws from GetSectionData midway.
    if (out.size() < static_cast<std::size_t>(m_passCount) + 1)
        AfxThrowInvalidArgException();
    out[0] = 0.0;
    for (int i = 1; i <= m_passCount; ++i)
        out[static_cast<std::size_t>(i)] = GetSectionData(i, position).reduction;
    return out;
}

int CKaliberplan::ReplaceFinishedProduct(int index, std::unique_ptr<CWalzprodukt> product)
{
    if (index < 0)
        AfxThrowInvalidArgException();
    if (CWalzprodukt* stored = GetProduct(index)) {
        if (product && CFertigprodukt::IsEqual(*stored, *product))
            return 1; // the stored one stays; the given one goes
        (*m_products)[static_cast<std::size_t>(index)].reset();
    }
    if (!m_products)
        m_products = std::make_unique<ProductList>();
    // Storing at index 8 in a list of three grows it to nine, with slots 3 to 7 null. A lower
    // index never shrinks the list or the pass count.
    if (m_products->size() < static_cast<std::size_t>(index) + 1)
        m_products->resize(static_cast<std::size_t>(index) + 1);
    if (m_passCount < index)
        m_passCount = static_cast<std::uint16_t>(index);
    (*m_products)[static_cast<std::size_t>(index)] = std::move(product);
    // Looked up again because the argument has been moved from, and a null product may have been
    // stored to empty the slot.
    if (CWalzprodukt* stored = GetProduct(index))
        stored->SetPlan(this);
    return 1;
}

void CKaliberplan::AdjustPositionLength(int position, double delta)
{
    CWalzprodukt* fp = GetLastProduct();
    if (!fp)
        return;
    CWalzposition* p = fp->GetAt(position);
    if (!p)
        return;
    SRPParams params = p->GetParams();
    const double L = params.length;
    // Limits shrinking only: with a length of 20, a delta of -30 becomes -15 and leaves 5.
    const double g = std::max(delta, kMinPositionLength - L);
    // The last position has no neighbour to trade with, so its change alters the total length of
    // the product.
    CWalzposition* next = position + 1 < fp->GetSize() ? fp->GetAt(position + 1) : nullptr;
    if (!next) {
        params.length = L + g;
        p->SetParams(params);
        return;
    }
    SRPParams nextParams = next->GetParams();
    const double nextLength = nextParams.length;
    // What one position gains the other loses, so their sum is kept. Lengths 20 and 12 with a
    // delta of 10 give h = min(10, 7) = 7, hence 27 and 5.
    const double h = std::min(g, nextLength - kMinPositionLength);
    params.length = L + h;
    p->SetParams(params);
    // Read again after the first SetParams, so that anything that call changed in the neighbour is
    // not overwritten with the earlier copy.
    nextParams = next->GetParams();
    nextParams.length = nextLength - h;
    next->SetParams(nextParams);
}

int CKaliberplan::OnFinishedProductChanged(int kind, int index)
{
    CWalzprodukt* last = GetLastProduct();
    if (!last)
        return 0;
    const int N = m_passCount;
    // The column changes every product or none: a position index missing anywhere leaves the
    // columns as they were.
    const auto holds = [this, index](int upTo) {
        for (int i = 0; i <= upTo; ++i)
            if (const CWalzprodukt* product = GetProduct(i); product && (index < 0 || index >= product->GetSize()))
                return false;
        return true;
    };
    switch (kind) {
    case CP_FP_COLUMN:
        // A new finished column first redistributes its reductions, then its volumes follow.
        RecalcPasses(index);
        [[fallthrough]];
    case CP_FP_GEOMETRY:
        RecomputeVolumes();
        RecomputeLengths();
        break;
    case CP_FP_REMOVE:
        // Checked for all products before the first removal, since stopping halfway would leave
        // passes with different column counts.
        if (!holds(N))
            return 0;
        for (int i = 0; i <= N; ++i)
            if (CWalzprodukt* product = GetProduct(i))
                product->RemovePositions(index, 1);
        // Combined with the bits already set, so other pending rebuild work of the product is not
        // lost.
        last->SetDirty(last->GetDirty() | DIRTY_SECTION_POSITIONS);
        break;
    case CP_FP_INSERT:
    case CP_FP_APPEND: {
        // On insertion the finished product already holds its new column; an appended column
        // is copied into the finished product too.
        const int upTo = kind == CP_FP_INSERT ? N - 1 : N;
        if (!holds(upTo))
            return 0;
        for (int i = 0; i <= upTo; ++i) {
            CWalzprodukt* product = GetProduct(i);
            if (!product)
                continue;
            // Each pass copies its own position, so the new column starts with that pass's values
            // and not the finished product's.
            auto copy = CWalzposition::CWalzpositionCopy(*product->GetAt(index));
            if (kind == CP_FP_INSERT)
                product->InsertPosition(index, std::move(copy));
            else
                product->AddPosition(std::move(copy));
        }
        RecomputeVolumes();
        RecomputeLengths();
        last->SetDirty(last->GetDirty() | DIRTY_SECTION_POSITIONS);
        break;
    }
    default: break;
    }
    return 1;
}
