// Snapshots of the plan's editable state for undo.
#include "rolling/Kaliberplan.h"

#include <algorithm>

namespace {

// Puts a new section entry into a defined state. The two values of 1.0 are set after
// InitSectionData, so they stand whatever that call writes to these fields.
void InitSnapshotSection(SCSData& data)
{
    CQuerschnitt::InitSectionData(data);
    data.target_area = 1.0;
    data.ratio = 1.0;
}

} // namespace

// Refills m_snapshot in place rather than building a new one. Every pass gets as many entries as
// the last product has positions, so all passes share one column count; positions beyond that
// count are not recorded.
void CKaliberplan::TakeSnapshot()
{
    if (m_stock)
        m_snapshot.stock = m_stock->GetData();
    if (m_rolls)
        m_snapshot.rolls = m_rolls->GetData();
    const std::size_t P = m_products ? m_products->size() : 0;
    const CWalzprodukt* last = GetLastProduct();
    const int n = last ? last->GetSize() : 0;
    m_snapshot.passes.resize(P);
    for (std::size_t i = 0; i < P; ++i) {
        SCPSnapshot::SPass& entry = m_snapshot.passes[i];
        const std::size_t old = entry.sections.size();
        entry.sections.resize(static_cast<std::size_t>(n));
        // Only the entries added by the resize are initialised: growing from 5 to 7 positions
        // touches entries 5 and 6, while a first snapshot initialises them all.
        for (std::size_t j = old; j < entry.sections.size(); ++j)
            InitSnapshotSection(entry.sections[j]);
        entry.params.resize(static_cast<std::size_t>(n), SRPParams{});
        const CWalzprodukt* product = (*m_products)[i].get();
        for (int j = 0; product && j < n && j < product->GetSize(); ++j) {
            const CWalzposition* p = product->GetAt(j);
            if (!p)
                continue;
            if (const CQuerschnitt* s = p->GetQuerschnitt()) {
                SCSData& data = entry.sections[static_cast<std::size_t>(j)];
                data = s->GetCSdata();
                // The flags are cleared in the copy only. The live section keeps its own, and a
                // restore writes the zeros back with the rest of the record.
                data.product_valid = 0;
                data.groove_valid = 0;
            }
            entry.params[static_cast<std::size_t>(j)] = p->GetParams();
        }
    }
}

// Works in two rounds over the passes: the first brings back the number of products, positions and
// section types, the second writes the stored values over whatever the first round recalculated.
void CKaliberplan::RestoreSnapshot(const SCPSnapshot& snapshot)
{
    // A snapshot of a plan without products holds nothing to bring back.
    if (snapshot.passes.empty())
        return;
    if (m_products)
        for (const auto& product : *m_products)
            if (product) {
                product->InvalidateCache(1);
                product->InvalidateCache(2);
                product->InvalidateProductSide(-1);
            }
    if (m_stock)
        m_stock->SetDataDirect(snapshot.stock);
    if (m_rolls)
        m_rolls->SetDataDirect(snapshot.rolls);

    // The list takes the snapshot's passes: a redesign in between may have changed their count.
    if (!m_products)
        m_products = std::make_unique<ProductList>();
    const std::size_t P = snapshot.passes.size();
    while (m_products->size() > P) {
        // The product leaves the list before it is destroyed, so the list never holds one that is
        // being torn down.
        std::unique_ptr<CWalzprodukt> surplus = std::move(m_products->back());
        m_products->pop_back();
        surplus.reset();
    }
    while (m_products->size() < P)
        m_products->push_back(std::make_unique<CWalzprodukt>());
    // The list runs from product 0 to product m_passCount, so 8 entries mean 7 passes. The early
    // return for an empty snapshot keeps P - 1 from wrapping around.
    m_passCount = static_cast<std::uint16_t>(P - 1);

    for (std::size_t i = 0; i < P; ++i) {
        std::unique_ptr<CWalzprodukt>& slot = (*m_products)[i];
        if (!slot)
            slot = std::make_unique<CWalzprodukt>();
        CWalzprodukt& product = *slot;
        product.SetPlan(this);
        const SCPSnapshot::SPass& entry = snapshot.passes[i];
        // The smaller size keeps j valid in both vectors.
        const int b = static_cast<int>(std::min(entry.sections.size(), entry.params.size()));
        product.SetSize(b);
        for (int j = 0; j < b; ++j) {
            const SCSData& data = entry.sections[static_cast<std::size_t>(j)];
            const SRPParams& params = entry.params[static_cast<std::size_t>(j)];
            CWalzposition* p = product.GetAt(j);
            if (p && p->GetQuerschnitt()) {
                // The records are written below, once every shape is back: a shape change
                // recalculates its column, which would alter passes restored before.
                p->ChangeSectionType(data.type);
                continue;
            }
            std::unique_ptr<CWalzposition> made = CWalzposition::CWalzpositionFromData(params, data);
            if (made->GetQuerschnitt())
                made->GetQuerschnitt()->OverwriteCSdata(data); // with the options of the record
            product.SetPositionAt(j, std::move(made));
        }
    }
    // This must stay a separate loop: positions made above already carry their records, but a
    // later shape change in the same column may have altered them, so they are written again too.
    for (std::size_t i = 0; i < P; ++i) {
        CWalzprodukt& product = *(*m_products)[i];
        const SCPSnapshot::SPass& entry = snapshot.passes[i];
        for (int j = 0; j < product.GetSize(); ++j) {
            CWalzposition* p = product.GetAt(j);
            if (p && p->GetQuerschnitt()) {
                p->GetQuerschnitt()->OverwriteCSdata(entry.sections[static_cast<std::size_t>(j)]);
                p->SetParamsDirect(entry.params[static_cast<std::size_t>(j)]);
            }
        }
    }
    // Linking comes last because products and positions may have been created or replaced above.
    LinkChildren();
}
