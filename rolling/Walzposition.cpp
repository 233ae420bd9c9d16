/*
 * Keeps a rolling position's process values, its cross-section and the objects derived from them
 * consistent when any of them changes. Parameter changes run through StoreParams, which validates
 * field by field and collects change hints; SetParams then sends those hints to the plan.
 * Replacing a section moves the observer registration and the plan and position links from the old
 * section to the new one. The invalidation methods at the end drop cached drawings and surfaces by
 * side, or all together when the section changes. The comparison methods only read: one is an
 * exact test, the other a weighted score.
 */
#include "rolling/Walzposition.h"

#include "geometry/core/Tolerances.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <cmath>
#include <cstring>

IMPLEMENT_SERIAL(CWalzposition, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

constexpr double kMinLength = 4.0;              // of every position after the first
constexpr double kFilletChangeTolerance = tol::kContour; // the effective fillets are recomputed often
constexpr int kValueCount = 16;

// AllFinite and SameRecord copy the front of SRPParams as a plain array of doubles. This holds
// only while exactly sixteen doubles come before reduction_linked, so a double added there must
// raise kValueCount as well.
static_assert(sizeof(double) * kValueCount == offsetof(SRPParams, reduction_linked));

bool AllFinite(const SRPParams& p)
{
    double values[kValueCount];
    std::memcpy(values, &p, sizeof values);
    for (const double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Exact comparison of the sixteen values and the four bytes; a NaN differs from everything.
bool SameRecord(const SRPParams& a, const SRPParams& b)
{
    double x[kValueCount];
    double y[kValueCount];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    // Written as a negated equality so that a NaN on either side counts as a difference; 0.0 and
    // -0.0 count as equal.
    for (int i = 0; i < kValueCount; ++i)
        if (!(x[i] == y[i]))
            return false;
    return a.reduction_linked == b.reduction_linked && a.spread_table == b.spread_table &&
           a.fillet_radius_limited == b.fillet_radius_limited && a.reserved == b.reserved;
}

} // namespace

CWalzposition::CWalzposition() = default;

std::unique_ptr<CWalzposition> CWalzposition::CWalzpositionCopy(const CWalzposition& other)
{
    auto p = std::make_unique<CWalzposition>();
    p->m_params = other.m_params;
    // Going through SetQuerschnitt links and observes the clone. As the new position has no
    // section yet, the clone ends up unselected whatever the original's flag was.
    if (other.m_section)
        p->SetQuerschnitt(other.m_section->Clone());
    return p;
}

std::unique_ptr<CWalzposition> CWalzposition::CWalzpositionFromData(const SRPParams& params, const SCSData& data)
{
    auto p = std::make_unique<CWalzposition>();
    p->m_params = params;
    p->m_section = CQuerschnitt::CreateFromData(data);
    if (p->m_section) {
        p->m_section->SetPosition(p.get());
        p->m_section->SetPlan(nullptr);
    }
    return p;
}

CWalzposition::~CWalzposition()
{
    // The section goes first: its invalidations free this position's caches through its link.
    if (m_section)
        m_section->RemoveObserver(this);
    // Reset by hand because members are destroyed in reverse order of declaration: the cache
    // arrays would otherwise be gone before the section whose invalidations reach into them.
    m_section.reset();
    for (auto& s : m_surfaces)
        s.reset();
}

int CWalzposition::IndexInProduct() const
{
    return m_pProduct ? m_pProduct->IndexOf(this) : -1;
}

int CWalzposition::PassIndex() const
{
    return m_pPlan ? m_pPlan->GetPassIndex(m_pProduct) : -1;
}

int CWalzposition::SetParams(const SRPParams& n)
{
    CPHintPairs hints;
    // Notification waits until every field is stored, so whoever reacts to a hint sees the
    // complete new record and never a half-applied or rejected one.
    const int code = StoreParams(n, hints);
    if (code == 0 && m_pPlan) {
        const int k = IndexInProduct();
        hints.ForEach([&](CPChangeHint hint, int pass) { m_pPlan->NotifyChange(hint, pass, k); });
    }
    return code;
}

int CWalzposition::StoreParams(const SRPParams& n, CPHintPairs& hints)
{
    if (!AllFinite(n))
        return 100; // no bound below holds a NaN back
    if (SameRecord(n, m_params))
        return 1;
    // Fields are written one at a time into the live record, so this copy is what a late rejection
    // goes back to.
    const SRPParams old = m_params;
    SRPParams& c = m_params;
    const int p = PassIndex();
    // Outside a plan k stays -1, which switches off the minimum length check below, just as index
    // 0 does inside one.
    const int k = m_pPlan ? IndexInProduct() : -1;
    const bool last = m_pPlan && m_pProduct && m_pProduct->IsLastProduct();
    int code = 0;
    // Stores a value that needs no check and collects its hint.
    const auto take = [&hints](double& field, double value, CPChangeHint hint, int pass) {
        if (field != value) {
            field = value;
            hints.Add(hint, pass);
        }
    };

    if (n.fillet_radius_limited != c.fillet_radius_limited) {
        c.fillet_radius_limited = n.fillet_radius_limited;
        hints.Add(CP_PASS_CACHES, -1);
    }
    if (n.length != c.length) {
        // At index 2 a length of 3.5 is rejected and 4.0 is accepted; at index 0 both are stored.
        if (k > 0 && n.length < kMinLength) {
            code = 2;
        } else {
            c.length = n.length;
            hints.Add(CP_PRODUCT_SIDES, p);
            // In the last product a length change also affects the finished-part geometry and the
            // section positions, hence the two extra hints.
            if (last) {
                hints.Add(CP_FP_GEOMETRY, p);
                hints.Add(CP_SECTION_POSITIONS, p);
            }
        }
    }
    take(c.relative_motion, n.relative_motion, CP_PRODUCT_TOOLS, p);
    take(c.impression_length, n.impression_length, CP_PRODUCT_TOOLS, p);
    take(c.roll_angle, n.roll_angle, CP_PRODUCT_TOOLS, p);
    if (n.fillet_radius != c.fillet_radius) {
        if (n.fillet_radius < 0.0) {
            code = 7;
        } else {
            c.fillet_radius = n.fillet_radius;
            hints.Add(CP_PRODUCT_CACHES, p);
            if (last)
                hints.Add(CP_FP_GEOMETRY, p);
        }
    }
    // The effective fillets are always stored; only a visible change drops the caches.
    if (std::fabs(n.height_fillet_radius - c.height_fillet_radius) > kFilletChangeTolerance)
        hints.Add(CP_PRODUCT_CACHES, p);
    c.height_fillet_radius = n.height_fillet_radius;
    if (std::fabs(n.width_fillet_radius - c.width_fillet_radius) > kFilletChangeTolerance)
        hints.Add(CP_PRODUCT_CACHES, p);
    c.width_fillet_radius = n.width_fillet_radius;
    if (n.spread_table != c.spread_table) {
        c.spread_table = n.spread_table;
        hints.Add(CP_VALUES, -1);
    }
    take(c.volume, n.volume, CP_VALUES, -1);
    take(c.effective_roll_radius, n.effective_roll_radius, CP_VALUES, -1);
    take(c.radius_ratio, n.radius_ratio, CP_VALUES, -1);
    take(c.product_position, n.product_position, CP_PRODUCT_CACHES, p);
    take(c.impression_position, n.impression_position, CP_PRODUCT_TOOLS, p);
    // The tangents are stored without a hint. If nothing else changes, the call returns 1 although
    // the new tangents are held.
    c.height_fillet_tangent = n.height_fillet_tangent;
    c.width_fillet_tangent = n.width_fillet_tangent;
    take(c.attack_angle, n.attack_angle, CP_VALUES, -1);
    if (n.reduction_linked != c.reduction_linked) {
        c.reduction_linked = n.reduction_linked;
        hints.Add(CP_VALUES, -1);
    }
    if (n.length_correction != c.length_correction) {
        // Against the length now held, which may be the new one.
        if (n.length_correction > 2.0 * c.length || 2.0 * n.length_correction + c.length < 0.0) {
            code = 4;
        } else {
            c.length_correction = n.length_correction;
            hints.Add(CP_PRODUCT_TOOLS, p);
        }
    }

    // Each failing check overwrites the code of an earlier one, so a short length together with an
    // excessive correction reports 4, not 2. The whole record goes back, including fields that
    // passed their own check.
    if (code >= 2) {
        m_params = old;
        return code;
    }
    return hints.Empty() ? 1 : 0;
}

// Takes ownership; null is accepted and leaves the position without a section. The old section
// must lose its observer before the assignment deletes it, and the new one is linked only once it
// is held here.
void CWalzposition::SetQuerschnitt(std::unique_ptr<CQuerschnitt> section)
{
    if (section)
        section->SetSelected(m_section ? section->GetSelected() : 0);
    if (m_section)
        m_section->RemoveObserver(this);
    m_section = std::move(section);
    if (m_section) {
        m_section->SetPlan(m_pPlan);
        m_section->SetPosition(this);
        m_section->AddObserver(this);
    }
}

// A change of option bits within the same shape keeps the section object and goes through its own
// setter. A change of shape builds a new section from the adjusted data and swaps it in.
int CWalzposition::ChangeSectionType(std::uint32_t newType)
{
    if (!m_section)
        return 2;
    if (newType == m_section->GetType())
        return 1;
    if (!IsAllowedTypeWord(newType))
        return 2;
    // A copy, not a reference: it is edited below, and the section it comes from must stay
    // unchanged until the new one exists.
    SCSData data = m_section->GetCSdata();
    if ((newType & SECTION_SHAPE_MASK) == m_section->GetShape()) {
        data.type = newType;
        const int result = m_section->SetCSdata(data, 1);
        return result == 0 ? 0 : result;
    }
    const std::uint32_t shape = newType & SECTION_SHAPE_MASK;
    // These four shapes start from a ratio of 1.5; the others take over the ratio of the old
    // section.
    if (shape == SECTION_LENS || shape == SECTION_RECTANGLE || shape == SECTION_RHOMB || shape == SECTION_OVAL)
        data.ratio = 1.5;
    data.type = newType;
    // Corrections, front and rear draft angles and the flags for own radii and groove depth belong
    // to the old shape and are cleared. The target area stays, as do flash_radii_set and
    // draft_angle_set.
    data.height_correction = 0.0;
    data.width_correction = 0.0;
    data.draft_angle_front = 0.0;
    data.draft_angle_rear = 0.0;
    data.top_radius_set = 0;
    data.diagonal_radius_set = 0;
    data.side_radius_set = 0;
    data.leading_groove_depth_set = 0;
    // The word was checked above, so the new section carries its options too.
    std::unique_ptr<CQuerschnitt> section = CQuerschnitt::CreateWithType(data);
    // The selection flag has to be read before the old section is deleted two lines further down.
    section->SetSelected(m_section->GetSelected());
    m_section->RemoveObserver(this);
    m_section.reset();
    m_section = std::move(section);
    m_section->SetPlan(m_pPlan);
    m_section->SetPosition(this);
    m_section->AddObserver(this);
    if (m_pPlan && m_pProduct) {
        const int k = IndexInProduct();
        if (k >= 0)
            m_pPlan->NotifyChange(CP_REDUCTION, -1, k);
    }
    return 0;
}

// Process values such as roll_angle and volume do not count here. Two positions without sections
// are equal if length and fillet radius match; if just one has a section they differ.
bool CWalzposition::IsEqual(const CWalzposition& other) const
{
    if (!(m_params.length == other.m_params.length) || !(m_params.fillet_radius == other.m_params.fillet_radius))
        return false;
    if (!m_section || !other.m_section)
        return !m_section && !other.m_section;
    const SCSData& a = m_section->GetCSdata();
    const SCSData& b = other.m_section->GetCSdata();
    if (a.type != b.type || a.top_skew != b.top_skew || a.bottom_skew != b.bottom_skew ||
        a.top_radius_set != b.top_radius_set || a.diagonal_radius_set != b.diagonal_radius_set ||
        a.side_radius_set != b.side_radius_set || a.flash_radii_set != b.flash_radii_set ||
        a.leading_groove_depth_set != b.leading_groove_depth_set || a.draft_angle_set != b.draft_angle_set)
        return false;
    // The section values that must match exactly, held as member pointers so that one loop checks
    // them; a further value to compare needs only an entry here.
    const double SCSData::*const values[] = {
        &SCSData::target_area,       &SCSData::half_height,      &SCSData::half_width,
        &SCSData::half_diameter,     &SCSData::leading_groove_depth, &SCSData::draft_angle,
        &SCSData::draft_angle_front, &SCSData::draft_angle_rear, &SCSData::top_radius,
        &SCSData::diagonal_radius,   &SCSData::side_radius,      &SCSData::height_correction,
        &SCSData::width_correction,  &SCSData::ratio,
    };
    for (const auto member : values)
        if (!(a.*member == b.*member))
            return false;
    for (int i = 0; i < 5; ++i)
        if (!(a.asym_top[i] == b.asym_top[i]) || !(a.asym_bottom[i] == b.asym_bottom[i]))
            return false;
    // Compares the plan pointers themselves, so equal sections belonging to different plans are
    // not equal.
    return m_section->GetPlan() == other.m_section->GetPlan();
}

int CWalzposition::DifferenceScore(const CWalzposition& other) const
{
    // A difference of exactly 1.0 still counts as a match: lengths 100 and 101 score 0, 100 and
    // 101.5 score 1.
    const auto apart = [](double x, double y) { return std::fabs(x - y) > 1.0; };
    int score = (apart(m_params.length, other.m_params.length) ? 1 : 0) +
                (apart(m_params.fillet_radius, other.m_params.fillet_radius) ? 1 : 0);
    // A section on one side only costs 12, the same as a different shape, which scores 10 for the
    // shape and 2 for the type word containing it.
    if (!m_section || !other.m_section)
        return score + (m_section || other.m_section ? 12 : 0);
    const SCSData& a = m_section->GetCSdata();
    const SCSData& b = other.m_section->GetCSdata();
    const std::uint32_t shape = a.type & SECTION_SHAPE_MASK;
    if (shape != (b.type & SECTION_SHAPE_MASK))
        score += 10;
    if (a.type != b.type)
        score += 2;
    if (apart(a.target_area, b.target_area))
        score += 10;
    // The shape tested is this position's, so the corner radius can count in one direction of the
    // comparison and not in the other when the shapes differ.
    if ((shape == SECTION_SQUARE || shape == SECTION_FLAT_SQUARE || shape == SECTION_RECTANGLE ||
         shape == SECTION_RHOMB) &&
        apart(a.corner_radius, b.corner_radius))
        score += 1;
    // The first offset is compared only when both sides are skewed; a differing skew value costs
    // one point by itself, and the two never add up.
    if (a.top_skew != b.top_skew || (a.top_skew != 0 && b.top_skew != 0 && apart(a.asym_top[0], b.asym_top[0])))
        score += 1;
    if (a.bottom_skew != b.bottom_skew)
        score += 1;
    else if (a.bottom_skew != 0 && apart(a.asym_bottom[0], b.asym_bottom[0]))
        score += 1;
    return score;
}

void CWalzposition::InvalidateGeometry(int kind)
{
    if (kind & 1) {
        m_surfaces[POSITION_PRODUCT_SURFACE].reset();
    } else if (kind & 2) {
        // Reached only when bit 1 is clear: a kind of 3 drops the product surface and keeps both
        // tool surfaces.
        m_surfaces[POSITION_TOOL_SURFACE].reset();
        m_surfaces[POSITION_SECOND_TOOL_SURFACE].reset();
    }
}

void CWalzposition::OnSectionChanged()
{
    for (auto& d : m_drawings)
        d.reset();
    for (auto& s : m_surfaces)
        s.reset();
    // The position's own caches are cleared even without a product; the product's caches, which
    // cover its other positions too, follow only when there is one.
    if (m_pProduct) {
        m_pProduct->InvalidateCache(CACHE_PRODUCT);
        m_pProduct->InvalidateCache(2);
    }
}

void CWalzposition::FreeProductSide()
{
    m_surfaces[POSITION_PRODUCT_SURFACE].reset();
    // The cold copy is made from the product template, so the two must go together or a stale
    // scaled drawing would remain.
    m_drawings[POSITION_SCALED_PRODUCT_TEMPLATE].reset();
    m_drawings[POSITION_PRODUCT_TEMPLATE].reset();
}

void CWalzposition::FreeToolSide()
{
    // One template but two surface groups, because both tool variants come from the same tool
    // contour; the product side stays cached.
    m_drawings[POSITION_TOOL_TEMPLATE].reset();
    m_surfaces[POSITION_TOOL_SURFACE].reset();
    m_surfaces[POSITION_SECOND_TOOL_SURFACE].reset();
}

void CWalzposition::FreeDrawings()
{
    // The surfaces are kept, as they do not depend on the drawing scale.
    for (auto& d : m_drawings)
        d.reset();
}
