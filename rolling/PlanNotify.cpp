// The plan's change notification: each hint becomes the smallest invalidation of cached
// geometry and drawings plus the dirty bits the background rebuild reads; the owner hears of
// it last.
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"

#include <algorithm>
#include <cassert>

namespace {

// The rebuild-loop iteration running on this thread, if any.
struct SLoopIteration {
    CKaliberplan::CHintDeferral* deferral = nullptr;
    int product = -1;
};
// One per thread, so loop iterations running side by side each find their own record. A null
// deferral means that this thread is outside any iteration.
thread_local SLoopIteration t_iteration;

// Hints whose invalidation stays inside the product they name.
[[maybe_unused]] bool StaysInProduct(CPChangeHint hint)
{
    switch (hint) {
    case CP_PRODUCT_TOOLS:
    case CP_PRODUCT_SIDES:
    case CP_PRODUCT_GROOVES:
    case CP_POSITION_TOOL_SIDE:
    case CP_POSITION_PRODUCT_SIDE:
    case CP_SECTION_POSITIONS:
    case CP_PRODUCT_CACHES:
        return true;
    default:
        return false;
    }
}

// Hints the plan itself does nothing with (ApplyHint's default).
[[maybe_unused]] bool OnlyForTheOwner(CPChangeHint hint)
{
    return hint == CP_VALUES || hint == 2 || hint == 11 || hint == 15 || hint == CP_SHEET_LAYOUT;
}

} // namespace

// Keeps one record per product, so no iteration writes into another's. A negative product count
// gives no records.
CKaliberplan::CHintDeferral::CHintDeferral(CKaliberplan& plan, int products)
    : m_plan(plan), m_iterations(static_cast<std::size_t>(std::max(products, 0)))
{
    // Only the outermost deferral sees depth 0 and pins; a nested one leaves the pins alone, both
    // here and on release.
    m_pins = m_plan.m_deferralDepth++ == 0;
    if (m_pins)
        m_plan.PinCrestReferences(true);
}

// Releases the pins if Replay hasn't, then leaves the depth. Hints that were never replayed are
// lost with the records.
CKaliberplan::CHintDeferral::~CHintDeferral()
{
    ReleasePins();
    --m_plan.m_deferralDepth;
}

// May be called twice: clearing m_pins makes the destructor's call after Replay do nothing.
void CKaliberplan::CHintDeferral::ReleasePins()
{
    if (m_pins)
        m_plan.PinCrestReferences(false);
    m_pins = false;
}

// Visits the sections present at the time of the call, so a section exchanged between pinning and
// unpinning would get one without the other.
void CKaliberplan::PinCrestReferences(bool pin)
{
    ForEachPass([pin](CWalzprodukt* product) {
        for (int j = 0; product && j < product->GetSize(); ++j)
            if (CWalzposition* p = product->GetAt(j))
                if (CQuerschnitt* section = p->GetQuerschnitt()) {
                    if (pin)
                        section->PinCrestReference();
                    else
                        section->UnpinCrestReference();
                }
    });
}

// Marks this thread as working on one product until the object goes. The destructor clears the
// mark rather than restoring an earlier one, so iterations must not nest on a thread.
CKaliberplan::CHintDeferral::CIteration::CIteration(CHintDeferral& deferral, int product)
{
    t_iteration = {&deferral, product};
}

CKaliberplan::CHintDeferral::CIteration::~CIteration() { t_iteration = {}; }

// Must run outside any iteration of this plan: there, SetToolsBuilt and DropNextPassTool would
// write back into the records being walked. All plan state is merged first, so the owner hears its
// first hint with every flag and cache drop in place.
void CKaliberplan::CHintDeferral::Replay()
{
    // The loop is over: what the owner does on hearing reads the plan live.
    ReleasePins();
    for (SIteration& it : m_iterations) {
        m_plan.m_dirty |= it.dirty;
        if (it.toolsUnbuilt)
            m_plan.SetToolsBuilt(false);
        for (const auto& [pass, index] : it.neighbourTools)
            m_plan.DropNextPassTool(pass, index);
        it.dirty = 0;
        it.toolsUnbuilt = false;
        it.neighbourTools.clear();
    }
    // Goes by product index, so the owner hears the same order no matter which iteration finished
    // first.
    if (m_plan.m_pOwner)
        for (const SIteration& it : m_iterations)
            for (const auto& [hint, pass, position] : it.hints)
                m_plan.m_pOwner->OnPlanChanged(hint, pass, position);
    // Cleared only after the owner has heard everything, so a second Replay sends nothing twice.
    for (SIteration& it : m_iterations)
        it.hints.clear();
}

