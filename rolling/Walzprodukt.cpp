/*
 * Keeps the ordered positions of one rolled product and drops whatever a change to them makes
 * stale. Adding, inserting, replacing, removing or taking a position goes through InvalidateCache,
 * which empties surface slots and drawings, resets the computed contact values and sets dirty bits
 * here and in the plan; change hints end there too, or act on section contours, drawings or dirty
 * bits alone. Lengths, extents and roll segment values are worked out anew at each call. Array
 * slots may be null. A plan, once set, must stay alive until it is replaced or the product is
 * gone, since even the destructor reports to it.
 */
#include "rolling/Walzprodukt.h"

#include "platform/InvalidArgException.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>

IMPLEMENT_SERIAL(CWalzprodukt, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

constexpr unsigned kIgnoredFlags = CACHE_FRONT | CACHE_REAR; // zones: the same surfaces
// The design's front corner radius of a rounded segment: 0.1 mm and more, less round-off.
constexpr double kRoundedCornerDesign = 0.099;
// The place in this table is the slot number in m_surfaces. InvalidateCache relies on the order
// too: it takes slot 1 for the lower product side without a lookup.
constexpr unsigned kSlotFlags[PRODUCT_SURFACE_COUNT] = {CACHE_UPPER_PRODUCT, CACHE_LOWER_PRODUCT, CACHE_UPPER_GROOVE,
                                                        CACHE_LOWER_GROOVE, CACHE_UPPER_DEVELOPED, CACHE_LOWER_DEVELOPED};

int SlotOf(unsigned flags)
{
    // Zone bits go first, then the match must be exact: 0x2A becomes 0x0A, the lower groove in
    // slot 3, while 1 or 2 alone names a whole side and gives -1.
    flags &= ~kIgnoredFlags;
    for (int slot = 0; slot < PRODUCT_SURFACE_COUNT; ++slot)
        if (kSlotFlags[slot] == flags)
            return slot;
    return -1;
}

using Positions = std::vector<std::unique_ptr<CWalzposition>>;

// One parameter summed over positions 1 .. k (k clamped to the last position).
double SumUpTo(const Positions& positions, int k, double SRPParams::*field)
{
    double sum = 0.0;
    // Position 0 is left out of the sum. An empty array gives last = -1 and a sum of 0, and a k
    // past the end stops at the last position: lengths 0, 30, 20 give 50 for k = 2 and for k = 9.
    // Null slots add nothing.
    const int last = std::min(k, static_cast<int>(positions.size()) - 1);
    for (int i = 1; i <= last; ++i)
        if (const CWalzposition* p = positions[static_cast<std::size_t>(i)].get())
            sum += p->GetParams().*field;
    return sum;
}

// The largest value of one cross-section field over the positions with a section; 0 without.
double LargestSectionValue(const Positions& positions, double SCSData::*field)
{
    // Starting at 0 means that a field negative in every section also yields 0.
    double m = 0.0;
    for (const auto& p : positions)
        if (p && p->GetQuerschnitt())
            m = std::max(m, p->GetQuerschnitt()->GetCSdata().*field);
    return m;
}

} // namespace

CWalzprodukt::CWalzprodukt() = default;

std::unique_ptr<CWalzprodukt> CWalzprodukt::CWalzproduktWithPositions(int n, const SRPParams& params,
                                                                       const SCSData& data)
{
    auto product = std::make_unique<CWalzprodukt>();
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<CWalzposition> p = CWalzposition::CWalzpositionFromData(params, data);
        // Position 0 is the starting face, with no stretch before it, so its length and fillet are
        // cleared on a copy of the parameters and set back through SetParams.
        if (i == 0) {
            SRPParams first = p->GetParams();
            first.length = 0.0;
            first.fillet_radius = 0.0;
            p->SetParams(first);
        }
        product->AddPosition(std::move(p));
    }
    return product;
}

