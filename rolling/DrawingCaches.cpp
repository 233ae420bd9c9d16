// The drawing caches of positions and products: built through the installed drawing builder on
// the first request after an invalidation, cold copies scaled from the warm drawing
// (CWalzposition, CWalzprodukt; see Walzposition.h, Walzprodukt.h, DrawingBuilder.h).
//
// The rebuild fills these from a parallel loop, one product per iteration: a request touches
// only its own product's and positions' caches and reads the plan.

#include "rolling/DrawingBuilder.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <atomic>

namespace {

// The static is built on the first call, so a builder can be installed while other files are still
// initialising their own statics. The atomic makes store and load safe against each other, and
// each load takes a share of the ownership.
std::atomic<std::shared_ptr<CDrawingBuilder>>& Installed()
{
    static std::atomic<std::shared_ptr<CDrawingBuilder>> builder;
    return builder;
}

// The cold copy of a warm drawing: copied, scaled, flagged.
std::unique_ptr<CCachedDrawing> ColdCopy(const CCachedDrawing& warm, double scale)
{
    // Scaling works on the clone, so the warm drawing keeps its size in its own slot and can serve
    // later requests.
    std::unique_ptr<CCachedDrawing> cold = warm.Clone();
    cold->Scale(scale);
    cold->SetColdFlag(1);
    return cold;
}

} // namespace

void SetDrawingBuilder(std::shared_ptr<CDrawingBuilder> builder) { Installed().store(std::move(builder)); }

std::shared_ptr<CDrawingBuilder> GetDrawingBuilder() { return Installed().load(); }

double CWalzprodukt::ColdScale() const
{
    if (!m_pPlan)
        return 1.0;
    return 1.0 / m_pPlan->ThermalFactor(m_pPlan->GetPassIndex(this)); // the factor counts N = 0 as 1
}

// Cold drawings come from the warm one, so a cold request on empty caches fills both slots and a
// later warm request finds its drawing ready. The layout counts only while a drawing is built; a
// filled slot is returned whatever layout is passed. The pointer stays owned by the position, so
// callers must not delete it or keep it past an invalidation.
CCachedDrawing* CWalzposition::GetTemplate(const STemplateLayout& layout, bool cold)
{
    if (cold && m_drawings[POSITION_SCALED_PRODUCT_TEMPLATE])
        return m_drawings[POSITION_SCALED_PRODUCT_TEMPLATE].get();
    if (!m_drawings[POSITION_PRODUCT_TEMPLATE]) {
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        if (!builder || !m_section)
            return nullptr;
        // The contour update has to come before the test, because product_valid is read from the
        // section's record as the update leaves it.
        m_section->UpdateProductContour();
        if (m_section->GetCSdata().product_valid != 1)
            return nullptr; // nothing to draw
        std::unique_ptr<CCachedDrawing> warm = builder->BuildPositionTemplate(*this, 1, layout);
        if (!warm)
            return nullptr;
        warm->SetColdFlag(0);
        m_drawings[POSITION_PRODUCT_TEMPLATE] = std::move(warm);
    }
    if (!cold)
        return m_drawings[POSITION_PRODUCT_TEMPLATE].get();
    // A position without a product has no thermal factor to ask for, so its cold copy gets scale
    // 1.
    const double scale = m_pProduct ? m_pProduct->ColdScale() : 1.0;
    m_drawings[POSITION_SCALED_PRODUCT_TEMPLATE] = ColdCopy(*m_drawings[POSITION_PRODUCT_TEMPLATE], scale);
    return m_drawings[POSITION_SCALED_PRODUCT_TEMPLATE].get();
}

// Works like the warm half of GetTemplate, but on the groove contour and groove_valid; there is no
// cold variant. A null from the builder leaves the slot empty, so the next request tries again.
CCachedDrawing* CWalzposition::GetToolTemplate(const STemplateLayout& layout)
{
    if (!m_drawings[POSITION_TOOL_TEMPLATE]) {
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        if (!builder || !m_section)
            return nullptr;
        m_section->UpdateToolContour();
        if (m_section->GetCSdata().groove_valid != 1)
            return nullptr;
        m_drawings[POSITION_TOOL_TEMPLATE] = builder->BuildPositionTemplate(*this, 2, layout);
    }
    return m_drawings[POSITION_TOOL_TEMPLATE].get();
}

// The same two-slot scheme as CWalzposition::GetTemplate, one level up: a product without
// positions gives null, and the geometry is brought up to date before the builder reads it.
CCachedDrawing* CWalzprodukt::GetProductDrawing(const STemplateLayout& layout, bool cold)
{
    if (cold && m_drawings[PRODUCT_SCALED_DRAWING])
        return m_drawings[PRODUCT_SCALED_DRAWING].get();
    if (!m_drawings[PRODUCT_DRAWING]) {
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        if (!builder || GetSize() == 0)
            return nullptr;
        UpdateGeometry();
        std::unique_ptr<CCachedDrawing> warm = builder->BuildProductDrawing(*this, layout);
        if (!warm)
            return nullptr;
        warm->SetColdFlag(0);
        m_drawings[PRODUCT_DRAWING] = std::move(warm);
    }
    if (!cold)
        return m_drawings[PRODUCT_DRAWING].get();
    m_drawings[PRODUCT_SCALED_DRAWING] = ColdCopy(*m_drawings[PRODUCT_DRAWING], ColdScale());
    return m_drawings[PRODUCT_SCALED_DRAWING].get();
}

// Bit 8 alone picks the slot, and flags without it use the other one. The checks run only while
// the slot is empty; a cached drawing is returned without asking for plan, builder or surface.
CCachedDrawing* CWalzprodukt::GetToolDrawing(const STemplateLayout& layout, unsigned flags)
{
    const ProductDrawing slot = (flags & 8) ? PRODUCT_TOOL_DRAWING_8 : PRODUCT_TOOL_DRAWING_4;
    if (!m_drawings[slot]) {
        if (!m_pPlan || m_pPlan->GetPassIndex(this) == 0)
            return nullptr; // the stock product has no tool
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        if (!builder)
            return nullptr;
        UpdateGeometry();
        // The surface must exist before the builder runs, since the builder draws it. The surface
        // cache gets the low 16 bits of the flags, the builder all of them.
        if (!EnsureCachedSurface(static_cast<int>(flags & 0xFFFF)))
            return nullptr; // too few positions for a groove surface
        m_drawings[slot] = builder->BuildToolDrawing(*this, flags, layout);
    }
    return m_drawings[slot].get();
}

// Follows GetToolDrawing with its own pair of slots, but without the test for plan and pass index;
// here only a missing builder or surface ends the request early.
CCachedDrawing* CWalzprodukt::GetDrawing(const STemplateLayout& layout, unsigned flags)
{
    const ProductDrawing slot = (flags & 8) ? PRODUCT_FRONT_VIEW_8 : PRODUCT_FRONT_VIEW_4;
    if (!m_drawings[slot]) {
        const std::shared_ptr<CDrawingBuilder> builder = GetDrawingBuilder();
        if (!builder)
            return nullptr;
        UpdateGeometry();
        if (!EnsureCachedSurface(static_cast<int>(flags & 0xFFFF)))
            return nullptr;
        m_drawings[slot] = builder->BuildFrontView(*this, flags, layout);
    }
    return m_drawings[slot].get();
}