// Null when the thread is in no iteration or in one of another plan; callers then write to the
// plan directly. A product index outside the deferral's count throws from at().
CKaliberplan::CHintDeferral::SIteration* CKaliberplan::LoopIteration()
{
    if (!t_iteration.deferral || &t_iteration.deferral->m_plan != this)
        return nullptr;
    return &t_iteration.deferral->m_iterations.at(static_cast<std::size_t>(t_iteration.product));
}

// Inside an iteration the bits collect in its own record, since m_dirty is shared by all products.
void CKaliberplan::AddDirty(std::uint32_t bits)
{
    if (CHintDeferral::SIteration* it = LoopIteration())
        it->dirty |= bits;
    else
        m_dirty |= bits;
}

void CKaliberplan::SetToolsBuilt(bool built)
{
    // Only the change to unbuilt is deferred; a true is stored in the plan at once, even inside an
    // iteration.
    if (CHintDeferral::SIteration* it = built ? nullptr : LoopIteration())
        it->toolsUnbuilt = true;
    else
        m_toolsBuilt.store(built ? 1 : 0);
}

// The position at the same index in the next pass belongs to another iteration, so inside a loop
// its drop is only noted and Replay carries it out. A negative pass or index, or a next pass that
// is too short, is ignored.
void CKaliberplan::DropNextPassTool(int pass, int index)
{
    if (pass < 0 || index < 0)
        return;
    if (CHintDeferral::SIteration* it = LoopIteration()) {
        it->neighbourTools.emplace_back(pass, index);
        return;
    }
    const CWalzprodukt* next = GetProduct(pass + 1);
    if (next && index < next->GetSize())
        if (CWalzposition* neighbour = next->GetAt(index))
            neighbour->InvalidateGeometry(2);
}

void CKaliberplan::NotifyChange(CPChangeHint hint, int pass, int position)
{
    if (t_iteration.deferral && &t_iteration.deferral->m_plan == this) {
        // Another product's caches, or the plan's own flags, belong to other iterations.
        assert(OnlyForTheOwner(hint) || (StaysInProduct(hint) && pass == t_iteration.product));
        // The product's own caches are dropped at once, because this iteration may go on to read
        // them; only the owner's call waits for Replay.
        ApplyHint(hint, pass, position);
        LoopIteration()->hints.emplace_back(hint, pass, position);
        return;
    }
    ApplyHint(hint, pass, position);
    if (m_pOwner)
        m_pOwner->OnPlanChanged(hint, pass, position);
}

// Some cases write m_dirty and m_toolsBuilt directly, past AddDirty and SetToolsBuilt. Such hints
// must therefore not be sent from inside a loop iteration, which NotifyChange asserts.
void CKaliberplan::ApplyHint(CPChangeHint hint, int pass, int position)
{
    const auto all = [this](auto visit) {
        if (m_products)
            for (const auto& product : *m_products)
                if (product)
                    visit(*product);
    };
    switch (hint) {
    case CP_FRONT_VIEWS:
    case CP_ALL_TOOLS:
    case CP_ALL_GROOVES:
    case CP_ALL_PRODUCT_SIDES:
    case CP_PASS_CACHES: // the finished product keeps its caches (InvalidateGeometry)
        all([&](CWalzprodukt& p) { p.InvalidateGeometry(hint, -1); });
        break;
    case CP_COLUMN_PRODUCT_SIDE: all([&](CWalzprodukt& p) { p.InvalidateGeometry(hint, position); }); break;
    case CP_POSITION_TOOLS: all([](CWalzprodukt& p) { p.InvalidatePositionCaches(-1); }); break;
    case CP_PRODUCT_TOOLS:
    case CP_PRODUCT_SIDES:
    case CP_PRODUCT_GROOVES:
    case CP_POSITION_TOOL_SIDE:
    case CP_POSITION_PRODUCT_SIDE:
    case CP_SECTION_POSITIONS:
    case CP_PRODUCT_CACHES:
        if (CWalzprodukt* product = GetProduct(pass))
            product->InvalidateGeometry(hint, position);
        break;
    case CP_TOOL_GEOMETRY:
        m_dirty |= DIRTY_TOOLS | DIRTY_GEOMETRY;
        m_toolsBuilt = 0;
        break;
    case CP_REFRESH: m_dirty |= DIRTY_REFRESH; break;
    case CP_REDUCTION:
        // A changed reduction redistributes its column at once; the column's own setters
        // send further hints, which nest here.
        m_dirty |= DIRTY_REFRESH;
        // Runs before NotifyChange reaches the owner, so the owner hears the nested hints first
        // and this one after them.
        RecalcPasses(position);
        break;
    case CP_FP_COLUMN:
    case CP_FP_GEOMETRY:
        if (CWalzprodukt* last = GetLastProduct())
            last->InvalidateGeometry(hint, position);
        break;
    case CP_STOCK_SHAPE: ApplyStockShape(); break;
    case CP_DRAWING_SCALES:
        all([](CWalzprodukt& p) {
            p.FreeDrawings(CACHE_PRODUCT);
            p.FreeDrawings(CACHE_GROOVE | CACHE_HALVES);
            for (int i = 0; i < p.GetSize(); ++i)
                if (CWalzposition* position = p.GetAt(i))
                    position->FreeDrawings();
        });
        break;
    case CP_FLASH_RADII: FillDefaultFlashRadius(); break;
    default: break; // 0, 2, 11, 15, 28 and unknown kinds concern only the owner
    }
}