std::unique_ptr<CWalzprodukt> CWalzprodukt::CWalzproduktCopy(const CWalzprodukt& other)
{
    auto product = std::make_unique<CWalzprodukt>();
    // Set before the positions are added, so each AddPosition below may still add
    // DIRTY_MASS_CURVES to the copied word and reset the computed contact values.
    product->m_dirty = other.m_dirty;
    product->m_contact = other.m_contact;
    for (const auto& p : other.m_positions)
        product->AddPosition(p ? CWalzposition::CWalzpositionCopy(*p) : nullptr);
    // The caches after the positions, so that adding them does not drop the copies again.
    for (int slot = 0; slot < PRODUCT_SURFACE_COUNT; ++slot)
        if (other.m_surfaces[slot])
            product->m_surfaces[slot] = CGeo::Clone(other.m_surfaces[slot].get());
    for (int i = 0; i < PRODUCT_DRAWING_COUNT; ++i)
        if (other.m_drawings[i])
            product->m_drawings[i] = other.m_drawings[i]->Clone();
    return product;
}

CWalzprodukt::~CWalzprodukt()
{
    // Runs while the positions and the plan link are still there; with a plan set, it marks that
    // plan for a rebuild.
    InvalidateCache(1);
    InvalidateCache(2);
    // From the back, each taken out of the array before it goes, so that its section's
    // invalidations find a consistent product.
    while (!m_positions.empty()) {
        std::unique_ptr<CWalzposition> p = std::move(m_positions.back());
        m_positions.pop_back();
        p.reset();
    }
    for (auto& d : m_drawings)
        d.reset();
}

void CWalzprodukt::SetPlan(CKaliberplan* plan)
{
    m_pPlan = plan;
    // Passing null clears the plan in every position but leaves the links of the sections as they
    // are; the link from position to product is renewed in both cases.
    for (const auto& p : m_positions) {
        if (!p)
            continue;
        p->SetPlan(plan);
        p->SetProduct(this);
        if (plan)
            if (CQuerschnitt* s = p->GetQuerschnitt()) {
                s->SetPlan(plan);
                s->SetPosition(p.get());
            }
    }
}

void CWalzprodukt::CheckIndex(int index) const
{
    if (index < 0 || index >= GetSize())
        AfxThrowInvalidArgException();
}

CWalzposition* CWalzprodukt::GetAt(int index) const
{
    // A valid index can still return null, because SetSize and the setters allow empty slots. The
    // product keeps ownership.
    CheckIndex(index);
    return m_positions[static_cast<std::size_t>(index)].get();
}

void CWalzprodukt::Link(CWalzposition& p)
{
    p.SetProduct(this);
    // Without a plan only the link to the product is made; SetPlan supplies the plan and section
    // links later, so positions may be added before or after the product joins a plan.
    if (m_pPlan) {
        p.SetPlan(m_pPlan);
        if (CQuerschnitt* s = p.GetQuerschnitt()) {
            s->SetPlan(m_pPlan);
            s->SetPosition(&p);
        }
    }
}

int CWalzprodukt::AddPosition(std::unique_ptr<CWalzposition> p)
{
    // Linked while the reference is at hand, before ownership moves into the array. A null p is
    // stored as an empty slot.
    if (p)
        Link(*p);
    m_positions.push_back(std::move(p));
    InvalidateCache(1);
    InvalidateCache(2);
    return GetSize() - 1;
}

void CWalzprodukt::InsertPosition(int index, std::unique_ptr<CWalzposition> p)
{
    // Unlike CheckIndex this admits index == GetSize(), which appends.
    if (index < 0 || index > GetSize())
        AfxThrowInvalidArgException();
    if (p)
        Link(*p);
    m_positions.insert(m_positions.begin() + index, std::move(p));
    InvalidateCache(1);
    InvalidateCache(2);
}

void CWalzprodukt::SetPositionAt(int index, std::unique_ptr<CWalzposition> p)
{
    CheckIndex(index);
    if (p)
        Link(*p);
    // The old position is held back until the new one is in place and the caches are gone, so
    // anything its destruction sets off meets a product that is already consistent.
    std::unique_ptr<CWalzposition> old = std::move(m_positions[static_cast<std::size_t>(index)]);
    m_positions[static_cast<std::size_t>(index)] = std::move(p);
    InvalidateCache(1);
    InvalidateCache(2);
    old.reset();
}

void CWalzprodukt::RemovePositions(int start, int count)
{
    // Tested before the range, so a count of 0 or less does nothing, whatever start is.
    if (count <= 0)
        return;
    // Written as a subtraction so that start + count cannot overflow. With 5 positions, start 3
    // and count 3 gives 3 > 2 and throws; a count above the size makes the right side negative and
    // throws too.
    if (start < 0 || start > GetSize() - count)
        AfxThrowInvalidArgException();
    InvalidateCache(1);
    InvalidateCache(2);
    std::vector<std::unique_ptr<CWalzposition>> removed;
    // The positions are moved out first and the emptied slots erased, so the array has its final
    // size before the first position is destroyed. They are then destroyed from the back, as in
    // the destructor.
    for (int i = 0; i < count; ++i)
        removed.push_back(std::move(m_positions[static_cast<std::size_t>(start + i)]));
    m_positions.erase(m_positions.begin() + start, m_positions.begin() + start + count);
    while (!removed.empty())
        removed.pop_back();
}

std::unique_ptr<CWalzposition> CWalzprodukt::TakePosition(int index)
{
    CheckIndex(index);
    InvalidateCache(1);
    InvalidateCache(2);
    std::unique_ptr<CWalzposition> p = std::move(m_positions[static_cast<std::size_t>(index)]);
    m_positions.erase(m_positions.begin() + index);
    // The caller now owns the position, so its link back to this product is cut; the plan link is
    // not touched here.
    if (p)
        p->SetProduct(nullptr);
    return p;
}

void CWalzprodukt::SetSize(int n)
{
    // When n equals the size, RemovePositions gets a count of 0 and returns; a negative n reaches
    // it as a negative start and throws.
    if (n > GetSize())
        m_positions.resize(static_cast<std::size_t>(n));
    else
        RemovePositions(n, GetSize() - n);
}

int CWalzprodukt::IndexOf(const CWalzposition* p) const
{
    for (std::size_t i = 0; i < m_positions.size(); ++i)
        if (p && m_positions[i].get() == p)
            return static_cast<int>(i);
    return -1;
}

const SCSData& CWalzprodukt::GetSectionData(int index) const
{
    const CWalzposition* p = GetAt(index);
    // An empty slot or a position without a section throws just like a bad index, so callers must
    // know that the section exists.
    if (!p || !p->GetQuerschnitt())
        AfxThrowInvalidArgException();
    return p->GetQuerschnitt()->GetCSdata();
}