// True if every hint is in the list below, so an empty set gives true too. A new hint kind counts
// as not plain until it is added here.
bool CKaliberplan::DropsOnlyWholeProducts(const CPHintPairs& hints)
{
    bool plain = true;
    hints.ForEach([&plain](CPChangeHint hint, int) {
        switch (hint) {
        case CP_VALUES:
        case CP_PRODUCT_TOOLS:
        case CP_PRODUCT_SIDES:
        case CP_PRODUCT_CACHES:
        case CP_PASS_CACHES: break;
        default: plain = false; break;
        }
    });
    return plain;
}

// Three positions with the same hint and pass cause one ApplyHint but three calls to the owner.
// The invalidation gets the first change's position, so a hint whose effect depends on its
// position would reach only that one.
void CKaliberplan::NotifyStoredChanges(const std::vector<SPositionHints>& changes)
{
    // A drop repeated with nothing built in between drops nothing more: one application stands
    // for every position (a whole product's lengths would otherwise drop its sides per position).
    CPHintPairs all;
    for (const SPositionHints& change : changes)
        change.hints.ForEach([&all](CPChangeHint hint, int pass) { all.Add(hint, pass); });
    // The check guards front(), which must not be called on an empty vector.
    if (!changes.empty())
        all.ForEach([&](CPChangeHint hint, int pass) { ApplyHint(hint, pass, changes.front().position); });
    if (m_pOwner)
        for (const SPositionHints& change : changes)
            change.hints.ForEach(
                [&](CPChangeHint hint, int pass) { m_pOwner->OnPlanChanged(hint, pass, change.position); });
}

void CKaliberplan::ApplyStockShape()
{
    const CWalzprodukt* last = GetLastProduct();
    if (!m_products || !m_stock || !last)
        return;
    // The two first positions of every product and the whole stock product take the stock's
    // shape; each real change sends its column's reduction hint.
    const std::uint32_t shape = m_stock->GetData().shape;
    const int n = last->GetSize();
    for (std::size_t j = 0; j < m_products->size(); ++j) {
        CWalzprodukt* product = (*m_products)[j].get();
        // With six positions in the last product, product 0 changes positions 0 to 5 and every
        // other product just 0 and 1, or fewer if it is shorter.
        for (int k = 0; product && k < n && k < product->GetSize(); ++k)
            if (k <= 1 || j == 0)
                if (CWalzposition* p = product->GetAt(k))
                    p->ChangeSectionType(shape);
    }
    // Comes once, after every section has its new shape, not once per changed position.
    DistributeStockArea();
}

// Writes the rolls' default radius, without notifying, into each section whose radii were not set
// by hand.
void CKaliberplan::FillDefaultFlashRadius()
{
    if (!m_products || !m_rolls)
        return;
    const double radius = m_rolls->GetData().default_flash_corner_radius;
    for (const auto& product : *m_products)
        for (int i = 0; product && i < product->GetSize(); ++i) {
            const CWalzposition* p = product->GetAt(i);
            CQuerschnitt* section = p ? p->GetQuerschnitt() : nullptr;
            if (!section || section->GetCSdata().flash_radii_set != 0)
                continue;
            // The flag stays 0 in the copy, so a later change of the default reaches these
            // sections again.
            SCSData data = section->GetCSdata();
            data.flash_corner_radius_front = radius;
            data.flash_corner_radius_rear = radius;
            section->SetCSdata(data, 0);
        }
}