int CWalzprodukt::FindBestMatch(const CWalzposition& p) const
{
    int best = -1;
    int bestScore = 0;
    // Running from the back with a strict comparison lets the higher index win a tie: scores 4, 2,
    // 2 give index 2. The best < 0 test admits the first candidate whatever its score, and an
    // array of null slots gives -1.
    for (int i = GetSize() - 1; i >= 0; --i) {
        const CWalzposition* candidate = m_positions[static_cast<std::size_t>(i)].get();
        if (!candidate)
            continue;
        const int score = candidate->DifferenceScore(p);
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

bool CWalzprodukt::IsLastProduct() const
{
    return m_pPlan && m_pPlan->GetLastProduct() == this;
}

CGeo* CWalzprodukt::GetCachedGeometry(unsigned flags) const
{
    const int slot = SlotOf(flags);
    // The pointer is only lent: the next InvalidateCache or SetCachedGeometry for this slot
    // destroys the surface behind it.
    return slot < 0 ? nullptr : m_surfaces[slot].get();
}

void CWalzprodukt::SetCachedGeometry(unsigned flags, std::unique_ptr<CGeo> surface)
{
    const int slot = SlotOf(flags);
    // For a combination without a slot the surface is destroyed on return. Storing one changes
    // neither the drawings nor the dirty bits.
    if (slot >= 0)
        m_surfaces[slot] = std::move(surface);
}

void CWalzprodukt::InvalidateCache(unsigned flags)
{
    // Works on one slot per call. A whole side calls itself for all its slots but the last and
    // handles that one here: 2 clears slots 2, 3 and 4 by recursion, then goes on as 0x10A with
    // slot 5. A combination without a slot returns before anything is changed or marked.
    flags &= ~kIgnoredFlags;
    int slot = -1;
    unsigned drawings = flags;
    if (flags == CACHE_GROOVE) {
        InvalidateCache(CACHE_UPPER_GROOVE);
        InvalidateCache(CACHE_LOWER_GROOVE);
        InvalidateCache(CACHE_UPPER_DEVELOPED);
        flags = CACHE_LOWER_DEVELOPED;
        drawings = flags;
    }
    if (flags == CACHE_PRODUCT) {
        InvalidateCache(CACHE_UPPER_PRODUCT);
        // SlotOf knows no slot for the bare product bit, so the lower side's slot is set directly;
        // flags stays 1, which still satisfies the CACHE_PRODUCT test below.
        slot = 1;
        drawings = CACHE_LOWER_PRODUCT;
    } else {
        slot = SlotOf(flags);
        if (slot < 0)
            return;
    }
    m_surfaces[slot].reset();
    FreeDrawings(drawings);
    m_contact.ResetComputed();
    // Product changes also mark this product's mass curves as stale; groove changes mark the plan
    // alone. Either way the plan's tools no longer count as built.
    if (flags & CACHE_PRODUCT) {
        m_dirty |= DIRTY_MASS_CURVES;
        if (m_pPlan) {
            m_pPlan->AddDirty(DIRTY_GEOMETRY | DIRTY_PRODUCTS);
            m_pPlan->SetToolsBuilt(false);
        }
    }
    if ((flags & CACHE_GROOVE) && m_pPlan) {
        m_pPlan->AddDirty(DIRTY_TOOLS | DIRTY_GEOMETRY);
        m_pPlan->SetToolsBuilt(false);
    }
}

void CWalzprodukt::FreeDrawings(unsigned flags)
{
    // The product bit decides alone: key 5 (1|4) frees the two product drawings and returns before
    // its bit 4 could free tool drawings.
    if (flags & CACHE_PRODUCT) {
        m_drawings[PRODUCT_SCALED_DRAWING].reset();
        m_drawings[PRODUCT_DRAWING].reset();
        return;
    }
    if (flags & CACHE_LOWER) {
        m_drawings[PRODUCT_TOOL_DRAWING_8].reset();
        m_drawings[PRODUCT_FRONT_VIEW_8].reset();
    }
    if (flags & CACHE_UPPER) {
        m_drawings[PRODUCT_TOOL_DRAWING_4].reset();
        m_drawings[PRODUCT_FRONT_VIEW_4].reset();
    }
}

void CWalzprodukt::FreeFrontViewDrawings()
{
    m_drawings[PRODUCT_FRONT_VIEW_8].reset();
    m_drawings[PRODUCT_FRONT_VIEW_4].reset();
}

void CWalzprodukt::InvalidateGeometry(int kind, int index)
{
    // Turns a hint into the narrowest drop that covers it. Hints for the whole product pass -1 on,
    // those for a single position pass index; unlisted kinds do nothing.
    switch (kind) {
    case CP_FRONT_VIEWS: FreeFrontViewDrawings(); break;
    case CP_PRODUCT_TOOLS:
    case CP_ALL_TOOLS: InvalidateCache(2); break;
    case CP_PRODUCT_SIDES:
    case CP_ALL_PRODUCT_SIDES: InvalidateProductSide(-1); break;
    case CP_COLUMN_PRODUCT_SIDE:
    case CP_POSITION_PRODUCT_SIDE: InvalidateProductSide(index); break;
    case CP_PRODUCT_GROOVES:
    case CP_ALL_GROOVES:
        for (const auto& p : m_positions)
            if (p && p->GetQuerschnitt())
                p->GetQuerschnitt()->InvalidateToolContour();
        break;
    case CP_POSITION_TOOL_SIDE: InvalidateToolSide(index); break;
    case CP_TOOL_GEOMETRY:
        if (m_pPlan) {
            m_pPlan->AddDirty(DIRTY_GEOMETRY | DIRTY_TOOLS);
            m_pPlan->SetToolsBuilt(false);
        }
        break;
    case CP_SECTION_POSITIONS: m_dirty |= DIRTY_SECTION_POSITIONS; break;
    case CP_PASS_CACHES:
        // The plan's last product keeps its caches on this hint; CP_PRODUCT_CACHES drops them for
        // any product.
        if (IsLastProduct())
            break;
        InvalidateCache(1);
        InvalidateCache(2);
        break;
    case CP_PRODUCT_CACHES:
        InvalidateCache(1);
        InvalidateCache(2);
        break;
    case CP_REFRESH:
    case CP_REDUCTION: m_dirty |= DIRTY_REFRESH; break;
    case CP_FP_COLUMN:
    case CP_FP_GEOMETRY:
        if (m_pPlan)
            m_pPlan->OnFinishedProductChanged(kind, index);
        break;
    default: break;
    }
}

void CWalzprodukt::InvalidateProductSide(int index)
{
    const auto drop = [](CWalzposition* p) {
        if (p && p->GetQuerschnitt()) {
            p->GetQuerschnitt()->InvalidateProductContour();
            p->GetQuerschnitt()->InvalidateToolContour();
        }
    };
    if (index >= 0) {
        drop(GetAt(index));
        return;
    }
    // Each section's invalidation would drop this product's caches and look up its pass again;
    // for the whole product that is done once, after the sections (the drops are independent
    // resets, so the order does not matter). A section held by a position of another product
    // goes the full way.
    const int pass = m_pPlan ? m_pPlan->GetPassIndex(this) : -1;
    bool dropped = false;
    for (std::size_t i = 0; i < m_positions.size(); ++i) {
        CWalzposition* p = m_positions[i].get();
        CQuerschnitt* section = p ? p->GetQuerschnitt() : nullptr;
        if (!section)
            continue;
        // The shortcut below clears only this product's caches, so it holds only while section,
        // position and product point at one another.
        if (section->GetPosition() != p || p->GetProduct() != this) {
            drop(p);
            continue;
        }
        section->DropContoursOfSection();
        // The next pass's tool at this position is milled against this groove.
        if (m_pPlan)
            m_pPlan->DropNextPassTool(pass, static_cast<int>(i));
        dropped = true;
    }
    // With no section handled by the shortcut, the product's surfaces and drawings are not touched
    // here.
    if (dropped) {
        InvalidateCache(CACHE_UPPER_PRODUCT);
        InvalidateCache(CACHE_LOWER_PRODUCT);
        InvalidateCache(2);
    }
}

void CWalzprodukt::InvalidateToolSide(int index)
{
    const auto drop = [](CWalzposition* p) {
        if (p && p->GetQuerschnitt())
            p->GetQuerschnitt()->InvalidateToolContour();
    };
    if (index >= 0) {
        drop(GetAt(index));
        return;
    }
    for (const auto& p : m_positions)
        drop(p.get());
}

void CWalzprodukt::InvalidatePositionCaches(int index)
{
    if (index >= 0) {
        // GetAt throws for an index past the end; an empty slot is skipped.
        if (CWalzposition* p = GetAt(index))
            p->InvalidateGeometry(2);
        return;
    }
    for (const auto& p : m_positions)
        if (p)
            p->InvalidateGeometry(2);
}

int CWalzprodukt::SetInitialContact(const SICData& d)
{
    SICData& c = m_contact;
    // Exact comparison without tolerance: the smallest difference counts as a change, and a NaN
    // never equals itself, so such a record is stored again each time.
    const auto same = [](double a, double b) { return a == b; };
    if (same(d.extra_angle, c.extra_angle) && same(d.extra_gap, c.extra_gap) &&
        same(d.contact_segment_angle, c.contact_segment_angle) && same(d.front_stop, c.front_stop) &&
        same(d.back_stop, c.back_stop) && same(d.contact_roll_radius, c.contact_roll_radius) &&
        d.use_external_geometry == c.use_external_geometry && d.contact_point_a == c.contact_point_a &&
        d.contact_point_b == c.contact_point_b && d.external_geometry_file == c.external_geometry_file)
        return 1;
    c.reserved_int = d.reserved_int;
    c.use_external_geometry = d.use_external_geometry;
    bool contactChanged = false;
    // Only the three values copied through this helper call for a rebuild. A new front_stop marks
    // tools and geometry here and in the plan; a new back_stop alone is stored and returns 0
    // without marking anything.
    const auto copyMarking = [&contactChanged](double& field, double value) {
        if (!(field == value)) {
            field = value;
            contactChanged = true;
        }
    };
    copyMarking(c.extra_angle, d.extra_angle);
    copyMarking(c.contact_segment_angle, d.contact_segment_angle);
    copyMarking(c.front_stop, d.front_stop);
    c.extra_gap = d.extra_gap;
    c.back_stop = d.back_stop;
    c.contact_roll_radius = d.contact_roll_radius;
    c.contact_point_a = d.contact_point_a;
    c.contact_point_b = d.contact_point_b;
    c.external_geometry_file = d.external_geometry_file;
    if (contactChanged) {
        if (m_pPlan) {
            m_pPlan->AddDirty(DIRTY_GEOMETRY | DIRTY_TOOLS);
            m_pPlan->SetToolsBuilt(false);
        }
        m_dirty |= DIRTY_TOOLS | DIRTY_GEOMETRY;
    }
    return 0;
}

double CWalzprodukt::LengthUpTo(int k) const { return SumUpTo(m_positions, k, &SRPParams::length); }

// An empty product asks for k = -1 and gets 0.
double CWalzprodukt::TotalLength() const { return LengthUpTo(GetSize() - 1); }

double CWalzprodukt::ImpressionLengthUpTo(int k) const
{
    return SumUpTo(m_positions, k, &SRPParams::impression_length);
}

double CWalzprodukt::MaxSectionValue() const { return LargestSectionValue(m_positions, &SCSData::max_half_height); }

double CWalzprodukt::MaxSectionValue2() const { return LargestSectionValue(m_positions, &SCSData::half_width); }

bool CWalzprodukt::HasOnlyPlainSections() const
{
    // Any bit of the asymmetric mask in one section is enough for false; empty slots and positions
    // without a section count as plain, so an empty product gives true.
    for (const auto& p : m_positions)
        if (p && p->GetQuerschnitt() && (p->GetQuerschnitt()->GetType() & SECTION_ASYMMETRIC_MASK))
            return false;
    return true;
}

int CWalzprodukt::PassIndex() const { return m_pPlan ? m_pPlan->GetPassIndex(this) : -1; }

int CWalzprodukt::GetSegmentIndex() const
{
    if (!m_pPlan)
        return 0;
    const int pass = PassIndex();
    const int pre = m_pPlan->GetPrePassCount();
    int segment = 0;
    // Passes up to the last pre-pass share segment 0. With no pre-passes, pass 1 gets segment 0
    // and pass 3 gets segment 2; with two, passes 1 and 2 get 0 and pass 3 gets 1. The clamp keeps
    // the result a valid index into the segment arrays of the roll dimensions.
    if (pass <= 0)
        segment = 0;
    else if (pre == 0)
        segment = pass - 1;
    else
        segment = pass > pre ? pass - pre : 0;
    return std::clamp(segment, 0, ROLL_SEGMENT_COUNT - 1);
}

bool CWalzprodukt::HasSegmentCornerRadius() const
{
    // Throws where GetHalfSegmentWidth and GetToolSegmentLength return 0, because false would
    // wrongly read as a sharp corner.
    if (!m_pPlan || !m_pPlan->GetRollDimensions())
        AfxThrowInvalidArgException();
    return m_pPlan->GetRollDimensions()->GetData().front_corner_radius[GetSegmentIndex()] > kRoundedCornerDesign;
}

double CWalzprodukt::GetHalfSegmentWidth() const
{
    if (!m_pPlan || !m_pPlan->GetRollDimensions())
        return 0.0;
    return 0.5 * m_pPlan->GetRollDimensions()->GetData().segment_width[GetSegmentIndex()];
}

double CWalzprodukt::GetToolSegmentLength() const
{
    if (!m_pPlan || !m_pPlan->GetRollDimensions())
        return 0.0;
    const STDData& r = m_pPlan->GetRollDimensions()->GetData();
    const int s = GetSegmentIndex();
    // Radius times angle, so segment_angle has to be in radians here.
    const double arc = r.outer_diameter * 0.5 * r.segment_angle[s];
    const int n = GetSize();
    double length = ImpressionLengthUpTo(n - 1);
    // The groove starts at position 1, so the impression leading up to it is taken off the sum:
    // impressions 0, 10, 60, 70 give 140 - 10 = 130.
    if (n >= 2 && m_positions[1])
        length -= m_positions[1]->GetParams().impression_length;
    // The segment's arc counts only when it exceeds the groove by more than 0.1; otherwise the
    // groove length is used. For a groove of 130, an arc of 150 gives 150 and an arc of 130.05
    // gives 130.
    return arc > length + 0.1 ? arc : length;
}
